#include "engine/core/ml_strings.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/time_series_y_axis.h"
#include "engine/graph/tests/axes_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Keeps the multi-language selection of a test from leaking into the next one.
class LocaleGuard {
public:
    LocaleGuard(int locale, int role)
        : m_locale(CQCMLStrings::getCurrentLocale()), m_role(CQCMLStrings::getCurrentRole()) {
        CQCMLStrings::setCurrentLocale(locale);
        CQCMLStrings::setCurrentRole(role);
    }
    ~LocaleGuard() {
        CQCMLStrings::setCurrentLocale(m_locale);
        CQCMLStrings::setCurrentRole(m_role);
    }

private:
    int m_locale, m_role;
};

} // namespace

TEST(ValueAxis, Defaults) {
    CQCTimeSeriesYAxis axis;
    EXPECT_EQ(axis.getPosition(), 0);
    EXPECT_FALSE(axis.isHorizontal());
    EXPECT_EQ(axis.getLineInfo().getColor().getColor(), COLORREF(255));
    EXPECT_TRUE(axis.getShowLabel());
    EXPECT_TRUE(axis.getShowMajorInterval());
    EXPECT_TRUE(axis.getShowMinorInterval());
    EXPECT_TRUE(axis.getUseHorizontalText());
    EXPECT_EQ(axis.getMajorTickMarks(), 3);
    EXPECT_EQ(axis.getMinorTickMarks(), 1);
    EXPECT_EQ(axis.getDecimalPlaces(), 3);
    EXPECT_FALSE(axis.getTrailingZeroes());
    EXPECT_EQ(axis.getMajorInterval(), 1.0);
    EXPECT_EQ(axis.getMinorInterval(), 0.5);
    EXPECT_FALSE(axis.getAutoInterval());
    EXPECT_EQ(axis.getScale(), 0.0);
}

TEST(ValueAxis, CalcIntervals) {
    struct Case {
        double min, max;
        int16_t majorTicks, minorTicks;
        double major, minor;
    } cases[] = {
        {0, 100, 3, 1, 50, 25},      {0, 100, 0, 1, 100, 50}, // fewer than two major ticks count as two
        {0, 100, 1, 1, 100, 50},     {0, 100, -4, 1, 100, 50},
        {-50, 50, 5, 4, 25, 5},      {7, 7, 3, 1, 0, 0}, // zero-width range
        {100, 0, 3, 1, -50, -25},                        // reversed range
        {0.5, 1.5, 11, 0, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        CQCTimeSeriesYAxis axis;
        axis.setMinValue(c.min);
        axis.setMaxValue(c.max);
        axis.setMajorTickMarks(c.majorTicks);
        axis.setMinorTickMarks(c.minorTicks);
        axis.calcIntervals();
        EXPECT_DOUBLE_EQ(axis.getMajorInterval(), c.major) << c.min << ".." << c.max << " " << c.majorTicks;
        EXPECT_DOUBLE_EQ(axis.getMinorInterval(), c.minor) << c.min << ".." << c.max << " " << c.minorTicks;
    }
    // MinorTickMarks -1: no minor tick can be placed.
    CQCTimeSeriesYAxis axis;
    axis.setMaxValue(100);
    axis.setMinorTickMarks(-1);
    axis.calcIntervals();
    EXPECT_TRUE(std::isinf(axis.getMinorInterval()));
}

TEST(ValueAxis, HorizontalPositions) {
    CQCTimeSeriesYAxis axis;
    for (LONG p : {0, 1, 4, -1, 65536}) {
        axis.setPosition(p);
        EXPECT_FALSE(axis.isHorizontal()) << p;
    }
    for (LONG p : {2, 3}) {
        axis.setPosition(p);
        EXPECT_TRUE(axis.isHorizontal()) << p;
    }
}

TEST(ValueAxis, ValueToPixelAndBack) {
    struct Case {
        LONG position;
        double min, max, origin, scale, value;
        LONG pixel;
    } cases[] = {
        // Bounds (10, 20, 110, 220); vertical axes count up from the bottom, horizontal from the left.
        {0, 0, 100, 0, 2.0, 0, 220},
        {0, 0, 100, 0, 2.0, 100, 20},
        {0, 0, 100, 0, 2.0, 25.3, 169}, // 220 - 50.6, truncated toward zero
        {1, -50, 50, -50, 2.0, 0, 120},
        {3, 0, 100, 0, 1.0, 0, 10},
        {3, 0, 100, 0, 1.0, 100, 110},
        {2, -1, 1, -1, 50.0, 0.999, 109},
        {3, 0, 100, 0, 1.0, -20.7, -10}, // left of the bounds: truncated toward zero, not down
        {0, 0, 100, 0, 0.0, 55, 220},    // scale 0: everything on the low edge
        {0, 0, 100, 0, 2.0, -1e300, vodid::kCoordinateLimit},
        {3, 0, 100, 0, 2.0, 1e300, vodid::kCoordinateLimit},
        {3, 0, 100, 0, 2.0, -1e300, -vodid::kCoordinateLimit},
        {3, 0, 100, 0, 2.0, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        CQCTimeSeriesYAxis axis;
        axis.getBounds() = CRect(10, 20, 110, 220);
        axis.setPosition(c.position);
        axis.setMinValue(c.min);
        axis.setMaxValue(c.max);
        axis.setOrigin(c.origin);
        axis.setScale(c.scale);
        EXPECT_EQ(axis.valueToPixel(c.value), c.pixel) << c.position << " " << c.value;
    }
    // The edges map back to MinValue; pixel differences are whole numbers.
    CQCTimeSeriesYAxis axis;
    axis.getBounds() = CRect(10, 20, 110, 220);
    axis.setMinValue(-5);
    axis.setMaxValue(95);
    axis.setOrigin(-5);
    axis.setScale(2.0);
    EXPECT_EQ(axis.valueToPixel(-5), 220);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(220), -5);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(20), 95);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(121), 44.5);
    axis.setPosition(3);
    EXPECT_EQ(axis.valueToPixel(-5), 10);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(10), -5);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(110), 45);
}

