/*
 * Builds a sample set from query rows by one of two routes. When every source present offers typed
 * columns and no deadband is set, the cells are copied straight into the set's arrays. Otherwise
 * each row is read into a sample through its aliases and either stored or passed to the deadband
 * step, which holds a lowest and a highest sample until their time bucket closes. Both routes push
 * the last key forward. The open bucket and the last key are members, so they outlast a call and
 * influence the next one.
 */
#include "server/sample_converter.h"

#include "platform/db/column_store.h"
#include "platform/db/field.h"
#include "server/time_conversions.h"

#include <algorithm>
#include <bit>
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

// What cannot be converted, such as a null or a number beyond 32 bits, counts as 0.
LONG toLong(const VARIANT& v) {
    ScopedVariant t;
    return SUCCEEDED(VariantChangeType(&t.v, &v, 0, VT_I4)) ? t.v.lVal : 0;
}

// A comparison that involves a null or fails does not yield VARCMP_LT, so it counts as not less.
bool lessThan(const VARIANT& a, const VARIANT& b) {
    return VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), kUserDefaultLocale, 0) == VARCMP_LT;
}

// Taking the smaller from the larger keeps the unsigned result from wrapping: 5 and 9 give 4 in
// either order, so rows may run in either direction of time.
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
    return timeOf(column.v);
}

ULONGLONG CSampleConverter::timeOf(const VARIANT& column) const {
    FILETIME ft{};
    if (SUCCEEDED(keyVariantToFileTime(column, &ft, m_timeConversion, m_isGmtTime)))
        return fileTimeToUInt64(ft);
    // Not a time the conversion reads: the column's value as a double, taken bit for bit.
    ScopedVariant d;
    if (FAILED(VariantChangeType(&d.v, &column, 0, VT_R8))) return 0;
    ULONGLONG bits;
    // The bits are kept, not the number: 1.0 gives 0x3FF0000000000000 rather than 1.
    std::memcpy(&bits, &d.v.dblVal, sizeof bits);
    return bits;
}

namespace {

using vodid::db::CellKind;
using vodid::db::ColumnStore;
using vodid::db::Field;

// One column of a source read a cell at a time, with the same results as its field's VARIANT read by
// the row conversion. The common cells are converted from their typed slot; the rest (NULLs, texts,
// the rarer time conversions) go through the VARIANT the row conversion would see.
class ColumnReader {
public:
    // A null field is allowed and makes the reader false. The read methods dereference the cells,
    // so the reader must be tested before one is called.
    ColumnReader(const Field* field, enumTimeConv conversion, BOOL isUtc)
        : m_field(field), m_cells(field ? &field->cells() : nullptr), m_conversion(conversion),
          m_isUtc(isUtc) {}

    explicit operator bool() const { return m_field != nullptr; }

    // The typed branches must agree with what timeOf makes of the same cell, or the two routes
    // would give different times. A null, a pairing of cell kind and conversion not handled here,
    // and a failed change to UTC all end in the VARIANT read.
    ULONGLONG time(size_t row, const CSampleConverter& converter) const {
        if (!m_cells->isNull(row)) {
            FILETIME ft{};
            bool typed = false;
            const bool fileTimeOrNormal = m_conversion == timeMSFileTime || m_conversion == timeNormal;
            switch (m_cells->kind()) {
            case CellKind::Real: // a double holding FILETIME bits
                if (fileTimeOrNormal) {
                    ft = uint64ToFileTime(std::bit_cast<ULONGLONG>(m_cells->real(row)));
                    typed = true;
                }
                break;
            case CellKind::Date:
                typed = fileTimeOrNormal && SUCCEEDED(variantDateToFileTime(m_cells->real(row), &ft));
                break;
            case CellKind::Integer: // a FILETIME count
                if (m_conversion == timeMSFileTime && m_field->info().vt != VT_UI1) {
                    ft = uint64ToFileTime(static_cast<ULONGLONG>(m_cells->integer(row)));
                    typed = true;
                }
                break;
            default:
                break;
            }
            FILETIME utc{};
            // Times marked as UTC are used as they are; the others are changed to UTC first,
            // because the newest time key is kept in UTC.
            if (typed && m_isUtc) return fileTimeToUInt64(ft);
            if (typed && SUCCEEDED(toUtcFileTime(ft, &utc))) return fileTimeToUInt64(utc);
        }
        ScopedVariant v;
        m_field->valueAt(row, &v.v);
        return converter.timeOf(v.v);
    }

