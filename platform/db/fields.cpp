/*
 * Finds a recordset's columns by position or name; the GetItem forms throw where find returns -1.
 */
#include "platform/db/fields.h"

#include "platform/base/cstring.h"
#include "platform/db/com_error.h"

namespace vodid::db {

const Field& Fields::GetItem(LONG index) const {
    if (index < 0 || index >= GetCount()) throwItemNotFound();
    return items_[static_cast<size_t>(index)];
}

LONG Fields::find(std::u16string_view name) const {
    // Searched in column order, so of two columns with the same name the first is found.
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::u16string& upper = items_[i].upperName();
        if (upper.size() != name.size()) continue;
        size_t k = 0;
        // The direct comparison comes first and spares the folding of characters that already
        // match.
        while (k < name.size() && (upper[k] == name[k] || upper[k] == toUpperChar(name[k])))
            ++k;
        if (k == name.size()) return static_cast<LONG>(i);
    }
    return -1;
}

const Field& Fields::GetItem(std::u16string_view name) const {
    LONG i = find(name);
    if (i < 0) throwItemNotFound();
    return items_[static_cast<size_t>(i)];
}

} // namespace vodid::db
