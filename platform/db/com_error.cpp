#include "platform/db/com_error.h"

#include "platform/base/text_convert.h"

#include <cstdio>

namespace vodid::db {

ComError::ComError(HRESULT hr, std::u16string description) : hr_(hr), description_(std::move(description)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr_));
    what_ = description_.empty() ? std::string(code) : toUtf8(description_) + " (" + code + ")";
}

} // namespace vodid::db
