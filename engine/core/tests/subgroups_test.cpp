// Statistical subgroups: size and type rules, the rebuild protocol, marker boxes, searches and the
// persisted forms of the collection and of the cause annotations.
#include "engine/core/exceptions.h"
#include "engine/core/groups_of_subgroups.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/subgroup_infos.h"
#include "engine/core/subgroups.h"
#include "engine/core/time_series_data.h"

#include <gtest/gtest.h>

namespace {

// One subgroup per point, as a host's subclass with type 0 would build them; counts its calls.
class CountingSubgroups : public CQCSubgroups {
public:
    explicit CountingSubgroups(int size = 1) : CQCSubgroups(size) {}
    // Starts from an empty list on each build, so repeated builds do not pile up subgroups.
    // Without a data set the result is an empty collection that still counts as built.
    void buildSubgroups() override {
        ++builds;
        removeAll();
        if (CQCData* data = getData()) {
            for (int i = 0; i < data->getCount(); ++i) {
                // Not deleted here: the subgroup is reference counted and passes to the collection
                // with addSubgroup(). The point inside it stays shared with the data set.
                auto* subgroup = new CQCSubgroup(1);
                subgroup->addPoint(data->getPoint(i));
                addSubgroup(subgroup);
            }
        }
        // Marks the finished build as current, so that a later recalcIfModified() finds nothing to
        // do.
        clearModified();
    }
    // Only counts, which lets the tests tell a full recalculation (build, statistics, closing
    // hook) from a bare rebuild.
    void doCalculations() override { ++calculations; }
    void afterRecalc() override { ++afterRecalcs; }
    int builds = 0;
    int calculations = 0;
    int afterRecalcs = 0;
};

// The series' side as the collection sees it.
struct FakeSeries : CQCSubgroupsOwner {
    CQCSeries* getOwningSeries() override { return nullptr; }
    int getPlotFrom() const override { return plotFrom; }
    int getPlotTo() const override { return plotTo; }
    // Records the request, so a test can see when the collection asks its series for all points.
    void setUseAllPoints(bool value) override { useAllPoints = value; }
    int plotFrom = 0;
    int plotTo = 0;
    bool useAllPoints = false;
};

void addPair(CQCPropertyNode& node, const char16_t* key, int value) {
    node.addPair(new CQCPropertyValuePair(CString(key), value));
}

} // namespace

TEST(SubgroupsTest, SizeRulesFollowTheType) {
    CountingSubgroups subgroups;
    // A new collection counts as modified, so the first recalcIfModified() has to build.
    EXPECT_TRUE(subgroups.isModified());
    // Caught by hand rather than with EXPECT_THROW because the error code is checked as well as
    // the type.
    try {
        subgroups.setSubgroupSize(3);
        FAIL() << "size 3 with type 0 must be refused";
    } catch (const QCExceptions::CQCException& e) {
        EXPECT_EQ(e.getCode(), 20002);
    }
    // A refused size leaves the old one in force and triggers no build, as the count of 0 below
    // confirms.
    EXPECT_EQ(subgroups.getSubgroupSize(), 1);
    EXPECT_THROW(subgroups.setSubgroupSize(0), QCExceptions::CQCInvalidPropertyValueException);
    EXPECT_EQ(subgroups.builds, 0);

    FakeSeries series;
    subgroups.setSeries(&series);
    // A type other than 0 allows sizes above 1. The change rebuilds at once, even with no data
    // set, but leaves the series alone while the size is still 1.
    subgroups.setSubgroupType(2);
    EXPECT_EQ(subgroups.builds, 1);
    EXPECT_FALSE(series.useAllPoints);
    subgroups.setSubgroupSize(3);
    // Going above size 1 makes the collection switch the series to all points.
    EXPECT_TRUE(series.useAllPoints);
    EXPECT_EQ(subgroups.getSubgroupSize(), 3);
    EXPECT_EQ(subgroups.builds, 2);
    // Both changes, type and size, ran the whole sequence once each: build, statistics, closing
    // hook.
    EXPECT_EQ(subgroups.calculations, 2);
    EXPECT_EQ(subgroups.afterRecalcs, 2);

    subgroups.setSubgroupSize(3); // the current size: no rebuild
    EXPECT_EQ(subgroups.builds, 2);
    EXPECT_THROW(subgroups.setSubgroupSize(-1), QCExceptions::CQCInvalidPropertyValueException);
}

