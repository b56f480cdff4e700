/*
 * Implements record handling driven by a table of field offsets and types. Whole-record operations
 * walk that table and pass each field to clear_field or copy_field, which know what each type
 * owns; access by name finds the table row first and then moves one value between the record and a
 * VARIANT. The free functions at the end find a record table by GUID or from a type description
 * and wrap it in such an object. The tables are referenced, not copied, so they must outlive the
 * objects.
 */
#include "platform/com/record_layout.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/com/variant_types.h"
#include "platform/com/simple_unknown.h"

namespace {

using vodid::com::RecordFieldInfo;
using vodid::com::RecordInfoData;

// The copy includes the terminator and comes from the task allocator, because clear_field frees
// LPWSTR fields with CoTaskMemFree. Null gives null.
LPWSTR dup_task(LPCWSTR s) {
    if (!s) return nullptr;
    size_t n = std::char_traits<char16_t>::length(s) + 1;
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(char16_t)));
    if (p) std::memcpy(p, s, n * sizeof(char16_t));
    return p;
}

// The array flag is tested first because an array field is one pointer whatever its element type:
// VT_ARRAY | VT_I2 takes the size of a pointer, not 2 bytes.
size_t field_size(VARTYPE vt) {
    if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
    if (vt == VT_HRESULT) return 4;
    if (size_t n = vodid::variantScalarSize(vt)) return n;
    return sizeof(void*); // LPWSTR, LPSTR
}

// Pointers are set to null after the release, so clearing the same field twice is harmless. Plain
// values fall to the default case and keep their bytes.
void clear_field(BYTE* at, VARTYPE vt) {
    if (vt & VT_ARRAY) {
        auto& a = *reinterpret_cast<SAFEARRAY**>(at);
        if (a) SafeArrayDestroy(a);
        a = nullptr;
        return;
    }
    switch (vt) {
    case VT_BSTR: {
        auto& b = *reinterpret_cast<BSTR*>(at);
        SysFreeString(b);
        b = nullptr;
        return;
    }
    case VT_LPWSTR:
    case VT_LPSTR: {
        auto& p = *reinterpret_cast<void**>(at);
        CoTaskMemFree(p);
        p = nullptr;
        return;
    }
    case VT_VARIANT:
        VariantClear(reinterpret_cast<VARIANT*>(at));
        return;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        auto& p = *reinterpret_cast<IUnknown**>(at);
        if (p) p->Release();
        p = nullptr;
        return;
    }
    default:
        return;
    }
}

// Copies one field from src to dst, where dst holds nothing that needs freeing.
HRESULT copy_field(const BYTE* src, BYTE* dst, VARTYPE vt) {
    if (vt & VT_ARRAY) {
        SAFEARRAY* a = *reinterpret_cast<SAFEARRAY* const*>(src);
        SAFEARRAY* c = nullptr;
        if (a && FAILED(SafeArrayCopy(a, &c))) return E_OUTOFMEMORY;
        *reinterpret_cast<SAFEARRAY**>(dst) = c;
        return S_OK;
    }
    switch (vt) {
    case VT_BSTR: {
        // The length is taken from the BSTR itself, so characters after an embedded zero are
        // copied too.
        BSTR b = *reinterpret_cast<const BSTR*>(src);
        *reinterpret_cast<BSTR*>(dst) = b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr;
        return S_OK;
    }
    case VT_LPWSTR:
        *reinterpret_cast<LPWSTR*>(dst) = dup_task(*reinterpret_cast<const LPCWSTR*>(src));
        return S_OK;
    case VT_VARIANT:
        VariantInit(reinterpret_cast<VARIANT*>(dst));
        return VariantCopy(reinterpret_cast<VARIANT*>(dst), reinterpret_cast<const VARIANT*>(src));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* p = *reinterpret_cast<IUnknown* const*>(src);
        if (p) p->AddRef();
        *reinterpret_cast<IUnknown**>(dst) = p;
        return S_OK;
    }
    default:
        std::memcpy(dst, src, field_size(vt));
        return S_OK;
    }
}

class TableRecordInfo final : public vodid::com::SimpleUnknown<IRecordInfo> {
public:
    explicit TableRecordInfo(const RecordInfoData& r) : r_(r) {}

