/*
 * Checked access to the error list: a bad index throws before the vector is read.
 */
#include "platform/db/errors.h"

#include "platform/db/com_error.h"

namespace vodid::db {

const Error& Errors::GetItem(LONG index) const {
    if (index < 0 || index >= GetCount()) throwItemNotFound();
    return items_[static_cast<size_t>(index)];
}

} // namespace vodid::db
