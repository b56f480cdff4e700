// The samples of one request: four parallel vectors (values, times, sequences, qualities) and one row's
// sample.
#pragma once

#include "platform/base/win_types.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

// One row: value, UTC FILETIME, quality and sequence.
class CVodidSample {
public:
    CVodidSample() { VariantInit(&m_value); }
    CVodidSample(const CVodidSample& other) : CVodidSample() { Copy(other); }
    CVodidSample& operator=(const CVodidSample& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    ~CVodidSample() { VariantClear(&m_value); }

    void Set(const VARIANT& value, ULONGLONG time, LONG quality, LONG sequence);
    void Copy(const CVodidSample& other);
    void Clear();
    bool IsEmpty() const { return m_value.vt == VT_EMPTY; }

    const VARIANT& Value() const { return m_value; }
    VARIANT& Value() { return m_value; }
    ULONGLONG Time() const { return m_time; }
    LONG Quality() const { return m_quality; }
    LONG Sequence() const { return m_sequence; }
    void SetTime(ULONGLONG t) { m_time = t; }
    void SetQuality(LONG q) { m_quality = q; }
    void SetSequence(LONG s) { m_sequence = s; }

private:
    VARIANT m_value;
    ULONGLONG m_time = 0;
    LONG m_quality = 0;
    LONG m_sequence = 0;
};

// Four vectors with lower bound 0, each null when absent: values (VARIANT), times (VT_R8 slots holding
// FILETIME bits), sequences and qualities (VT_I4).
class CSampleSet {
public:
    CSampleSet() = default;
    CSampleSet(const CSampleSet&) = delete;
    CSampleSet& operator=(const CSampleSet&) = delete;
    ~CSampleSet() { Destroy(); }

    // Destroys all four; the result is the last destroy result.
    HRESULT Destroy();
    // Upper bound of the values plus one; 0 without arrays.
    LONG Count() const;
    // Creates the four arrays with n elements (all destroyed when one fails).
    bool Create(LONG n);
    // Redimensions all four to n elements; when one fails all are destroyed and the result is false.
    bool resize(LONG n);
    // One element of one array; E_FAIL when that array is absent or the index is outside it.
    HRESULT PutValue(LONG index, const VARIANT& value);
    HRESULT PutTime(LONG index, ULONGLONG fileTime);
    HRESULT PutSequence(LONG index, LONG sequence);
    HRESULT PutQuality(LONG index, LONG quality);
    // Stores a sample at index in all four arrays, growing them first when the index is beyond them
    // (to index + 1 while they hold at most 101 elements, else to index + 20). Negative index or
    // absent arrays: E_FAIL.
    HRESULT PutVTQ(LONG index, const CVodidSample& sample);

    // Moves the arrays into the packed form: a vector of 4 VARIANTs (values, times, sequences,
    // qualities), each typed VT_ARRAY with its element type, null arrays when the set is empty.
    HRESULT Pack(SAFEARRAY** packed);
    // Hands the four arrays over (each may be null); the set is empty afterwards.
    void Detach(SAFEARRAY** values, SAFEARRAY** times, SAFEARRAY** qualities, SAFEARRAY** sequences);

    SAFEARRAY* m_psaValues = nullptr;
    SAFEARRAY* m_psaTimes = nullptr;
    SAFEARRAY* m_psaSeqs = nullptr;
    SAFEARRAY* m_psaQuals = nullptr;
};
