// A local server for the editor's cross-process test: it loads the editor in process and publishes the
// editor's own class object, so that another process reaches the editor through the rpc layer. It
// quits once its last client connection has gone, or when the process that started it has.
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/rpc/rpc.h"
#include "trend/iquillane.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-Embedding") != 0) return 2;
    const pid_t parent = getppid();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IUnknown* factory = nullptr;
    if (FAILED(CoGetClassObject(CLSID_Quillane, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                reinterpret_cast<void**>(&factory))))
        return 3;
    DWORD cookie = 0;
    if (FAILED(vodid::rpc::register_local_class_object(CLSID_Quillane, factory, REGCLS_MULTIPLEUSE, &cookie)))
        return 4;
    factory->Release();
    bool served = false;
    while (getppid() == parent) {
        const size_t n = vodid::rpc::connection_count();
        if (n > 0) served = true;
        if (served && n == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    vodid::rpc::revoke_local_class_object(CLSID_Quillane, cookie);
    CoUninitialize();
    return 0;
}