TEST(ValueAxis, TickLabels) {
    struct Case {
        int16_t decimals;
        bool zeros;
        double value;
        const char* text;
    } cases[] = {
        {0, false, 50, "50"},   {3, false, 50, "50"},        {3, true, 50, "50.000"},
        {3, true, 0, "0.000"},  {2, false, 12.345, "12.35"}, {1, false, -0.26, "-0.3"},
        {3, false, 100, "100"}, {0, true, 2.6, "3"},
    };
    for (const Case& c : cases) {
        CQCTimeSeriesYAxis axis;
        axis.setDecimalPlaces(c.decimals);
        axis.setTrailingZeroes(c.zeros);
        EXPECT_EQ(u8(axis.tickLabel(c.value)), c.text) << c.value << " " << c.decimals;
    }
}

TEST(ValueAxis, LabelWithMultiLanguageOff) {
    LocaleGuard guard(0, -1);
    CQCMLStrings strings;
    CQCTimeSeriesYAxis axis;
    axis.setMLStrings(&strings);
    axis.setLabel(CString(u"{YAxis_1}"));
    axis.setLabel(CString(u"Pressure"));
    EXPECT_EQ(u8(axis.getLabel(true)), "Pressure");
    EXPECT_EQ(u8(axis.getLabel(false)), "Pressure");
    EXPECT_EQ(strings.getCount(), 0);
    // An id, such as the graph's default titles, is kept but not shown: it reads as its text in
    // the table, or as nothing.
    axis.setLabel(CString(u"{GraphYAxis}"));
    EXPECT_EQ(u8(axis.getLabel(true)), "{GraphYAxis}");
    EXPECT_EQ(u8(axis.getLabel(false)), "");
    strings.set(CString(u"{GraphYAxis}"), -1, -1, CString(u"Level"));
    EXPECT_EQ(u8(axis.getLabel(false)), "Level");
    // Without a table nothing marks an id: the label is a plain text.
    CQCTimeSeriesYAxis alone;
    alone.setLabel(CString(u"{Braced}"));
    EXPECT_EQ(u8(alone.getLabel(false)), "{Braced}");
}

