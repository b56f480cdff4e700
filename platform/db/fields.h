// The columns of a recordset, by 0-based position or by name ignoring case.
#pragma once

#include "platform/db/field.h"

#include <string_view>
#include <vector>

namespace vodid::db {

class Fields {
public:
    LONG GetCount() const { return static_cast<LONG>(items_.size()); }
    // Throw ComError(adErrItemNotFound) when there is no such field.
    const Field& GetItem(LONG index) const;
    const Field& GetItem(std::u16string_view name) const;
    // -1 when absent.
    LONG find(std::u16string_view name) const;

    void assign(std::vector<Field> items) { items_ = std::move(items); }
    void clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Field> items_;
};

} // namespace vodid::db
