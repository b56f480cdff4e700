/*
 * Holds the four parallel arrays of one delivery, either borrowed from a packed array or copied,
 * and reads them element by element. Both loaders first release what was held, then set the
 * ownership flag that decides whether free() destroys the arrays or just forgets them. Borrowed
 * arrays are valid only while the packed array lives. Loading does not compare lengths or element
 * types; isConsistent() does that.
 */
#include "trend/vodid_sample_arrays.h"

#include <initializer_list>

namespace {

// Element count of a one-dimensional array; -1 for anything else.
LONG lengthOf(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1) return -1;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        lower != 0)
        return -1;
    // Bounds 0 to 4 give 5; an empty array has upper bound -1 and gives 0, so it stays distinct
    // from the -1 of a rejected array.
    return upper + 1;
}

bool hasType(SAFEARRAY* array, VARTYPE wanted) {
    VARTYPE vt = VT_EMPTY;
    return SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == wanted;
}

template <class T> HRESULT fetch(SAFEARRAY* array, LONG index, T* out) {
    if (!array) return E_FAIL;
    if (!out) return E_POINTER;
    return SafeArrayGetElement(array, &index, out);
}

} // namespace

bool CVodidSampleArrays::readPacked(SAFEARRAY* packed) {
    // Must run before the flag changes: with m_owns already false, earlier copies would be dropped
    // without being destroyed.
    free();
    // The arrays are the packed array's elements: only looked at, never destroyed here.
    m_owns = false;
    if (lengthOf(packed) != 4 || !hasType(packed, VT_VARIANT)) return false;
    SAFEARRAY** slots[4] = {&m_values, &m_times, &m_sequences, &m_qualities};
    for (LONG k = 0; k < 4; ++k) {
        void* element = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(packed, &k, &element)) || !element) return false;
        const auto* v = static_cast<const VARIANT*>(element);
        if (!(v->vt & VT_ARRAY)) return false;
        *slots[k] = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    }
    return true;
}

bool CVodidSampleArrays::copyArrays(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                                    SAFEARRAY* sequences) {
    free();
    m_owns = true;
    if (!values || !times || !qualities || !sequences) return false;
    // The chain stops at the first failed copy; copies already made stay owned and go with the
    // next free().
    return SUCCEEDED(SafeArrayCopy(values, &m_values)) && SUCCEEDED(SafeArrayCopy(times, &m_times)) &&
           SUCCEEDED(SafeArrayCopy(qualities, &m_qualities)) &&
           SUCCEEDED(SafeArrayCopy(sequences, &m_sequences));
}

bool CVodidSampleArrays::isConsistent() const {
    if (!m_values && !m_times && !m_sequences && !m_qualities) return true;
    const LONG n = lengthOf(m_values);
    // Without n >= 0, four arrays that lengthOf() rejects would all compare equal at -1.
    return n >= 0 && lengthOf(m_times) == n && lengthOf(m_sequences) == n && lengthOf(m_qualities) == n &&
           hasType(m_values, VT_VARIANT) && hasType(m_times, VT_R8) && hasType(m_sequences, VT_I4) &&
           hasType(m_qualities, VT_I4);
}

int CVodidSampleArrays::getCount() const {
    if (!m_values) return 0;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(m_values, 1, &lower)) || FAILED(SafeArrayGetUBound(m_values, 1, &upper)))
        return 0;
    return static_cast<int>(upper - lower + 1);
}

HRESULT CVodidSampleArrays::getValue(LONG index, VARIANT* value) const {
    if (!m_values) return E_FAIL;
    if (!value) return E_POINTER;
    // The old content is released before being overwritten, so the caller must pass an initialised
    // VARIANT.
    VariantClear(value);
    return SafeArrayGetElement(m_values, &index, value);
}

HRESULT CVodidSampleArrays::getTime(LONG index, double* time) const {
    return fetch(m_times, index, time);
}

HRESULT CVodidSampleArrays::getSequence(LONG index, LONG* sequence) const {
    return fetch(m_sequences, index, sequence);
}

HRESULT CVodidSampleArrays::getQuality(LONG index, LONG* quality) const {
    return fetch(m_qualities, index, quality);
}

void CVodidSampleArrays::free() {
    for (SAFEARRAY** slot : {&m_values, &m_times, &m_sequences, &m_qualities}) {
        if (*slot && m_owns) SafeArrayDestroy(*slot);
        *slot = nullptr;
    }
    // Back to the default state, in which the null slots leave nothing to destroy.
    m_owns = true;
}
