/*
 * Pins dates held as day numbers: fields, calendar checks, arithmetic and conversion from file
 * time. An OLE date counts days from 30 December 1899; before that day the fraction still runs
 * forward from midnight, so such values cannot be added or compared as plain numbers.
 */
#include "platform/base/ole_date_time.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(OleDateTime, FieldsArithmeticAndNegativeDates) {
    COleDateTime d(2024, 2, 29, 13, 45, 30);
    ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(d.GetYear(), 2024);
    EXPECT_EQ(d.GetMonth(), 2);
    EXPECT_EQ(d.GetDay(), 29);
    EXPECT_EQ(d.GetHour(), 13);
    EXPECT_EQ(d.GetMinute(), 45);
    EXPECT_EQ(d.GetSecond(), 30);
    EXPECT_EQ(d.GetDayOfWeek(), 5); // Thursday, 1 = Sunday
    EXPECT_EQ(d.GetDayOfYear(), 60);

    // Fields round to the nearest second.
    COleDateTime almost(DATE(45292.0 - 0.4 / 86400));
    // 45292 is midnight of 1 January 2024; 0.4 seconds earlier rounds up into the new year.
    EXPECT_EQ(almost.GetYear(), 2024);
    EXPECT_EQ(almost.GetSecond(), 0);

    EXPECT_NE(COleDateTime().SetDateTime(2023, 2, 29, 0, 0, 0), 0);
    COleDateTime bad(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(bad.GetYear(), -1);
    // A two-digit year is refused, not completed.
    EXPECT_EQ(COleDateTime(99, 12, 31, 0, 0, 0).GetStatus(), COleDateTime::invalid);

    // Arithmetic runs on the time line across the epoch, where the OLE form folds.
    COleDateTime early(1899, 12, 29, 6, 0, 0);
    // Day -1 with the fraction .25 is 06:00.
    EXPECT_DOUBLE_EQ(early.m_dt, -1.25);
    COleDateTime later = early + COleDateTimeSpan(0, 24, 0, 0);
    // A plain sum would give -0.25.
    EXPECT_DOUBLE_EQ(later.m_dt, 0.25);
    EXPECT_DOUBLE_EQ((later - early).GetTotalHours(), 24.0);
    EXPECT_TRUE(early < later);
    EXPECT_TRUE(COleDateTime(DATE(-1.75)) > early); // 18:00 the same day
    COleDateTime back = COleDateTime(DATE(0.25)) - COleDateTimeSpan(0.5);
    // Twelve hours before 06:00 is 18:00 the day before: day -1, fraction .75.
    EXPECT_DOUBLE_EQ(back.m_dt, -1.75);

    COleDateTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ((-span).GetHours(), -2);
}

TEST(OleDateTime, FileTimeIsShownInLocalTime) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    FILETIME ft = vodid::toFileTime(133485408000000000); // 2024-01-01 00:00 UTC
    COleDateTime d(ft);
    // Berlin is one hour ahead of UTC in winter.
    EXPECT_EQ(d.GetHour(), 1);
    EXPECT_DOUBLE_EQ(d.m_dt, 45292.0 + 1.0 / 24);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone is process-wide, so later tests depend on this reset.
    tzset();
}
