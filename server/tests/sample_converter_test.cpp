/*
 * Checks how a converter turns rows into a sample set, which holds values, times, qualities and
 * sequences in parallel arrays. Most tests make rows in memory, set up a converter, hand one or
 * more row sources to buildSampleSet and unpack the arrays for comparison. Two tests read an
 * SQLite table through a recordset instead, and the last of them builds every set twice, by two
 * ways of reading, and compares the results as text. The converter also keeps the last key it has
 * seen, which several tests check after the build.
 */
#include "memory_rows.h"
#include "platform/base/text_convert.h"
#include "platform/com/safearray.h"
#include "platform/db/connection.h"
#include "server/recordset_rows.h"
#include "server/sample_converter.h"
#include "server/time_conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr ULONGLONG kSecond = 10'000'000;
// A time base far from 0, so that bucket starts are never 0 by accident.
constexpr ULONGLONG kBase = 133485408000000000ull;

// Carries the 64 bits of a tick count in a double unchanged. memcpy is needed because a numeric
// conversion would round large counts and change the bits; the result means nothing as a
// floating-point number.
CComVariant slot(ULONGLONG ticks) {
    CComVariant v;
    v.vt = VT_R8;
    std::memcpy(&v.dblVal, &ticks, 8);
    return v;
}

// Rows newest first: key, time (FILETIME slot, table in UTC), quality, value.
MemoryRows rowsOf(const std::vector<std::pair<ULONGLONG, double>>& timeAndValue, LONG firstKey) {
    std::vector<std::vector<CComVariant>> rows;
    // Keys count down with the rows: firstKey 12 and three rows give 12, 11 and 10.
    LONG key = firstKey;
    for (auto [t, v] : timeAndValue)
        rows.push_back({CComVariant(int(key--)), slot(t), CComVariant(192), CComVariant(v)});
    return MemoryRows({u"KEYFIELD", u"TIMEFIELD", u"QUALITYFIELD", u"VALUEFIELD"}, std::move(rows));
}

// The first flag goes with the key column and the fourth with the value column. A set of flags
// should select only columns that the rows have, so tests with fewer columns pass their own.
const CSelectedColumns kAll{true, true, true, true, false};

// The deadband is in the same 100 ns ticks as the row times, and 0 turns the reduction off.
// timeMSFileTime matches the bit patterns that slot makes, and the UTC flag keeps the expected
// times free of the machine's time zone.
CSampleConverter converter(ULONGLONG deadband) {
    CSampleConverter c;
    c.m_timeConversion = timeMSFileTime;
    c.m_isGmtTime = TRUE;
    c.m_hasKeyField = true;
    c.m_xDeadband = deadband;
    return c;
}

// One entry per sample in each vector, so the same index in all of them describes the same sample.
struct Read {
    std::vector<double> values;
    std::vector<ULONGLONG> times;
    std::vector<LONG> qualities, sequences;
    std::vector<VARTYPE> valueTypes;
};

Read read(CSampleSet& set) {
    Read r;
    for (LONG i = 0; i < set.Count(); ++i) {
        CComVariant v;
        SafeArrayGetElement(set.m_psaValues, &i, &v);
        r.valueTypes.push_back(v.vt);
        // A value that is not a double is recorded as 0, so a test that cares about NULL or empty
        // must look at valueTypes.
        r.values.push_back(v.vt == VT_R8 ? v.dblVal : 0);
        double t;
        SafeArrayGetElement(set.m_psaTimes, &i, &t);
        ULONGLONG bits;
        // The time array is typed as doubles but holds tick counts as bits, so they are copied
        // back and not converted.
        std::memcpy(&bits, &t, 8);
        r.times.push_back(bits);
        LONG q, s;
        SafeArrayGetElement(set.m_psaQuals, &i, &q);
        SafeArrayGetElement(set.m_psaSeqs, &i, &s);
        r.qualities.push_back(q);
        r.sequences.push_back(s);
    }
    return r;
}

} // namespace

TEST(SampleConverter, WithoutDeadbandEveryRowIsStoredInOrderAndTheLastKeyAdvances) {
    MemoryRows rows = rowsOf({{kBase + 2 * kSecond, 1.5}, {kBase + kSecond, -2}, {kBase, 3}}, 12);
    CSampleConverter c = converter(0);
    // Starts below all the row keys. Rows come newest first, so the last key must rise to 12 with
    // the first row and not fall back to 11 or 10 with the later ones.
    c.m_lastNumericKey = 9;
    CSampleSet set;
    ISampleRows* sources[] = {&rows};
    ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
    Read r = read(set);
    EXPECT_EQ(r.values, (std::vector<double>{1.5, -2, 3}));
    EXPECT_EQ(r.sequences, (std::vector<LONG>{12, 11, 10}));
    EXPECT_EQ(r.times[0], kBase + 2 * kSecond);
    EXPECT_EQ(r.qualities, (std::vector<LONG>{192, 192, 192}));
    EXPECT_EQ(c.m_lastNumericKey, 12);
}

