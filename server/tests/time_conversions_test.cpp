/*
 * Checks the conversions between FILETIME and the forms a table may keep a time in: timestamp
 * text, DATE, seconds since 1980 and raw FILETIME values. Most tests convert a known UTC time,
 * convert it back and compare 64-bit tick counts, so a deviation of a single 100 ns tick fails.
 * Tests whose result depends on the local zone use ZoneTest, which sets Berlin time.
 */
#include "platform/base/time_convert.h"
#include "platform/com/com_variant.h"
#include "server/time_conversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The third field is the day of the week, which the conversion ignores. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
FILETIME utcOf(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return ft;
}

// TZ belongs to the whole process, so each test sets it and TearDown leaves UTC for those that
// follow. The C library takes up the change at tzset.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

} // namespace

TEST(TimeConversions, TimestampLiteralsHaveThreeMillisecondDigitsAndNoZoneStep) {
    CString text;
    ASSERT_EQ(formatTimestampLiteral(utcOf(2024, 1, 31, 8, 5, 9, 7), &text), S_OK);
    EXPECT_EQ(text, u"{ts '2024-01-31 08:05:09.007'}");
    ASSERT_EQ(formatTimestampLiteral(utcOf(1999, 12, 31, 23, 59, 59, 5), &text), S_OK);
    EXPECT_EQ(text, u"{ts '1999-12-31 23:59:59.005'}");
}

TEST(TimeConversions, DatesKeepTheirMillisecondsExactly) {
    // 18:00:00.600 must neither become 18:00:01.600 nor 18:00:00.599, and no millisecond of a
    // second may be lost to the binary fraction.
    for (WORD ms = 0; ms < 1000; ++ms) {
        // A DATE counts days in a double, and one millisecond, 1/86400000 of a day, has no exact
        // binary form. Hence all 1000 values are tried.
        SYSTEMTIME st{2024, 3, 0, 5, 18, 0, 0, ms};
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &date));
        FILETIME ft{};
        ASSERT_EQ(variantDateToFileTime(date, &ft), S_OK);
        ASSERT_EQ(fileTimeToUInt64(ft), fileTimeToUInt64(utcOf(2024, 3, 5, 18, 0, 0, ms))) << ms;
        DATE back = 0;
        ASSERT_EQ(fileTimeToVariantDate(ft, &back), S_OK);
        EXPECT_DOUBLE_EQ(back, date);
    }
}

TEST_F(ZoneTest, SecondsSince1980CountFromLocalMidnight) {
    FILETIME utc{};
    EXPECT_TRUE(secondsSince1980ToFileTime(0, &utc));
    // 1980-01-01 00:00 in Berlin is 1979-12-31 23:00 UTC.
    EXPECT_EQ(fileTimeToUInt64(utc), fileTimeToUInt64(utcOf(1979, 12, 31, 23, 0, 0, 0)));
    // Starts at -1 so that the 0 expected below must have been written by the call, even though it
    // returns false.
    LONG seconds = -1;
    EXPECT_FALSE(fileTimeToSecondsSince1980(utc, &seconds)); // zero is not positive
    EXPECT_EQ(seconds, 0);

    // Berlin is two hours ahead of UTC in July but one at the 1980 start, so the round trip spans
    // two offsets.
    FILETIME summer = utcOf(2024, 7, 1, 10, 0, 0, 999);
    ASSERT_TRUE(fileTimeToSecondsSince1980(summer, &seconds));
    FILETIME back{};
    ASSERT_TRUE(secondsSince1980ToFileTime(seconds, &back));
    EXPECT_EQ(fileTimeToUInt64(back), fileTimeToUInt64(utcOf(2024, 7, 1, 10, 0, 0, 0))); // truncated
}

