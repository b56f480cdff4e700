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

CComVariant slot(ULONGLONG ticks) {
    CComVariant v;
    v.vt = VT_R8;
    std::memcpy(&v.dblVal, &ticks, 8);
    return v;
}

// Rows newest first: key, time (FILETIME slot, table in UTC), quality, value.
MemoryRows rowsOf(const std::vector<std::pair<ULONGLONG, double>>& timeAndValue, LONG firstKey) {
    std::vector<std::vector<CComVariant>> rows;
    LONG key = firstKey;
    for (auto [t, v] : timeAndValue)
        rows.push_back({CComVariant(int(key--)), slot(t), CComVariant(192), CComVariant(v)});
    return MemoryRows({u"KEYFIELD", u"TIMEFIELD", u"QUALITYFIELD", u"VALUEFIELD"}, std::move(rows));
}

const CSelectedColumns kAll{true, true, true, true, false};

CSampleConverter converter(ULONGLONG deadband) {
    CSampleConverter c;
    c.m_timeConversion = timeMSFileTime;
    c.m_isGmtTime = TRUE;
    c.m_hasKeyField = true;
    c.m_xDeadband = deadband;
    return c;
}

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
        r.values.push_back(v.vt == VT_R8 ? v.dblVal : 0);
        double t;
        SafeArrayGetElement(set.m_psaTimes, &i, &t);
        ULONGLONG bits;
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
    MemoryRows rows = rowsOf(data, 10);
    CSampleConverter c = converter(3 * kSecond);
    CSampleSet set;
    ISampleRows* sources[] = {&rows};
    ASSERT_EQ(c.buildSampleSet(sources, 1, set, kAll), S_OK);
    Read r = read(set);
    ASSERT_EQ(r.values.size(), 9u);
    EXPECT_EQ(std::vector<double>(r.values.begin(), r.values.end() - 1),
              (std::vector<double>{5, 1, 9, 7, 2, 8, 4, 0}));
    EXPECT_EQ(r.valueTypes.back(), VT_EMPTY);
    EXPECT_EQ(r.times.back(), 0u);
    EXPECT_EQ(r.qualities.back(), -1);
    EXPECT_EQ(r.sequences.back(), 10);
    EXPECT_EQ(c.BucketCount(), 0); // flushed
}

TEST(SampleConverter, DeadbandEdgeCases) {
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
        ASSERT_EQ(c.buildSampleSet(sources, 1, set, CSelectedColumns{true, false, false, true, false}), S_OK);
        Read r = read(set);
        // Low and high share the time 0: the high (the largest value) is kept.
        EXPECT_EQ(std::vector<double>(r.values.begin(), r.values.end() - 1), (std::vector<double>{7}));
        EXPECT_EQ(r.sequences.back(), 3);
    }
}

TEST(SampleConverter, PreviousAndNextPointsAreNeverReducedAndEmptyRequestsGiveNoArrays) {
    MemoryRows next = rowsOf({{kBase + 100 * kSecond, 50}}, 100);
    MemoryRows range = rowsOf({{kBase + 3 * kSecond, 1}, {kBase + 2 * kSecond, 2}, {kBase + kSecond, 3}}, 50);
    MemoryRows prev = rowsOf({{kBase, 60}}, 10);
    CSampleConverter c = converter(1000 * kSecond);
    CSampleSet set;
    ISampleRows* sources[] = {&next, &range, &prev};
    ASSERT_EQ(c.buildSampleSet(sources, 3, set, kAll), S_OK);
    // The next point, the range's first row at once, then its bucket's low and high, the previous
    // point; as many samples as rows, so no trailer.
    EXPECT_EQ(read(set).values, (std::vector<double>{50, 1, 1, 3, 60}));
    EXPECT_EQ(c.m_lastNumericKey, 100);

    MemoryRows empty({u"KEYFIELD"}, {});
    ISampleRows* none[] = {&empty, nullptr};
    ASSERT_EQ(c.buildSampleSet(none, 2, set, kAll), S_OK);
    EXPECT_EQ(set.m_psaValues, nullptr);
    EXPECT_EQ(set.m_psaTimes, nullptr);
    SAFEARRAY* packed = nullptr;
    ASSERT_EQ(set.Pack(&packed), S_OK);
    LONG i = kPackedTimes;
    CComVariant times;
    SafeArrayGetElement(packed, &i, &times);
    EXPECT_EQ(times.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(times.parray, nullptr);
    SafeArrayDestroy(packed);
}

TEST(SampleConverter, UnknownRowCountsAreCountedAndTimeKeysAdvance) {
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
    EXPECT_EQ(r.valueTypes, (std::vector<VARTYPE>{VT_NULL, VT_R8}));
    CString literal;
    formatTimestampLiteral(uint64ToFileTime(r.times[1]), &literal);
    EXPECT_EQ(literal, u"{ts '2024-01-31 08:05:09.007'}");
    EXPECT_EQ(c.m_lastNumericKey, 2);
    rs->Close();
    conn->Close();
    std::filesystem::remove(file);
}