    LONG number(size_t row) const {
        if (!m_cells->isNull(row)) {
            if (m_cells->kind() == CellKind::Integer) {
                const int64_t v = m_cells->integer(row);
                return v >= INT32_MIN && v <= INT32_MAX ? LONG(v) : 0; // as an overflowing change of type
            }
            // -1 is the Automation value of true, which a change of type to VT_I4 gives as well.
            if (m_cells->kind() == CellKind::Boolean) return m_cells->integer(row) ? -1 : 0;
        }
        ScopedVariant v;
        m_field->valueAt(row, &v.v);
        return toLong(v.v);
    }

    // Into an element of a new array (VT_EMPTY).
    void value(size_t row, VARIANT* out) const {
        if (m_cells->kind() == CellKind::Real && !m_cells->isNull(row)) {
            out->vt = VT_R8;
            out->dblVal = m_cells->real(row);
            return;
        }
        m_field->valueAt(row, out);
    }

private:
    const Field* m_field;
    const ColumnStore* m_cells;
    enumTimeConv m_conversion;
    BOOL m_isUtc;
};

// Keeps the array locked for direct access while in scope. A locked array cannot be resized or
// destroyed, so the accessor has to end before either. Indexes are not checked.
template <class T> class ArrayData {
public:
    explicit ArrayData(SAFEARRAY* a) : m_array(a) {
        SafeArrayAccessData(a, reinterpret_cast<void**>(&m_data));
    }
    ~ArrayData() { SafeArrayUnaccessData(m_array); }
    T& operator[](LONG i) { return m_data[i]; }

private:
    SAFEARRAY* m_array;
    T* m_data = nullptr;
};

} // namespace

bool CSampleConverter::buildFromColumns(ISampleRows* const* sources, int count, CSampleSet& set,
                                        const CSelectedColumns& columns, HRESULT& hr) {
    // Each false is returned before the set is created, so the row route can start from the
    // beginning.
    if (m_xDeadband != 0) return false;
    LONG n = 0;
    for (int i = 0; i < count; ++i) {
        if (!sources[i]) continue;
        if (!sources[i]->HasColumns()) return false;
        // A negative count adds nothing here, and the second loop clamps in the same way, so both
        // loops work with the same number of rows.
        n += std::max<LONG>(sources[i]->RecordCount(), 0);
    }
    hr = S_OK;
    if (n <= 0) return true;
    if (!set.Create(n)) {
        hr = E_OUTOFMEMORY;
        return true;
    }
    ArrayData<VARIANT> values(set.m_psaValues);
    ArrayData<double> times(set.m_psaTimes);
    ArrayData<LONG> quals(set.m_psaQuals), seqs(set.m_psaSeqs);
    LONG next = 0;
    for (int i = 0; i < count; ++i) {
        ISampleRows* rs = sources[i];
        if (!rs) continue;
        const LONG rows = std::max<LONG>(rs->RecordCount(), 0);
        // Positions resolved once per source.
        const ColumnReader time(columns.time ? rs->ColumnOf(kTimeAlias) : nullptr, m_timeConversion,
                                m_isGmtTime);
        const ColumnReader value(columns.value ? rs->ColumnOf(kValueAlias) : nullptr, m_timeConversion,
                                 m_isGmtTime);
        const ColumnReader quality(columns.quality ? rs->ColumnOf(kQualityAlias) : nullptr, m_timeConversion,
                                   m_isGmtTime);
        const ColumnReader key(m_hasKeyField || columns.key ? rs->ColumnOf(kKeyAlias) : nullptr,
                               m_timeConversion, m_isGmtTime);
        // next runs on across the sources, so their rows follow one another in the arrays, while r
        // starts again at 0 for each source.
        for (LONG r = 0; r < rows; ++r, ++next) {
            const size_t row = size_t(r);
            // The array's doubles carry the 64 bits of the time count, not its numeric value.
            if (time) times[next] = std::bit_cast<double>(time.time(row, *this));
            if (value) value.value(row, &values[next]);
            if (quality) quals[next] = quality.number(row);
            // One key column serves two purposes: m_hasKeyField asks for the sequence numbers,
            // columns.key for the newest key.
            if (key && m_hasKeyField) seqs[next] = key.number(row);
            if (key && columns.key) {
                if (m_keyIsTime) {
                    const ULONGLONG t = key.time(row, *this);
                    // The key only moves up, so rows may come newest first and a repeated key
                    // changes nothing.
                    if (t > m_lastTimeKey) m_lastTimeKey = t;
                } else {
                    const LONG k = key.number(row);
                    if (k > m_lastNumericKey) m_lastNumericKey = k;
                }
            }
        }
    }
    return true;
}

