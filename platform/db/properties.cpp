#include "platform/db/properties.h"

#include "platform/db/ado_types.h"
#include "platform/db/com_error.h"
#include "platform/db/odbc_support.h"

namespace vodid::db {

namespace {
[[noreturn]] void notFound() {
    throw ComError(adErrItemNotFound,
                   u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
} // namespace

void Property::GetValue(VARIANT* out) const {
    VariantInit(out);
    out->bstrVal = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    if (!out->bstrVal) throw ComError(E_OUTOFMEMORY, u"Out of memory.");
    out->vt = VT_BSTR;
}

const Property& Properties::GetItem(LONG index) const {
    if (index < 0 || index >= GetCount()) notFound();
    return items_[static_cast<size_t>(index)];
}

const Property& Properties::GetItem(std::u16string_view name) const {
    for (const Property& p : items_)
        if (equalsNoCase(p.GetName(), name)) return p;
    notFound();
}

} // namespace vodid::db
