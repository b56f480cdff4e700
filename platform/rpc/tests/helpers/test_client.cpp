// Client of the cross-process tests that runs in its own process: creates the test object by ProgID,
// holds it, reports "ready" on standard output and waits until it is killed.
#include <unistd.h>

#include <cstdio>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/rpc/tests/helpers/test_types.h"

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    register_rpc_test_types();
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(kRpcTestProgId, &clsid))) return 3;
    IDispatch* obj = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&obj))))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
