#include "engine/core/ml_strings.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/tests/axes_fixture.h"
#include "engine/graph/time_series_graph_services.h"
#include "engine/graph/time_series_legend.h"

#include <gtest/gtest.h>

namespace {

// The graph's side of the series set: only its multi-language table.
class LegendTestGraph : public CQCTimeSeriesGraphServices {
public:
    CQCMLStrings* getMLStrings() override { return &strings; }
    CQCSeriesSet* getSeriesSet() override { return nullptr; }
    CQCWindowsHandler* getWindowsHandler() override { return nullptr; }
    CQCMLStrings strings;
};

class LocaleGuard {
public:
    explicit LocaleGuard(int locale) : m_locale(CQCMLStrings::getCurrentLocale()) {
        CQCMLStrings::setCurrentLocale(locale);
    }
    ~LocaleGuard() { CQCMLStrings::setCurrentLocale(m_locale); }

private:
    int m_locale;
};

} // namespace

TEST(Legend, Defaults) {
    CQCTimeSeriesLegend legend;
    EXPECT_EQ(legend.getPosition(), 0);
    EXPECT_EQ(legend.getTextColor(), COLORREF(0));
    EXPECT_TRUE(legend.getText().IsEmpty());
    EXPECT_EQ(legend.getSeriesSet(), nullptr);
    EXPECT_EQ(legend.getExtent(nullptr), CSize(0, 0)); // no series set: no room, no device use
    legend.draw(nullptr);
    CQCRefPtr<CQCSeriesSet> empty = new CQCSeriesSet();
    legend.setSeriesSet(empty);
    EXPECT_EQ(legend.getExtent(nullptr), CSize(0, 0));
}

class LegendDraw : public AxesDrawTest {
protected:
    LegendTestGraph graph;
    CQCRefPtr<CQCSeriesSet> set = new CQCSeriesSet();
    CQCTimeSeriesLegend legend;

    void SetUp() override {
        AxesDrawTest::SetUp();
        set->setGraph(&graph);
        legend.setSeriesSet(set);
        legend.setFont(font);
    }
    CQCSeries* addSeries(const char16_t* name, COLORREF color, bool visible = true) {
        auto* series = new CQCSeries();
        series->setName(CString(name), true);
        series->setColor(color);
        series->setVisible(visible);
        set->add(series);
        return series;
    }
    CSize measure(const char16_t* text) {
        dc.SelectObject(&font);
        return dc.GetTextExtent(CString(text));
    }
};

TEST_F(LegendDraw, ExtentCountsVisibleSeries) {
    addSeries(u"Temperature", RGB(0, 0, 255));
    addSeries(u"A very long hidden name", RGB(0, 255, 0), false);
    addSeries(u"Flow", RGB(0, 128, 0));
    const CSize name = measure(u"Temperature");
    const CSize e = legend.getExtent(&dc);
    EXPECT_EQ(e.cx, name.cx + measure(u"XXXX").cx + 20);
    EXPECT_EQ(e.cy, 3 * name.cy + 4 + 10);
    EXPECT_EQ(legend.getNameColumnWidth(), name.cx);
    // Only hidden series: one heading row's worth of nothing.
    set->getAt(0)->setVisible(false);
    set->getAt(2)->setVisible(false);
    EXPECT_EQ(legend.getExtent(&dc), CSize(measure(u"XXXX").cx + 20, 10));
}

TEST_F(LegendDraw, TheWordLegendCanSetTheWidth) {
    // In a large font "Legend" is more than 20 pixels wider than "XXXX"; an empty name adds nothing.
    LOGFONT lf{};
    font.GetLogFont(&lf);
    lf.lfHeight = -60;
    CFont large;
    ASSERT_TRUE(large.CreateFontIndirect(&lf));
    legend.setFont(large);
    addSeries(u"", RGB(0, 0, 255));
    dc.SelectObject(&large);
    const LONG wl = dc.GetTextExtent(CString(u"Legend")).cx;
    ASSERT_GT(wl, dc.GetTextExtent(CString(u"XXXX")).cx + 20);
    EXPECT_EQ(legend.getExtent(&dc).cx, wl);
    EXPECT_EQ(legend.getNameColumnWidth(), wl);
}

TEST_F(LegendDraw, RowsWithNamesAndSwatches) {
    addSeries(u"Temperature", RGB(0, 0, 255));
    addSeries(u"Hidden", RGB(0, 255, 0), false);
    addSeries(u"Flow", RGB(0, 160, 0));
    legend.setTextColor(RGB(128, 0, 128));
    const CSize e = legend.getExtent(&dc);
    legend.getBounds() = CRect(10, 10, 10 + e.cx, 10 + e.cy);
    dc.SelectStockObject(HOLLOW_BRUSH);
    legend.draw(&dc);

    const CRect& r = legend.getBounds();
    const LONG h = measure(u"Legend").cy;
    // The frame: a black outline ending four pixels above the bottom.
    EXPECT_EQ(px(r.left, r.top + 5), RGB(0, 0, 0));
    EXPECT_EQ(px(r.right - 1, r.top + 5), RGB(0, 0, 0));
    EXPECT_EQ(px(r.left + 5, r.bottom - 5), RGB(0, 0, 0));
    EXPECT_EQ(countPainted(r.left, r.bottom - 4, r.right, r.bottom), 0);
    // The swatches, one row each for the visible series, in their colours, framed in black.
    const LONG sx = r.left + legend.getNameColumnWidth() + 3;
    const LONG y1 = r.top + h + 2, y2 = y1 + h + 2;
    EXPECT_EQ(px(sx, y1 + h / 2), RGB(0, 0, 0));
    EXPECT_EQ(px(sx + 3, y1 + h / 2), RGB(0, 0, 255));
    EXPECT_EQ(px(sx + 3, y2 + h / 2), RGB(0, 160, 0));
    EXPECT_EQ(countColor(r.left, r.top, r.right, r.bottom, RGB(0, 255, 0)), 0);
    // Names and heading in the text colour, left of the swatches.
    EXPECT_GT(countColor(r.left + 1, y1, sx, y1 + h, RGB(128, 0, 128)), 0);
    EXPECT_GT(countColor(r.left + 1, r.top, r.right, r.top + h, RGB(128, 0, 128)), 0);
    EXPECT_EQ(countPainted(r.right, 0, kW, kH), 0);
    // The device context has its text colour back.
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
}

TEST_F(LegendDraw, UntranslatedNameFallsBackToTheStoredName) {
    LocaleGuard on(1031);
    CQCSeries* series = addSeries(u"{Series_0000ABCD}", RGB(255, 0, 0));
    EXPECT_TRUE(series->getName(false).IsEmpty());
    legend.setText(CString(u"Pens"));
    const CSize e = legend.getExtent(&dc);
    legend.getBounds() = CRect(10, 10, 10 + std::max<LONG>(e.cx, 200), 10 + e.cy);
    dc.SelectStockObject(HOLLOW_BRUSH);
    legend.draw(&dc);
    // The name row holds the stored id, drawn in black text.
    const LONG h = measure(u"Pens").cy;
    const LONG y1 = 10 + h + 2;
    EXPECT_GT(countPainted(11, y1, 11 + measure(u"{Series_0000ABCD}").cx, y1 + h), 20);
}
