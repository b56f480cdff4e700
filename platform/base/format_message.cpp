/*
 * Looks up message templates by number, expands their inserts and stores the result in the
 * caller's buffer or in a local heap block. Templates come from a caller's string, from in-process
 * modules or from the system table. A module must be registered and then loaded before
 * FormatMessageW reads it, and its handle is the address of its registry entry. The registry is
 * shared between threads under one mutex, which the public functions take and the lookup helpers
 * expect to be held already.
 */
#include "platform/base/format_message.h"

#include "platform/base/last_error.h"
#include "platform/base/text_convert.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

namespace vodid {
// The system message table (system_messages.cpp).
std::span<const MessageEntry> systemMessages();
} // namespace vodid

namespace {

using vodid::MessageEntry;

// ---- local heap ----
// A header in front of each block marks it as the local heap's and keeps its size.
constexpr uint64_t kLocalMagic = 0x4C4F43414C4D454DULL; // "LOCALMEM"
// The header is 16 bytes, so the caller's block behind it keeps a 16-byte alignment wherever
// malloc provides one.
struct LocalHeader {
    uint64_t magic;
    uint64_t bytes;
};

// ---- message modules ----
struct MessageModule {
    std::u16string name; // lower case, with extension
    std::unordered_map<DWORD, std::u16string_view> table;
    // Loads not yet freed; at 0 the module stays registered, but its table is not read.
    int loads = 0;
};

// The lock covers the list, the tables and the load counts. It is not recursive, so code holding
// it must not call LoadLibraryExW, FreeLibrary or registerMessageModule. A deque is needed because
// emplace_back leaves existing elements in place, where a vector could move them and break the
// handles.
struct ModuleRegistry {
    std::mutex lock;
    std::deque<MessageModule> modules; // never shrinks: handles are their addresses
};

// Built on first use, so a module can be registered even from another file's static
// initialisation.
ModuleRegistry& registry() {
    static ModuleRegistry r;
    return r;
}

char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The module name a file name means: its last component, lower case, ".dll" added without extension.
std::u16string moduleName(std::u16string_view fileName) {
    // For example, "C:\Lib\OLEDB32R" loses its folders, is lowered and gains the extension:
    // "oledb32r.dll".
    const size_t slash = fileName.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) fileName.remove_prefix(slash + 1);
    std::u16string out;
    for (char16_t c : fileName)
        out += lowerAscii(c);
    if (out.find(u'.') == std::u16string::npos) out += u".dll";
    return out;
}

MessageModule* findModule(std::u16string_view name) {
    for (MessageModule& m : registry().modules)
        if (m.name == name) return &m;
    return nullptr;
}

// Compares addresses and never dereferences the handle, so a null or foreign value is simply not
// found.
MessageModule* moduleOfHandle(HMODULE handle) {
    for (MessageModule& m : registry().modules)
        if (reinterpret_cast<HMODULE>(&m) == handle) return &m;
    return nullptr;
}

// Filled once, on the first lookup, and read without a lock afterwards. When an id occurs twice,
// emplace keeps the first text.
const std::unordered_map<DWORD, std::u16string_view>& systemTable() {
    static const std::unordered_map<DWORD, std::u16string_view> table = [] {
        std::unordered_map<DWORD, std::u16string_view> t;
        for (const MessageEntry& e : vodid::systemMessages())
            t.emplace(e.id, e.text);
        return t;
    }();
    return table;
}