TEST_F(ZoneTest, KeyValuesRoundTripThroughEveryTableForm) {
    const FILETIME utc = utcOf(2024, 1, 31, 8, 5, 9, 7);
    // The key's type on entry names the column type, and the call may replace it: timeKSSec turns
    // VT_DATE into VT_I4.
    struct Case {
        enumTimeConv conversion;
        VARTYPE requested;
        BOOL tableIsUtc;
        VARTYPE produced;
        bool exact; // false: whole seconds only
    } cases[] = {
        {timeNormal, VT_DATE, FALSE, VT_DATE, true},     {timeNormal, VT_DATE, TRUE, VT_DATE, true},
        {timeNormal, VT_R8, FALSE, VT_R8, true},         {timeNormal, VT_I4, FALSE, VT_I4, false},
        {timeKSSec, VT_DATE, FALSE, VT_I4, false},       {timeMSFileTime, VT_EMPTY, TRUE, VT_R8, true},
        {timeMSFileTime, VT_DATE, FALSE, VT_DATE, true},
    };
    for (const Case& c : cases) {
        CComVariant key;
        key.vt = c.requested;
        // The last argument is TRUE for a table in local time, the reverse of the flag
        // keyVariantToFileTime takes, hence the negation.
        ASSERT_EQ(fileTimeToKeyVariant(utc, &key, c.conversion, !c.tableIsUtc), S_OK);
        EXPECT_EQ(key.vt, c.produced);
        FILETIME back{};
        ASSERT_EQ(keyVariantToFileTime(key, &back, c.conversion, c.tableIsUtc), S_OK);
        ULONGLONG expected = fileTimeToUInt64(utc);
        // Drops the 7 ms, leaving 08:05:09.000.
        if (!c.exact) expected -= expected % kTicksPerSecond;
        EXPECT_EQ(fileTimeToUInt64(back), expected) << c.conversion << " " << c.requested;
    }
    // A text column of a normal table is written as a timestamp literal in the table's zone.
    CComVariant text;
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    ASSERT_EQ(fileTimeToKeyVariant(utc, &text, timeNormal, TRUE), S_OK);
    EXPECT_EQ(std::u16string(text.bstrVal), u"{ts '2024-01-31 09:05:09.007'}");
}

TEST(TimeConversions, UnreadableAndNarrowKeys) {
    FILETIME ft{1, 2};
    CComVariant text(u"2024-01-01");
    EXPECT_EQ(keyVariantToFileTime(text, &ft, timeNormal, TRUE), E_FAIL);
    EXPECT_EQ(ft.dwLowDateTime, 1u); // nothing written
    // With conversion 7 the call returns S_OK but leaves the high half at 2, so S_OK alone does
    // not prove that a time was written.
    EXPECT_EQ(keyVariantToFileTime(text, &ft, enumTimeConv(7), TRUE), S_OK);
    EXPECT_EQ(ft.dwHighDateTime, 2u);

    // An integer column of a FILETIME table keeps only the low 32 bits.
    const FILETIME utc = utcOf(2024, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(fileTimeToUInt64(utc), 133485408000000000ull);
    CComVariant narrow;
    narrow.vt = VT_I4;
    ASSERT_EQ(fileTimeToKeyVariant(utc, &narrow, timeMSFileTime, FALSE), S_OK);
    EXPECT_EQ(narrow.vt, VT_I4);
    // lVal is signed, so the cast compares the bits.
    EXPECT_EQ(ULONG(narrow.lVal), utc.dwLowDateTime);
    // A 64-bit integer column of a FILETIME table is read whole.
    CComVariant wide;
    wide.vt = VT_I8;
    wide.llVal = 133485408000000000ll;
    FILETIME read{};
    ASSERT_EQ(keyVariantToFileTime(wide, &read, timeMSFileTime, TRUE), S_OK);
    EXPECT_EQ(fileTimeToUInt64(read), 133485408000000000ull);
    // A VT_R8 slot carries the FILETIME's bits.
    CComVariant slot;
    ASSERT_EQ(fileTimeToKeyVariant(utc, &slot, timeMSFileTime, FALSE), S_OK);
    ULONGLONG bits;
    // Copies the bits; converting the double would give its numeric value, not the tick count.
    std::memcpy(&bits, &slot.dblVal, 8);
    EXPECT_EQ(bits, 133485408000000000ull);
}

TEST(TimeConversions, ArithmeticHelpers) {
    FILETIME a = uint64ToFileTime(5 * kTicksPerSecond), b = a;
    addSecondsToFileTime(-3, &b);
    LONGLONG diff = 0;
    // The result is second minus first: 2 s - 5 s = -3.
    fileTimeDiffSeconds(a, b, &diff);
    EXPECT_EQ(diff, -3);
    int cmp = 0;
    compareFileTime64(b, a, &cmp);
    EXPECT_EQ(cmp, -1);
    // Read as signed, all ones would be -1 and sort below a.
    compareFileTime64(uint64ToFileTime(~0ull), a, &cmp); // unsigned
    EXPECT_EQ(cmp, 1);
}
