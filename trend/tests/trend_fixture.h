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

#include "control/module_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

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
        graph_test::styleChart(graph, captionFont, textFont);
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

// A resource store with German texts of the chart menu, in force for the scope.
class GermanTexts {
public:
    GermanTexts() {
        const QString path = dir.filePath("resources.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Vodid]\n"
                "1031.32006 = Diagramm in die Zwischenablage\n"
                "1031.32002 = Diagramm drucken\n"
                "1031.32005 = Stiftstatistik anzeigen\n"
                "1031.32856 = Aktualisieren\n"
                "1031.32013 = Neuen Stift hinzufügen\n"
                "1031.32109 = Schnelleinstellungen\n"
                "1031.32104 = Eigenschaften\n"
                "1031.32110 = Zoom\n"
                "1031.32004 = Zoombereich wählen\n"
                "1031.32008 = Vergrößern (2x)\n"
                "1031.32009 = Verkleinern (2x)\n"
                "1031.32010 = Zoom 1:1\n"
                "1031.32011 = Y-Zoom erlauben\n"
                "1031.32012 = Schwenken/Zoomen manuell\n"
                "1031.32822 = Online-Modus\n");
        f.close();
        const char* old = std::getenv("VODID_RESOURCES");
        if (old) previous = old;
        hadPrevious = old != nullptr;
        setenv("VODID_RESOURCES", path.toUtf8().constData(), 1);
        SetLanguageSettings(1031, 0, 0, CString());
    }
    ~GermanTexts() {
        ResetLanguageSettings();
        if (hadPrevious)
            setenv("VODID_RESOURCES", previous.c_str(), 1);
        else
            unsetenv("VODID_RESOURCES");
    }
    GermanTexts(const GermanTexts&) = delete;
    GermanTexts& operator=(const GermanTexts&) = delete;

private:
    QTemporaryDir dir;
    std::string previous;
    bool hadPrevious = false;
};

inline std::string artifact(const char* name) {
    const std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/trend";
    QDir().mkpath(QString::fromStdString(dir));
    return dir + "/" + name;
}

} // namespace trend_test