TEST(SubgroupsTest, TypeZeroForcesSizeOneAndRebuilds) {
    // The constructor takes size 4 although the initial type is 0; the rule for type 0 is applied
    // when the type or size is set.
    CountingSubgroups subgroups(4);
    subgroups.setSubgroupType(7);
    EXPECT_EQ(subgroups.getSubgroupSize(), 4);
    // Returning to type 0 cuts the size to 1 within the same rebuild. The total is 2, one for each
    // type change, with no extra one for the size.
    subgroups.setSubgroupType(0);
    EXPECT_EQ(subgroups.getSubgroupSize(), 1);
    EXPECT_EQ(subgroups.builds, 2);
    EXPECT_EQ(subgroups.calculations, 2);
}

TEST(SubgroupsTest, RecalcIfModifiedRebuildsOnlyAfterAChange) {
    CountingSubgroups subgroups;
    CQCRefPtr<CQCData> data(new CQCTimeSeriesData());
    subgroups.setData(data);
    // The points arrive before the first build, while the collection is still modified from its
    // construction, so that build picks up both.
    data->addPoint(new CQCDataPoint(), false);
    data->addPoint(new CQCDataPoint(), false);
    subgroups.recalcIfModified();
    EXPECT_EQ(subgroups.builds, 1);
    EXPECT_EQ(subgroups.calculations, 0); // recalcIfModified computes no statistics
    EXPECT_EQ(subgroups.getCount(), 2);
    subgroups.recalcIfModified();
    EXPECT_EQ(subgroups.builds, 1);
    // The flag alone decides: the data is unchanged, yet the collection is built again.
    subgroups.setModified();
    subgroups.recalcIfModified();
    EXPECT_EQ(subgroups.builds, 2);
    // Indexes below 0 and from the count upwards give null instead of failing.
    EXPECT_EQ(subgroups.getSubgroup(-1), nullptr);
    EXPECT_EQ(subgroups.getSubgroup(2), nullptr);
    EXPECT_NE(subgroups.getSubgroup(1), nullptr);
    // The subgroups object holds a reference to its data set and releases it when it goes.
    EXPECT_EQ(data->getRefCount(), 2);
}

TEST(SubgroupsTest, MarkerBoxesCentreOnThePoint) {
    struct Case {
        int width, height;
        POINT at;
        // The left edge is x minus half the width in integer division, and the right edge is left
        // plus width. For width 7 at x = 100 that is 100 - 3 = 97 and 97 + 7 = 104, so an odd size
        // has its extra pixel on the right. A 1 x 1 box starts at the point itself.
        RECT expected;
    };
    const Case cases[] = {
        {10, 10, {100, 50}, {95, 45, 105, 55}},
        {7, 10, {100, 50}, {97, 45, 104, 55}},
        {1, 1, {-3, -3}, {-3, -3, -2, -2}},
    };
    for (const Case& c : cases) {
        CountingSubgroups subgroups;
        subgroups.addSubgroup(new CQCSubgroup(1));
        subgroups.setBoundingWidth(c.width);
        subgroups.setBoundingHeight(c.height);
        subgroups.placeMarker(0, c.at);
        EXPECT_EQ(subgroups.getSubgroup(0)->getRect(), CRect(c.expected)) << c.width;
        // The position remains the point that was passed in, not a corner of the box.
        EXPECT_EQ(subgroups.getSubgroup(0)->getPosition(), CPoint(c.at));
    }
    // This collection is empty, so both calls carry an index without a subgroup and must simply do
    // nothing.
    CountingSubgroups subgroups;
    subgroups.placeMarker(5, {1, 1}); // no such subgroup: ignored
    subgroups.setSubgroupRect(-1, CRect(0, 0, 1, 1));
}

