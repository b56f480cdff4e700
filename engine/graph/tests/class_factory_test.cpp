// The two factory slots and the engine's default create operations.
#include "engine/graph/toolbar.h"
#include "series_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/graph/annotation.h"
#include "engine/graph/annotations.h"
#include "engine/graph/cursor.h"
#include "engine/graph/ellipse_annotation.h"
#include "engine/graph/footnote.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/text_annotation.h"
#include "engine/graph/time_series_legend.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes over a freshly made part and tests its dynamic type, so a subclass of T passes as well and
// a null object gives false. The cast runs while hold still keeps the object alive; once the
// function returns the object is gone, so callers must pass a temporary and keep no pointer to it.
template <class T> bool madeAs(CQCRef* object) {
    CQCRefPtr<CQCRef> hold(object); // count 0 when made: the holder deletes it
    return dynamic_cast<T*>(object) != nullptr;
}

// Follows the count of one factory through both slots. The local pointer holds one reference and
// each occupied slot adds one, so a goes 2, still 2 after the repeated set, 3 with the graph slot,
// 2 when b displaces it and 1 at the end.
TEST(ClassFactoryTest, SlotsCountTheirReferences) {
    CQCRefPtr<TestSeriesFactory> a(new TestSeriesFactory);
    CQCRefPtr<TestSeriesFactory> b(new TestSeriesFactory);
    QCSetTimeSeriesClassFactory(a);
    QCSetTimeSeriesClassFactory(a); // the same again: unchanged
    EXPECT_EQ(a->getRefCount(), 2);
    QCSetGraphClassFactory(a); // one object in both slots
    EXPECT_EQ(a->getRefCount(), 3);
    EXPECT_EQ(QCGetGraphClassFactory(), a.get());
    QCSetTimeSeriesClassFactory(b); // B over A: A released once, B referenced once
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(b->getRefCount(), 2);
    EXPECT_EQ(QCGetTimeSeriesClassFactory(), b.get());
    // Emptying both slots drops their references, which leaves the counts at 1 for the local
    // holders. It also keeps later tests in the same process from finding these factories still
    // installed.
    QCSetTimeSeriesClassFactory(nullptr);
    QCSetGraphClassFactory(nullptr);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 1);
}

// Calls the create operations through a time-series factory pointer and checks the concrete class
// behind each result. Most results go to madeAs, which disposes of them; the others need a holder
// of their own because more is asked of them.
TEST(ClassFactoryTest, DefaultOperationsMakeTheEngineParts) {
    CQCRefPtr<TestSeriesFactory> factory(new TestSeriesFactory);
    CQCTimeSeriesClassFactory* f = factory;
    EXPECT_TRUE(madeAs<CQCFootnote>(f->createFootnote()));
    EXPECT_TRUE(madeAs<CQCFootnotes>(f->createFootnotes()));
    EXPECT_TRUE(madeAs<CQCStatBox>(f->createStatBox()));
    EXPECT_TRUE(madeAs<CQCStatBoxEntry>(f->createStatBoxEntry()));
    EXPECT_TRUE(madeAs<CQCAnnotations>(f->createAnnotations()));
    EXPECT_TRUE(madeAs<CQCCursor>(f->createCursor()));
    EXPECT_TRUE(madeAs<CQCColorRange>(f->createColorRange()));
    EXPECT_TRUE(madeAs<CQCColorRanges>(f->createColorRanges()));
    EXPECT_TRUE(madeAs<CQCSeriesSet>(f->createSeriesSet()));
    EXPECT_TRUE(madeAs<CQCTimeSeriesXAxis>(f->createXAxis()));
    EXPECT_TRUE(madeAs<CQCTimeSeriesYAxis>(f->createYAxis()));
    // The groups and the legend are held by unique_ptr, which deletes them outright instead of
    // releasing a reference.
    std::unique_ptr<CQCGroupsOfSubgroups> groups(f->createGroupsOfSubgroups());
    EXPECT_NE(groups, nullptr);
    std::unique_ptr<CQCLegend> legend(f->createLegend());
    EXPECT_NE(dynamic_cast<CQCTimeSeriesLegend*>(legend.get()), nullptr);
    // The qualified name bypasses virtual dispatch and reaches the graph factory's own version,
    // which makes no legend. The virtual call above gives a time-series legend.
    EXPECT_EQ(f->CQCGraphClassFactory::createLegend(), nullptr);
    CQCRefPtr<CQCToolbar> toolbar(f->createToolbar());
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetSafeHwnd(), nullptr); // its window comes later, inside the control's
    // Qualified again, so that an override further down cannot stand in for the default. A new
    // point starts at the value 0.
    CQCRefPtr<CQCDataPoint> point(f->CQCGraphClassFactory::createDataPoint());
    EXPECT_EQ(point->getValue(), 0.0);

    // The argument selects the annotation kind: 0 text, 1 rectangle, 2 ellipse. Numbers on either
    // side of that range give null, not an exception or a fallback kind.
    EXPECT_TRUE(madeAs<CQCTextAnnotation>(f->createAnnotation(0)));
    EXPECT_TRUE(madeAs<CQCRectangleAnnotation>(f->createAnnotation(1)));
    EXPECT_TRUE(madeAs<CQCEllipseAnnotation>(f->createAnnotation(2)));
    EXPECT_EQ(f->createAnnotation(3), nullptr);
    EXPECT_EQ(f->createAnnotation(-1), nullptr);
}

// Records which parts a series requests while it is being made. Each override notes its name and
// then forwards to the fixture's factory, so the series still receives real parts and the
// recording does not change its behaviour.
TEST(ClassFactoryTest, SeriesInitialisationAsksInOrder) {
    struct Recording : TestSeriesFactory {
        std::vector<std::string> asked;
        CQCSubgroups* createSubgroups() override {
            asked.push_back("subgroups");
            return TestSeriesFactory::createSubgroups();
        }
        CQCData* createData() override {
            asked.push_back("data");
            return TestSeriesFactory::createData();
        }
        CQCXAxis* createXAxis() override {
            asked.push_back("x");
            return TestSeriesFactory::createXAxis();
        }
        CQCYAxis* createYAxis() override {
            asked.push_back("y");
            return TestSeriesFactory::createYAxis();
        }
        CQCColorRanges* createColorRanges() override {
            asked.push_back("ranges");
            return TestSeriesFactory::createColorRanges();
        }
        CQCGroupsOfSubgroups* createGroupsOfSubgroups() override {
            asked.push_back("groups");
            return TestSeriesFactory::createGroupsOfSubgroups();
        }
    };
    CQCRefPtr<Recording> factory(new Recording);
    // The factory must be in the slot before the series is made, since initialize() is called
    // without one.
    QCSetTimeSeriesClassFactory(factory);
    {
        CQCRefPtr<CQCSeries> s(factory->createSeries());
        // Compared before the second initialize(), whose requests would be appended to the same
        // list.
        EXPECT_EQ(factory->asked,
                  (std::vector<std::string>{"subgroups", "data", "x", "y", "ranges", "groups"}));
        // Initialised again: the owned parts are replaced, the old ones freed (the sanitizer checks).
        s->initialize();
    }
    // The inner block has already released the series, so the factory stays installed for as long
    // as the series is in use.
    QCSetTimeSeriesClassFactory(nullptr);
}

} // namespace
