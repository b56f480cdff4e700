// Helpers of the trend tests: the trend class factory installed for a test, and a trend graph with pens
// drawn through a graph manager into an 800 x 600 memory DC.
#pragma once

#include "engine/graph/graph_manager.h"
#include "engine/graph/tests/graph_fixture.h"
#include "engine/graph/time_series_windows_handler.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_graph_class_factory.h"
#include "trend/trend_subgroup.h"

#include <QDir>

#include <string>
#include <vector>

namespace trend_test {

using TrendFactoryScope = graph_test::FactoryScope<CQCTRENDGraphClassFactory>;

inline const CQCDateTime kLast(2024, 3, 5, 10, 30, 0, 0);

// A new pen from the installed factory, added to the graph, with values one second apart ending at
// kLast.
inline CSeries* addPen(CQCTRENDGraph& graph, const char16_t* name, const std::vector<double>& values,
                       COLORREF colour = RGB(200, 0, 0)) {
    auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
    EXPECT_NE(pen, nullptr);
    if (!pen) return nullptr;
    graph.getSeriesSet()->add(pen);
    pen->setName(name, true);
    pen->setColor(colour);
    graph_test::addPoints(*pen, values, kLast);
    pen->setStartDate(kLast);
    return pen;
}

// A trend graph without a control, laid out and drawn into a memory DC on request.
class TrendChart {
public:
    TrendChart() {
        vodid::gdi::ensureGuiApp();
        graph = new CQCTRENDGraph(nullptr);
        graph->init();
        graph_test::makeFont(captionFont, -16);
        graph_test::makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        graph->setBackColor(RGB(255, 255, 255));
        graph->setShowFocusMarker(false);
        graph->setStartDate(kLast);
        graph->setDuration(CQCDuration(600, QCDurationSeconds));
        manager.addGraph(graph);
        manager.setBounds(CRect(0, 0, graph_test::Canvas::kW, graph_test::Canvas::kH));
    }
    ~TrendChart() { graph->setWindowsHandler(nullptr); }
    TrendChart(const TrendChart&) = delete;
    TrendChart& operator=(const TrendChart&) = delete;

    void draw() {
        canvas = std::make_unique<graph_test::Canvas>();
        manager.draw(&canvas->dc);
    }
    // Moves the reading cursor onto a pixel coordinate along the time axis of the last layout.
    void placeCursorAt(LONG coordinate) {
        CQCTimeSeriesWindowsHandler handler(nullptr);
        handler.setGraph(graph);
        const CRect plot = graph->getPlotRect();
        const CPoint p = graph->isHorizontal() ? CPoint(coordinate, plot.CenterPoint().y)
                                               : CPoint(plot.CenterPoint().x, coordinate);
        graph->getCursor().setPercentage(handler.pointToPercentage(p, true));
    }
    LONG cursorCoordinate() {
        const CPoint p = graph->getCursor().getPosition();
        return graph->isHorizontal() ? p.x : p.y;
    }

    TrendFactoryScope scope;
    CFont captionFont, textFont;
    CQCRefPtr<CQCTRENDGraph> graph;
    CQCGraphManager manager;
    std::unique_ptr<graph_test::Canvas> canvas;
};

inline std::string artifact(const char* name) {
    const std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/trend";
    QDir().mkpath(QString::fromStdString(dir));
    return dir + "/" + name;
}

} // namespace trend_test
