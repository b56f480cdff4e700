#include "platform/db/sqlite_guard.h"

#include <cstring>
#include <dlfcn.h>
#include <strings.h>

namespace vodid::db {

namespace {

// The few parts of SQLite's C interface used here, as documented.
struct sqlite3;
using AuthorizerFn = int (*)(void*, int, const char*, const char*, const char*, const char*);
using SetAuthorizerFn = int (*)(sqlite3*, AuthorizerFn, void*);
using AutoExtensionFn = int (*)(void (*)());
using ConfigFn = int (*)(int, ...);
constexpr int kSqliteConfigPageCache = 7; // SQLITE_CONFIG_PAGECACHE: memory, page size, pages
constexpr int kSqliteOk = 0;
constexpr int kSqliteDeny = 1;
constexpr int kSqliteFunction = 31; // the action code of a function call; the third argument names it

SetAuthorizerFn setAuthorizer = nullptr;

int authorize(void*, int action, const char*, const char* function, const char*, const char*) {
    if (action == kSqliteFunction && function && ::strcasecmp(function, "load_extension") == 0)
        return kSqliteDeny;
    return kSqliteOk;
}

int onOpen(sqlite3* db, char**, const void*) {
    return setAuthorizer(db, authorize, nullptr);
}

bool registerGuard() {
    // The driver is linked against this library by its soname, so it is the same one once loaded.
    void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW);
    if (!lib) return false;
    auto autoExtension = reinterpret_cast<AutoExtensionFn>(::dlsym(lib, "sqlite3_auto_extension"));
    setAuthorizer = reinterpret_cast<SetAuthorizerFn>(::dlsym(lib, "sqlite3_set_authorizer"));
    if (!autoExtension || !setAuthorizer) return false;
    // Each connection would take memory for 20 pages at its first read, however few it needs: ~77 KiB
    // for a table of a row, most of what an idle polling connection holds. Pages come one at a time
    // instead. Only possible before the library starts (the automatic extension below starts it); a
    // library started already keeps its setting.
    if (auto config = reinterpret_cast<ConfigFn>(::dlsym(lib, "sqlite3_config")))
        config(kSqliteConfigPageCache, static_cast<void*>(nullptr), 0, 0);
    // The library stays loaded for the life of the process: its connections hold the callback.
    return autoExtension(reinterpret_cast<void (*)()>(&onOpen)) == kSqliteOk;
}

} // namespace

bool denySqliteExtensionLoading() {
    static const bool registered = registerGuard();
    return registered;
}

} // namespace vodid::db