TEST(SubgroupsTest, ToolTipLooksOnlyInThePlotWindow) {
    CountingSubgroups subgroups;
    FakeSeries series;
    for (int i = 0; i < 3; ++i) {
        subgroups.addSubgroup(new CQCSubgroup(1));
        // Centres at x = 100, 120 and 140. No size is set, and the checks below show the default
        // box to be 10 x 10, so that the first covers 95 up to but not including 105.
        subgroups.placeMarker(i, {100 + 20 * i, 50});
    }
    EXPECT_EQ(subgroups.getToolTip({100, 50}), CString()); // without a series
    subgroups.setSeries(&series);
    // The plot window counts from 1 while subgroup indexes count from 0. A start of 1 therefore
    // includes index 0 at x = 100, and a start of 2 leaves it out.
    series.plotFrom = 1;
    series.plotTo = 3;
    EXPECT_EQ(subgroups.getToolTip({100, 50}), CString(u"Base ToolTip"));
    EXPECT_EQ(subgroups.getToolTip({95, 45}), CString(u"Base ToolTip")); // left/top inside
    EXPECT_EQ(subgroups.getToolTip({105, 50}), CString());               // right edge outside
    EXPECT_EQ(subgroups.getToolTip({100, 55}), CString());               // bottom edge outside
    series.plotFrom = 2;
    EXPECT_EQ(subgroups.getToolTip({100, 50}), CString()); // before the window
    // The end is limited to the number of subgroups, so a window reaching past them still finds
    // the last one, at x = 140.
    series.plotTo = 10;                                    // past the count
    EXPECT_EQ(subgroups.getToolTip({140, 50}), CString(u"Base ToolTip"));
    // A start below 1 is treated like the first subgroup and does not lead to index -1.
    series.plotFrom = 0;
    EXPECT_EQ(subgroups.getToolTip({100, 50}), CString(u"Base ToolTip"));
}

TEST(SubgroupsTest, SearchesSkipMissingAndExcludedSubgroups) {
    CountingSubgroups subgroups;
    // missing, excluded, good, missing+excluded, good
    const bool missing[] = {true, false, false, true, false};
    const bool excluded[] = {false, true, false, true, false};
    for (int i = 0; i < 5; ++i) {
        auto* s = new CQCSubgroup(1);
        s->setMissing(missing[i]);
        s->setNoCalculation(excluded[i]);
        subgroups.addSubgroup(s);
    }
    // Index 1 is excluded from calculation but not missing, so this search stops there.
    // findNextGood() wants both flags clear and goes on to 2.
    EXPECT_EQ(subgroups.findNextNotMissing(0), 1);
    EXPECT_EQ(subgroups.findNextNotMissing(3), 4);
    EXPECT_EQ(subgroups.findNextGood(0), 2);
    EXPECT_EQ(subgroups.findNextGood(3), 4);
    EXPECT_EQ(subgroups.findNextGood(5), -1);
    // The searches read the flags at the time of the call. With the last good subgroup gone they
    // return -1.
    subgroups.getSubgroup(4)->setMissing(true);
    EXPECT_EQ(subgroups.findNextGood(3), -1);
    EXPECT_EQ(subgroups.findNextNotMissing(4), -1);
}

TEST(SubgroupsTest, PersistsItsSettingsAndData) {
    CountingSubgroups original;
    CQCRefPtr<CQCData> data(new CQCTimeSeriesData());
    original.setData(data);
    auto* point = new CQCDataPoint();
    point->setValue(2.5);
    point->setDate(CQCDateTime(2026, 1, 2, 3, 4, 5, 6));
    data->addPoint(point, false);
    // The type has to come before the size, because type 0, the initial one, would refuse 5.
    original.setSubgroupType(3);
    original.setSubgroupSize(5);
    original.setBoundingHeight(12);
    original.setBoundingWidth(8);

    CQCPropertyNode node(CString(u"Subgroups"));
    original.writeProperties(&node);
    ASSERT_NE(node.findChild(u"DataPoints"), nullptr);

    CountingSubgroups copy;
    // A separate, empty data set, so nothing in the copy is shared with the original.
    CQCRefPtr<CQCData> copyData(new CQCTimeSeriesData());
    copy.setData(copyData);
    copy.readProperties(&node);
    EXPECT_EQ(copy.getSubgroupType(), 3);
    EXPECT_EQ(copy.getSubgroupSize(), 5);
    EXPECT_EQ(copy.getBoundingHeight(), 12);
    EXPECT_EQ(copy.getBoundingWidth(), 8);
    // The points come back through the graph factory (see the series tests); the child is there.
    EXPECT_EQ(node.findChild(u"DataPoints")->getValue(u"Count"), CString(u"1"));
}

