/*
 * Checks how the tooltip configuration turns a bit mask and a data point into lines of text, and
 * how it stores that mask. The fixture holds one point and one axis, and its helper builds the
 * text for a given mask with a lookup function standing in for the string table. The expected
 * dates depend on the process time zone, so the fixture fixes that zone before anything else is
 * made. The tests without the fixture cover saving and loading through a property node, the name
 * ids of the fields and the choice of the quality word.
 */
#include "trend/tooltip_config.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/time_series_x_axis.h"
#include "platform/base/text_convert.h"
#include "trend/qual_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

std::string u8(const CString& s) {
    return vodid::toUtf8(s.str());
}

// The module's English texts of the data-tip strings.
CString englishString(UINT id) {
    // Built on the first call and kept, since the function is passed as the text source to both
    // buildText and QualityText.
    static const std::map<UINT, const char16_t*> table = {
        {32807, u"Pen = %s"},       {32808, u"Date/Time = %s"},
        {32809, u"Value = %.4f"},   {32810, u"Quality = %s"},
        {32811, u"Good"},           {32812, u"Bad"},
        {32813, u"Ln = %.4f"},      {32814, u"Log10 = %.4f"},
        {32815, u"Id = %d"},        {32816, u"Pen Max = %f"},
        {32817, u"Pen Min = %f"},   {32818, u"Pen Mean = %f"},
        {32819, u"Pen Range = %f"}, {32820, u"Pen StdDev = %f"},
    };
    auto it = table.find(id);
    // An id outside the table yields an empty string.
    return it == table.end() ? CString() : CString(it->second);
}

// Local time is Berlin's for the test (one hour ahead of UTC in March).
class BerlinTime {
public:
    BerlinTime() {
        // The text is copied into m_old because the pointer from getenv may become invalid once
        // setenv runs. m_had keeps an unset variable apart from one set to an empty text.
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz) m_old = tz;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library takes up a changed TZ through tzset, so it follows the change here and in
        // the destructor.
        tzset();
    }
    ~BerlinTime() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

class TooltipText : public ::testing::Test {
protected:
    TooltipText() {
        m_axis.getDateFormat().setId(8); // MM/DD/YYYY HH:MI:SS
        m_point.penName = CString(u"Flow");
        m_point.value = 100.0;
        m_point.id = 42;
        // Taken as UTC: 14:07:09.045 shows as 15:07:09 in Berlin, which has no summer time yet on
        // 5 March.
        m_point.time = CQCDateTime(2001, 3, 5, 14, 7, 9, 45);
        m_point.xAxis = &m_axis;
        m_point.quality = CString(u"Good");
        m_point.maximum = 4;
        m_point.minimum = 2;
        m_point.range = 2;
        m_point.mean = 3;
        m_point.stdDev = 1.4142135623730951;
    }
    // Each call uses a fresh configuration but the shared m_point and m_axis, so a test changes
    // those between calls to vary the result.
    std::string text(LONG mask) {
        CQCTRENDTooltipConfig config;
        config.setMask(mask);
        return u8(config.buildText(m_point, englishString));
    }

    // Must stay the first member: it is constructed before the axis and the point and destroyed
    // after them, so both live entirely in Berlin time.
    BerlinTime m_berlin;
    CQCTimeSeriesXAxis m_axis;
    CQCTooltipPoint m_point;
};

} // namespace

TEST_F(TooltipText, ANewConfigurationShowsPenDateValueAndQuality) {
    CQCTRENDTooltipConfig config;
    // 2083 = 2048 + 32 + 2 + 1: quality, date, value and pen name.
    EXPECT_EQ(config.getMask(), 2083);
    EXPECT_EQ(u8(config.buildText(m_point, englishString)),
              "Pen = Flow\nDate/Time = 03/05/2001 15:07:09\nValue = 100.0000\nQuality = Good");
    CQCTRENDTooltipConfig copy(config);
    EXPECT_EQ(copy.getMask(), 2083);
}

TEST_F(TooltipText, MasksSelectTheLinesInTheirFixedOrder) {
    EXPECT_EQ(text(0), "");
    EXPECT_EQ(text(512), "Pen StdDev = 1.414214");
    EXPECT_EQ(text(512 | 0x10000), "Pen StdDev = 1.414214"); // bits without a field show nothing
    // 4095 sets the twelve low bits. The order is not that of the bits: the date (32) comes before
    // the value (2). For 100, ln is 4.60517, rounded to 4.6052, and log10 is 2.
    EXPECT_EQ(text(4095), "Pen = Flow\n"
                          "Date/Time = 03/05/2001 15:07:09\n"
                          "Value = 100.0000\n"
                          "Quality = Good\n"
                          "Ln = 4.6052\n"
                          "Log10 = 2.0000\n"
                          "Id = 42\n"
                          "Pen Max = 4.000000\n"
                          "Pen Min = 2.000000\n"
                          "Pen Mean = 3.000000\n"
                          "Pen Range = 2.000000\n"
                          "Pen StdDev = 1.414214");
    m_point.value = -5;
    // A negative value has no logarithm; both lines stay and show zero.
    EXPECT_EQ(text(2 | 4 | 8), "Value = -5.0000\nLn = 0.0000\nLog10 = 0.0000");
}