TEST(SampleConverter, DeadbandKeepsLowAndHighPerBucketLaterFirstAndEndsWithATrailer) {
    // Ten rows, newest first, at 9 s down to 0 s, with X = 3 s.
    const double values[] = {5, 1, 9, 3, 7, 2, 8, 4, 6, 0};
    std::vector<std::pair<ULONGLONG, double>> data;
    for (int i = 0; i < 10; ++i)
        data.push_back({kBase + ULONGLONG(9 - i) * kSecond, values[i]});
    // The first row, 5 at 9 s, is delivered at once and also opens a bucket. The rows at 9, 8 and
    // 7 s have low 1 and high 9; the row at 6 s, a full 3 s after the start, opens the next
    // bucket, with 7 and 2; those at 3, 2 and 1 s give 8 and 4. The last bucket holds only 0,
    // whose low and high are one row, so it is stored once. That makes eight samples, and 3 and 6
    // are dropped.
    MemoryRows rows = rowsOf(data, 10);
    CSampleConverter c = converter(3 * kSecond);
    CSampleSet set;
    ISampleRows* sources[] = {&rows};
    ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
    Read r = read(set);
    ASSERT_EQ(r.values.size(), 9u);
    EXPECT_EQ(std::vector<double>(r.values.begin(), r.values.end() - 1),
              (std::vector<double>{5, 1, 9, 7, 2, 8, 4, 0}));
    // The ninth sample is the trailer, added because eight samples stand for ten rows. It has no
    // value, time 0 and quality -1, and carries the newest key, 10, not the key of the last row
    // read.
    EXPECT_EQ(r.valueTypes.back(), VT_EMPTY);
    EXPECT_EQ(r.times.back(), 0u);
    EXPECT_EQ(r.qualities.back(), -1);
    EXPECT_EQ(r.sequences.back(), 10);
    EXPECT_EQ(c.BucketCount(), 0); // flushed
}

TEST(SampleConverter, DeadbandEdgeCases) {
    // One set serves all the cases, so each build must replace what the one before it left.
    CSampleSet set;
    { // One row is delivered twice and gets no trailer.
        MemoryRows rows = rowsOf({{kBase, 4}}, 1);
        CSampleConverter c = converter(kSecond);
        ISampleRows* sources[] = {&rows};
        ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
        EXPECT_EQ(read(set).values, (std::vector<double>{4, 4}));
    }
    { // Negative values are held like positive ones.
        MemoryRows rows =
            rowsOf({{kBase + 3 * kSecond, -5}, {kBase + 2 * kSecond, -1}, {kBase + kSecond, -9}}, 3);
        // All three rows fall into one bucket of 10 s. A high that started at 0 instead of at the
        // first value would never take -1, which is what this case guards. The -5 is neither low
        // nor high, so it appears just once, and three samples for three rows need no trailer.
        CSampleConverter c = converter(10 * kSecond);
        ISampleRows* sources[] = {&rows};
        ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
        // First row at once; then the bucket's later (high -1 at 2 s) before its low (-9 at 1 s).
        EXPECT_EQ(read(set).values, (std::vector<double>{-5, -1, -9}));
    }
    { // Without a time column every row has time 0: all fall into one bucket.
        MemoryRows rows({u"KEYFIELD", u"VALUEFIELD"}, {{CComVariant(3), CComVariant(2.0)},
                                                       {CComVariant(2), CComVariant(7.0)},
                                                       {CComVariant(1), CComVariant(1.0)}});
        CSampleConverter c = converter(kSecond);
        ISampleRows* sources[] = {&rows};
        // Time and quality are switched off because these rows lack both columns.
        ASSERT_EQ(c.buildSampleSet(sources, 1, set, CSelectedColumns{true, false, false, true, false}), S_OK);
        Read r = read(set);
        // Low and high share the time 0: the high (the largest value) is kept.
        EXPECT_EQ(std::vector<double>(r.values.begin(), r.values.end() - 1), (std::vector<double>{7}));
        // One sample for three rows brings a trailer, which carries the newest key.
        EXPECT_EQ(r.sequences.back(), 3);
    }
}

