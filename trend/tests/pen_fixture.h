// Pens on a stand-in graph for the pen tests: a factory that makes pens and trend subgroups, a graph
// side with a settable plot rectangle, direction and time base, and helpers that fill a pen and draw
// it into an 800 x 600 canvas.
#pragma once

#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/tests/graph_fixture.h"
#include "trend/series.h"
#include "trend/trend_subgroup.h"

#include <QDir>
#include <QImage>

#include <string>
#include <vector>

namespace pen_test {

class PenFactory : public CQCTimeSeriesClassFactory {
public:
    CQCSeries* createSeries() override {
        auto* pen = new CSeries();
        pen->initialize();
        return pen;
    }
    CQCSubgroups* createSubgroups() override { return new CQCTRENDSubgroups(1); }
    CQCSubgroup* createSubgroup() override { return new CQCTRENDSubgroup(1); }
    CQCData* createData() override { return new CQCTimeSeriesData(); }
    CQCDataPoint* createDataPoint() override { return new CQCTimeSeriesPoint(); }
};

// The graph's side as a pen sees it.
class PenGraph : public TestGraph {
public:
    CRect getSeriesPlotRect() override { return plot; }
    LONG getChartDirection() const override { return direction; }
    bool isHorizontal() const override { return direction == 0 || direction == 1; }
    bool getTimeBased() const override { return timeBased; }
    bool usesSingleAxis() const override { return false; }
    CRect plot{50, 50, 750, 550};
    LONG direction = 0;
    bool timeBased = true;
};

// One point of a pen: value, attributes (1 excluded, 2 missing, 4 quality coloured) and, for a
// quality-coloured point, its line style and colour.
struct Sample {
    double value;
    LONG attributes = 0;
    int qualityStyle = 0;
    LONG qualityColor = -1;
    LONG code = 0;
};

inline const CQCDateTime kLast(2024, 3, 5, 10, 30, 0, 0);

// A pen with a graph: samples one second apart ending at kLast, whose leading edge is kLast.
class PenScope {
public:
    PenScope() {
        vodid::gdi::ensureGuiApp();
        pen = static_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        pen->setGraph(&graph);
        pen->setName(u"Pen 1", true); // subscribes the pen to its data set's changes
        pen->setAutoYScale(false);
        pen->setStartDate(kLast);
    }
    ~PenScope() {
        if (pen) pen->setGraph(nullptr);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

    void fill(const std::vector<Sample>& samples, int secondsApart = 1) {
        const int n = static_cast<int>(samples.size());
        for (int i = 0; i < n; ++i) {
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(samples[static_cast<size_t>(i)].value);
            point->setAttributes(samples[static_cast<size_t>(i)].attributes);
            point->setQualityText(samples[static_cast<size_t>(i)].qualityStyle);
            point->setQualityColor(samples[static_cast<size_t>(i)].qualityColor);
            point->setCode(samples[static_cast<size_t>(i)].code);
            point->setIdentifier(i + 1);
            point->setDate(kLast -
                           CQCDuration(static_cast<int64_t>(n - 1 - i) * secondsApart, QCDurationSeconds));
            pen->getData()->addPoint(point, true);
        }
    }
    void fillValues(const std::vector<double>& values) {
        std::vector<Sample> samples;
        for (double v : values)
            samples.push_back({v});
        fill(samples);
    }
    CQCTRENDSubgroups* subgroups() const { return static_cast<CQCTRENDSubgroups*>(pen->getSubgroups()); }
    // Scales from the window and the value range, as the graph does before drawing, then the pen's draw.
    void draw(CDC* dc, double plotMin, double plotMax) {
        pen->setPlotMin(plotMin);
        pen->setPlotMax(plotMax);
        pen->recalc();
        pen->computeScale();
        pen->draw(dc);
    }

    graph_test::FactoryScope<PenFactory> factories;
    PenGraph graph;
    CQCRefPtr<CSeries> pen;
};

inline std::string artifact(const char* name) {
    QDir().mkpath(VODID_ARTIFACTS_DIR);
    return std::string(VODID_ARTIFACTS_DIR) + "/" + name;
}

inline int countColour(const QImage& image, const CRect& r, COLORREF colour) {
    const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)) & 0xFFFFFF;
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, image.height()); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, image.width()); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == want;
    return n;
}

} // namespace pen_test

inline void PrintTo(const CString& s, std::ostream* os) {
    for (char16_t c : std::u16string(static_cast<LPCTSTR>(s)))
        *os << (c < 128 ? static_cast<char>(c) : '?');
}
