// Message texts for result codes (FormatMessageW), the message modules that hold them
// (LoadLibraryExW, FreeLibrary) and the local heap that FORMAT_MESSAGE_ALLOCATE_BUFFER allocates from.
//
// The system message table covers the Win32 errors (an HRESULT of FACILITY_WIN32 reads its Win32 code's
// text), the COM and OLE Automation results, the RPC errors and the connection-point results, in English,
// each text ending in "\r\n". A message module is a message table registered in-process under a module
// file name (platform/db registers the OLE DB texts as "oledb32r.dll"); LoadLibraryExW of that name gives
// the handle that FORMAT_MESSAGE_FROM_HMODULE reads. No code is ever loaded: LoadLibraryExW reaches only
// registered message modules.
#pragma once

#include "platform/base/win_types.h"

#include <cstdarg>
#include <string_view>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr WORD LANG_NEUTRAL = 0x00, LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01, SUBLANG_SYS_DEFAULT = 0x02;

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;

using HLOCAL = void*;
constexpr UINT LMEM_FIXED = 0x0000, LMEM_ZEROINIT = 0x0040;

// Memory of the local heap; LocalFree returns null on success, else the block (ERROR_INVALID_HANDLE).
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);

// The message of id from the sources the flags name: FROM_STRING (source is the text), FROM_HMODULE
// (source is a message module; its table is read first), FROM_SYSTEM. Language 0 and the neutral,
// default and English languages read the English texts; any other gives ERROR_RESOURCE_LANG_NOT_FOUND.
// With IGNORE_INSERTS "%1" to "%99" (and a "!format!" after them) are copied unchanged; otherwise they
// take the arguments (an array of DWORD_PTR with ARGUMENT_ARRAY, else a va_list of pointer-sized
// values; "!s!", the default, is a UTF-16 string), and "%n", "%0", "%%", "%.", "%!", "% " are read as
// usual. FORMAT_MESSAGE_MAX_WIDTH_MASK turns the text's own line breaks into blanks (those of "%n"
// stay); other line widths are not supported (ERROR_INVALID_PARAMETER). Returns the characters stored,
// without the terminating null; 0 on failure with the reason as the last error: ERROR_MR_MID_NOT_FOUND when
// no source has the id, ERROR_INSUFFICIENT_BUFFER when size (characters) cannot hold the text and its null,
// ERROR_INVALID_PARAMETER for a missing source, buffer or argument. With ALLOCATE_BUFFER, buffer is an
// LPWSTR* that receives a LocalAlloc'ed copy of at least size characters (freed with LocalFree).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);

// A registered message module by its file name (ignoring case and any folder; ".dll" is added to a name
// without extension), counted per load; null with ERROR_MOD_NOT_FOUND for any other name. The flags
// are accepted for their shape (a message module is always data).
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
HMODULE LoadLibraryW(LPCWSTR fileName);
// FALSE with ERROR_INVALID_HANDLE when the handle is not a loaded message module. A module whose
// loads are all freed still exists (its table is static) but FormatMessageW no longer reads it.
BOOL FreeLibrary(HMODULE module);

namespace vodid {

// One message of a module's table: the text as a message file writes it, without its final line
// break (FormatMessageW ends every text with "\r\n", as the message compiler does).
struct MessageEntry {
    DWORD id;
    std::u16string_view text;
};

// Registers a message table under a module file name ("oledb32r.dll"). The entries must outlive the
// process (a static table). Registering a name again replaces its table; handles stay valid.
void registerMessageModule(std::u16string_view fileName, const MessageEntry* entries, size_t count);
template <size_t N>
void registerMessageModule(std::u16string_view fileName, const MessageEntry (&entries)[N]) {
    registerMessageModule(fileName, entries, N);
}

} // namespace vodid
