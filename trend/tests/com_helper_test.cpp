// The clean-up thread: a trend item's sink is unadvised and the item released on a thread of its own;
// a hanging unadvise never blocks the caller beyond its time-out, and the thread still finishes.
#include "fake_trend_item.h"
#include "trend/com_helper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace trend_test;

namespace {

// A sink that only counts its references.
class CountingSink final : public IDispatch {
public:
    std::atomic<ULONG> refs{0};
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
            !IsEqualIID(riid, DIID__IVodidItemEventsEx))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return S_OK;
    }
};

// Advises the sink on the item's new-event point; the cookie.
DWORD advise(FakeTrendItem& item, CountingSink& sink) {
    DWORD cookie = 0;
    EXPECT_EQ(AtlAdvise(static_cast<IVodidItem*>(&item), &sink, DIID__IVodidItemEventsEx, &cookie), S_OK);
    item.released = false; // the advise's own references came and went
    return cookie;
}

CComPtr<IUnknown> handOver(FakeTrendItem& item) {
    return CComPtr<IUnknown>(static_cast<IVodidItem*>(&item));
}

} // namespace

TEST(ComHelper, UnadvisesAndReleasesTheItemOnAnotherThread) {
    FakeTrendItem item;
    CountingSink sink;
    const DWORD cookie = advise(item, sink);
    ASSERT_EQ(item.newPoint.sinkCount(), 1u);
    // Waiting for the thread: its result is the caller's.
    EXPECT_EQ(CComHelper::UnadviseOnThread(handOver(item), cookie, DIID__IVodidItemEventsEx, 30000), S_OK);
    ASSERT_TRUE(item.waitReleased());
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
    EXPECT_EQ(sink.refs.load(), 0u);
    EXPECT_NE(item.unadviseThread, std::this_thread::get_id());
    EXPECT_NE(item.releaseThread, std::this_thread::get_id());

    // Without waiting.
    const DWORD second = advise(item, sink);
    EXPECT_EQ(CComHelper::UnadviseOnThread(handOver(item), second, DIID__IVodidItemEventsEx, 0), S_OK);
    ASSERT_TRUE(item.waitReleased());
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
}

TEST(ComHelper, AHangingUnadviseTimesOutAndTheThreadFinishesOnItsOwn) {
    FakeTrendItem item;
    CountingSink sink;
    const DWORD cookie = advise(item, sink);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, letGo = false;
    item.onUnadvise = [&] {
        std::unique_lock g(lock);
        entered = true;
        changed.notify_all();
        changed.wait(g, [&] { return letGo; });
    };
    // The thread cannot end before it is let go: the wait runs out whatever its length.
    EXPECT_EQ(CComHelper::UnadviseOnThread(handOver(item), cookie, DIID__IVodidItemEventsEx, 50), E_ABORT);
    {
        std::unique_lock g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return entered; }));
        EXPECT_FALSE(item.released.load());
        letGo = true;
        changed.notify_all();
    }
    // The thread goes on, unadvises, releases and frees its own state (the sanitizers see it once).
    ASSERT_TRUE(item.waitReleased());
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
    EXPECT_EQ(sink.refs.load(), 0u);
}

TEST(ComHelper, WithoutAnItemNothingStarts) {
    EXPECT_EQ(CComHelper::UnadviseOnThread(CComPtr<IUnknown>(), 1, DIID__IVodidItemEventsEx, 0), E_POINTER);
}
