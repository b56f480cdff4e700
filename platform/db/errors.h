// The connection's error list: one entry per diagnostic record of the last failing operation.
#pragma once

#include "platform/base/win_types.h"

#include <string>
#include <vector>

namespace vodid::db {

class Error {
public:
    Error(HRESULT number, std::u16string description, std::u16string sqlState, LONG nativeError,
          std::u16string source)
        : number_(number), description_(std::move(description)), sqlState_(std::move(sqlState)),
          nativeError_(nativeError), source_(std::move(source)) {}

    // The code the operation failed with (the same for every record of one failure).
    HRESULT GetNumber() const { return number_; }
    const std::u16string& GetDescription() const { return description_; }
    // Five characters, e.g. "42S02"; empty for errors of this layer that have no SQL state.
    const std::u16string& GetSQLState() const { return sqlState_; }
    LONG GetNativeError() const { return nativeError_; }
    const std::u16string& GetSource() const { return source_; }

private:
    HRESULT number_;
    std::u16string description_;
    std::u16string sqlState_;
    LONG nativeError_;
    std::u16string source_;
};

class Errors {
public:
    LONG GetCount() const { return static_cast<LONG>(items_.size()); }
    // 0-based; throws ComError(adErrItemNotFound) outside the list.
    const Error& GetItem(LONG index) const;
    void Clear() { items_.clear(); }

    // Replaces the list with the records of a new failure.
    void assign(std::vector<Error> items) { items_ = std::move(items); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Error> items_;
};

} // namespace vodid::db
