// The trend class factory: every pen the engine makes, however it comes, is a CSeries, and its
// subgroups are the trend subgroups.
#include "engine/core/property_node.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/chart_file.h"
#include "trend_fixture.h"

#include <QTemporaryDir>

using namespace trend_test;

// Asks the installed factory for its objects directly, then lets pens come back through a property
// tree and through a chart file. The factory and the pen set hand out base class pointers, so the
// dynamic casts are what proves the concrete types. The factory scope, on its own or inside a
// TrendChart, has to be alive while pens are made, because addPen asks the installed factory for
// them.
TEST(TrendGraphClassFactory, MakesIdlePensWithTrendSubgroupsAndTimeSeriesData) {
    TrendFactoryScope scope;
    CQCTimeSeriesClassFactory* factory = QCGetTimeSeriesClassFactory();
    ASSERT_NE(dynamic_cast<CQCTRENDGraphClassFactory*>(factory), nullptr);
    // Both accessors must lead to one object. The cast brings the pointer to the graph factory
    // type so that the two can be compared.
    EXPECT_EQ(dynamic_cast<CQCGraphClassFactory*>(factory), QCGetGraphClassFactory());

    CQCRefPtr<CQCSeries> series(factory->createSeries());
    auto* pen = dynamic_cast<CSeries*>(series.get());
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetStatus(), CString(u"Idle"));
    EXPECT_NE(dynamic_cast<CQCTRENDSubgroups*>(pen->getSubgroups()), nullptr);
    EXPECT_EQ(pen->getSubgroups()->getSubgroupSize(), 1);
    EXPECT_NE(dynamic_cast<CQCTimeSeriesData*>(pen->getData()), nullptr);

    CQCRefPtr<CQCSubgroup> subgroup(factory->createSubgroup());
    EXPECT_NE(dynamic_cast<CQCTRENDSubgroup*>(subgroup.get()), nullptr);
    EXPECT_EQ(subgroup->getCreationValue(), 1);
    CQCRefPtr<CQCDataPoint> point(QCGetGraphClassFactory()->createDataPoint());
    EXPECT_NE(dynamic_cast<CQCTimeSeriesPoint*>(point.get()), nullptr);
}

TEST(TrendGraphClassFactory, PensReadFromATreeOrAChartFileAreCSeriesWithTrendSubgroups) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    addPen(g, u"Flow", {1, 2, 3});
    addPen(g, u"Level", {4, 5});
    CQCPropertyNode node(CString(u"Graph"));
    g.writeProperties(&node);

    TrendChart second;
    second.graph->readProperties(&node);
    CQCSeriesSet* pens = second.graph->getSeriesSet();
    // Fatal, since the loop and the later getAt(0) need the pens to be there.
    ASSERT_EQ(pens->getCount(), 2);
    for (int i = 0; i < pens->getCount(); ++i) {
        auto* pen = dynamic_cast<CSeries*>(pens->getAt(i));
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->GetStatus(), CString(u"Idle"));
        EXPECT_NE(dynamic_cast<CQCTRENDSubgroups*>(pen->getSubgroups()), nullptr);
    }
    // Built from points, each subgroup is a trend subgroup.
    graph_test::addPoints(*pens->getAt(0), {7, 8, 9}, kLast);
    second.draw();
    CQCSubgroups* subgroups = pens->getAt(0)->getSubgroups();
    // With no subgroups the loop below would pass without checking anything. The drawing just
    // before has turned the added points into subgroups.
    ASSERT_GT(subgroups->getCount(), 0);
    for (int i = 0; i < subgroups->getCount(); ++i)
        EXPECT_NE(dynamic_cast<CQCTRENDSubgroup*>(subgroups->getSubgroup(i)), nullptr);

    // A chart file round trip too.
    QTemporaryDir dir;
    // The file goes away with the temporary directory, so it has to be loaded before this test
    // ends.
    const CString file = CString(dir.filePath("pens.qct").toStdU16String().c_str());
    ASSERT_EQ(saveChartFile(&g, file, g.getGraphName(), false), 1);
    TrendChart third;
    ASSERT_EQ(loadChartFile(third.graph, file, third.graph->getGraphName(), false), 1);
    ASSERT_EQ(third.graph->getSeriesSet()->getCount(), 2);
    EXPECT_NE(dynamic_cast<CSeries*>(third.graph->getSeriesSet()->getAt(1)), nullptr);
}
