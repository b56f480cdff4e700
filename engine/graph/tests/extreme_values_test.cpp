// A saved chart whose numbers are extreme still loads and draws: every numeric value of a
// representative graph's property tree is set in turn to infinities, NaN, +-1e300 and the 32-bit
// limits, and a fresh graph read from that tree is drawn. The sanitizer build aborts on any
// out-of-range conversion or signed overflow on the way; the tree is walked generically, so that a
// property added later is covered too.
#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/ellipse_annotation.h"
#include "engine/graph/footnote.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/text_annotation.h"
#include "platform/com/com_variant.h"
#include "graph_fixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace graph_test;

namespace {

// A pen that plots itself through the engine's own drawing operations: colour-range segments,
// step segments, point markers and daylight-saving markers, its points placed by toCoordinate.
class EnginePen : public CQCSeries {
public:
    void draw(CDC* dc) override {
        CQCSubgroups* subgroups = getSubgroups();
        CQCTimeSeriesGraphServices* graph = getGraph();
        if (!subgroups || !graph) return;
        computeScale();
        const CRect plot = graph->getSeriesPlotRect();
        const bool valuesVertical = graph->isHorizontal();
        const double timeScale = valuesVertical ? getExtentX() : getExtentY();
        const double valueScale = valuesVertical ? getExtentY() : getExtentX();
        const double base = getPlotMin();
        std::vector<CQCPointMarker> markers;
        std::vector<double> values;
        for (int i = 0; i < subgroups->getCount(); ++i) {
            const double v = subgroups->getSubgroup(i)->getPoint(0)->getValue();
            const int along = vodid::toCoordinate((valuesVertical ? plot.left : plot.top) + i * timeScale);
            const int across = vodid::toCoordinate(valuesVertical ? plot.bottom - (v - base) * valueScale
                                                                  : plot.left + (v - base) * valueScale);
            markers.push_back({getPointType(), valuesVertical ? POINT{along, across} : POINT{across, along}});
            values.push_back(v);
        }
        for (size_t i = 1; i < markers.size(); ++i) {
            if (getInterpolate())
                drawSegment(dc, values[i - 1], values[i], markers[i - 1].point, markers[i].point, valueScale,
                            base, plot, valuesVertical, false);
            else
                drawStepSegment(dc, markers[i - 1].point, markers[i].point, values[i - 1], values[i],
                                valueScale, plot, base, valuesVertical, false);
        }
        drawPointMarkers(dc, markers.data(), static_cast<int>(markers.size()));
        drawDstMarkers(dc);
    }
};

class EnginePenFactory : public TestSeriesFactory {
public:
    CQCSeries* createSeries() override {
        auto* series = new EnginePen();
        series->initialize();
        return series;
    }
};

// Everything a chart can show switched on: caption, units, name, footnotes, statistics box, legend,
// grid, cursor, daylight-saving markers, three kinds of annotation, and two pens with colour ranges,
// point markers and their own axes (or the graph's single pair of axes).
CQCRefPtr<TestTimeSeriesGraph> makeChart(bool singleAxis) {
    CQCRefPtr<TestTimeSeriesGraph> g = new TestTimeSeriesGraph();
    g->init();
    CFont font;
    makeFont(font, -12);
    g->setCaptionFont(font);
    g->setTextFont(font);
    g->setCaption(u"Boiler house");
    g->setUnits(u"bar");
    g->setGraphName(u"Boiler 2");
    g->setShowCaption(true);
    g->setShowUnits(true);
    g->setShowGraphName(true);
    g->setShowFootnotes(true);
    g->setShowStatBox(true);
    g->setShowLegend(true);
    g->setShowGrid(true);
    g->setShowCursor(true);
    g->setShowDSTChanges(true);
    g->setUseSingleAxis(singleAxis);
    g->setAutoYScale(false);
    g->setPlotMin(0);
    g->setPlotMax(100);
    g->getXAxis()->setLabel(u"Time");
    g->getYAxis()->setLabel(u"Value");
    auto* text = new CQCTextAnnotation(CString(u"Note"), CString(u"Start"), RGB(0, 0, 255), CSize(5, 5));
    text->setXPercent(10);
    text->setYPercent(20);
    text->setFont(font);
    g->getAnnotations()->add(text);
    auto* box = new CQCRectangleAnnotation(CString(u"Box"), RGB(255, 0, 0), CSize(40, 30));
    box->setXPercent(50);
    box->setYPercent(50);
    g->getAnnotations()->add(box);
    auto* ring = new CQCEllipseAnnotation(CString(u"Ring"), RGB(0, 128, 0), CSize(30, 30));
    ring->setXPercent(70);
    ring->setYPercent(30);
    g->getAnnotations()->add(ring);
    g->getFootnotes()->add(new CQCFootnote(CString(u"F1"), CString(u"Source: plant"), 0));
    g->getStatBox()->add(new CQCStatBoxEntry(CString(u"Mean"), CString(u"Mean"), CString(u"42")));

    const CQCDateTime last(2024, 3, 31, 3, 0, 0, 0); // the window holds a change of daylight-saving time
    for (int p = 0; p < 2; ++p) {
        CQCSeries* series = QCGetTimeSeriesClassFactory()->createSeries();
        g->getSeriesSet()->add(series);
        series->setName(p == 0 ? u"Pressure" : u"Flow", true);
        series->setColor(p == 0 ? RGB(220, 0, 0) : RGB(0, 110, 220));
        series->setInterpolate(p == 0);
        series->setAutoYScale(false);
        series->setPlotMin(0);
        series->setPlotMax(100);
        series->setUseColorRanges(true);
        series->getColorRanges()->add(new CQCColorRange(20, 60, CQCColor(RGB(0, 200, 0))));
        series->getColorRanges()->add(new CQCColorRange(60, 90, CQCColor(RGB(200, 200, 0))));
        series->setPointType(CQCPointType(p == 0 ? CQCPointType::Box : CQCPointType::Diamond));
        series->setPointSize(4);
        addPoints(*series, {10, 35, 70, 95, 50, 5}, last);
        series->setStartDate(last);
        series->getDuration() = CQCDuration(6, QCDurationSeconds);
    }
    g->setDuration(CQCDuration(6, QCDurationSeconds));
    return g;
}

// A numeric value of the tree: the child indexes from the root and the pair's index.
struct NumericPair {
    std::vector<int> path;
    int pair = 0;
    std::string name; // for the failure message: "SeriesSet/Series1/PlotMax"
};

bool isNumericText(const CString& text) {
    if (text.IsEmpty()) return false;
    bool digit = false;
    for (char16_t c : text.str()) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u'-' && c != u'+' && c != u'.' && c != u'e' && c != u'E')
            return false;
    }
    return digit;
}

