// The error object the database layer throws, as ADO raises its errors: a failure code and a text.
#pragma once

#include "platform/base/win_types.h"

#include <exception>
#include <string>

namespace vodid::db {

class ComError : public std::exception {
public:
    ComError(HRESULT hr, std::u16string description);

    HRESULT Error() const noexcept { return hr_; }
    const std::u16string& Description() const noexcept { return description_; }
    // The description in UTF-8, or the code in hex when there is none.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    HRESULT hr_;
    std::u16string description_;
    std::string what_;
};

// Throws ComError(adErrItemNotFound) with ADO's text, as the collections do for a name or index they lack.
[[noreturn]] void throwItemNotFound();

} // namespace vodid::db
