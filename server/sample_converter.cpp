#include "server/sample_converter.h"

#include "server/time_conversions.h"

#include <cstring>
#include <utility>

namespace {

constexpr LCID kUserDefaultLocale = 0x0400;
constexpr char16_t kKeyAlias[] = u"KEYFIELD";
constexpr char16_t kTimeAlias[] = u"TIMEFIELD";
constexpr char16_t kQualityAlias[] = u"QUALITYFIELD";
constexpr char16_t kValueAlias[] = u"VALUEFIELD";

class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&v); }
    ~ScopedVariant() { VariantClear(&v); }
    VARIANT v;
};

LONG toLong(const VARIANT& v) {
    ScopedVariant t;
    return SUCCEEDED(VariantChangeType(&t.v, &v, 0, VT_I4)) ? t.v.lVal : 0;
}

bool lessThan(const VARIANT& a, const VARIANT& b) {
    return VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), kUserDefaultLocale, 0) == VARCMP_LT;
}

ULONGLONG absDiff(ULONGLONG a, ULONGLONG b) {
    return a > b ? a - b : b - a;
}

} // namespace

void CSampleConverter::ClearDeadband() {
    m_low.Clear();
    m_high.Clear();
    m_bucketStart = 0;
    m_bucketCount = 0;
}

ULONGLONG CSampleConverter::readTime(ISampleRows& rows, LPCWSTR alias) const {
    ScopedVariant column;
    if (FAILED(rows.GetField(alias, &column.v))) return 0;
    FILETIME ft{};
    if (SUCCEEDED(keyVariantToFileTime(column.v, &ft, m_timeConversion, m_isGmtTime)))
        return fileTimeToUInt64(ft);
    // Not a time the conversion reads: the column's value as a double, taken bit for bit.
    ScopedVariant d;
    if (FAILED(VariantChangeType(&d.v, &column.v, 0, VT_R8))) return 0;
    ULONGLONG bits;
    std::memcpy(&bits, &d.v.dblVal, sizeof bits);
    return bits;
}

void CSampleConverter::readRow(ISampleRows& rows, const CSelectedColumns& columns, CVodidSample& sample) {
    sample.Clear();
    if (columns.time) sample.SetTime(readTime(rows, kTimeAlias));
    if (columns.value) rows.GetField(kValueAlias, &sample.Value());
    if (columns.quality) {
        ScopedVariant q;
        if (SUCCEEDED(rows.GetField(kQualityAlias, &q.v))) sample.SetQuality(toLong(q.v));
    }
    if (m_hasKeyField) {
        ScopedVariant k;
        if (SUCCEEDED(rows.GetField(kKeyAlias, &k.v))) sample.SetSequence(toLong(k.v));
    }
    if (columns.key) {
        if (m_keyIsTime) {
            ULONGLONG t = readTime(rows, kKeyAlias);
            if (t > m_lastTimeKey) m_lastTimeKey = t;
        } else {
            ScopedVariant k;
            if (SUCCEEDED(rows.GetField(kKeyAlias, &k.v))) {
                LONG key = toLong(k.v);
                if (key > m_lastNumericKey) m_lastNumericKey = key;
            }
        }
    }
}

HRESULT CSampleConverter::store(CSampleSet& set, LONG& next, const CVodidSample& sample) {
    return set.PutVTQ(next++, sample);
}

HRESULT CSampleConverter::flushBucket(CSampleSet& set, LONG& next) {
    HRESULT hr = S_OK;
    if (!m_low.IsEmpty() && !m_high.IsEmpty() && m_low.Time() < m_high.Time()) std::swap(m_low, m_high);
    if (!m_low.IsEmpty() && m_low.Time() != m_high.Time()) hr = store(set, next, m_low);
    if (SUCCEEDED(hr) && !m_high.IsEmpty()) hr = store(set, next, m_high);
    m_bucketCount = 0;
    m_low.Clear();
    m_high.Clear();
    m_bucketStart = 0;
    return hr;
}

HRESULT CSampleConverter::deadbandStep(CSampleSet& set, LONG& next, const CVodidSample& row,
                                       bool& outOfOrder) {
    ULONGLONG t = row.Time();
    ULONGLONG d = absDiff(t, m_bucketStart);
    if (m_bucketStart != 0 && t > m_bucketStart) outOfOrder = true;
    HRESULT hr = S_OK;
    if (d >= m_xDeadband) {
        m_bucketStart = t;
        if (!m_low.IsEmpty() && !m_high.IsEmpty() && m_low.Time() < m_high.Time()) std::swap(m_low, m_high);
        bool lowWasEmpty = m_low.IsEmpty();
        if (!lowWasEmpty && m_low.Time() != m_high.Time()) hr = store(set, next, m_low);
        if (SUCCEEDED(hr)) {
            if (!m_high.IsEmpty())
                hr = store(set, next, m_high);
            else if (lowWasEmpty)
                hr = store(set, next, row);
        }
        m_low.Clear();
        m_high.Clear();
        m_bucketCount = 0;
    }
    // A bucket is open while it counts rows (its start may be a time of 0, for tables without a time
    // column).
    if (m_bucketCount == 0) {
        m_low = row;
        m_high = row;
        m_bucketStart = t;
    } else {
        if (m_low.IsEmpty() || lessThan(row.Value(), m_low.Value())) m_low = row;
        if (m_high.IsEmpty() || lessThan(m_high.Value(), row.Value())) m_high = row;
    }
    ++m_bucketCount;
    return hr;
}

HRESULT CSampleConverter::buildSampleSet(ISampleRows* const* sources, int count, CSampleSet& set,
                                         const CSelectedColumns& columns) {
    if (!sources || count <= 0) return S_OK;
    set.Destroy();

    LONG n = 0;
    for (int i = 0; i < count; ++i) {
        ISampleRows* rs = sources[i];
        if (!rs) continue;
        LONG c = rs->RecordCount();
        if (c == -1 && !(rs->IsBOF() && rs->IsEOF())) {
            rs->MoveLast();
            rs->MoveFirst();
            c = rs->RecordCount();
            if (c == -1) {
                c = 0;
                for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
                    ++c;
            }
        }
        if (c > 0) n += c;
    }
    if (n <= 0) return S_OK;
    if (!set.Create(n)) return E_OUTOFMEMORY;

    HRESULT hr = S_OK;
    LONG next = 0;
    CVodidSample row;
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
        ISampleRows* rs = sources[i];
        if (!rs || (rs->IsBOF() && rs->IsEOF())) continue;
        bool reduce = m_xDeadband != 0 && (count == 1 || i == count - 2);
        bool outOfOrder = false;
        for (rs->MoveFirst(); !rs->IsEOF() && SUCCEEDED(hr); rs->MoveNext()) {
            readRow(*rs, columns, row);
            hr = reduce ? deadbandStep(set, next, row, outOfOrder) : store(set, next, row);
        }
        if (SUCCEEDED(hr) && reduce && !outOfOrder && m_bucketCount > 0) hr = flushBucket(set, next);
    }
    if (FAILED(hr)) {
        set.Destroy();
        return hr;
    }

    LONG e = next;
    if (e < set.Count() && e > 0 && !set.resize(e)) return E_OUTOFMEMORY;
    if (e < n) {
        if (!set.resize(e + 1)) return E_OUTOFMEMORY;
        CVodidSample trailer;
        trailer.SetQuality(kTrailerQuality);
        trailer.SetSequence(n);
        hr = set.PutVTQ(e, trailer);
    }
    return hr;
}
