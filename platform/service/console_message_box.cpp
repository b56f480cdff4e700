/*
 * Prints the message and picks the answer from the button set alone, without waiting for input.
 */
#include "platform/service/console_message_box.h"

#include "platform/base/text_convert.h"

#include <cstdio>
#include <string>

namespace vodid::service {

int MessageBox(const void*, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::string line = caption && *caption ? toUtf8(caption) + ": " : std::string();
    line += text ? toUtf8(text) : std::string();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Icon flags sit above the low four bits: MB_YESNO with MB_ICONERROR is 0x14, which masks to
    // 0x4.
    switch (type & 0xF) {
    case MB_OK:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

} // namespace vodid::service