void collectNumeric(const CQCPropertyNode* node, std::vector<int>& path, const std::string& prefix,
                    std::vector<NumericPair>& out) {
    for (int i = 0; i < node->getPairCount(); ++i) {
        const CQCPropertyValuePair* pair = node->getPair(i);
        const VARTYPE vt = pair->getVariant().vt;
        const bool numeric = vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8 || vt == VT_UI4 ||
                             (vt == VT_BSTR && isNumericText(pair->valueAsString(true)));
        if (numeric) out.push_back({path, i, prefix + vodid::cstringToUtf8(pair->getName())});
    }
    for (int i = 0; i < node->getChildCount(); ++i) {
        const CQCPropertyNode* child = node->getChild(i);
        path.push_back(i);
        collectNumeric(child, path, prefix + vodid::cstringToUtf8(child->getName()) + "/", out);
        path.pop_back();
    }
}

CQCPropertyValuePair* locate(CQCPropertyNode* root, const NumericPair& where) {
    CQCPropertyNode* node = root;
    for (int i : where.path)
        node = node->getChild(i);
    return node->getPair(where.pair);
}

// The extremes, as a saved file can hold them: text that every reader parses.
const char16_t* const kExtremes[] = {
    u"inf",         u"-inf",       u"nan",         u"1e300",      u"-1e300",      u"2147483647",
    u"-2147483648", u"2147483646", u"-2147483647", u"2147483648", u"-2147483649", u"4294967295",
};

struct ExtremeCase {
    bool singleAxis;
    const char16_t* value;
};

void PrintTo(const ExtremeCase& c, std::ostream* os) {
    *os << (c.singleAxis ? "single axis, " : "axes per series, ") << vodid::cstringToUtf8(CString(c.value));
}

class ExtremeValuesTest : public ::testing::TestWithParam<ExtremeCase> {
protected:
    void SetUp() override { vodid::gdi::ensureGuiApp(); }
    FactoryScope<EnginePenFactory> scope;
};

TEST_P(ExtremeValuesTest, EverySavedNumberLoadsAndDraws) {
    CQCRefPtr<TestTimeSeriesGraph> original = makeChart(GetParam().singleAxis);
    CQCPropertyNode tree(CString(u"Graph"));
    original->writeProperties(&tree);
    std::vector<NumericPair> numbers;
    std::vector<int> path;
    collectNumeric(&tree, path, "", numbers);
    // Annotations, axes, series, colour ranges, data points and fonts are all there.
    ASSERT_GT(numbers.size(), 100u);

    Canvas canvas;
    CComVariant extreme(GetParam().value);
    for (const NumericPair& number : numbers) {
        SCOPED_TRACE(number.name);
        CQCPropertyValuePair* pair = locate(&tree, number);
        CComVariant saved(pair->getVariant());
        ASSERT_EQ(pair->setVariant(extreme), S_OK);
        CQCRefPtr<TestTimeSeriesGraph> loaded = new TestTimeSeriesGraph();
        loaded->init();
        loaded->readProperties(&tree);
        CQCGraphManager manager;
        manager.addGraph(loaded);
        manager.setBounds(CRect(0, 0, Canvas::kW, Canvas::kH));
        manager.drawDirect(&canvas.dc);
        ASSERT_EQ(pair->setVariant(saved), S_OK);
    }
}

std::vector<ExtremeCase> allCases() {
    std::vector<ExtremeCase> cases;
    for (bool singleAxis : {false, true})
        for (const char16_t* value : kExtremes)
            cases.push_back({singleAxis, value});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Chart, ExtremeValuesTest, ::testing::ValuesIn(allCases()), [](const auto& info) {
    std::string name = info.param.singleAxis ? "SingleAxis_" : "AxesPerSeries_";
    for (char16_t c : std::u16string_view(info.param.value))
        name += c == u'-' ? 'm' : c == u'+' ? 'p' : static_cast<char>(c);
    return name;
});

} // namespace
