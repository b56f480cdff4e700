/*
 * Manages the lifetime of VARIANT values: which type codes are accepted, how large their payloads
 * are, and how they are initialised, freed and copied. The type checks come first, because the vt
 * field decides which union member is read and who owns it. Both copy functions build a complete
 * duplicate in a local variant through copyValue, then clear the destination, then move the
 * duplicate in bytewise. A failure on the way therefore leaves the destination as it was.
 */
#include "platform/com/variant.h"

#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/com/record_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_types.h"

namespace vodid {

// Expects a bare type without VT_ARRAY or VT_BYREF; 0 means the type has no fixed-size plain
// value, which includes pointer types such as VT_BSTR.
size_t variantFixedSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

// Adds the pointer-sized types and VT_VARIANT to the fixed sizes. VT_RECORD still gives 0, so
// callers handle it separately.
size_t variantScalarSize(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return variantFixedSize(vt);
    }
}

// VT_BOOL, VT_ERROR and VT_CY do not count as integers here, although they are stored as such.
bool isIntegerVarType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool isUnsignedVarType(VARTYPE vt) {
    return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 || vt == VT_UINT;
}

// VT_EMPTY and VT_NULL must stand alone, while VT_VARIANT needs VT_ARRAY or VT_BYREF: 0x200C is
// accepted, plain 0x000C is not. Other types pass if they have a scalar size, so VT_HRESULT is
// refused.
bool isValidVariantType(VARTYPE vt) {
    if (vt & (VT_VECTOR | VT_RESERVED)) return false;
    VARTYPE base = vt & VT_TYPEMASK;
    bool modified = (vt & (VT_ARRAY | VT_BYREF)) != 0;
    if (base == VT_EMPTY || base == VT_NULL) return !modified;
    if (base == VT_VARIANT) return modified;
    if (base == VT_RECORD) return true;
    return variantScalarSize(base) != 0;
}

} // namespace vodid

namespace {

// Deep copy of a by-value variant into dest (dest is raw storage; nothing in it is freed).
HRESULT copyValue(VARIANT* dest, const VARIANT* src) {
    VARTYPE vt = src->vt;
    // Must come before the array test: with both flags set the union holds a pointer to the array
    // pointer, and only that reference is copied.
    if (vt & VT_BYREF) {
        std::memcpy(static_cast<void*>(dest), src, sizeof(VARIANT));
        return S_OK;
    }
    if (vt & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        HRESULT hr = SafeArrayCopy(src->parray, &copy);
        if (FAILED(hr)) return hr;
        VariantInit(dest);
        dest->vt = vt;
        dest->parray = copy;
        return S_OK;
    }
    switch (vt) {
    case VT_BSTR: {
        BSTR copy = nullptr;
        if (src->bstrVal) {
            // Copying by byte length keeps embedded nulls and an odd trailing byte. A null BSTR
            // stays null instead of becoming an allocated empty string.
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                         SysStringByteLen(src->bstrVal));
            if (!copy) return E_OUTOFMEMORY;
        }
        VariantInit(dest);
        dest->vt = VT_BSTR;
        dest->bstrVal = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        std::memcpy(static_cast<void*>(dest), src, sizeof(VARIANT));
        if (dest->punkVal) dest->punkVal->AddRef();
        return S_OK;
    case VT_RECORD: {
        VariantInit(dest);
        if (src->pRecInfo) {
            PVOID copy = nullptr;
            if (src->pvRecord) {
                HRESULT hr = src->pRecInfo->RecordCreateCopy(src->pvRecord, &copy);
                if (FAILED(hr)) return hr;
            }
            // The reference is taken only once the record copy has succeeded, so the error return
            // has nothing to undo.
            src->pRecInfo->AddRef();
            dest->pRecInfo = src->pRecInfo;
            dest->pvRecord = copy;
        }
        dest->vt = VT_RECORD;
        return S_OK;
    }
    default:
        // Copies the whole structure because a VT_DECIMAL value also occupies the reserved words
        // beside vt.
        std::memcpy(static_cast<void*>(dest), src, sizeof(VARIANT));
        return S_OK;
    }
}

} // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(static_cast<void*>(pvarg), 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    VARTYPE vt = pvarg->vt;
    if (!vodid::isValidVariantType(vt)) return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            // On failure the variant keeps its type and array pointer, as the reset below is not
            // reached.
            HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr)) return hr;
        } else {
            switch (vt) {
            case VT_BSTR:
                SysFreeString(pvarg->bstrVal);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (pvarg->punkVal) pvarg->punkVal->Release();
                break;
            case VT_RECORD:
                if (pvarg->pRecInfo) {
                    // The record goes first, since its IRecordInfo is needed to destroy it.
                    if (pvarg->pvRecord) pvarg->pRecInfo->RecordDestroy(pvarg->pvRecord);
                    pvarg->pRecInfo->Release();
                }
                break;
            default:
                break;
            }
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!vodid::isValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    // Copying before clearing also covers a source that lives inside the destination, such as an
    // element of its array, which the clear would free.
    HRESULT hr = copyValue(&copy, pvargSrc);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    std::memcpy(static_cast<void*>(pvargDest), &copy, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    VARTYPE vt = pvargSrc->vt;
    if (!vodid::isValidVariantType(vt)) return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    if (!pvargSrc->byref) return E_INVALIDARG;

    // Only the reference flag is removed: 0x600C becomes 0x200C, an array of variants, and so
    // takes the array branch rather than the VT_VARIANT one.
    VARTYPE base = vt & ~VT_BYREF;
    VARIANT value; // the pointed-to value as a by-value variant, not owned
    VariantInit(&value);
    if (base == VT_VARIANT) {
        const VARIANT* inner = pvargSrc->pvarVal;
        // Only one level of reference is followed.
        if (inner->vt & VT_BYREF) return E_INVALIDARG;
        std::memcpy(static_cast<void*>(&value), inner, sizeof(VARIANT));
    } else if (base & VT_ARRAY) {
        value.parray = *pvargSrc->pparray;
    } else if (base == VT_DECIMAL) {
        // decVal overlays vt, so this assignment overwrites the type; it is set again after the
        // branches.
        value.decVal = *pvargSrc->pdecVal;
    } else if (base == VT_RECORD) {
        value.pvRecord = pvargSrc->pvRecord;
        value.pRecInfo = pvargSrc->pRecInfo;
    } else {
        // The union members share one address, so writing at llVal fills whichever member the type
        // uses. The validity check has ruled out types of size 0 here.
        std::memcpy(&value.llVal, pvargSrc->byref, vodid::variantScalarSize(base));
    }
    // A referenced VARIANT brought its own type along, which must be kept.
    if (base != VT_VARIANT) value.vt = base;

    VARIANT copy;
    // value merely borrows the caller's data and must not be cleared; copyValue makes the
    // duplicate that the destination will own.
    HRESULT hr = copyValue(&copy, &value);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    std::memcpy(static_cast<void*>(pvarDest), &copy, sizeof(VARIANT));
    return S_OK;
}
