/*
 * Implements safe arrays: a descriptor with bounds and flags, a hidden prefix in front of it, and
 * a separate zeroed data block. The creation functions build the descriptor, fill in the bounds
 * and then allocate the data, since the block size depends on both. The feature flags then decide
 * how elements are copied and released: strings, variants, interfaces and records each own
 * something, while other elements are plain bytes. Bounds are stored with the last dimension
 * first, and index and bound lookups turn that order round. A lock count blocks resizing and
 * destruction while it is above zero.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/dispatch.h"
#include "platform/com/record_info.h"
#include "platform/com/variant_types.h"

namespace {

// Hidden header in front of every descriptor: what the element type and its helpers are.
struct alignas(16) Prefix {
    // A counted reference, released with the descriptor or when SafeArraySetRecordInfo replaces
    // it. It may be null, so its users check it.
    IRecordInfo* recordInfo;
    GUID iid;
    // Returned by SafeArrayGetVartype when FADF_HAVEVARTYPE is set; it tells apart plain types of
    // equal size, such as VT_I4 and VT_R4.
    VARTYPE vt;
};

// Largest data block an array may have. Beyond it creation fails with E_OUTOFMEMORY rather than
// asking the allocator for absurd sizes.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFull;

// Valid only for descriptors allocated by SafeArrayAllocDescriptor, which places the prefix
// directly in front. For a descriptor built elsewhere this would read foreign memory.
Prefix* prefixOf(SAFEARRAY* psa) {
    return reinterpret_cast<Prefix*>(psa) - 1;
}

// SAFEARRAY already contains one bound, so only the further ones are added: three dimensions need
// room for two more. cDims must be at least 1, or the subtraction wraps.
size_t descriptorBytes(UINT cDims) {
    return sizeof(Prefix) + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// Element count of all dimensions; false on overflow of the size limit.
bool elementCount(const SAFEARRAY* psa, uint64_t* count) {
    uint64_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        if (__builtin_mul_overflow(n, static_cast<uint64_t>(psa->rgsabound[d].cElements), &n)) return false;
    }
    *count = n;
    return true;
}

// Both multiplications are checked before the limit is applied. For 8-byte elements, 268435455 of
// them give 0x7FFFFFF8 bytes and pass; one more gives 0x80000000 and fails.
bool dataBytes(const SAFEARRAY* psa, uint64_t* bytes) {
    uint64_t n = 0;
    if (!elementCount(psa, &n)) return false;
    if (__builtin_mul_overflow(n, static_cast<uint64_t>(psa->cbElements), bytes)) return false;
    return *bytes <= kMaxDataBytes;
}

// The upper bound must fit in a LONG, and the sum is made in 64 bits so that it cannot wrap. A
// lower bound of 2147483647 is accepted with one element and refused with two.
bool boundsValid(const SAFEARRAYBOUND& b) {
    return static_cast<int64_t>(b.lLbound) + static_cast<int64_t>(b.cElements) - 1 <= INT32_MAX;
}

// Records get no FADF_HAVEVARTYPE, so SafeArrayGetVartype recognises them by FADF_RECORD. The
// interface types also get FADF_HAVEIID, without which the IID functions refuse the array.
USHORT featuresFor(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_VARIANT:
        return FADF_VARIANT | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
        return FADF_UNKNOWN | FADF_HAVEIID | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
        return FADF_DISPATCH | FADF_HAVEIID | FADF_HAVEVARTYPE;
    case VT_RECORD:
        return FADF_RECORD;
    default:
        return FADF_HAVEVARTYPE;
    }
}

bool elementTypeAllowed(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return false;
    // Records are let through by name, since their size comes from the record description and not
    // from the type code.
    case VT_RECORD:
        return true;
    default:
        return vodid::variantScalarSize(vt) != 0;
    }
}

// True when a variant of type vt owns nothing: a copy of it is a copy of its bytes, and clearing it is
// zeroing them (a by-reference variant points at storage it does not own).
inline bool ownsNothing(VARTYPE vt) {
    // VT_EMPTY, VT_NULL and the fixed-size types (numbers, VT_BOOL, VT_ERROR, VT_DATE, VT_CY, VT_DECIMAL).
    constexpr uint64_t kPlain = (1ull << VT_EMPTY) | (1ull << VT_NULL) | (1ull << VT_I2) | (1ull << VT_I4) |
                                (1ull << VT_R4) | (1ull << VT_R8) | (1ull << VT_CY) | (1ull << VT_DATE) |
                                (1ull << VT_ERROR) | (1ull << VT_BOOL) | (1ull << VT_DECIMAL) |
                                (1ull << VT_I1) | (1ull << VT_UI1) | (1ull << VT_UI2) | (1ull << VT_UI4) |
                                (1ull << VT_I8) | (1ull << VT_UI8) | (1ull << VT_INT) | (1ull << VT_UINT);
    // One bit per type code: VT_I4 is 3 and its bit is set, so it owns nothing; VT_BSTR is 8 and
    // is absent from the mask. The range test comes first because shifting a 64-bit value by 64 or
    // more is undefined.
    if (vt < 64) return (kPlain >> vt) & 1;
    return (vt & VT_BYREF) && vodid::isValidVariantType(vt);
}

// Index of the first of count variants that owns something (count when none does).
uint64_t firstOwning(const VARIANT* cells, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
        if (!ownsNothing(cells[i].vt)) return i;
    return count;
}

// Releases every element (BSTR, VARIANT, interface, record), leaving zeros; the memory stays.
// dropped: the cells are freed or overwritten next, so variants that own nothing need not be zeroed.
void releaseElements(SAFEARRAY* psa, uint64_t first, uint64_t count, bool dropped = false) {
    if (!psa->pvData) return;
    BYTE* base = static_cast<BYTE*>(psa->pvData);
    const USHORT f = psa->fFeatures;
    if ((f & FADF_VARIANT) && psa->cbElements == sizeof(VARIANT)) {
        // Variants that own nothing are cleared together: zeros are VT_EMPTY.
        VARIANT* cells = reinterpret_cast<VARIANT*>(base) + first;
        // The leading run of plain variants is handled with one memset, and only the cells after
        // it are looked at one by one. For an array of numbers the loop below does not run at all.
        const uint64_t plain = firstOwning(cells, count);
        if (!dropped) std::memset(static_cast<void*>(cells), 0, plain * sizeof(VARIANT));
        for (uint64_t i = plain; i < count; ++i) {
            if (!ownsNothing(cells[i].vt))
                VariantClear(&cells[i]);
            else if (!dropped)
                std::memset(static_cast<void*>(&cells[i]), 0, sizeof(VARIANT));
        }
        return;
    }
    for (uint64_t i = first; i < first + count; ++i) {
        void* cell = base + i * psa->cbElements;
        if (f & FADF_BSTR) {
            BSTR* b = static_cast<BSTR*>(cell);
            SysFreeString(*b);
            *b = nullptr;
        } else if (f & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(cell));
        } else if (f & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown** p = static_cast<IUnknown**>(cell);
            if (*p) (*p)->Release();
            *p = nullptr;
        } else if (f & FADF_RECORD) {
            // Without a description the record's fields cannot be released, so the cell is only
            // zeroed.
            IRecordInfo* info = prefixOf(psa)->recordInfo;
            if (info) info->RecordClear(cell);
            std::memset(cell, 0, psa->cbElements);
        }
    }
}

// Copies count elements from src into the zeroed or released cells of dst.
HRESULT copyElements(SAFEARRAY* src, SAFEARRAY* dst, uint64_t count) {
    const BYTE* from = static_cast<const BYTE*>(src->pvData);
    BYTE* to = static_cast<BYTE*>(dst->pvData);
    const ULONG size = src->cbElements;
    const USHORT f = src->fFeatures;
    if (!(f & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH | FADF_RECORD)) ||
        ((f & FADF_VARIANT) && size == sizeof(VARIANT) &&
         firstOwning(reinterpret_cast<const VARIANT*>(from), count) == count)) {
        // Plain values, or variants that own nothing: one block.
        if (count) std::memcpy(to, from, count * size);
        return S_OK;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const void* s = from + i * size;
        void* d = to + i * size;
        if (f & FADF_BSTR) {
            BSTR b = *static_cast<const BSTR*>(s);
            BSTR copy = nullptr;
            if (b) {
                // The copy goes by byte length, which keeps embedded zeros and strings with an odd
                // number of bytes.
                copy = SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b));
                if (!copy) return E_OUTOFMEMORY;
            }
            *static_cast<BSTR*>(d) = copy;
        } else if (f & FADF_VARIANT) {
            VARIANT* v = static_cast<VARIANT*>(d);
            VariantInit(v);
            HRESULT hr = VariantCopy(v, static_cast<const VARIANT*>(s));
            if (FAILED(hr)) return hr;
        } else if (f & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown* p = *static_cast<IUnknown* const*>(s);
            if (p) p->AddRef();
            *static_cast<IUnknown**>(d) = p;
        } else {
            IRecordInfo* info = prefixOf(src)->recordInfo;
            if (!info) return E_INVALIDARG;
            HRESULT hr = info->RecordCopy(const_cast<void*>(s), d);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// Offset of the element at rgIndices (first dimension first), or DISP_E_BADINDEX.
HRESULT cellOffset(SAFEARRAY* psa, const LONG* rgIndices, uint64_t* offset) {
    // The first index varies fastest, and its bound is the last one stored. For a 2 by 3 array
    // with lower bounds 0, index (1,2) gives cell 1 with stride 2, then adds 2 * 2, which is cell
    // 5, the last of six. The offset is that cell times the element size.
    uint64_t cell = 0, stride = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
        // Subtracting in 64 bits keeps extreme values exact: index 2147483647 with a negative
        // lower bound would overflow a LONG.
        int64_t i = static_cast<int64_t>(rgIndices[d]) - b.lLbound;
        if (i < 0 || i >= static_cast<int64_t>(b.cElements)) return DISP_E_BADINDEX;
        cell += static_cast<uint64_t>(i) * stride;
        stride *= b.cElements;
    }
    *offset = cell * psa->cbElements;
    return S_OK;
}

// With one of these flags the data block belongs to someone else. Its elements may still be
// released, but the block must not be passed to free or realloc.
bool ownsData(const SAFEARRAY* psa) {
    return !(psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
}

// Shared by the four public creation functions, which get null for every kind of failure. pvExtra
// is the IRecordInfo for records, where it is required, and an optional interface id for
// VT_UNKNOWN and VT_DISPATCH; other types ignore it. reverse turns the caller's
// first-dimension-first bounds into the stored order.
SAFEARRAY* create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, bool reverse, PVOID pvExtra) {
    if (!bounds || cDims == 0 || !elementTypeAllowed(vt)) return nullptr;
    if (vt == VT_RECORD && !pvExtra) return nullptr;
    SAFEARRAY* psa = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
    for (UINT d = 0; d < cDims; ++d) {
        const SAFEARRAYBOUND& b = bounds[reverse ? cDims - 1 - d : d];
        if (!boundsValid(b)) {
            SafeArrayDestroyDescriptor(psa);
            return nullptr;
        }
        psa->rgsabound[d] = b;
    }
    Prefix* prefix = prefixOf(psa);
    if (vt == VT_RECORD) {
        // An array of records needs the records' description.
        IRecordInfo* info = static_cast<IRecordInfo*>(pvExtra);
        ULONG size = 0;
        if (!info || FAILED(info->GetSize(&size)) || size == 0) {
            SafeArrayDestroyDescriptor(psa);
            return nullptr;
        }
        // The reference is taken only once the size is known to be good. From here on
        // SafeArrayDestroyDescriptor releases it, also when the data allocation below fails.
        info->AddRef();
        prefix->recordInfo = info;
        psa->cbElements = size;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvExtra) {
        prefix->iid = *static_cast<const GUID*>(pvExtra);
    }
    if (FAILED(SafeArrayAllocData(psa))) {
        SafeArrayDestroyDescriptor(psa);
        return nullptr;
    }
    return psa;
}

} // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_POINTER;
    *ppsaOut = nullptr;
    // cDims is stored as a USHORT, so a larger count would be cut off and no longer match the
    // block.
    if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
    // Zeroed memory gives a descriptor with no data, no locks, no record description and an
    // element size of 0, which SafeArrayAllocData refuses until it has been set.
    void* block = std::calloc(1, descriptorBytes(cDims));
    if (!block) return E_OUTOFMEMORY;
    SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(static_cast<Prefix*>(block) + 1);
    psa->cDims = static_cast<USHORT>(cDims);
    *ppsaOut = psa;
    return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
    if (!elementTypeAllowed(vt)) return E_INVALIDARG;
    HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
    if (FAILED(hr)) return hr;
    SAFEARRAY* psa = *ppsaOut;
    psa->fFeatures = featuresFor(vt);
    psa->cbElements = static_cast<ULONG>(vodid::variantScalarSize(vt));
    Prefix* prefix = prefixOf(psa);
    prefix->vt = vt;
    // These are the default interface ids; create replaces them when the caller passes one.
    if (vt == VT_UNKNOWN) prefix->iid = IID_IUnknown;
    if (vt == VT_DISPATCH) prefix->iid = IID_IDispatch;
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->pvData) return E_UNEXPECTED; // would leak the present data
    if (psa->cbElements == 0) return E_INVALIDARG;
    uint64_t bytes = 0;
    if (!dataBytes(psa, &bytes)) return E_OUTOFMEMORY;
    // Zeroed cells are valid empty elements: null strings and interfaces, and VT_EMPTY variants.
    // An empty array still gets one byte, so a null pvData means only that no data was allocated.
    void* data = std::calloc(1, bytes ? bytes : 1);
    if (!data) return E_OUTOFMEMORY;
    psa->pvData = data;
    return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    return create(vt, cDims, rgsabound, true, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, PVOID pvExtra) {
    return create(vt, cDims, rgsabound, true, pvExtra);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return create(vt, 1, &b, false, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return create(vt, 1, &b, false, pvExtra);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    uint64_t count = 0;
    // If the block is about to be freed, plain variants need no zeroing. If the memory belongs to
    // someone else it stays in use, so all released cells are left as zeros.
    if (psa->pvData && elementCount(psa, &count)) releaseElements(psa, 0, count, ownsData(psa));
    if (ownsData(psa)) {
        std::free(psa->pvData);
        psa->pvData = nullptr;
    }
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    Prefix* prefix = prefixOf(psa);
    if (prefix->recordInfo) prefix->recordInfo->Release();
    // The allocation began at the prefix, so that is the address to free. The data block is not
    // touched here and has to be destroyed first, as SafeArrayDestroy does.
    std::free(prefix);
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    // Null counts as success here, unlike in the separate data and descriptor functions, so
    // callers can destroy an array that was never created.
    if (!psa) return S_OK;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    HRESULT hr = SafeArrayDestroyData(psa);
    if (FAILED(hr)) return hr;
    return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + static_cast<int64_t>(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    const USHORT f = psa->fFeatures;
    // The order matters: records carry no stored type, and the exact type in the prefix is
    // preferred to the guesses made from the remaining flags.
    if (f & FADF_RECORD)
        *pvt = VT_RECORD;
    else if (f & FADF_HAVEVARTYPE)
        *pvt = prefixOf(psa)->vt;
    else if (f & FADF_HAVEIID)
        *pvt = (f & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
    else if (f & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (f & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else if (f & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (f & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) {
    if (!psa || !prinfo) return E_INVALIDARG;
    if (!(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
    *prinfo = prefixOf(psa)->recordInfo;
    // The caller gets a reference of its own to release. The call also succeeds when no
    // description is set, and then hands back null.
    if (*prinfo) (*prinfo)->AddRef();
    return S_OK;
}

HRESULT SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo) {
    if (!psa) return E_INVALIDARG;
    if (!(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
    Prefix* prefix = prefixOf(psa);
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot destroy it in between. The element size is left unchanged, so the new description
    // must fit records of that size.
    if (prinfo) prinfo->AddRef();
    if (prefix->recordInfo) prefix->recordInfo->Release();
    prefix->recordInfo = prinfo;
    return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
    if (!psa || !pguid) return E_INVALIDARG;
    if (!(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
    *pguid = prefixOf(psa)->iid;
    return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
    if (!psa) return E_INVALIDARG;
    if (!(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
    prefixOf(psa)->iid = guid;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // Locks nest, and each successful lock needs its own unlock. The limit keeps the counter from
    // wrapping to 0, which would make a locked array look free.
    if (psa->cLocks >= 0xFFFF) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
    if (!psa->pvData) return E_UNEXPECTED;
    uint64_t offset = 0;
    HRESULT hr = cellOffset(psa, rgIndices, &offset);
    if (FAILED(hr)) return hr;
    *ppvData = static_cast<BYTE*>(psa->pvData) + offset;
    return S_OK;
}

// Hands out a copy the caller owns: a new string, a cleared-and-filled variant, a counted
// interface or a copied record. Strings, variants and interface pointers in pv are overwritten
// without being freed, so pv must own nothing beforehand. For a record, pv must be an initialised
// one, because RecordCopy may clear it first.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    const USHORT f = psa->fFeatures;
    if (f & FADF_BSTR) {
        BSTR b = *static_cast<BSTR*>(cell);
        BSTR copy = nullptr;
        if (b) {
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b));
            if (!copy) hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) *static_cast<BSTR*>(pv) = copy;
    } else if (f & FADF_VARIANT) {
        VARIANT* out = static_cast<VARIANT*>(pv);
        VariantInit(out);
        hr = VariantCopy(out, static_cast<VARIANT*>(cell));
    } else if (f & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* p = *static_cast<IUnknown**>(cell);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(pv) = p;
    } else if (f & FADF_RECORD) {
        IRecordInfo* info = prefixOf(psa)->recordInfo;
        hr = info ? info->RecordCopy(cell, pv) : E_INVALIDARG;
    } else {
        std::memcpy(pv, cell, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

// For strings and interfaces pv is the BSTR or interface pointer itself, not its address, which is
// why null is accepted for them and stores an empty cell. For other elements pv points to the
// value. The array keeps its own copy or reference, and the caller still owns what it passed.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    const USHORT f = psa->fFeatures;
    if (!pv && !(f & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))) return E_INVALIDARG;
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    if (f & FADF_BSTR) {
        BSTR b = static_cast<BSTR>(pv);
        BSTR copy = nullptr;
        if (b) {
            // The new string is made before the old one is freed, so a failed allocation keeps the
            // cell's value and storing a cell's own string back is fine.
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b));
            if (!copy) hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) {
            SysFreeString(*static_cast<BSTR*>(cell));
            *static_cast<BSTR*>(cell) = copy;
        }
    } else if (f & FADF_VARIANT) {
        hr = VariantCopy(static_cast<VARIANT*>(cell), static_cast<VARIANT*>(pv));
    } else if (f & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* p = static_cast<IUnknown*>(pv);
        // Taking the new reference first keeps the object alive when the cell already holds the
        // same pointer.
        if (p) p->AddRef();
        IUnknown*& slot = *static_cast<IUnknown**>(cell);
        if (slot) slot->Release();
        slot = p;
    } else if (f & FADF_RECORD) {
        IRecordInfo* info = prefixOf(psa)->recordInfo;
        if (!info) {
            hr = E_INVALIDARG;
        } else {
            info->RecordClear(cell);
            hr = info->RecordCopy(pv, cell);
        }
    } else {
        std::memcpy(cell, pv, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

// Changes only the last dimension, stored in entry 0. It varies slowest, so the remaining cells
// keep their positions: growing 2 by 3 to 2 by 5 keeps cells 0 to 5 and adds 6 to 9. The new
// bounds are written first so that the size checks can use them, and are put back if the size is
// refused.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew) return E_INVALIDARG;
    if (psa->cLocks || (psa->fFeatures & FADF_FIXEDSIZE)) return DISP_E_ARRAYISLOCKED;
    if (!ownsData(psa) || !boundsValid(*psaboundNew)) return E_INVALIDARG;

    uint64_t oldCount = 0;
    if (!elementCount(psa, &oldCount)) return E_UNEXPECTED;
    SAFEARRAYBOUND old = psa->rgsabound[0];
    psa->rgsabound[0] = *psaboundNew;
    uint64_t newCount = 0, newBytes = 0;
    if (!elementCount(psa, &newCount) || !dataBytes(psa, &newBytes)) {
        psa->rgsabound[0] = old;
        return E_OUTOFMEMORY;
    }
    // The last dimension varies slowest, so its cells lie at the end of the block.
    if (newCount < oldCount) releaseElements(psa, newCount, oldCount - newCount, true);
    void* data = std::realloc(psa->pvData, newBytes ? newBytes : 1);
    if (!data) {
        // Shrinking cannot fail this way in practice; growing keeps the old block and bounds.
        psa->rgsabound[0] = old;
        return E_OUTOFMEMORY;
    }
    psa->pvData = data;
    // realloc leaves the added bytes undefined, while later reads and releases expect valid empty
    // elements there.
    if (newCount > oldCount)
        std::memset(static_cast<BYTE*>(data) + oldCount * psa->cbElements, 0,
                    (newCount - oldCount) * psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr)) return hr;
    // The copy has its own heap block whatever held the source, so the flags for foreign storage
    // and for a fixed size are dropped; otherwise the new data would not be freed or could not be
    // resized.
    copy->fFeatures = psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE);
    copy->cbElements = psa->cbElements;
    for (UINT d = 0; d < psa->cDims; ++d)
        copy->rgsabound[d] = psa->rgsabound[d];
    Prefix* from = prefixOf(psa);
    Prefix* to = prefixOf(copy);
    *to = *from;
    // The prefix was copied byte for byte, pointer included, so the copy needs its own reference
    // before any failure path can destroy it.
    if (to->recordInfo) to->recordInfo->AddRef();
    if (psa->pvData) {
        // The block starts zeroed, so if copying strings, variants or interfaces stops halfway,
        // the cells not reached hold nothing and SafeArrayDestroy can release the whole array.
        hr = SafeArrayAllocData(copy);
        uint64_t count = 0;
        if (SUCCEEDED(hr) && !elementCount(psa, &count)) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr)) hr = copyElements(psa, copy, count);
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

// Both arrays must have the same number of dimensions, element size, kind of ownership and element
// counts. Lower bounds may differ: 0 to 4 can be copied onto 1 to 5, because cells are matched by
// position.
HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
    if (!psaSource || !psaTarget) return E_INVALIDARG;
    // This must come before the release below, which would otherwise empty the source as well.
    if (psaSource == psaTarget) return S_OK;
    if (psaSource->cDims != psaTarget->cDims || psaSource->cbElements != psaTarget->cbElements ||
        (psaSource->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH | FADF_RECORD)) !=
            (psaTarget->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH | FADF_RECORD)))
        return E_INVALIDARG;
    for (UINT d = 0; d < psaSource->cDims; ++d)
        if (psaSource->rgsabound[d].cElements != psaTarget->rgsabound[d].cElements) return E_INVALIDARG;
    if (!psaSource->pvData || !psaTarget->pvData) return E_INVALIDARG;
    uint64_t count = 0;
    if (!elementCount(psaSource, &count)) return E_UNEXPECTED;
    // The old elements are released and zeroed first, because copyElements overwrites string and
    // interface cells without freeing what they hold.
    releaseElements(psaTarget, 0, count);
    return copyElements(psaSource, psaTarget, count);
}