TEST(SubgroupsTest, ReadingNarrowsToSixteenBitsAndSurvivesABadSize) {
    {
        CountingSubgroups subgroups;
        CQCPropertyNode node;
        addPair(node, u"SubgroupType", 2);
        // 65537 is 65536 + 1, so only the 1 is left in the low 16 bits.
        addPair(node, u"SubgroupSize", 65537); // 16 bits: 1
        subgroups.readProperties(&node);
        EXPECT_EQ(subgroups.getSubgroupSize(), 1);
    }
    {
        // Type 0 with size 4 is not allowed: the size stays and the rest of the node is read.
        CountingSubgroups subgroups;
        CQCPropertyNode node;
        addPair(node, u"SubgroupType", 0);
        // The setter's refusal must not escape from readProperties(). The width that follows shows
        // that reading went on.
        addPair(node, u"SubgroupSize", 4);
        addPair(node, u"BoundingWidth", 20);
        EXPECT_NO_THROW(subgroups.readProperties(&node));
        EXPECT_EQ(subgroups.getSubgroupType(), 0);
        EXPECT_EQ(subgroups.getSubgroupSize(), 1);
        EXPECT_EQ(subgroups.getBoundingWidth(), 20);
    }
    {
        // An unknown type is kept: the host's subclass decides what it means.
        CountingSubgroups subgroups;
        CQCPropertyNode node;
        // -123 fits into 16 signed bits and so comes through the narrowing unchanged. As it is not
        // 0, size 3 is allowed.
        addPair(node, u"SubgroupType", -123);
        addPair(node, u"SubgroupSize", 3);
        subgroups.readProperties(&node);
        EXPECT_EQ(subgroups.getSubgroupType(), -123);
        EXPECT_EQ(subgroups.getSubgroupSize(), 3);
    }
}

TEST(SubgroupInfosTest, FindRemoveAndCopy) {
    CQCSubgroupInfos infos;
    // Ids need not be unique. find() and remove() both work on the first match, so one removal
    // leaves the second 4 in place.
    for (int id : {4, 7, 4}) {
        auto* info = new CQCSubgroupInfo(id);
        info->setCause(CString(u"cause ") + CString(id == 4 ? u"four" : u"seven"));
        infos.add(info);
    }
    EXPECT_EQ(infos.getCount(), 3);
    EXPECT_EQ(infos.find(4), infos.getAt(0));
    EXPECT_FALSE(infos.contains(5));
    EXPECT_TRUE(infos.remove(4));
    EXPECT_TRUE(infos.contains(4)); // the second one with id 4 stays
    EXPECT_FALSE(infos.remove(5));
    // Two entries are left after the removal, so index 2 is now past the end.
    EXPECT_EQ(infos.getAt(2), nullptr);

    // The copy is equal in content but starts with a reference count of 0, since the owners of the
    // source do not own the copy.
    CQCSubgroupInfo copy(*infos.find(7));
    EXPECT_EQ(copy, *infos.find(7));
    EXPECT_EQ(copy.getRefCount(), 0);
}

