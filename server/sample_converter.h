// Turns the rows of one request into a sample set: reads each row through the column aliases of the
// query built last, advances the item's last key, and with an X deadband keeps per time bucket only the
// samples with the smallest and the largest value, ending a reduced set with a trailer.
#pragma once

#include "server/contract/dastrell_contract.h"
#include "server/sample_rows.h"
#include "server/sample_set.h"

// Which columns the last query selected (each under its alias).
struct CSelectedColumns {
    bool key = false;
    bool time = false;
    bool quality = false;
    bool value = false;
    bool tagName = false;
};

class CSampleConverter {
public:
    // The definition's part that the conversion reads.
    enumTimeConv m_timeConversion = timeNormal;
    BOOL m_isGmtTime = FALSE;
    bool m_hasKeyField = false; // KeyField non-empty: rows carry their sequence
    bool m_keyIsTime = false;

    // The newest key delivered: a UTC FILETIME for a time key, else a number; 0 = none.
    ULONGLONG m_lastTimeKey = 0;
    LONG m_lastNumericKey = 0;

    // Bucket width in 100-ns ticks; 0: no reduction.
    ULONGLONG m_xDeadband = 0;

    // Clears the open bucket and both held samples.
    void ClearDeadband();

    // Converts the rows of up to count sources (null entries are absent) into set. With no sources the
    // set is left alone. Reduction applies to the only source, or to the second-to-last of several (the
    // range between its next and previous points). Exceptions of the sources pass through.
    HRESULT buildSampleSet(ISampleRows* const* sources, int count, CSampleSet& set,
                           const CSelectedColumns& columns);

    // A column's value as the sample time: a UTC FILETIME by the definition's conversion, else the
    // value's double taken bit for bit; 0 for what is neither.
    ULONGLONG timeOf(const VARIANT& column) const;

    // Exposed for inspection.
    const CVodidSample& LowSample() const { return m_low; }
    const CVodidSample& HighSample() const { return m_high; }
    ULONGLONG BucketStart() const { return m_bucketStart; }
    LONG BucketCount() const { return m_bucketCount; }

private:
    ULONGLONG readTime(ISampleRows& rows, LPCWSTR alias) const;
    // The set built a column at a time, straight into its arrays, when every source holds typed columns
    // and no reduction applies; false leaves it to the row-by-row conversion.
    bool buildFromColumns(ISampleRows* const* sources, int count, CSampleSet& set,
                          const CSelectedColumns& columns, HRESULT& hr);
    void readRow(ISampleRows& rows, const CSelectedColumns& columns, CVodidSample& sample);
    HRESULT store(CSampleSet& set, LONG& next, const CVodidSample& sample);
    HRESULT deadbandStep(CSampleSet& set, LONG& next, const CVodidSample& row, bool& outOfOrder);
    HRESULT flushBucket(CSampleSet& set, LONG& next);

    CVodidSample m_low;
    CVodidSample m_high;
    ULONGLONG m_bucketStart = 0;
    LONG m_bucketCount = 0;
};
