#include "platform/db/errors.h"

#include "platform/db/ado_types.h"
#include "platform/db/com_error.h"

namespace vodid::db {

const Error& Errors::GetItem(LONG index) const {
    if (index < 0 || index >= GetCount())
        throw ComError(adErrItemNotFound, u"Item cannot be found in the collection corresponding to the "
                                          u"requested name or ordinal.");
    return items_[static_cast<size_t>(index)];
}

} // namespace vodid::db
