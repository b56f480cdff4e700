// The connection's dynamic properties ("DBMS Name", "DBMS Version", ...), in a fixed order.
#pragma once

#include "platform/com/variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace vodid::db {

class Property {
public:
    Property(std::u16string name, std::u16string text) : name_(std::move(name)), text_(std::move(text)) {}

    const std::u16string& GetName() const { return name_; }
    // A new VT_BSTR the caller clears.
    void GetValue(VARIANT* out) const;
    const std::u16string& text() const { return text_; }

private:
    std::u16string name_;
    std::u16string text_;
};

class Properties {
public:
    LONG GetCount() const { return static_cast<LONG>(items_.size()); }
    // 0-based, or by name ignoring case; throws ComError(adErrItemNotFound) when absent.
    const Property& GetItem(LONG index) const;
    const Property& GetItem(std::u16string_view name) const;

    void assign(std::vector<Property> items) { items_ = std::move(items); }
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Property> items_;
};

} // namespace vodid::db
