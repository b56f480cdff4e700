// The client end of the cross-process tests of the control (the display host started with --serve is
// the other): gets the control from the host's probe, takes the pen set (also through its own
// dispinterface, which the library's tables describe here), the pen "FLOW" and an enumerator that has
// handed out one pen, prints what it got and "holding", then waits to be killed.

#include "control/vodid_ids.h"
#include "control/vodid_lib.h"
#include "host/host_probe.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/enum_variant.h"
#include "platform/com/tests/script_object.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using script_test::Result;
using script_test::ScriptObject;

int client() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    vodid::control::registerVodidTypeLibrary();
    IDispatch* created = nullptr;
    if (FAILED(CoCreateInstance(vodid::host::CLSID_VodidHostProbe, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IDispatch, reinterpret_cast<void**>(&created))))
        return 4;
    const ScriptObject probe(created);
    created->Release();
    const ScriptObject set = probe.get(u"Control").object().get(u"SeriesSet").object();
    if (!set) return 5;
    // The pen set through its dispinterface: the proxy knows it from the library's tables.
    IDispatch* faceDispatch = nullptr;
    const HRESULT faceHr =
        set.dispatch()->QueryInterface(IID_ITRENDPenSet, reinterpret_cast<void**>(&faceDispatch));
    const ScriptObject face(faceDispatch);
    if (faceDispatch) faceDispatch->Release();
    const Result count = face ? face.get(u"Count") : Result{};
    std::printf("face 0x%08x count 0x%08x %d\n", static_cast<unsigned>(faceHr),
                static_cast<unsigned>(face ? count.hr : faceHr),
                count.value.vt == VT_I4 ? static_cast<int>(count.value.lVal) : -1);
    const ScriptObject pen = set.get(u"Item", {u"FLOW"}).object();
    // An enumerator that has handed out one pen, held with that pen.
    IEnumVARIANT* walk = set.newEnum();
    CComVariant first;
    const HRESULT nextHr = walk ? walk->Next(1, &first, nullptr) : E_NOINTERFACE;
    std::printf("pen %d next 0x%08x\nholding\n", pen ? 1 : 0, static_cast<unsigned>(nextHr));
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--client") == 0) return client();
    std::fprintf(stderr, "usage: %s --client\n", argv[0]);
    return 2;
}