void CSampleConverter::readRow(ISampleRows& rows, const CSelectedColumns& columns, CVodidSample& sample) {
    // The caller reuses one sample for all rows; without this, a column that is missing or not
    // selected would keep the previous row's value.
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

// next moves on even if the write fails; the row loop then stops and the set is destroyed.
HRESULT CSampleConverter::store(CSampleSet& set, LONG& next, const CVodidSample& sample) {
    return set.PutVTQ(next++, sample);
}

// Writes the held pair with the later sample first, or a single sample if both have the same time.
// With a low of 3 at second 2 and a high of 7 at second 5, the swap makes 7 go out before 3.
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
    // A row later than the bucket's start marks the source as running forward in time. The caller
    // then skips its final flush, and the last bucket stays held in the members after the call.
    if (m_bucketStart != 0 && t > m_bucketStart) outOfOrder = true;
    HRESULT hr = S_OK;
    // A row joins the bucket while its distance from the start is below the width. With a width of
    // 10 s and a start at 100 s, a row at 91 s joins and one at 90 s closes the bucket and opens
    // the next.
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
        // The strict comparisons keep the earliest read of several equal values. One row can
        // replace only the sample it beats, so the other extreme stays as it was.
        if (m_low.IsEmpty() || lessThan(row.Value(), m_low.Value())) m_low = row;
        if (m_high.IsEmpty() || lessThan(m_high.Value(), row.Value())) m_high = row;
    }
    ++m_bucketCount;
    return hr;
}

HRESULT CSampleConverter::buildSampleSet(ISampleRows* const* sources, int count, CSampleSet& set,
                                         const CSelectedColumns& columns) {
    if (!sources || count <= 0) return S_OK;
    // Emptied first, so that a request without rows ends with an empty set rather than the
    // previous content.
    set.Destroy();
    HRESULT fast = S_OK;
    if (buildFromColumns(sources, count, set, columns, fast)) return fast;

    LONG n = 0;
    for (int i = 0; i < count; ++i) {
        ISampleRows* rs = sources[i];
        if (!rs) continue;
        LONG c = rs->RecordCount();
        // A count of -1 means that the source does not know it yet. Going to the last row and back
        // may make it known; if not, the rows are counted by walking them.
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
        // With one source, index 0 is reduced; with three, index 1. Rows of the other sources are
        // stored one by one in full.
        bool reduce = m_xDeadband != 0 && (count == 1 || i == count - 2);
        bool outOfOrder = false;
        for (rs->MoveFirst(); !rs->IsEOF() && SUCCEEDED(hr); rs->MoveNext()) {
            readRow(*rs, columns, row);
            hr = reduce ? deadbandStep(set, next, row, outOfOrder) : store(set, next, row);
        }
        if (SUCCEEDED(hr) && reduce && !outOfOrder && m_bucketCount > 0) hr = flushBucket(set, next);
    }
    // A partly filled set is not handed back with a failure.
    if (FAILED(hr)) {
        set.Destroy();
        return hr;
    }

    LONG e = next;
    if (e < set.Count() && e > 0 && !set.resize(e)) return E_OUTOFMEMORY;
    // With fewer samples than rows, the set gets one more element whose sequence carries the row
    // count: 100 rows reduced to 20 samples give 21 elements, the last one saying 100. A set that
    // stored all n rows gets no trailer.
    if (e < n) {
        if (!set.resize(e + 1)) return E_OUTOFMEMORY;
        CVodidSample trailer;
        trailer.SetQuality(kTrailerQuality);
        trailer.SetSequence(n);
        hr = set.PutVTQ(e, trailer);
    }
    return hr;
}
