// CComVariant: a VARIANT that owns its value (RAII), in the shape of the ATL class. It is a VARIANT,
// so &v or v itself can be passed wherever a VARIANT* or const VARIANT& is expected.
#pragma once

#include <utility>

#include "platform/com/com_bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Manages the value of a VARIANT in place: constructors set the type tag and the matching union
// member, and the destructor releases whatever the tag says is held. Copies go through
// VariantCopy, while moves, Attach and Detach transfer the raw bits and then mark the source
// VT_EMPTY, so that one owner remains. The tag must therefore always agree with the stored member,
// because VariantClear relies on it.
class CComVariant : public tagVARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    ~CComVariant() { VariantClear(this); }

    CComVariant(const VARIANT& src) {
        // VariantCopy clears its destination first, so without this it would read an uninitialised
        // tag and might free a garbage pointer.
        VariantInit(this);
        VariantCopy(this, &src);
    }
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(CComVariant&& src) noexcept {
        *static_cast<VARIANT*>(this) = src;
        VariantInit(&src);
    }
    CComVariant(bool value) noexcept {
        set(VT_BOOL);
        // VARIANT_TRUE is -1 (all 16 bits set), so storing the bool directly would give 1 instead.
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int value, VARTYPE type = VT_I4) noexcept {
        set(type == VT_ERROR ? VT_ERROR : (type == VT_INT ? VT_INT : VT_I4));
        lVal = value;
    }
    CComVariant(unsigned int value, VARTYPE type = VT_UI4) noexcept {
        set(type == VT_UINT ? VT_UINT : VT_UI4);
        ulVal = value;
    }
    CComVariant(SHORT value) noexcept {
        set(VT_I2);
        iVal = value;
    }
    CComVariant(USHORT value) noexcept {
        set(VT_UI2);
        uiVal = value;
    }
    CComVariant(BYTE value) noexcept {
        set(VT_UI1);
        bVal = value;
    }
    CComVariant(char value) noexcept {
        set(VT_I1);
        cVal = value;
    }
    CComVariant(LONGLONG value) noexcept {
        set(VT_I8);
        llVal = value;
    }
    CComVariant(ULONGLONG value) noexcept {
        set(VT_UI8);
        ullVal = value;
    }
    CComVariant(float value) noexcept {
        set(VT_R4);
        fltVal = value;
    }
    // VT_R8, or VT_DATE when type says so.
    CComVariant(double value, VARTYPE type = VT_R8) noexcept {
        set(type == VT_DATE ? VT_DATE : VT_R8);
        dblVal = value;
    }
    CComVariant(CY value) noexcept {
        set(VT_CY);
        cyVal = value;
    }
    CComVariant(const DECIMAL& value) noexcept {
        decVal = value;
        // A DECIMAL overlays the whole VARIANT and its reserved first word is the tag, so vt has
        // to be written after decVal.
        vt = VT_DECIMAL;
    }
    CComVariant(LPCOLESTR text) {
        set(VT_BSTR);
        // Null text gives a VT_BSTR holding a null pointer, not VT_EMPTY.
        bstrVal = text ? SysAllocString(text) : nullptr;
    }
    CComVariant(const CComBSTR& text) {
        set(VT_BSTR);
        bstrVal = text.Copy();
    }
    CComVariant(IDispatch* value) noexcept {
        set(VT_DISPATCH);
        pdispVal = value;
        // Balances the Release that VariantClear makes for this type, so the caller keeps its own
        // reference.
        if (value) value->AddRef();
    }
    CComVariant(IUnknown* value) noexcept {
        set(VT_UNKNOWN);
        punkVal = value;
        if (value) value->AddRef();
    }

    CComVariant& operator=(const CComVariant& src) {
        if (this != &src) VariantCopy(this, &src);
        return *this;
    }
    CComVariant& operator=(const VARIANT& src) {
        if (this != &src) VariantCopy(this, &src);
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept {
        if (this != &src) {
            VariantClear(this);
            *static_cast<VARIANT*>(this) = src;
            VariantInit(&src);
        }
        return *this;
    }
    // The constraint sends VARIANT and its derived types to the overloads above; otherwise a
    // non-const VARIANT would match T&& better than const VARIANT&.
    template <class T>
    requires(!std::is_base_of_v<tagVARIANT, std::remove_cvref_t<T>>) CComVariant& operator=(T&& value) {
        // The new value is complete before the old one is released, so value may point into this
        // variant's own string.
        CComVariant tmp(std::forward<T>(value));
        return *this = std::move(tmp);
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    // Converts in place, or converts src into this variant.
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) {
        return VariantChangeType(this, src ? src : this, 0, type);
    }
    // Takes src's value without copying; src becomes VT_EMPTY.
    HRESULT Attach(VARIANT* src) {
        if (!src) return E_INVALIDARG;
        HRESULT hr = VariantClear(this);
        // Clearing can fail, for instance on a locked array; src then still owns its value.
        if (FAILED(hr)) return hr;
        *static_cast<VARIANT*>(this) = *src;
        src->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the value to dest (cleared first) without copying; this variant becomes VT_EMPTY.
    HRESULT Detach(VARIANT* dest) {
        if (!dest) return E_POINTER;
        // Since dest is cleared, it must already be an initialised VARIANT.
        HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) return hr;
        *dest = *static_cast<VARIANT*>(this);
        // Only the tag is reset; VariantClear here would free the value dest now owns.
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT CopyTo(VARIANT* dest) const {
        if (!dest) return E_POINTER;
        return VariantCopy(dest, this);
    }

    // Same type and equal value (VarCmp); VT_EMPTY equals VT_EMPTY, VT_NULL equals VT_NULL.
    bool operator==(const VARIANT& other) const {
        // No conversion between types: a VT_I2 of 5 and a VT_I4 of 5 are unequal.
        if (vt != other.vt) return false;
        if (vt == VT_EMPTY || vt == VT_NULL) return true;
        // Compares pointers only, without asking for IUnknown, so two different interface pointers
        // of one object can be unequal.
        if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return punkVal == other.punkVal;
        // An error code from VarCmp also counts as unequal.
        return VarCmp(const_cast<CComVariant*>(this), const_cast<VARIANT*>(&other), 0, 0) == VARCMP_EQ;
    }

private:
    // Overwrites the tag without releasing anything, so it suits only a variant under
    // construction; the caller then fills the matching member.
    void set(VARTYPE type) noexcept {
        VariantInit(this);
        vt = type;
    }
};
// Holds as long as no data member or virtual function is added, which keeps arrays of CComVariant
// laid out like arrays of VARIANT.
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
