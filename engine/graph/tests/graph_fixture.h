// Helpers of the graph tests: a concrete time-series graph, chart parts of fixed size, a window that
// records the command messages the graph sends, and an 800 x 600 memory DC.
#pragma once

#include "engine/core/ml_strings.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/tests/test_font.h"
#include "engine/graph/time_series_graph.h"
#include "engine/graph/time_series_legend.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"
#include "engine/graph/toolbar.h"
#include "engine/graph/windows_handler.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/wnd.h"
#include "series_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace graph_test {

class TestTimeSeriesGraph : public CQCTimeSeriesGraph {
public:
    void fillStatistics(CString& first, CString& second, CQCPropertyNode* /*target*/) override {
        first = u"Pen";
        second = u"Value";
    }
    void afterDraw() override { advancedSeenByAfterDraw = isWindowAdvanced(); }
    bool advancedSeenByAfterDraw = false;
};

template <class Base> class Fixed : public Base {
public:
    explicit Fixed(CSize extent) : extent(extent) {}
    CSize getExtent(CDC* /*dc*/) override { return extent; }
    CSize extent;
};

class FixedLegend : public CQCTimeSeriesLegend {
public:
    explicit FixedLegend(CSize extent) : extent(extent) {}
    CSize getExtent(CDC* /*dc*/) override { return extent; }
    CSize extent;
};

class FixedToolbar : public CQCToolbar {
public:
    explicit FixedToolbar(CSize extent) : extent(extent) {}
    CSize getExtent(CDC* /*dc*/) override { return extent; }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void layout(CDC* /*dc*/) override { ++layouts; }
    CSize extent;
    bool shown = false;
    int layouts = 0;
};

// The control's window stand-in: records every command message it receives.
class CommandWindow : public CWnd {
public:
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        commands.emplace_back(static_cast<UINT>(w), l);
        return TRUE;
    }
    BOOL createTop() { return CreateEx(0, nullptr, u"chart", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr); }
    std::vector<std::pair<UINT, LPARAM>> commands;
};

// An 800 x 600 white memory DC.
class Canvas {
public:
    static constexpr int kW = 800, kH = 600;
    Canvas() {
        vodid::gdi::ensureGuiApp();
        dc.CreateCompatibleDC(nullptr);
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        bmp.CreateCompatibleBitmap(&screen, kW, kH);
        old = dc.SelectObject(&bmp);
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }
    ~Canvas() { dc.SelectObject(old); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};

using test_font::makeFont;

// The look the chart tests draw with: caption font 16 px and text font 12 px (kept by the caller), a white
// background, no focus marker.
inline void styleChart(CQCGraph* graph, CFont& captionFont, CFont& textFont) {
    makeFont(captionFont, -16);
    makeFont(textFont, -12);
    graph->setCaptionFont(captionFont);
    graph->setTextFont(textFont);
    graph->setBackColor(RGB(255, 255, 255));
    graph->setShowFocusMarker(false);
}

// Appends points with the given values, one second apart, ending at the given time.
inline void addPoints(CQCSeries& series, const std::vector<double>& values, const CQCDateTime& last) {
    for (size_t i = 0; i < values.size(); ++i) {
        auto* point = new CQCTimeSeriesPoint();
        point->setValue(values[i]);
        point->setDate(last - CQCDuration(static_cast<int64_t>(values.size() - 1 - i), QCDurationSeconds));
        series.getData()->addPoint(point, true);
    }
}

// Installs a new Factory in both factory slots for the scope, with the default language and role.
template <class Factory> class FactoryScope {
public:
    FactoryScope() : m_factory(new Factory) {
        QCSetTimeSeriesClassFactory(m_factory);
        QCSetGraphClassFactory(m_factory);
        CQCMLStrings::setCurrentLocale(0);
        CQCMLStrings::setCurrentRole(0);
    }
    ~FactoryScope() {
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;

private:
    CQCRefPtr<Factory> m_factory;
};

} // namespace graph_test

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
