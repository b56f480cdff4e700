/*
 * Collects the samples of one request in four SAFEARRAYs that run in parallel, so one index names
 * the same row in each. A set starts without arrays, and Create must succeed before a Put can
 * store anything; PutVTQ then takes whole samples and grows the arrays as needed. Pack or Detach
 * passes the arrays to the caller and leaves the set empty; otherwise the set destroys them
 * itself.
 */
#include "server/sample_set.h"

#include "server/contract/dastrell_contract.h"

#include <cstring>

void CVodidSample::Set(const VARIANT& value, ULONGLONG time, LONG quality, LONG sequence) {
    // VariantCopy releases the old content of m_value first and duplicates strings and arrays, so
    // the sample owns its value.
    VariantCopy(&m_value, &value);
    m_time = time;
    m_quality = quality;
    m_sequence = sequence;
}

void CVodidSample::Copy(const CVodidSample& other) {
    Set(other.m_value, other.m_time, other.m_quality, other.m_sequence);
}

void CVodidSample::Clear() {
    VariantClear(&m_value);
    m_time = 0;
    m_quality = 0;
    m_sequence = 0;
}

HRESULT CSampleSet::Destroy() {
    HRESULT hr = S_OK;
    // Each pointer is nulled after its destroy, so a second call, such as the destructor's, finds
    // nothing to do.
    for (SAFEARRAY** p : {&m_psaValues, &m_psaTimes, &m_psaSeqs, &m_psaQuals}) {
        if (*p) {
            hr = SafeArrayDestroy(*p);
            *p = nullptr;
        }
    }
    return hr;
}

LONG CSampleSet::Count() const {
    if (!m_psaValues) return 0;
    LONG ub = -1;
    if (FAILED(SafeArrayGetUBound(m_psaValues, 1, &ub))) return 0;
    // A vector of no elements has upper bound -1 and so counts 0.
    return ub + 1;
}

bool CSampleSet::Create(LONG n) {
    Destroy();
    if (n < 0) return false;
    m_psaValues = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(n));
    m_psaTimes = SafeArrayCreateVector(VT_R8, 0, ULONG(n));
    m_psaSeqs = SafeArrayCreateVector(VT_I4, 0, ULONG(n));
    m_psaQuals = SafeArrayCreateVector(VT_I4, 0, ULONG(n));
    if (!m_psaValues || !m_psaTimes || !m_psaSeqs || !m_psaQuals) {
        Destroy();
        return false;
    }
    return true;
}

bool CSampleSet::resize(LONG n) {
    if (n < 0 || !m_psaValues || !m_psaTimes || !m_psaSeqs || !m_psaQuals) {
        Destroy();
        return false;
    }
    SAFEARRAYBOUND bound{ULONG(n), 0};
    for (SAFEARRAY* p : {m_psaValues, m_psaTimes, m_psaSeqs, m_psaQuals}) {
        // A failure part way would leave vectors of different lengths, so all four are given up.
        if (FAILED(SafeArrayRedim(p, &bound))) {
            Destroy();
            return false;
        }
    }
    return true;
}

HRESULT CSampleSet::PutValue(LONG index, const VARIANT& value) {
    if (!m_psaValues) return E_FAIL;
    return FAILED(SafeArrayPutElement(m_psaValues, &index, const_cast<VARIANT*>(&value))) ? E_FAIL : S_OK;
}

HRESULT CSampleSet::PutTime(LONG index, ULONGLONG fileTime) {
    if (!m_psaTimes) return E_FAIL;
    double slot;
    // The 64 bits go in unchanged. A numeric conversion would round present-day FILETIMEs, about
    // 1.3e17, because a double holds every integer only up to 2^53, about 9e15.
    std::memcpy(&slot, &fileTime, sizeof slot);
    return FAILED(SafeArrayPutElement(m_psaTimes, &index, &slot)) ? E_FAIL : S_OK;
}

HRESULT CSampleSet::PutSequence(LONG index, LONG sequence) {
    if (!m_psaSeqs) return E_FAIL;
    return FAILED(SafeArrayPutElement(m_psaSeqs, &index, &sequence)) ? E_FAIL : S_OK;
}

HRESULT CSampleSet::PutQuality(LONG index, LONG quality) {
    if (!m_psaQuals) return E_FAIL;
    return FAILED(SafeArrayPutElement(m_psaQuals, &index, &quality)) ? E_FAIL : S_OK;
}

HRESULT CSampleSet::PutVTQ(LONG index, const CVodidSample& sample) {
    if (index < 0 || !m_psaValues) return E_FAIL;
    LONG ub = Count() - 1;
    // With 101 elements (ub 100), index 101 grows the vectors to 102; with 102 elements (ub 101),
    // index 102 grows them to 122. Count then includes the spare slots until resize trims them.
    if (ub < index && !resize(ub <= 100 ? index + 1 : index + 20)) return E_FAIL;
    HRESULT hr = PutValue(index, sample.Value());
    if (SUCCEEDED(hr)) hr = PutTime(index, sample.Time());
    if (SUCCEEDED(hr)) hr = PutQuality(index, sample.Quality());
    if (SUCCEEDED(hr)) hr = PutSequence(index, sample.Sequence());
    return hr;
}

HRESULT CSampleSet::Pack(SAFEARRAY** packed) {
    if (!packed) return E_POINTER;
    *packed = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    if (!*packed) return E_OUTOFMEMORY;
    VARIANT* slots = nullptr;
    SafeArrayAccessData(*packed, reinterpret_cast<void**>(&slots));
    slots[kPackedValues].vt = VT_ARRAY | VT_VARIANT;
    slots[kPackedValues].parray = m_psaValues;
    slots[kPackedTimes].vt = VT_ARRAY | VT_R8;
    slots[kPackedTimes].parray = m_psaTimes;
    slots[kPackedSequences].vt = VT_ARRAY | VT_I4;
    slots[kPackedSequences].parray = m_psaSeqs;
    slots[kPackedQualities].vt = VT_ARRAY | VT_I4;
    slots[kPackedQualities].parray = m_psaQuals;
    SafeArrayUnaccessData(*packed);
    // The packed variants own the arrays from here on; keeping the pointers would make the
    // destructor destroy them again.
    m_psaValues = m_psaTimes = m_psaSeqs = m_psaQuals = nullptr;
    return S_OK;
}

void CSampleSet::Detach(SAFEARRAY** values, SAFEARRAY** times, SAFEARRAY** qualities, SAFEARRAY** sequences) {
    *values = m_psaValues;
    *times = m_psaTimes;
    *qualities = m_psaQuals;
    *sequences = m_psaSeqs;
    m_psaValues = m_psaTimes = m_psaSeqs = m_psaQuals = nullptr;
}