TEST_F(TooltipText, DatesFollowTheAxisFormatAndZone) {
    m_axis.setShowDatesInGMT(true);
    // The trailing asterisk marks a time shown in GMT.
    EXPECT_EQ(text(32), "Date/Time = 03/05/2001 14:07:09*");
    m_axis.setShowDatesInGMT(false);
    m_axis.getDateFormat().setId(7); // two lines: the line break becomes a blank
    EXPECT_EQ(text(32), "Date/Time = 03/05/01 15:07:09");
    // Without an axis: date format 13 (milliseconds), UTC, no mark.
    m_point.xAxis = nullptr;
    const std::string line = text(32);
    EXPECT_NE(line.find("14:07:09.045"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.back(), '*');
}

TEST(TooltipConfig, PersistsTheMaskAsOnePair) {
    CQCTRENDTooltipConfig config;
    config.setMask(4095 | 0x40000);
    CQCPropertyNode node(CString(u"TooltipConfiguration"));
    config.writeProperties(&node);
    ASSERT_EQ(node.getPairCount(), 1);
    EXPECT_EQ(u8(node.getPair(0)->getName()), "TooltipConfig");
    EXPECT_EQ(node.getPair(0)->getVariant().vt, VT_I4);
    CQCTRENDTooltipConfig back;
    back.readProperties(&node);
    // The bit 0x40000 belongs to no field, yet it survives the round trip: the mask is stored
    // whole.
    EXPECT_EQ(back.getMask(), 4095 | 0x40000);

    CQCPropertyNode empty;
    empty.addPair(new CQCPropertyValuePair(CString(u"TooltipConfig"), CString()));
    CQCTRENDTooltipConfig kept;
    kept.readProperties(&empty);
    // A pair with an empty value leaves the default mask alone, as do a node without the pair and
    // a null node below.
    EXPECT_EQ(kept.getMask(), 2083);
    CQCPropertyNode none;
    kept.readProperties(&none);
    kept.readProperties(nullptr);
    EXPECT_EQ(kept.getMask(), 2083);
    CQCPropertyNode all;
    // The value may also arrive as text; "4095" is converted to the number.
    all.addPair(new CQCPropertyValuePair(CString(u"TooltipConfig"), CString(u"4095")));
    kept.readProperties(&all);
    EXPECT_EQ(kept.getMask(), 4095);
}

TEST(TooltipConfig, FieldNamesAndQualityTexts) {
    EXPECT_EQ(CQCTRENDTooltipConfig::FieldNameId(1), 32830u);
    // The id is 32830 plus the bit's position: 32 is bit 5, giving 32835, and 2048 is bit 11,
    // giving 32841. A value with two bits (3) or beyond bit 11 (4096) gives 0.
    EXPECT_EQ(CQCTRENDTooltipConfig::FieldNameId(32), 32835u);
    EXPECT_EQ(CQCTRENDTooltipConfig::FieldNameId(2048), 32841u);
    EXPECT_EQ(CQCTRENDTooltipConfig::FieldNameId(3), 0u);
    EXPECT_EQ(CQCTRENDTooltipConfig::FieldNameId(4096), 0u);

    CQualSet set(CString(u"OPC"));
    ASSERT_TRUE(
        set.AddEntry(new CQualEntry(CString(u"Warn"), CString(u"0xC0,0x40,1,-1,Uncertain"), nullptr)));
    auto quality = [&](bool excluded, bool colored, const CQualSet* s, DWORD code) {
        return u8(CQCTRENDTooltipConfig::QualityText(excluded, colored, s, code, englishString));
    };
    // Exclusion wins over the set, although an entry matches this code.
    EXPECT_EQ(quality(true, true, &set, 0x40), "Bad");
    EXPECT_EQ(quality(false, true, &set, 0x40), "Uncertain");
    EXPECT_EQ(quality(false, true, &set, 0xC0), "Good"); // no entry matches
    EXPECT_EQ(quality(false, true, nullptr, 0x40), "Good");
    // With the second flag off the set has no say, so the matching entry is passed over.
    EXPECT_EQ(quality(false, false, &set, 0x40), "Good");
}