TEST(SubgroupInfosTest, ReadBackEqualAndStopAtTheFirstMissingChild) {
    CQCSubgroupInfos infos;
    auto* info = new CQCSubgroupInfo(12);
    info->setCause(CString(u"valve a=b stuck"));
    // This day and 25 October below are those on which European clocks change in 2026. A detour
    // through local time could shift such values, and they must come back exactly as written.
    info->setDate(CQCDateTime(2026, 3, 29, 1, 30, 15, 250));
    infos.add(info);
    auto* later = new CQCSubgroupInfo(13);
    later->setDate(CQCDateTime(2026, 10, 25, 2, 30, 0, 0));
    infos.add(later);

    CQCPropertyNode node(CString(u"SubgroupInfo"));
    infos.writeProperties(&node);
    CQCSubgroupInfos read;
    read.add(new CQCSubgroupInfo(99)); // reading empties the collection first
    read.readProperties(&node);
    ASSERT_EQ(read.getCount(), 2);
    EXPECT_EQ(*read.getAt(0), *infos.getAt(0));
    EXPECT_EQ(*read.getAt(1), *infos.getAt(1));

    // "Count" 2 but only Info2: nothing is read.
    CQCPropertyNode gap;
    addPair(gap, u"Count", 2);
    // Children are numbered from 1, so the reader looks for Info1 first, does not find it and
    // stops despite the count of 2.
    auto* second = new CQCPropertyNode(CString(u"Info2"));
    gap.addChild(second);
    infos.getAt(1)->writeProperties(second);
    // The collection still holds the two entries read before, so a count of 0 also shows that it
    // was emptied first.
    read.readProperties(&gap);
    EXPECT_EQ(read.getCount(), 0);
}

TEST(GroupsOfSubgroupsTest, HoldsReferences) {
    CQCRefPtr<CQCSubgroup> subgroup(new CQCSubgroup(1));
    {
        CQCGroupsOfSubgroups groups;
        groups.add(subgroup);
        EXPECT_EQ(groups.getAt(0), subgroup.get());
        EXPECT_EQ(groups.getAt(1), nullptr);
        // One reference belongs to the local pointer and one to the groups object, which gives its
        // own back at the end of the block.
        EXPECT_EQ(subgroup->getRefCount(), 2);
    }
    EXPECT_EQ(subgroup->getRefCount(), 1);
}

namespace {

// A point that counts its deletions.
class CountedPoint : public CQCDataPoint {
public:
    explicit CountedPoint(int* deletions) : m_deletions(deletions) {}
    ~CountedPoint() override { ++*m_deletions; }

private:
    // Not owned: the counter must outlive each point that refers to it.
    int* m_deletions;
};

} // namespace

TEST(SubgroupTest, HoldsItsPointsInOrderWithOneReferenceEach) {
    // None, the usual single point, and the lists that a second point starts.
    for (int n : {0, 1, 2, 3, 17}) {
        // Declared before the vector and therefore destroyed after it, so the points can still
        // count into it.
        int deletions = 0;
        std::vector<CQCRefPtr<CQCDataPoint>> points;
        {
            // Lives in an inner block so that its references are gone before the counts are
            // checked again outside.
            CQCRefPtr<CQCSubgroup> subgroup(new CQCSubgroup(1));
            subgroup->addPoint(nullptr); // ignored
            for (int i = 0; i < n; ++i) {
                points.emplace_back(new CountedPoint(&deletions));
                points.back()->setIdentifier(i);
                subgroup->addPoint(points.back());
                // A null after each real point must not take a place in the list, otherwise the
                // count and the indexes below would shift.
                subgroup->addPoint(nullptr);
            }
            ASSERT_EQ(subgroup->getPointCount(), n);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(subgroup->getPoint(i), points[static_cast<size_t>(i)].get()) << n;
                // One reference from the vector and one from the subgroup.
                EXPECT_EQ(points[static_cast<size_t>(i)]->getRefCount(), 2) << n << " point " << i;
            }
            EXPECT_EQ(subgroup->getPoint(-1), nullptr);
            EXPECT_EQ(subgroup->getPoint(n), nullptr);
        }
        // The subgroup gave back exactly its references: each point dies once, with its last owner.
        for (const auto& point : points)
            EXPECT_EQ(point->getRefCount(), 1) << n;
        EXPECT_EQ(deletions, 0);
        // Drops the last references. A reference the subgroup had kept would leave deletions short
        // of n, and one released too often would have deleted a point earlier.
        points.clear();
        EXPECT_EQ(deletions, n);
    }
}