TEST(ValueAxis, LabelWithMultiLanguageOn) {
    LocaleGuard guard(1031, 2);
    struct Case {
        const char16_t* stored;
        const char16_t* text;
        const char* raw;        // the stored label afterwards
        const char* translated; // getLabel(false)
        int entries;            // entries in the table
    } cases[] = {
        {u"", u"Druck", "Druck", "Druck", 0},                     // empty label takes any text
        {u"{YAxis_1}", u"Druck", "{YAxis_1}", "Druck", 1},        // id keeps the id
        {u"{YAxis_1}", u"{YAxis_2}", "{YAxis_2}", "", 0},         // id replaces id
        {u"Druck", u"{YAxis_3}", "{YAxis_3}", "Druck", 1},        // plain title becomes translation
        {u"Druck", u"Temperatur", "Temperatur", "Temperatur", 0}, // plain replaces plain
    };
    for (const Case& c : cases) {
        CQCMLStrings strings;
        CQCTimeSeriesYAxis axis;
        axis.setLabel(CString(c.stored)); // no table yet: stored as given
        axis.setMLStrings(&strings);
        axis.setLabel(CString(c.text));
        EXPECT_EQ(u8(axis.getLabel(true)), c.raw) << u8(CString(c.stored)) << " <- " << u8(CString(c.text));
        EXPECT_EQ(u8(axis.getLabel(false)), c.translated)
            << u8(CString(c.stored)) << " <- " << u8(CString(c.text));
        EXPECT_EQ(strings.getCount(), c.entries);
    }
    // The translation is stored for the current locale and role only.
    CQCMLStrings strings;
    CQCTimeSeriesYAxis axis;
    axis.setLabel(CString(u"{YAxis_1}"));
    axis.setMLStrings(&strings);
    axis.setLabel(CString(u"Druck"));
    EXPECT_EQ(u8(strings.get(CString(u"{YAxis_1}"), 1031, 2)), "Druck");
    CQCMLStrings::setCurrentLocale(1033);
    axis.setLabel(CString(u"Pressure"));
    EXPECT_EQ(u8(axis.getLabel(false)), "Pressure");
    CQCMLStrings::setCurrentLocale(1031);
    EXPECT_EQ(u8(axis.getLabel(false)), "Druck");
}

