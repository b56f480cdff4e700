/*
 * Finds the file path of the loaded binary that holds an address, and writes or removes registry
 * records through registrar scripts and type libraries. Each registry helper hands the result of
 * the step that failed straight back to its caller.
 */
#include "platform/com/class_factory.h"

#include <dlfcn.h>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/type_info.h"
#include "platform/registry/registrar.h"

namespace vodid::com {

std::u16string module_path_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
        char resolved[4096];
        // realpath follows symbolic links to an absolute path. If it fails, the loader's own name
        // for the binary is used, which may be relative.
        if (realpath(info.dli_fname, resolved)) return fromUtf8(resolved);
        return fromUtf8(info.dli_fname);
    }
    return {};
}

HRESULT run_module_registrar_script(const std::u16string& modulePath, const std::u16string& script,
                                    bool doRegister, const std::map<std::u16string, std::u16string>& extra) {
    std::map<std::u16string, std::u16string> repl = extra;
    // Only the key's presence counts, so a caller's empty MODULE value is kept.
    if (!repl.count(u"MODULE")) repl[u"MODULE"] = modulePath;
    return vodid::registry::RunRegistrarScript(script, repl, doRegister);
}

HRESULT write_type_library_records(const TypeLibData& lib, const std::u16string& path) {
    CComPtr<ITypeLib> tl;
    HRESULT hr = CreateTypeLibFromTable(lib, &tl);
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(tl, path.c_str(), nullptr);
}

HRESULT remove_type_library_records(const TypeLibData& lib) {
    return UnRegisterTypeLib(lib.libid, lib.major, lib.minor, lib.lcid, SYS_WIN64);
}

} // namespace vodid::com