    HRESULT RecordInit(PVOID pv) override {
        if (!pv) return E_INVALIDARG;
        // Nothing is freed here, so this is for fresh memory; a record that already owns strings
        // or interfaces needs RecordClear first.
        std::memset(pv, 0, r_.size);
        return S_OK;
    }
    HRESULT RecordClear(PVOID pv) override {
        if (!pv) return E_INVALIDARG;
        for (const RecordFieldInfo& f : r_.fields)
            clear_field(static_cast<BYTE*>(pv) + f.offset, f.vt);
        return S_OK;
    }
    HRESULT RecordCopy(PVOID src, PVOID dst) override {
        if (!src || !dst) return E_INVALIDARG;
        // The destination is cleared before anything is copied, so it must be a valid record or
        // zeroed memory; uninitialised bytes would be freed as pointers.
        RecordClear(dst);
        std::memcpy(dst, src, r_.size); // plain fields and padding
        for (const RecordFieldInfo& f : r_.fields) {
            BYTE* d = static_cast<BYTE*>(dst) + f.offset;
            std::memset(d, 0, field_size(f.vt)); // the owned fields are copied below, never shared
            HRESULT hr = copy_field(static_cast<const BYTE*>(src) + f.offset, d, f.vt);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT GetGuid(GUID* p) override { return p ? (*p = r_.guid, S_OK) : E_INVALIDARG; }
    HRESULT GetName(BSTR* p) override {
        if (!p) return E_INVALIDARG;
        *p = SysAllocStringLen(r_.name.data(), static_cast<UINT>(r_.name.size()));
        return S_OK;
    }
    HRESULT GetSize(ULONG* p) override { return p ? (*p = r_.size, S_OK) : E_INVALIDARG; }
    HRESULT GetTypeInfo(ITypeInfo** pp) override {
        if (!pp) return E_INVALIDARG;
        *pp = nullptr;
        // The type description is looked up by the record's GUID on each call, so it is found only
        // if a type with that GUID is registered.
        const vodid::com::TypeInfoData* t = vodid::com::find_type_info(r_.guid);
        return t ? vodid::com::CreateTypeInfoFromTable(*t, pp) : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetField(PVOID pv, LPCOLESTR name, VARIANT* out) override {
        const RecordFieldInfo* f = field(name);
        if (!pv || !out) return E_INVALIDARG;
        if (!f) return DISP_E_UNKNOWNNAME;
        // Clearing the result first means the caller must pass an initialised variant. An LPWSTR
        // field comes back as a BSTR, so the caller can free it with VariantClear like the other
        // types.
        VariantClear(out);
        const BYTE* at = static_cast<const BYTE*>(pv) + f->offset;
        if (f->vt == VT_VARIANT) return VariantCopy(out, reinterpret_cast<const VARIANT*>(at));
        if (f->vt == VT_LPWSTR) {
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocString(*reinterpret_cast<const LPCWSTR*>(at));
            return S_OK;
        }
        VARIANT tmp;
        VariantInit(&tmp);
        if (f->vt == VT_DECIMAL)
            std::memcpy(&tmp.decVal, at, sizeof(DECIMAL));
        else
            std::memcpy(&tmp.llVal, at, field_size(f->vt)); // a borrowed view of the field
        // The type is set after the bytes because a DECIMAL overlays the whole VARIANT, its vt
        // included; set earlier, it would be overwritten. tmp is not cleared, since the record
        // still owns what it points to.
        tmp.vt = f->vt;
        HRESULT hr = VariantCopy(out, &tmp); // the caller's own copy
        return hr;
    }
    HRESULT GetFieldNoCopy(PVOID pv, LPCOLESTR name, VARIANT* out, PVOID* ppvDataCArray) override {
        const RecordFieldInfo* f = field(name);
        if (!pv || !out) return E_INVALIDARG;
        if (!f) return DISP_E_UNKNOWNNAME;
        VariantClear(out);
        // The result points into the record, so it is valid only while the record lives and the
        // field is not replaced. The field's own type is kept: an LPWSTR field gives VT_BYREF |
        // VT_LPWSTR here, not the BSTR that GetField makes.
        out->vt = static_cast<VARTYPE>(VT_BYREF | f->vt);
        out->byref = static_cast<BYTE*>(pv) + f->offset;
        if (ppvDataCArray) *ppvDataCArray = nullptr;
        return S_OK;
    }
    HRESULT PutField(ULONG, PVOID pv, LPCOLESTR name, VARIANT* in) override {
        const RecordFieldInfo* f = field(name);
        if (!pv || !in) return E_INVALIDARG;
        if (!f) return DISP_E_UNKNOWNNAME;
        BYTE* at = static_cast<BYTE*>(pv) + f->offset;
        VARIANT v;
        VariantInit(&v);
        // The value is copied and converted in v before the field is touched, so a failed
        // conversion leaves the record unchanged. Text "42" put into a VT_I4 field turns v into
        // the number 42, and then 4 bytes are stored.
        HRESULT hr = VariantCopyInd(&v, in);
        if (FAILED(hr)) return hr;
        const VARTYPE want = f->vt == VT_LPWSTR ? VARTYPE(VT_BSTR) : f->vt;
        if (want != VT_VARIANT && v.vt != want) {
            hr = VariantChangeType(&v, &v, 0, want);
            if (FAILED(hr)) {
                VariantClear(&v);
                return hr;
            }
        }
        clear_field(at, f->vt);
        if (f->vt == VT_VARIANT) {
            *reinterpret_cast<VARIANT*>(at) = v; // ownership moves into the record
        } else if (f->vt == VT_LPWSTR) {
            *reinterpret_cast<LPWSTR*>(at) = dup_task(v.bstrVal ? v.bstrVal : u"");
            // The field received its own task-allocated copy, so the BSTR is freed here; the other
            // branches move v's contents and must not clear it.
            VariantClear(&v);
        } else if (f->vt == VT_DECIMAL) {
            // The DECIMAL shares its first two bytes with vt, so the type tag is zeroed to keep it
            // out of the record.
            v.vt = VT_EMPTY;
            std::memcpy(at, &v.decVal, sizeof(DECIMAL));
        } else {
            std::memcpy(at, &v.llVal, field_size(f->vt)); // BSTR, interface or array ownership moves too
        }
        return S_OK;
    }
    HRESULT PutFieldNoCopy(ULONG flags, PVOID pv, LPCOLESTR name, VARIANT* in) override {
        HRESULT hr = PutField(flags, pv, name, in);
        if (SUCCEEDED(hr)) VariantClear(in); // the record holds its own value; the caller's is used up
        return hr;
    }
    HRESULT GetFieldNames(ULONG* pc, BSTR* names) override {
        if (!pc) return E_INVALIDARG;
        if (!names) {
            *pc = static_cast<ULONG>(r_.fields.size());
            return S_OK;
        }
        // The count passed in is the capacity of names. With room for 2 and 5 fields, two names
        // are written and the count becomes 2; the caller frees each BSTR.
        ULONG n = std::min<ULONG>(*pc, static_cast<ULONG>(r_.fields.size()));
        for (ULONG i = 0; i < n; ++i)
            names[i] =
                SysAllocStringLen(r_.fields[i].name.data(), static_cast<UINT>(r_.fields[i].name.size()));
        *pc = n;
        return S_OK;
    }
    BOOL IsMatchingType(IRecordInfo* other) override {
        GUID g{};
        // Types match by GUID, so two separate objects for the same record type are equal.
        return other && SUCCEEDED(other->GetGuid(&g)) && IsEqualGUID(g, r_.guid);
    }
    PVOID RecordCreate() override {
        void* p = CoTaskMemAlloc(r_.size);
        // The task allocator does not zero memory, and RecordCopy and RecordClear would take stray
        // bytes for owned pointers.
        if (p) RecordInit(p);
        return p;
    }
    HRESULT RecordCreateCopy(PVOID src, PVOID* dst) override {
        if (!src || !dst) return E_INVALIDARG;
        *dst = RecordCreate();
        if (!*dst) return E_OUTOFMEMORY;
        HRESULT hr = RecordCopy(src, *dst);
        if (FAILED(hr)) {
            RecordDestroy(*dst);
            *dst = nullptr;
        }
        return hr;
    }
    HRESULT RecordDestroy(PVOID pv) override {
        if (!pv) return S_OK;
        RecordClear(pv);
        // The block itself is freed as well, so this is for records from RecordCreate or
        // RecordCreateCopy. A record inside a larger block, such as an array cell, needs
        // RecordClear instead.
        CoTaskMemFree(pv);
        return S_OK;
    }

private:
    ~TableRecordInfo() = default;
    const RecordFieldInfo* field(LPCOLESTR name) const {
        if (!name) return nullptr;
        for (const RecordFieldInfo& f : r_.fields)
            if (vodid::com::names_equal_nocase(f.name.c_str(), name)) return &f;
        return nullptr;
    }
    // Held by reference: the table must stay in place for as long as this object, or anything that
    // holds it, is alive.
    const RecordInfoData& r_;
};

} // namespace

namespace vodid::com {

HRESULT CreateRecordInfo(const RecordInfoData& record, IRecordInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = new (std::nothrow) TableRecordInfo(record);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace vodid::com

HRESULT GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID, REFGUID guid,
                               IRecordInfo** pp) {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    // The named library is searched first, then the types registered on their own. A type found
    // without a record table is passed over rather than ending the search.
    if (const vodid::com::TypeLibData* lib =
            vodid::com::find_type_library(libid, static_cast<WORD>(major), static_cast<WORD>(minor))) {
        for (const vodid::com::TypeInfoData* t : lib->types)
            if (IsEqualGUID(t->guid, guid) && t->record) return vodid::com::CreateRecordInfo(*t->record, pp);
    }
    if (const vodid::com::TypeInfoData* t = vodid::com::find_type_info(guid))
        if (t->record) return vodid::com::CreateRecordInfo(*t->record, pp);
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT GetRecordInfoFromTypeInfo(ITypeInfo* ti, IRecordInfo** pp) {
    if (!ti || !pp) return E_INVALIDARG;
    *pp = nullptr;
    TYPEATTR* a = nullptr;
    HRESULT hr = ti->GetTypeAttr(&a);
    if (FAILED(hr)) return hr;
    // The GUID and kind are copied out because the attributes must not be read after
    // ReleaseTypeAttr.
    const GUID g = a->guid;
    const bool isRecord = a->typekind == TKIND_RECORD;
    ti->ReleaseTypeAttr(a);
    if (!isRecord) return E_INVALIDARG;
    const vodid::com::TypeInfoData* t = vodid::com::find_type_info(g);
    if (!t || !t->record) return TYPE_E_ELEMENTNOTFOUND;
    return vodid::com::CreateRecordInfo(*t->record, pp);
}
