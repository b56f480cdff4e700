/*
 * Checks how dates are turned into text by numbered formats, and how the chosen number is saved. A
 * CQCDateFormat refers to a strategy object that lookup finds by id. Ids 0 to 11 give a fixed
 * layout, while 12 and 13 take their date part from the thread's locale. Only the id is written to
 * the property tree, and copies of a format point to the same strategy. Tests that depend on the
 * locale set it through a guard, so the previous one returns at the end of the scope.
 */
#include "engine/graph/date_format.h"

#include "engine/core/exceptions.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/locale/locale_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}

// Runs a test with a fixed thread locale and puts the previous one back.
class ThreadLocaleGuard {
public:
    // The old locale is stored by the initialiser before the body changes it; the other order
    // would save the new one.
    explicit ThreadLocaleGuard(LCID lcid) : m_old(GetThreadLocale()) { SetThreadLocale(lcid); }
    ~ThreadLocaleGuard() { SetThreadLocale(m_old); }

private:
    LCID m_old;
};

// Month 3 and day 5 differ, so swapped fields show up. Single digits and 45 ms test the zero
// padding, and hour 14 tells a 24-hour clock from a 12-hour one.
const CQCDateTime kSample(2001, 3, 5, 14, 7, 9, 45);

} // namespace

// The mask equals the name except for ids 7 and 10, where a line feed replaces the space and the
// line count becomes 2. Ids 8 and 11 also hold a date and a time but stay on one line.
TEST(DateFormat, FixedFormats) {
    struct Case {
        int id;
        const char* name;
        const char* mask;
        short lines;
        const char* output;
    } cases[] = {
        {0, "MM/DD/YYYY", "MM/DD/YYYY", 1, "03/05/2001"},
        {1, "HH:MI:SS", "HH:MI:SS", 1, "14:07:09"},
        {2, "HH:MI:SS:MSS", "HH:MI:SS:MSS", 1, "14:07:09:045"},
        {3, "HH:MI", "HH:MI", 1, "14:07"},
        {4, "MI:SS:MSS", "MI:SS:MSS", 1, "07:09:045"},
        {5, "MI:SS", "MI:SS", 1, "07:09"},
        {6, "SS:MSS", "SS:MSS", 1, "09:045"},
        {7, "MM/DD/YY HH:MI:SS", "MM/DD/YY\nHH:MI:SS", 2, "03/05/01\n14:07:09"},
        {8, "MM/DD/YYYY HH:MI:SS", "MM/DD/YYYY HH:MI:SS", 1, "03/05/2001 14:07:09"},
        {9, "DD/MM/YYYY", "DD/MM/YYYY", 1, "05/03/2001"},
        {10, "DD/MM/YY HH:MI:SS", "DD/MM/YY\nHH:MI:SS", 2, "05/03/01\n14:07:09"},
        {11, "DD/MM/YYYY HH:MI:SS", "DD/MM/YYYY HH:MI:SS", 1, "05/03/2001 14:07:09"},
    };
    for (const Case& c : cases) {
        CQCDateFormat f(c.id);
        EXPECT_EQ(f.getId(), c.id);
        EXPECT_EQ(u8(f.getName()), c.name) << c.id;
        EXPECT_EQ(u8(f.getMask()), c.mask) << c.id;
        EXPECT_EQ(f.getLineCount(), c.lines) << c.id;
        EXPECT_EQ(u8(f.format(kSample)), c.output) << c.id;
    }
}

// Years whose last two digits are below 10 must keep their leading zero: 2000 gives "00" and 2009
// gives "09".
TEST(DateFormat, TwoDigitYears) {
    struct Case {
        int year;
        const char* mmddyy;
        const char* ddmmyy;
    } cases[] = {{2000, "01/02/00\n03:04:05", "02/01/00\n03:04:05"},
                 {2009, "01/02/09\n03:04:05", "02/01/09\n03:04:05"}};
    for (const Case& c : cases) {
        CQCDateTime t(c.year, 1, 2, 3, 4, 5, 0);
        EXPECT_EQ(u8(CQCDateFormat(7).format(t)), c.mmddyy);
        EXPECT_EQ(u8(CQCDateFormat(10).format(t)), c.ddmmyy);
    }
}

