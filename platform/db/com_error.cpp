/*
 * Builds the whole message of a database error when it is created, so that what() later only
 * returns a stored string.
 */
#include "platform/db/com_error.h"

#include "platform/base/text_convert.h"
#include "platform/db/ado_types.h"

#include <cstdio>

namespace vodid::db {

ComError::ComError(HRESULT hr, std::u16string description) : hr_(hr), description_(std::move(description)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr_));
    // The code follows a text in brackets: "No such table" with 0x80004005 gives "No such table
    // (0x80004005)".
    what_ = description_.empty() ? std::string(code) : toUtf8(description_) + " (" + code + ")";
}

void throwItemNotFound() {
    throw ComError(adErrItemNotFound,
                   u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

} // namespace vodid::db
