// The four arrays of one delivery from a trend item: values (VARIANT), times (VT_R8 slots holding the
// bits of a UTC FILETIME), sequence numbers and qualities (VT_I4), each null when absent.
#pragma once

#include "platform/com/safearray.h"
#include "platform/com/variant.h"

class CVodidSampleArrays {
public:
    CVodidSampleArrays() = default;
    ~CVodidSampleArrays() { free(); }
    CVodidSampleArrays(const CVodidSampleArrays&) = delete;
    CVodidSampleArrays& operator=(const CVodidSampleArrays&) = delete;

    // The packed form: exactly four VARIANTs, each an array (values, times, sequences, qualities). The
    // arrays are read in place and stay the packed array's. False for another element count, a failing
    // fetch or an element that is not an array; the arrays read so far are kept.
    bool readPacked(SAFEARRAY* packed);
    // Copies of the four arrays (owned); false when any is null.
    bool copyArrays(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities, SAFEARRAY* sequences);

    // Whether the arrays can be read as one delivery: all absent, or all one-dimensional of the
    // contract's element types and of one length.
    bool isConsistent() const;
    // Element count of the values array, 0 without one.
    int getCount() const;
    // E_FAIL when the array is absent.
    HRESULT getValue(LONG index, VARIANT* value) const;
    HRESULT getTime(LONG index, double* time) const;
    HRESULT getSequence(LONG index, LONG* sequence) const;
    HRESULT getQuality(LONG index, LONG* quality) const;

    // Destroys the arrays it owns; all four become null.
    void free();

    SAFEARRAY* values() const { return m_values; }
    SAFEARRAY* times() const { return m_times; }
    SAFEARRAY* sequences() const { return m_sequences; }
    SAFEARRAY* qualities() const { return m_qualities; }

private:
    SAFEARRAY* m_values = nullptr;
    SAFEARRAY* m_times = nullptr;
    SAFEARRAY* m_sequences = nullptr;
    SAFEARRAY* m_qualities = nullptr;
    bool m_owns = true;
};