TEST(DateFormat, LocaleFormats) {
    CQCDateFormat def;
    EXPECT_EQ(def.getId(), 12);
    EXPECT_EQ(u8(def.getName()), "localdate HH:MI:SS");
    EXPECT_EQ(u8(def.getMask()), "MM/DD/YYYY\nHH:MI:SS PM");
    EXPECT_EQ(def.getLineCount(), 2);
    // The mask of id 13 contains a line feed, yet the format reports one line and its output has
    // none. The line count therefore can't be derived from the mask here.
    CQCDateFormat withMs(13);
    EXPECT_EQ(u8(withMs.getName()), "localdate localtime.mss");
    EXPECT_EQ(u8(withMs.getMask()), "MM/DD/YYYY\nHH:MI:SS.MSS PM");
    EXPECT_EQ(withMs.getLineCount(), 1);

    // The locales are US English, German and French. Format 12 follows the locale's clock, so 1033
    // gives "2:07:09 PM". Format 13 keeps 24 hours and adds milliseconds even there, giving
    // "14:07:09.045".
    struct Case {
        LCID lcid;
        const char* format12;
        const char* format13;
    } cases[] = {
        {1033, "3/5/2001\n2:07:09 PM", "3/5/2001 14:07:09.045"},
        {1031, "05.03.2001\n14:07:09", "05.03.2001 14:07:09.045"},
        {1036, "05/03/2001\n14:07:09", "05/03/2001 14:07:09.045"},
    };
    for (const Case& c : cases) {
        ThreadLocaleGuard locale(c.lcid);
        // The same two objects serve all three locales, so the locale has to be looked up when
        // formatting, not when the object is built.
        EXPECT_EQ(u8(def.format(kSample)), c.format12) << c.lcid;
        EXPECT_EQ(u8(withMs.format(kSample)), c.format13) << c.lcid;
    }
    // The numbered 29 February 1900 is no date for the locale: its date part stays empty.
    ThreadLocaleGuard locale(1033);
    CQCDateTime notADate(CQCDate::fromDayNumber(60), CQCTimeOfDay(1, 2, 3, 4));
    // The line feed between the two parts remains even though the date part is empty.
    EXPECT_EQ(u8(def.format(notADate)), "\n1:02:03 AM");
}

// An unknown id is handled in three ways: lookup returns null, the constructor falls back to 12,
// and setId throws and leaves the current id in place.
TEST(DateFormat, UnknownIdsNeverLeaveItWithoutAFormat) {
    EXPECT_EQ(CQCDateFormatImpl::lookup(14), nullptr);
    EXPECT_EQ(CQCDateFormatImpl::lookup(-1), nullptr);
    EXPECT_EQ(CQCDateFormat(14).getId(), 12);
    EXPECT_EQ(CQCDateFormat(-5).getId(), 12);
    CQCDateFormat f(3);
    EXPECT_THROW(f.setId(99), QCExceptions::CQCInvalidPropertyValueException);
    EXPECT_EQ(f.getId(), 3);
    f.setId(9);
    EXPECT_EQ(f.getId(), 9);
    for (int id = 0; id < 14; ++id)
        EXPECT_EQ(CQCDateFormatImpl::lookup(id)->getId(), id);
}

TEST(DateFormat, Persistence) {
    struct Case {
        const char16_t* type; // null: no pair
        int startId;
        int expectedId;
    } cases[] = {
        {u"3", 12, 3}, {u"", 5, 5},    {nullptr, 5, 5},  {u"99", 7, 7},
        {u"-1", 7, 7}, {u"abc", 7, 0}, {u" 11x", 0, 11}, {u"99999999999", 4, 4},
    };
    // Ids outside the table, such as 99 or -1, leave the starting id alone, as does a number too
    // large for 32 bits. Text without digits reads as 0, which is a real id, so "abc" changes 7 to
    // 0. In " 11x" the blank is skipped and parsing stops at the x, giving 11.
    for (const Case& c : cases) {
        CQCPropertyNode node(u"DateFormat");
        if (c.type) node.addPair(new CQCPropertyValuePair(CString(u"Type"), CString(c.type)));
        CQCDateFormat f(c.startId);
        f.readProperties(&node);
        EXPECT_EQ(f.getId(), c.expectedId) << (c.type ? u8(CString(c.type)) : "(none)");
    }

    CQCDateFormat written(6);
    CQCPropertyNode node(u"DateFormat");
    written.writeProperties(&node);
    CQCPropertyValuePair* pair = node.findPair(u"type");
    ASSERT_NE(pair, nullptr);
    // The id is written as a 32-bit integer, although reading also accepts text, as the cases
    // above show.
    EXPECT_EQ(pair->getVariant().vt, VT_I4);
    EXPECT_EQ(pair->getVariant().lVal, 6);
    CQCDateFormat read;
    read.readProperties(&node);
    EXPECT_EQ(read.getId(), 6);

    // A null node is ignored in both directions and the id stays as it was.
    read.readProperties(nullptr);
    read.writeProperties(nullptr);
    EXPECT_EQ(read.getId(), 6);
}

TEST(DateFormat, CopiesShareTheStrategy) {
    CQCDateFormat a(2);
    CQCDateFormat b(a);
    EXPECT_EQ(b.getId(), 2);
    EXPECT_EQ(a.getImpl(), b.getImpl());
    CQCPropertyNode node(u"DateFormat");
    node.addPair(new CQCPropertyValuePair(CString(u"Type"), 8));
    // Reading makes b point to another strategy and leaves the shared one untouched, which is why
    // a still reports 2.
    b.readProperties(&node);
    EXPECT_EQ(b.getId(), 8);
    EXPECT_EQ(a.getId(), 2);
    a = b;
    // Equal pointers show that lookup returns the same object on each call for an id, and that
    // assignment copies only the reference.
    EXPECT_EQ(a.getImpl(), CQCDateFormatImpl::lookup(8));
}
