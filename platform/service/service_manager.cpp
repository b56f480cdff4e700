/*
 * Presents the Windows service-manager calls over a folder of systemd unit files. A manager handle
 * fixes the folder when it is opened, and a service handle copies that folder and adds a name,
 * from which the unit's path is worked out again at each use. Creation checks its input, escapes
 * it, puts the finished file in place and only then asks for a reload. Failing calls set the last
 * error and return null or FALSE. Returned handles belong to the caller until CloseServiceHandle.
 */
#include "platform/service/service_manager.h"

#include "platform/base/last_error.h"
#include "platform/base/text_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

// POSIX leaves this declaration to the program; it is passed on so that systemctl sees the same
// environment.
extern char** environ;

// Serves both kinds of handle: the calls test manager to refuse the wrong kind. The folder is a
// copy, so a service handle stays usable after its manager handle is closed.
struct SC_HANDLE__ {
    bool manager = false;
    std::string folder;
    std::u16string name; // services only
};

namespace vodid::service {
namespace {

// The effective user decides three things that have to agree: the unit folder, the --user switch
// and the install target.
bool isRoot() {
    return geteuid() == 0;
}

// Runs systemctl with the arguments (no shell); true when it exits with 0.
bool runSystemctl(std::vector<std::string> args) {
    std::vector<std::string> all{"systemctl"};
    if (!isRoot()) all.push_back("--user");
    for (auto& a : args)
        all.push_back(std::move(a));
    // The pointers lead into the strings of all, so they are taken only once that vector has
    // stopped growing; a reallocation would leave them dangling.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, not -1, hence the test against 0.
    if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal may interrupt the wait. Without the retry, status would still be 0, which reads as
    // a normal exit with code 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A systemctl ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The result is dropped on purpose of the callers' contract: the unit file is already written or
// removed, and a failed reload does not undo that.
void daemonReload() {
    if (systemctlEnabled()) runSystemctl({"daemon-reload"});
}

// In a unit file a line break starts a new setting, so text holding one could add settings of its
// own.
bool hasLineBreak(std::u16string_view s) {
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// A value for a unit setting: specifiers (%) and variables ($) kept literal.
std::string unitValue(std::u16string_view text) {
    std::string out;
    // Going byte by byte is sound because % and $ are ASCII and never occur inside a multi-byte
    // UTF-8 character. "100%" becomes "100%%".
    for (char c : toUtf8(text)) {
        if (c == '%')
            out += "%%";
        else if (c == '$')
            out += "$$";
        else
            out += c;
    }
    return out;
}

// A command path for ExecStart: quoted, with backslashes and quotes escaped.
std::string execPath(std::u16string_view path) {
    std::string out = "\"";
    // The quotes make the whole text one word, so /opt/my app stays a single path in spite of its
    // space.
    for (char c : unitValue(path)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string unitPath(const SC_HANDLE__& h) {
    return h.folder + "/" + unitFileName(h.name);
}

// Follows symbolic links; a folder of that name does not count as a unit.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Creates each prefix in turn: for "/a/b" first "/a" at i = 2, then "/a/b" at i = 4. The test i >
// 0 skips the empty prefix before the leading slash, and a folder that exists already is no
// failure.
bool makeFolders(const std::string& folder) {
    std::string part;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || (folder[i] == '/' && i > 0)) {
            part = folder.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

DWORD errnoToError(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// Writes the file through a temporary in the same folder, so that a reader never sees half of it.
bool writeAtomically(const std::string& path, const std::string& text) {
    // The process id keeps two processes that write the same unit from sharing a temporary.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(errnoToError(errno));
        return false;
    }
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done until all of it is
    // stored.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        done += size_t(n);
    }
    // The data is flushed before the rename, so the final name is not given to contents that have
    // yet to reach the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        SetLastError(errnoToError(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

// The first match wins, and a variable set to an empty text counts as unset.
std::string unitFolder() {
    if (const char* dir = std::getenv("VODID_UNIT_DIR"); dir && *dir) return dir;
    if (isRoot()) return "/etc/systemd/system";
    if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg)
        return std::string(cfg) + "/systemd/user";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/systemd/user";
}

std::string unitFileName(std::u16string_view serviceName) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    std::string utf8 = toUtf8(serviceName);
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, because a byte above 127 in a signed char would give a negative index into
        // hex.
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                     c == '_' || (c == '.' && i > 0);
        if (plain) {
            out += char(c);
        } else {
            // Each byte gives its own escape: '-' is 0x2d, so "a-b" becomes "a\x2db". The slash
            // and the backslash are escaped too, which keeps the name inside the folder and
            // distinct names distinct.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + ".service";
}

bool systemctlEnabled() {
    const char* v = std::getenv("VODID_SYSTEMCTL");
    return v && std::string_view(v) == "1";
}

} // namespace vodid::service

using namespace vodid::service;

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    if (machineName && *machineName) { // only the local manager
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    (void)databaseName;
    auto h = std::make_unique<SC_HANDLE__>();
    h->manager = true;
    h->folder = unitFolder();
    // The one access right that has an effect: the folder is created and tested for writing now,
    // so that the caller learns of a refusal before creating a service.
    if (desiredAccess & SC_MANAGER_CREATE_SERVICE) {
        if (!makeFolders(h->folder) || ::access(h->folder.c_str(), W_OK) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    return h.release();
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                         LPCWSTR serviceStartName, LPCWSTR password) {
    (void)desiredAccess, (void)serviceType, (void)errorControl, (void)loadOrderGroup, (void)serviceStartName,
        (void)password;
    if (!manager || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!serviceName || !*serviceName || !binaryPathName || !*binaryPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name(serviceName);
    std::u16string display(displayName && *displayName ? displayName : serviceName);
    std::u16string path(binaryPathName);
    // Tested before anything touches the disk. The limit counts UTF-16 units, not characters or
    // bytes.
    if (name.size() > 256 || hasLineBreak(name) || hasLineBreak(display) || hasLineBreak(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    auto h = std::make_unique<SC_HANDLE__>();
    h->folder = manager->folder;
    h->name = name;
    std::string file = unitPath(*h);
    if (fileExists(file)) {
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    if (!makeFolders(h->folder)) {
        SetLastError(errnoToError(errno));
        return nullptr;
    }

    std::string unit = "[Unit]\nDescription=" + unitValue(display) + "\n";
    // Steps over each name and its null: "A", null, "B", null, null gives A, then B, and stops at
    // the empty name. A null list gives no lines.
    for (LPCWSTR d = dependencies; d && *d; d += std::char_traits<char16_t>::length(d) + 1) {
        if (hasLineBreak(d)) continue;
        unit += "After=" + unitFileName(d) + "\n";
    }
    // With Type=notify systemd holds the start as unfinished until the main process reports
    // READY=1.
    unit += "\n[Service]\nType=notify\nNotifyAccess=main\nExecStart=" + execPath(path) + "\n";
    // The [Install] section is what systemctl enable acts on; a demand-start unit has none and is
    // started by hand or by other units.
    if (startType == SERVICE_AUTO_START || startType == SERVICE_BOOT_START ||
        startType == SERVICE_SYSTEM_START)
        unit += std::string("\n[Install]\nWantedBy=") + (isRoot() ? "multi-user.target" : "default.target") +
                "\n";
    if (!writeAtomically(file, unit)) return nullptr;
    if (tagId) *tagId = 0;
    // The reload comes after the rename, since systemd reads the folder as it stands at that
    // moment.
    daemonReload();
    return h.release();
}

// The handle holds only the folder and name, not an open file, so the unit can vanish while the
// handle lives.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    (void)desiredAccess;
    if (!manager || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!serviceName || !*serviceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    auto h = std::make_unique<SC_HANDLE__>();
    h->folder = manager->folder;
    h->name = serviceName;
    if (!fileExists(unitPath(*h))) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return h.release();
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    if (!service || service->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (control != SERVICE_CONTROL_STOP) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    if (!systemctlEnabled() || !runSystemctl({"stop", unitFileName(service->name)})) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return FALSE;
    }
    // Filled in only on success, after systemctl has exited with 0.
    if (status) *status = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
    if (!service || service->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::unlink(unitPath(*service).c_str()) != 0) {
        // A unit that is already gone, as after a second delete through the same handle, is
        // reported as marked for deletion.
        SetLastError(errno == ENOENT ? ERROR_SERVICE_MARKED_FOR_DELETE : errnoToError(errno));
        return FALSE;
    }
    // The handle itself stays valid and still has to be closed.
    daemonReload();
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}
