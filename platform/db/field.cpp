/*
 * Makes VARIANTs from the typed cells of one recordset column. A Field holds only a pointer to its
 * recordset, its position and the column's description, so every read goes back to that recordset,
 * which must outlive the Field. GetValue and IsNull first let the recordset check its current row;
 * valueAt takes the row from its caller and makes no such check.
 */
#include "platform/db/field.h"

#include "platform/base/cstring.h"
#include "platform/com/safearray.h"
#include "platform/db/com_error.h"
#include "platform/db/recordset.h"

#include <cstring>
#include <limits>

namespace vodid::db {

Field::Field(const Recordset* owner, size_t index, ColumnInfo info)
    : owner_(owner), index_(index), info_(std::move(info)) {
    // Folded once here, so that Fields::find need not fold the column names again at every lookup.
    upperName_ = info_.name;
    for (char16_t& c : upperName_)
        c = toUpperChar(c);
}

bool Field::IsNull() const {
    owner_->checkCurrentRow();
    return owner_->column(index_).isNull(owner_->currentRow());
}

namespace {
template <class T> bool fits(int64_t v) {
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}
[[noreturn]] void outOfMemory() {
    throw ComError(E_OUTOFMEMORY, u"Out of memory.");
}
} // namespace

const ColumnStore& Field::cells() const {
    return owner_->column(index_);
}

void Field::GetValue(VARIANT* out) const {
    owner_->checkCurrentRow();
    valueAt(owner_->currentRow(), out);
}

void Field::valueAt(size_t row, VARIANT* out) const {
    const ColumnStore& col = owner_->column(index_);
    // Frees what out held and leaves it VT_EMPTY. The text and binary cases set vt only after
    // their allocation has succeeded, so a throw leaves out valid.
    VariantClear(out);
    if (col.isNull(row)) {
        out->vt = VT_NULL;
        return;
    }
    switch (col.kind()) {
    case CellKind::Integer: {
        const int64_t v = col.integer(row);
        // The declared type is kept while the value fits it. In a VT_UI1 column 200 stays VT_UI1,
        // 300 becomes VT_I4 and 3000000000 becomes VT_I8; a VT_I8 column gives VT_I8 even for
        // small values.
        if (info_.vt == VT_UI1 && fits<uint8_t>(v)) {
            out->vt = VT_UI1;
            out->bVal = static_cast<BYTE>(v);
        } else if (info_.vt == VT_I2 && fits<int16_t>(v)) {
            out->vt = VT_I2;
            out->iVal = static_cast<SHORT>(v);
        } else if (info_.vt != VT_I8 && fits<int32_t>(v)) {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(v);
        } else {
            out->vt = VT_I8;
            out->llVal = v;
        }
        break;
    }
    case CellKind::Boolean:
        out->vt = VT_BOOL;
        out->boolVal = col.integer(row) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case CellKind::Real:
        out->vt = VT_R8;
        out->dblVal = col.real(row);
        break;
    case CellKind::Single:
        out->vt = VT_R4;
        out->fltVal = static_cast<FLOAT>(col.real(row));
        break;
    case CellKind::Date:
        out->vt = VT_DATE;
        out->date = col.real(row);
        break;
    case CellKind::Decimal:
        out->decVal = col.decimal(row); // overlays vt: set it afterwards
        out->vt = VT_DECIMAL;
        break;
    case CellKind::Text: {
        std::u16string_view t = col.text(row);
        // The length is passed along, so null characters inside the text survive. An empty cell
        // gives an empty BSTR, not a null one.
        BSTR b = SysAllocStringLen(t.empty() ? u"" : t.data(), static_cast<UINT>(t.size()));
        if (!b) outOfMemory();
        out->vt = VT_BSTR;
        out->bstrVal = b;
        break;
    }
    case CellKind::Binary: {
        std::span<const uint8_t> b = col.binary(row);
        SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
        if (!sa) outOfMemory();
        if (!b.empty()) std::memcpy(sa->pvData, b.data(), b.size());
        out->vt = VT_ARRAY | VT_UI1;
        out->parray = sa;
        break;
    }
    }
}

} // namespace vodid::db
