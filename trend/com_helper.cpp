#include "trend/com_helper.h"

#include "engine/core/debug_trace.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_point.h"
#include "platform/com/thread_marshal.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Whether the clean-up thread has ended, shared by the thread and a caller that waits for it.
struct Completion {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

// What the clean-up thread owns and frees.
struct CleanupBlock {
    IStream* stream = nullptr; // the marshalled item, read once by the thread
    IID iid{};
    DWORD cookie = 0;
    std::shared_ptr<Completion> completion;
};

void cleanupThread(CleanupBlock* block) {
    const std::shared_ptr<Completion> completion = block->completion;
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IUnknown* item = nullptr;
    if (SUCCEEDED(
            CoGetInterfaceAndReleaseStream(block->stream, IID_IUnknown, reinterpret_cast<void**>(&item))) &&
        item) {
        AtlUnadvise(item, block->iid, block->cookie);
        item->Release();
    }
    delete block;
    if (SUCCEEDED(init)) CoUninitialize();
    std::lock_guard guard(completion->lock);
    completion->done = true;
    completion->changed.notify_all();
}

} // namespace

HRESULT CComHelper::UnadviseOnThread(CComPtr<IUnknown> item, DWORD cookie, REFIID iid, DWORD timeoutMs) {
    if (!item) return E_POINTER;
    auto* block = new CleanupBlock{nullptr, iid, cookie, std::make_shared<Completion>()};
    const HRESULT marshalled = CoMarshalInterThreadInterfaceInStream(IID_IUnknown, item, &block->stream);
    if (FAILED(marshalled)) {
        QCDebugTrace(u"CComHelper::UnadviseOnThread - marshalling failed, hr=0x%08X\n",
                     static_cast<unsigned>(marshalled));
        delete block;
        return marshalled; // the item is released as the call returns
    }
    // The stream holds the item now; the thread's release is the last of the pen's.
    item.Release();
    const std::shared_ptr<Completion> completion = block->completion;
    try {
        std::thread(cleanupThread, block).detach();
    } catch (const std::system_error&) {
        QCDebugTrace(u"CComHelper::UnadviseOnThread - could not start the clean-up thread\n");
        IUnknown* back = nullptr;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(block->stream, IID_IUnknown,
                                                     reinterpret_cast<void**>(&back))) &&
            back)
            back->Release();
        delete block;
        return E_OUTOFMEMORY;
    }
    if (timeoutMs != 0) {
        std::unique_lock guard(completion->lock);
        if (!completion->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                          [&] { return completion->done; })) {
            QCDebugTrace(u"CComHelper::UnadviseOnThread - clean-up thread still running after %u ms\n",
                         static_cast<unsigned>(timeoutMs));
            return E_ABORT;
        }
    }
    return marshalled;
}
