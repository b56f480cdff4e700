/*
 * Finds a property by position or by name, where the first match in list order wins, and hands its
 * text out as a newly allocated string.
 */
#include "platform/db/properties.h"

#include "platform/db/ado_types.h"
#include "platform/db/com_error.h"
#include "platform/db/odbc_support.h"

namespace vodid::db {

void Property::GetValue(VARIANT* out) const {
    VariantInit(out);
    // The type is set only after the allocation has succeeded, so on a throw the caller holds an
    // empty variant.
    out->bstrVal = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    if (!out->bstrVal) throw ComError(E_OUTOFMEMORY, u"Out of memory.");
    out->vt = VT_BSTR;
}

const Property& Properties::GetItem(LONG index) const {
    if (index < 0 || index >= GetCount()) throwItemNotFound();
    return items_[static_cast<size_t>(index)];
}

const Property& Properties::GetItem(std::u16string_view name) const {
    for (const Property& p : items_)
        if (equalsNoCase(p.GetName(), name)) return p;
    throwItemNotFound();
}

} // namespace vodid::db