TEST(ValueAxis, PersistenceRoundTrip) {
    CQCTimeSeriesYAxis a;
    a.setLabel(CString(u"Flow m³/h"));
    a.setShowLabel(false);
    a.setShowMajorInterval(false);
    a.setShowMinorInterval(false);
    a.setPosition(1);
    a.setUseHorizontalText(false);
    a.setMajorTickMarks(7);
    a.setMinorTickMarks(4);
    a.setDecimalPlaces(2);
    a.setTrailingZeroes(true);
    a.setAutoInterval(true);
    a.setMajorInterval(12.5);
    a.setMinorInterval(2.5);
    a.setMinValue(-3.25);
    a.setMaxValue(1e6 + 0.125);
    a.getLineInfo().setColor(RGB(1, 2, 3));
    a.getLineInfo().setWidth(3);
    a.getLineInfo().setStyle(CQCLineInfo::Dash);
    LOGFONT lf{};
    lf.lfHeight = -15;
    lf.lfWeight = 700;
    lf.lfFaceName[0] = u'A';
    CFont f;
    ASSERT_TRUE(f.CreateFontIndirect(&lf));
    a.setFont(f);

    CQCPropertyNode node(CString(u"YAxis"));
    a.writeProperties(&node);
    const char16_t* keys[] = {
        u"Label",         u"ShowLabel",         u"ShowMajorInterval", u"ShowMinorInterval",
        u"Position",      u"UseHorizontalText", u"MinorTickMarks",    u"MajorTickMarks",
        u"DecimalPlaces", u"TrailingZeroes",    u"AutoInterval",      u"MajorInterval",
        u"MinorInterval", u"MaxValue",          u"MinValue"};
    ASSERT_EQ(node.getPairCount(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(u8(node.getPair(i)->getName()), u8(CString(keys[i])));
    ASSERT_EQ(node.getChildCount(), 2);
    EXPECT_EQ(u8(node.getChild(0)->getName()), "Font");
    EXPECT_EQ(u8(node.getChild(1)->getName()), "LineInfo");

    CQCTimeSeriesYAxis b;
    b.readProperties(&node);
    EXPECT_EQ(u8(b.getLabel(true)), "Flow m³/h");
    EXPECT_FALSE(b.getShowLabel());
    EXPECT_FALSE(b.getShowMajorInterval());
    EXPECT_FALSE(b.getShowMinorInterval());
    EXPECT_EQ(b.getPosition(), 1);
    EXPECT_FALSE(b.getUseHorizontalText());
    EXPECT_EQ(b.getMajorTickMarks(), 7);
    EXPECT_EQ(b.getMinorTickMarks(), 4);
    EXPECT_EQ(b.getDecimalPlaces(), 2);
    EXPECT_TRUE(b.getTrailingZeroes());
    EXPECT_TRUE(b.getAutoInterval());
    EXPECT_EQ(b.getMajorInterval(), 12.5);
    EXPECT_EQ(b.getMinorInterval(), 2.5);
    EXPECT_EQ(b.getMinValue(), -3.25);
    EXPECT_EQ(b.getMaxValue(), 1e6 + 0.125);
    EXPECT_TRUE(b.getLineInfo() == a.getLineInfo());
    LOGFONT back{};
    ASSERT_NE(b.getFont().GetLogFont(&back), 0);
    EXPECT_EQ(back.lfHeight, -15);
    EXPECT_EQ(back.lfWeight, 700);
    // The rotated font is made only by setFont.
    EXPECT_EQ(b.getRotatedFont().GetSafeHandle(), nullptr);
    LOGFONT rotated{};
    ASSERT_NE(a.getRotatedFont().GetLogFont(&rotated), 0);
    EXPECT_EQ(rotated.lfEscapement, 900);
    EXPECT_EQ(rotated.lfOrientation, 900);
    EXPECT_EQ(rotated.lfHeight, -15);
}

TEST(ValueAxis, ReadingKeepsWhatIsMissingAndCutsTo16Bits) {
    CQCPropertyNode node;
    node.addPair(new CQCPropertyValuePair(CString(u"position"), CString(u"65539"))); // low 16 bits: 3
    node.addPair(new CQCPropertyValuePair(CString(u"MajorTickMarks"), CString(u"-2")));
    node.addPair(new CQCPropertyValuePair(CString(u"MinorTickMarks"), CString(u"70000"))); // 4464
    node.addPair(new CQCPropertyValuePair(CString(u"DecimalPlaces"), CString(u"")));
    node.addPair(new CQCPropertyValuePair(CString(u"MaxValue"), CString(u"not a number")));
    CQCTimeSeriesYAxis axis;
    axis.setDecimalPlaces(5);
    axis.setMinValue(-1);
    axis.setMaxValue(9);
    axis.setLabel(CString(u"Kept"));
    axis.readProperties(&node);
    EXPECT_EQ(axis.getPosition(), 3);
    EXPECT_EQ(axis.getMajorTickMarks(), -2);
    EXPECT_EQ(axis.getMinorTickMarks(), 4464);
    EXPECT_EQ(axis.getDecimalPlaces(), 5);
    EXPECT_EQ(axis.getMinValue(), -1);
    EXPECT_EQ(axis.getMaxValue(), 0); // the text converts to 0
    EXPECT_EQ(u8(axis.getLabel(true)), "Kept");
    EXPECT_TRUE(axis.getShowLabel());
    axis.readProperties(nullptr);
}

// Value axis drawings. The axis is red; the labels are written in the line colour.
class ValueAxisDraw : public AxesDrawTest {
protected:
    CQCRefPtr<CQCTimeSeriesYAxis> axis = new CQCTimeSeriesYAxis();

    void setUpVertical(LONG position, const CRect& bounds, double min, double max) {
        axis->setFont(font);
        axis->setPosition(position);
        axis->getBounds() = bounds;
        axis->setMinValue(min);
        axis->setMaxValue(max);
        axis->setOrigin(min);
        axis->setScale(bounds.Height() / (max - min));
        axis->calcIntervals();
    }
    // Whether a label is written left of the line at height y (outside the tick).
    bool labelLeftAt(int lineX, int y) { return countPainted(lineX - 60, y - 3, lineX - 4, y + 4) > 0; }
};

TEST_F(ValueAxisDraw, VerticalLeftAxisTicksAndLabels) {
    setUpVertical(0, CRect(20, 40, 100, 240), 0, 100);
    axis->setDecimalPlaces(0);
    axis->setShowLabel(false);
    axis->draw(&dc);
    // The axis line at the right edge, top to bottom (the end point not painted).
    EXPECT_EQ(px(100, 40), kRed);
    EXPECT_EQ(px(100, 239), kRed);
    EXPECT_EQ(px(100, 240), kWhite);
    // Major ticks at 0, 50 and 100, minor ticks at 25 and 75: three pixels left of the line.
    for (int y : {240, 140, 40, 190, 90}) {
        EXPECT_EQ(px(97, y), kRed) << y;
        EXPECT_EQ(px(99, y), kRed) << y;
        EXPECT_EQ(px(96, y), kWhite) << y;
    }
    EXPECT_EQ(px(97, 165), kWhite);
    // Labels at the major ticks only.
    EXPECT_TRUE(labelLeftAt(100, 240));
    EXPECT_TRUE(labelLeftAt(100, 140));
    EXPECT_TRUE(labelLeftAt(100, 40));
    EXPECT_FALSE(labelLeftAt(100, 190));
    EXPECT_FALSE(labelLeftAt(100, 90));
    // Nothing right of the line, and the remembered label size is that of "100" or "50".
    EXPECT_EQ(countPainted(101, 0, kW, kH), 0);
    dc.SelectObject(&font);
    EXPECT_EQ(axis->getWidestLabel(), dc.GetTextExtent(CString(u"50")).cx);
    EXPECT_GT(axis->getTallestLabel(), 0);
}

TEST_F(ValueAxisDraw, TrailingZeroesWidenTheLabels) {
    setUpVertical(0, CRect(20, 40, 100, 240), 0, 100);
    axis->setShowLabel(false);
    axis->setDecimalPlaces(3);
    axis->draw(&dc);
    const LONG plain = axis->getWidestLabel();
    axis->setTrailingZeroes(true);
    axis->draw(&dc);
    dc.SelectObject(&font);
    EXPECT_EQ(plain, dc.GetTextExtent(CString(u"50")).cx);
    EXPECT_EQ(axis->getWidestLabel(), dc.GetTextExtent(CString(u"50.000")).cx);
}

TEST_F(ValueAxisDraw, AutoIntervalUsesFifthsAndTenths) {
    setUpVertical(1, CRect(200, 40, 280, 240), 0, 100);
    axis->setMajorInterval(50);
    axis->setMinorInterval(25);
    axis->setAutoInterval(true);
    axis->setShowLabel(false);
    axis->draw(&dc);
    // A right axis: the line on the left edge, ticks and labels to its right.
    EXPECT_EQ(px(200, 100), kRed);
    for (int v = 0; v <= 100; v += 10) {
        const int y = 240 - 2 * v;
        EXPECT_EQ(px(202, y), kRed) << v;
    }
    EXPECT_GT(countPainted(204, 197, 260, 204), 0); // label 20
    EXPECT_EQ(countPainted(204, 187, 260, 194), 0); // no label at 25
    EXPECT_EQ(countPainted(0, 0, 199, kH), 0);
}

TEST_F(ValueAxisDraw, TitleAndExtentGrowWithWidestLabel) {
    setUpVertical(0, CRect(60, 20, 140, 280), 0, 100000);
    axis->setDecimalPlaces(0);
    axis->setLabel(CString(u"Pressure"));
    axis->draw(&dc);
    // The rotated title lies left of the labels, within the bounds.
    EXPECT_GT(countPainted(60, 20, 80, 280), 20);
    const LONG widest = axis->getWidestLabel();
    dc.SelectObject(&font);
    const LONG w100000 = dc.GetTextExtent(CString(u"100000")).cx;
    ASSERT_GT(widest, 0);
    // A narrower range: the min and max labels shrink, the extent keeps the last drawing's width.
    axis->setMaxValue(1);
    const CSize e = axis->getExtent(&dc);
    dc.SelectObject(&axis->getRotatedFont());
    const LONG titleHeight = dc.GetTextExtent(CString(u"Pressure")).cy;
    EXPECT_EQ(e.cy, 0);
    EXPECT_EQ(e.cx, widest + 4 + 4 + titleHeight); // the title's inset counts
    axis->setShowLabel(false);
    axis->setMaxValue(100000);
    EXPECT_EQ(axis->getExtent(&dc).cx, LONG(1.25 * w100000) + 4);
}

TEST_F(ValueAxisDraw, HorizontalBottomAxis) {
    axis->setFont(font);
    axis->setPosition(3);
    axis->getBounds() = CRect(50, 100, 350, 160);
    axis->setMinValue(-10);
    axis->setMaxValue(20);
    axis->setOrigin(-10);
    axis->setScale(10.0);
    axis->setDecimalPlaces(0);
    axis->calcIntervals(); // major 15, minor 7.5
    axis->setLabel(CString(u"Level"));
    axis->draw(&dc);
    EXPECT_EQ(px(50, 100), kRed);
    EXPECT_EQ(px(349, 100), kRed);
    // Ticks go down from the line at -10, -2.5, 5, 12.5 and 20 (the last one at the right edge).
    for (int x : {50, 125, 200, 275, 350})
        EXPECT_EQ(px(x, 102), kRed) << x;
    EXPECT_EQ(px(87, 102), kWhite);
    // Labels below the ticks, the title at the bottom of the bounds; nothing above the line.
    EXPECT_GT(countPainted(185, 104, 215, 120), 0);
    EXPECT_GT(countPainted(150, 130, 250, 160), 0);
    EXPECT_EQ(countPainted(0, 0, kW, 100), 0);
    // Extent: 1.25 times the height of the wider of the min and max labels, plus the title height
    // measured with the turned font and the title's and labels' 4-pixel gaps; with turned labels
    // the wider label's width counts instead.
    dc.SelectObject(&font);
    const CSize wider = dc.GetTextExtent(CString(u"-10")); // wider than "20"
    dc.SelectObject(&axis->getRotatedFont());
    const LONG title = dc.GetTextExtent(CString(u"Level")).cy;
    EXPECT_EQ(axis->getExtent(&dc), CSize(0, LONG(1.25 * wider.cy) + 8 + title));
    axis->setUseHorizontalText(false);
    axis->setShowLabel(false);
    EXPECT_EQ(axis->getExtent(&dc), CSize(0, LONG(1.25 * wider.cx)));
}

TEST_F(ValueAxisDraw, EqualRangeOrNoMajorTicks) {
    setUpVertical(0, CRect(20, 40, 100, 240), 5, 6);
    axis->setMaxValue(5);
    axis->draw(&dc);
    EXPECT_EQ(countPainted(0, 0, kW, kH), 0);
    // No major ticks: the minimum keeps its tick and label, no further label, no max tick.
    axis->setMaxValue(100);
    axis->setMinValue(0);
    axis->setOrigin(0);
    axis->setScale(2.0);
    axis->setShowMajorInterval(false);
    axis->setShowMinorInterval(false);
    axis->setShowLabel(false);
    axis->draw(&dc);
    EXPECT_EQ(px(97, 240), kRed);
    EXPECT_EQ(px(97, 140), kWhite);
    EXPECT_EQ(px(97, 40), kWhite);
    EXPECT_FALSE(labelLeftAt(100, 40));
}

TEST_F(ValueAxisDraw, DegenerateIntervalsEndTheTickLoops) {
    setUpVertical(0, CRect(20, 40, 100, 240), 0, 100);
    for (double major : {0.0, -5.0, 1e-300, std::nan("")}) {
        axis->setMajorInterval(major);
        axis->setMinorInterval(major);
        axis->draw(&dc); // must return
    }
    EXPECT_EQ(px(97, 240), kRed);
}

TEST_F(ValueAxisDraw, TopAxisWithTurnedLabels) {
    axis->setFont(font);
    axis->setPosition(2);
    axis->getBounds() = CRect(50, 40, 350, 140);
    axis->setMinValue(0);
    axis->setMaxValue(300);
    axis->setOrigin(0);
    axis->setScale(1.0);
    axis->setDecimalPlaces(0);
    axis->setUseHorizontalText(false);
    axis->setShowLabel(false);
    axis->calcIntervals(); // major 150
    axis->draw(&dc);
    // The line along the bottom of the bounds, ticks going up, labels above them.
    EXPECT_EQ(px(200, 140), kRed);
    EXPECT_EQ(px(200, 138), kRed);
    EXPECT_EQ(px(200, 137), kWhite);
    EXPECT_GT(countPainted(180, 40, 220, 136), 0);
    EXPECT_EQ(countPainted(0, 141, kW, kH), 0);
}

TEST_F(ValueAxisDraw, UnknownPositionDrawsAsARightAxis) {
    setUpVertical(7, CRect(200, 40, 280, 240), 0, 100);
    axis->setShowLabel(false);
    axis->draw(&dc);
    EXPECT_EQ(px(200, 100), kRed); // the line on the left edge
    EXPECT_EQ(px(202, 140), kRed); // ticks and labels to its right
    EXPECT_GT(countPainted(204, 133, 260, 147), 0);
    EXPECT_EQ(countPainted(0, 0, 200, kH), 0);
    EXPECT_EQ(axis->getExtent(&dc).cy, 0); // measured as vertical
    EXPECT_GT(axis->getExtent(&dc).cx, 0);
}

// An axis drawn in a band of exactly its extent keeps its title clear of its tick labels, on every
// side of the plot; narrow two-digit labels leave the least slack.
TEST_F(ValueAxisDraw, TitleStaysClearOfLabelsInItsOwnExtent) {
    for (LONG position : {0, 1, 2, 3}) {
        SCOPED_TRACE(position);
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, kWhite);
        axis->setFont(font);
        axis->setPosition(position);
        axis->setDecimalPlaces(0);
        axis->setLabel(CString(u"Value"));
        axis->setMinValue(32);
        axis->setMaxValue(78);
        axis->setOrigin(32);
        const CSize e = axis->getExtent(&dc);
        const bool vertical = position < 2;
        const CRect band =
            vertical ? (position == 0 ? CRect(100, 60, 100 + e.cx, 360) : CRect(300, 60, 300 + e.cx, 360))
                     : (position == 3 ? CRect(100, 200, 500, 200 + e.cy) : CRect(100, 200 - e.cy, 500, 200));
        axis->getBounds() = band;
        axis->setScale((vertical ? band.Height() : band.Width()) / 46.0);
        axis->calcIntervals();
        axis->draw(&dc);
        // Across the band (columns of a vertical axis, rows of a horizontal one), leaving out the
        // line and its 3-pixel ticks: which lines hold ink.
        const int lineAt = position == 0   ? band.right
                           : position == 1 ? band.left
                           : position == 3 ? band.top
                                           : band.bottom;
        const int from = vertical ? band.left : band.top, to = vertical ? band.right : band.bottom;
        std::vector<bool> ink;
        for (int c = from; c < to; ++c) {
            const bool nearLine = c >= lineAt - 3 && c <= lineAt + 3;
            ink.push_back(!nearLine && (vertical ? countPainted(c, band.top, c + 1, band.bottom)
                                                 : countPainted(band.left, c, band.right, c + 1)) > 0);
        }
        // Two runs of ink, title and labels, with at least 3 clear lines between them.
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < static_cast<int>(ink.size()); ++i)
            if (ink[size_t(i)]) {
                if (runs.empty() || runs.back().second != i)
                    runs.push_back({i, i + 1});
                else
                    runs.back().second = i + 1;
            }
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_GE(runs[1].first - runs[0].second, 3);
    }
}