bool languageAvailable(DWORD languageId) {
    // The low ten bits are the primary language: 0x0409 and 0x0809 both give 0x09 (English) and
    // are accepted, while 0x0407 gives 0x07 and is refused.
    const WORD primary = languageId & 0x3FF;
    return languageId <= 0xFFFF && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

// ---- inserts ----
struct Arguments {
    const DWORD_PTR* array = nullptr;
    va_list* list = nullptr;

    // A va_list only moves forward, so each call walks a fresh copy from the start; inserts may
    // then appear in any order or repeat. Neither form carries a count, so the caller must supply
    // at least as many values as the highest insert number.
    DWORD_PTR at(int n) const { // 1-based
        if (array) return array[n - 1];
        va_list copy;
        va_copy(copy, *list);
        DWORD_PTR v = 0;
        for (int i = 0; i < n; ++i)
            v = va_arg(copy, DWORD_PTR);
        va_end(copy);
        return v;
    }
};

// Rebuilds the text between the exclamation marks as a printf format. "08lX" with 0x80004005 keeps
// the flags "08", becomes "%08llX" and prints "80004005".
std::u16string insertText(DWORD_PTR value, std::string_view insert) {
    if (insert.empty()) insert = "s";
    const char conv = insert.back();
    std::string_view body = insert.substr(0, insert.size() - 1); // flags, width, precision, length
    bool wide = false;
    std::string flags;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Length letters are dropped because the number is always passed as 64 bits with "ll".
        if (c == 'l' || c == 'h' || c == 'w') continue;
        if (body.substr(i, 3) == "I64") {
            wide = true;
            i += 2;
            continue;
        }
        flags += c;
    }
    if (conv == 's' || conv == 'S') {
        // An "h" before the conversion marks the argument as a UTF-8 string instead of UTF-16.
        if (body.find('h') != std::string_view::npos) {
            const char* s = reinterpret_cast<const char*>(value);
            return s ? vodid::fromUtf8(s) : std::u16string(u"(null)");
        }
        const char16_t* s = reinterpret_cast<const char16_t*>(value);
        return s ? std::u16string(s) : std::u16string(u"(null)");
    }
    if (conv == 'c' || conv == 'C') return std::u16string(1, char16_t(value));
    char out[128];
    const std::string format = "%" + flags + "ll" + conv;
    if (conv == 'd' || conv == 'i') {
        // Without I64 only the low 32 bits count, so 0xFFFFFFFF prints as -1 here and as
        // 4294967295 with "u".
        const long long v = wide ? static_cast<long long>(value) : static_cast<int32_t>(value);
        std::snprintf(out, sizeof out, format.c_str(), v);
    } else if (conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o') {
        const unsigned long long v =
            wide ? static_cast<unsigned long long>(value) : static_cast<uint32_t>(value);
        std::snprintf(out, sizeof out, format.c_str(), v);
    } else {
        // Any other conversion, such as "f", adds nothing, and the rest of the message is still
        // expanded.
        return {};
    }
    return vodid::fromUtf8(out);
}

// The message template expanded; false (with the last error set) when an insert has no argument.
bool expand(std::u16string_view text, DWORD flags, const Arguments* args, std::u16string& out) {
    const bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only the pair "\r\n" becomes a blank; a lone "\r" or "\n" is copied. The line break
        // FormatMessageW appends to table texts is such a pair too, so those texts then end in a
        // blank.
        if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK && c == u'\r' && i + 1 < text.size() &&
            text[i + 1] == u'\n') {
            // Regular line breaks are not kept; hard-coded ones (%n) are.
            out += u' ';
            ++i;
            continue;
        }
        if (c != u'%') {
            out += c;
            continue;
        }
        // A single percent sign at the very end is dropped.
        if (++i >= text.size()) break;
        const char16_t e = text[i];
        if (e >= u'1' && e <= u'9') {
            const size_t start = i - 1;
            int n = e - u'0';
            // A second digit always belongs to the number: "%12" is insert 12, not insert 1
            // followed by "2".
            if (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9')
                n = n * 10 + (text[++i] - u'0');
            std::string format;
            if (i + 1 < text.size() && text[i + 1] == u'!') {
                const size_t close = text.find(u'!', i + 2);
                // Without a closing mark the "!" is ordinary text and the insert is read as a
                // string.
                if (close != std::u16string_view::npos) {
                    for (size_t k = i + 2; k < close; ++k)
                        format += static_cast<char>(text[k]);
                    i = close;
                }
            }
            // Copies from the percent sign through the closing mark, so "%1!d!" survives whole.
            // Escapes such as "%n" are still expanded in this mode.
            if (ignoreInserts) {
                out += text.substr(start, i + 1 - start);
                continue;
            }
            if (!args) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            out += insertText(args->at(n), format);
        } else if (e == u'n') {
            out += u"\r\n";
        } else if (e == u'0') {
            // Ends the message here, which also leaves out the line break appended to table texts.
            break;
        } else {
            out += e;
        }
    }
    return true;
}

} // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(LocalHeader) + bytes)
                                      : std::malloc(sizeof(LocalHeader) + bytes);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<LocalHeader*>(p);
    h->magic = kLocalMagic;
    h->bytes = bytes;
    // Callers get the address just behind the header; LocalFree steps back by the same amount.
    return h + 1;
}

