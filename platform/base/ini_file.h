// Ini-file ("private profile") functions with Windows semantics.
//
// Sections and keys are matched ignoring case; blanks around keys and values are dropped and a value
// in matching single or double quotes loses them. Files are read as UTF-8 (a UTF-8 or UTF-16LE byte
// order mark is honoured) and written as UTF-8 through a temporary file and a rename, so a reader never
// sees half a file. Other lines, comments (';') and the order of entries are kept.
// File names are UTF-16 paths; a name without a '/' is taken relative to the current folder. Only a
// regular file (or a link to one) is read; anything else under the name reads as unreadable.
#pragma once

#include "platform/base/win_types.h"

#include <string>
#include <vector>

// Copies the value (or default) into the buffer, truncated to size-1 characters; returns the characters
// copied, without the terminator.
// section == null: all section names, each zero-terminated, then a final zero; key == null: the keys of
// the section, likewise (a section without keys, or a missing one, gives the default instead). When
// such a list does not fit, the last name is cut, the buffer ends in two zeros and the return value is
// size-2. The default loses trailing blanks and surrounding quotes; an empty key gives the default.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The leading number of the value (optional sign, decimal or "0x" hex); a negative number comes back
// as its two's complement. The default when the key is missing, 0 when the value is not a number.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// key == null deletes the whole section; value == null deletes the key. Creates the file and section
// when missing. FALSE (with GetLastError set) when the file cannot be written, and for names or values
// containing line breaks (and section names with ']' or keys with '='), which would otherwise add
// lines. Writers in one process are serialised; different processes see whole files only, but two
// processes writing at once may lose one of the updates.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// Section names as a double-zero list; same truncation rule as above.
// A null buffer (any size) answers the buffer size that holds the whole list, terminators included,
// so a caller can read a list of any length without cutting it.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// The section's "key=value" lines (as stored, comments skipped) as a double-zero list. A null buffer
// answers the size needed, as above.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Replaces the content of the section (its first occurrence) by the lines of the double-zero list
// lines ("key=value" or any other line, such as a marker), creating the section at the end of the file
// when missing; lines == null deletes the section. FALSE (with GetLastError set) when the file cannot
// be written, for a section name that WritePrivateProfileStringW refuses and for a line with a line
// break or one that would open a section ('[' first), which would otherwise add entries.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);

namespace vodid {

// One section as GetPrivateProfileSectionNamesW and GetPrivateProfileSectionW give it.
struct ProfileSection {
    std::u16string name;
    std::vector<std::u16string> lines;
};
// Every section of the file in file order (names ignoring case once, each with the lines of its first
// occurrence), from one read of the file: a reader that visits every section of a large file does not
// read it once per section. Empty for a missing or unreadable file.
std::vector<ProfileSection> readProfileSections(LPCWSTR fileName);

} // namespace vodid