TEST(SampleConverter, PreviousAndNextPointsAreNeverReducedAndEmptyRequestsGiveNoArrays) {
    MemoryRows next = rowsOf({{kBase + 100 * kSecond, 50}}, 100);
    MemoryRows range = rowsOf({{kBase + 3 * kSecond, 1}, {kBase + 2 * kSecond, 2}, {kBase + kSecond, 3}}, 50);
    MemoryRows prev = rowsOf({{kBase, 60}}, 10);
    // The deadband is wider than the whole time span, so any source that was reduced would show
    // it. Only the middle source is: its first row 1 comes at once, then its low 1 at 3 s, which
    // is later than its high 3 at 1 s, while the 2 disappears.
    CSampleConverter c = converter(1000 * kSecond);
    CSampleSet set;
    ISampleRows* sources[] = {&next, &range, &prev};
    ASSERT_EQ(c.buildSampleSet(sources, 3, set, kAll), S_OK);
    // The next point, the range's first row at once, then its bucket's low and high, the previous
    // point; as many samples as rows, so no trailer.
    EXPECT_EQ(read(set).values, (std::vector<double>{50, 1, 1, 3, 60}));
    // The highest key over all sources counts, here that of the next point.
    EXPECT_EQ(c.m_lastNumericKey, 100);

    MemoryRows empty({u"KEYFIELD"}, {});
    // A source without rows and a null source are both accepted. The set still holds the five
    // samples from above, so the null arrays below also show that the build clears it.
    ISampleRows* none[] = {&empty, nullptr};
    ASSERT_EQ(c.buildSampleSet(none, 2, set, kAll), S_OK);
    EXPECT_EQ(set.m_psaValues, nullptr);
    EXPECT_EQ(set.m_psaTimes, nullptr);
    SAFEARRAY* packed = nullptr;
    ASSERT_EQ(set.Pack(&packed), S_OK);
    LONG i = kPackedTimes;
    CComVariant times;
    SafeArrayGetElement(packed, &i, &times);
    // The packed element keeps its array type even when there is no array, so a reader must test
    // parray and not only vt.
    EXPECT_EQ(times.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(times.parray, nullptr);
    SafeArrayDestroy(packed);
}

TEST(SampleConverter, UnknownRowCountsAreCountedAndTimeKeysAdvance) {
    // The key column holds times here, and the rows come oldest first, so the last key must move
    // on from 5 s to 9 s. The row count is reported as -1, and the converter still has to find
    // both rows.
    MemoryRows rows({u"KEYFIELD"},
                    {{CComVariant(slot(kBase + 5 * kSecond))}, {CComVariant(slot(kBase + 9 * kSecond))}},
                    /*countKnown=*/false);
    CSampleConverter c = converter(0);
    c.m_keyIsTime = true;
    c.m_hasKeyField = false;
    CSampleSet set;
    ISampleRows* sources[] = {&rows};
    ASSERT_EQ(c.buildSampleSet(sources, 1, set, CSelectedColumns{true, false, false, false, false}), S_OK);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(c.m_lastTimeKey, kBase + 9 * kSecond);
}

TEST(SampleConverter, ReadsADatabaseRecordset) {
    // The process id in the name keeps test runs at the same time from sharing a database file.
    std::string file =
        std::filesystem::temp_directory_path() / ("vodid-samples-" + std::to_string(getpid()) + ".db");
    auto conn = vodid::db::Connection::Create();
    try {
        conn->Open(u"Driver=SQLite3;Database=" + vodid::fromUtf8(file) + u";");
    } catch (const vodid::db::ComError& e) {
        GTEST_SKIP() << "SQLite ODBC driver not available: " << e.what();
    }
    conn->Execute(u"CREATE TABLE H (ID INTEGER, TS TIMESTAMP, Q INTEGER, V REAL)");
    conn->Execute(u"INSERT INTO H VALUES (1, '2024-01-31 08:05:09.007', 192, 1.5), (2, '2024-01-31 "
                  u"08:05:10.000', 0, NULL)");
    auto rs = vodid::db::Recordset::Create();
    // The aliases are the column names the converter asks for, whatever the table calls them, and
    // the descending order gives the newest row first.
    rs->Open(
        u"SELECT ID AS KEYFIELD, TS AS TIMEFIELD, Q AS QUALITYFIELD, V AS VALUEFIELD FROM H ORDER BY ID DESC",
        conn);
    CRecordsetRows rows(rs);
    CSampleConverter c;
    c.m_timeConversion = timeNormal;
    c.m_isGmtTime = TRUE;
    c.m_hasKeyField = true;
    CSampleSet set;
    ISampleRows* sources[] = {&rows};
    ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
    Read r = read(set);
    EXPECT_EQ(r.sequences, (std::vector<LONG>{2, 1}));
    // The NULL value of row 2 stays a sample of its own with type VT_NULL; it is neither skipped
    // nor turned into 0.
    EXPECT_EQ(r.valueTypes, (std::vector<VARTYPE>{VT_NULL, VT_R8}));
    CString literal;
    // Index 1 is the older row, key 1. Turning its ticks back into a literal shows that the 7
    // milliseconds survive the conversion.
    formatTimestampLiteral(uint64ToFileTime(r.times[1]), &literal);
    EXPECT_EQ(literal, u"{ts '2024-01-31 08:05:09.007'}");
    EXPECT_EQ(c.m_lastNumericKey, 2);
    // Recordset and connection are closed before their file is removed.
    rs->Close();
    conn->Close();
    std::filesystem::remove(file);
}

namespace {

// The rows of a recordset read only row by row, by name: the reading a set built a column at a time
// must agree with.
class RowByRow : public ISampleRows {
public:
    // Wraps the same reader but passes on only the methods below, so anything more that
    // CRecordsetRows offers is out of the converter's reach. Forwarding more here could make both
    // sides of the comparison read alike and the test prove nothing.
    explicit RowByRow(vodid::db::RecordsetPtr rs) : m_rows(std::move(rs)) {}
    LONG RecordCount() override { return m_rows.RecordCount(); }
    bool IsBOF() override { return m_rows.IsBOF(); }
    bool IsEOF() override { return m_rows.IsEOF(); }
    void MoveFirst() override { m_rows.MoveFirst(); }
    void MoveLast() override { m_rows.MoveLast(); }
    void MoveNext() override { m_rows.MoveNext(); }
    HRESULT GetField(LPCWSTR name, VARIANT* value) override { return m_rows.GetField(name, value); }

private:
    CRecordsetRows m_rows;
};

// A value as comparable text: its type and its bytes (a text's characters).
std::string valueKey(const VARIANT& v) {
    // The type comes first, so that an integer and a double with equal bytes still differ.
    std::string key = std::to_string(v.vt) + ":";
    if (v.vt == VT_BSTR) return key + vodid::toUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
    // The data part of an empty or NULL variant has no meaning and may differ between equal
    // values, so it is left out.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return key;
    unsigned char bytes[8];
    // Comparing bytes tells -0.0 from 0.0, which a comparison of numbers would not; the table
    // below has a -0.0.
    std::memcpy(bytes, &v.llVal, 8);
    for (unsigned char b : bytes)
        key += std::to_string(b) + ",";
    return key;
}

std::vector<std::string> contents(CSampleSet& set) {
    std::vector<std::string> out;
    for (LONG i = 0; i < set.Count(); ++i) {
        CComVariant v;
        SafeArrayGetElement(set.m_psaValues, &i, &v);
        double t;
        LONG q, s;
        SafeArrayGetElement(set.m_psaTimes, &i, &t);
        SafeArrayGetElement(set.m_psaQuals, &i, &q);
        SafeArrayGetElement(set.m_psaSeqs, &i, &s);
        // Times are written as whole numbers from their bits: some bit patterns are NaN as a
        // double and would not even equal themselves.
        ULONGLONG bits;
        std::memcpy(&bits, &t, 8);
        out.push_back(valueKey(v) + " t" + std::to_string(bits) + " q" + std::to_string(q) + " s" +
                      std::to_string(s));
    }
    return out;
}

} // namespace

// Every kind of column (integers beyond 32 bits, FILETIME counts and bits, timestamps, flags, texts,
// NULLs) under every time conversion and key kind: a set built a column at a time holds what the rows
// read one by one give, and the last key moves the same.
TEST(SampleConverter, ColumnsReadAtOnceGiveWhatRowsReadOneByOneGive) {
    std::string file =
        std::filesystem::temp_directory_path() / ("vodid-columns-" + std::to_string(getpid()) + ".db");
    auto conn = vodid::db::Connection::Create();
    try {
        conn->Open(u"Driver=SQLite3;Database=" + vodid::fromUtf8(file) + u";");
    } catch (const vodid::db::ComError& e) {
        GTEST_SKIP() << "SQLite ODBC driver not available: " << e.what();
    }
    conn->Execute(u"CREATE TABLE H (ID INTEGER, BIG BIGINT, TI INTEGER, TR REAL, TS TIMESTAMP, TT TEXT, "
                  u"Q INTEGER, QB BIT, QR REAL, V REAL, VI INTEGER, VT TEXT)");
    conn->Execute(u"INSERT INTO H VALUES "
                  u"(1, 5, 133485408000000000, 1.33485408e17, '2024-01-31 08:05:09.007', 'x', 192, 1, 2.5, "
                  u"1.5, 7, 'a'), "
                  u"(2, 6000000000, 5, -1.0, '1899-12-30 00:00:00', '2024-01-31 08:05:10', 0, 0, -3.5, NULL, "
                  u"NULL, NULL), "
                  u"(5000000000, -7, NULL, NULL, NULL, NULL, 3000000000, NULL, NULL, -0.0, 5000000000, ''), "
                  u"(NULL, NULL, -1, 0.0, '2024-02-29 23:59:59', '12', NULL, 1, 1e12, 2.0, -2, 'bc'), "
                  u"(-3, 3, 1, 1e300, '1601-01-01 00:00:00', NULL, -5, 0, 0.5, 3.25, 1, 'd')");
    const char16_t* keys[] = {u"ID", u"BIG"};
    const char16_t* times[] = {u"TI", u"TR", u"TS", u"TT"};
    const char16_t* quals[] = {u"Q", u"QB", u"QR"};
    const char16_t* values[] = {u"V", u"VI", u"VT"};
    int cases = 0;
    for (const char16_t* key : keys)
        for (const char16_t* time : times)
            for (const char16_t* qual : quals)
                for (const char16_t* value : values) {
                    // Ordering by rowid and not by key leaves the keys unsorted: ID arrives as -3,
                    // NULL, 5000000000, 2, 1. The last key therefore cannot simply be taken from
                    // the first row.
                    const std::u16string query = u"SELECT " + std::u16string(key) + u" AS KEYFIELD, " + time +
                                                 u" AS TIMEFIELD, " + qual + u" AS QUALITYFIELD, " + value +
                                                 u" AS VALUEFIELD FROM H ORDER BY rowid DESC";
                    auto rs = vodid::db::Recordset::Create();
                    rs->Open(query, conn);
                    // One open recordset serves all 24 settings (3 conversions, UTC or not, time
                    // key or not, key field or not), so every build has to start again at the
                    // first row.
                    for (enumTimeConv conversion : {timeNormal, timeKSSec, timeMSFileTime})
                        for (BOOL utc : {TRUE, FALSE})
                            for (bool keyIsTime : {false, true})
                                for (bool hasKey : {false, true}) {
                                    SCOPED_TRACE(vodid::toUtf8(query) + " conversion " +
                                                 std::to_string(conversion) + " utc " + std::to_string(utc) +
                                                 " time key " + std::to_string(keyIsTime) + " key " +
                                                 std::to_string(hasKey));
                                    // New converters for each setting, so that no last key is
                                    // carried over from the one before and both start equal.
                                    CSampleConverter a, b;
                                    for (CSampleConverter* c : {&a, &b}) {
                                        c->m_timeConversion = conversion;
                                        c->m_isGmtTime = utc;
                                        c->m_keyIsTime = keyIsTime;
                                        c->m_hasKeyField = hasKey;
                                    }
                                    // Both readers move the same recordset, so the two builds must
                                    // run one after the other and never interleave.
                                    CRecordsetRows columns(rs);
                                    RowByRow rows(rs);
                                    CSampleSet fast, slow;
                                    // The null first entry stands for an absent next point and
                                    // puts the rows in the second place, where the range stood in
                                    // the test with three sources.
                                    ISampleRows* fastSources[] = {nullptr, &columns};
                                    ISampleRows* slowSources[] = {nullptr, &rows};
                                    const CSelectedColumns selected{true, true, true, true, false};
                                    ASSERT_EQ(a.buildSampleSet(fastSources, 2, fast, selected), S_OK);
                                    ASSERT_EQ(b.buildSampleSet(slowSources, 2, slow, selected), S_OK);
                                    // Keeps two equally empty or short sets from passing as equal:
                                    // all five rows must be there, the one with a NULL key too.
                                    ASSERT_EQ(fast.Count(), 5);
                                    EXPECT_EQ(contents(fast), contents(slow));
                                    // Both kinds of last key are compared in every setting, so a
                                    // key that moves when it should not is noticed as well.
                                    EXPECT_EQ(a.m_lastTimeKey, b.m_lastTimeKey);
                                    EXPECT_EQ(a.m_lastNumericKey, b.m_lastNumericKey);
                                    ++cases;
                                }
                    rs->Close();
                }
    // 72 queries times 24 settings make 1728 cases; the count shows that no combination was left
    // out.
    EXPECT_EQ(cases, 2 * 4 * 3 * 3 * 24);
    conn->Close();
    std::filesystem::remove(file);
}