HLOCAL LocalFree(HLOCAL block) {
    if (!block) return nullptr;
    auto* h = static_cast<LocalHeader*>(block) - 1;
    if (h->magic != kLocalMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    h->magic = 0;
    std::free(h);
    return nullptr;
}

// Chooses the template, expands it, then stores it. The buffer is written only in the last step,
// so a failed call leaves it untouched.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
    const bool fromString = flags & FORMAT_MESSAGE_FROM_STRING;
    const bool fromModule = flags & FORMAT_MESSAGE_FROM_HMODULE;
    const bool fromSystem = flags & FORMAT_MESSAGE_FROM_SYSTEM;
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (!buffer || (!fromString && !fromModule && !fromSystem) || (fromString && !source) ||
        (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    std::u16string text;
    if (fromString) {
        // A caller's string ignores the message id and language, and gets no line break added.
        text = static_cast<const char16_t*>(source);
    } else {
        if (!languageAvailable(languageId)) {
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
            return 0;
        }
        bool found = false;
        if (fromModule) {
            // Held only while the text is copied; expansion works on that copy without the lock.
            std::lock_guard<std::mutex> guard(registry().lock);
            MessageModule* m = moduleOfHandle(static_cast<HMODULE>(const_cast<void*>(source)));
            // A loaded module that lacks the id falls through to the system table if that was
            // asked for. An unloaded or unknown handle does the same, and ends the call only when
            // FROM_SYSTEM is absent.
            if (m && m->loads > 0) {
                auto it = m->table.find(messageId);
                if (it != m->table.end()) {
                    text = it->second;
                    found = true;
                }
            } else if (!fromSystem) {
                // The program's own module and any other handle hold no message table here.
                SetLastError(m ? ERROR_INVALID_HANDLE : ERROR_RESOURCE_TYPE_NOT_FOUND);
                return 0;
            }
        }
        if (!found && fromSystem) {
            // The full number is tried first, so an HRESULT with its own text keeps it. Otherwise
            // 0x80070005 has 0x8007 in its upper half and is looked up again as 5.
            auto it = systemTable().find(messageId);
            // An HRESULT of FACILITY_WIN32 carries a Win32 error.
            if (it == systemTable().end() && (messageId >> 16) == 0x8007)
                it = systemTable().find(messageId & 0xFFFF);
            if (it != systemTable().end()) {
                text = it->second;
                found = true;
            }
        }
        if (!found) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        text += u"\r\n";
    }

    Arguments args;
    if (arguments) {
        // With this flag the parameter is really a pointer to an array, hence the cast.
        if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
            args.array = reinterpret_cast<const DWORD_PTR*>(arguments);
        else
            args.list = arguments;
    }
    std::u16string out;
    if (!expand(text, flags, arguments ? &args : nullptr, out)) return 0;

    const size_t needed = out.size() + 1;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // Here size is a minimum: a text needing 21 characters with size 100 gets 100, and with
        // size 0 gets 21.
        const size_t chars = std::max<size_t>(needed, size);
        auto* p = static_cast<char16_t*>(LocalAlloc(LMEM_ZEROINIT, chars * sizeof(char16_t)));
        if (!p) return 0;
        // copy writes no terminating null; the zeroed allocation provides it.
        out.copy(p, out.size());
        *reinterpret_cast<LPWSTR*>(buffer) = p;
    } else {
        // A text of 10 characters needs a size of 11.
        if (needed > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        out.copy(buffer, out.size());
        buffer[out.size()] = u'\0';
    }
    // An empty text also returns 0, but leaves the last error as it was.
    return static_cast<DWORD>(out.size());
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(registry().lock);
    MessageModule* m = findModule(moduleName(fileName));
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Repeated loads give the same handle, and each needs its own FreeLibrary.
    ++m->loads;
    return reinterpret_cast<HMODULE>(m);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
    return LoadLibraryExW(fileName, nullptr, 0);
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> guard(registry().lock);
    MessageModule* m = moduleOfHandle(module);
    if (!m || m->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --m->loads;
    return TRUE;
}

namespace vodid {

void registerMessageModule(std::u16string_view fileName, const MessageEntry* entries, size_t count) {
    std::lock_guard<std::mutex> guard(registry().lock);
    const std::u16string name = moduleName(fileName);
    MessageModule* m = findModule(name);
    if (!m) {
        // A new entry starts with no loads, while a known one keeps its address and count.
        m = &registry().modules.emplace_back();
        m->name = name;
    }
    // Cleared and refilled under the lock, so a reader never meets a half-filled table. The table
    // keeps views of the texts, not copies.
    m->table.clear();
    for (size_t i = 0; i < count; ++i)
        m->table.emplace(entries[i].id, entries[i].text);
}

} // namespace vodid
