/*
 * Checks that colour ranges survive being written to a property tree and read into another
 * collection, and where reading ends early. The tree holds a Count pair and numbered children
 * starting at ColorRange1, and reading asks the installed factory for a new range per child. A
 * test therefore keeps a RangeFactoryScope alive while it reads, and the counter in the factory
 * tells how many ranges were made. The scopes share one process-wide slot, so they must not
 * overlap: the end of one empties the slot for both.
 */
#include "engine/core/color_ranges.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/class_factory_slots.h"

#include <gtest/gtest.h>

// Reading a colour-range collection makes its ranges through the time-series class factory.
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Counts the ranges it makes; data sets are not needed here.
struct RangeFactory : CQCTimeSeriesClassFactory {
    CQCColorRange* createColorRange() override {
        ++made;
        return CQCTimeSeriesClassFactory::createColorRange();
    }
    CQCData* createData() override { return nullptr; }
    int made = 0;
};

// Ties the slot to a block, so it is emptied even when an ASSERT leaves the test early. The member
// is a plain pointer: the slot's reference keeps the factory alive, so it must not be used after
// the slot is cleared or refilled.
struct RangeFactoryScope {
    RangeFactoryScope() : factory(new RangeFactory) { QCSetTimeSeriesClassFactory(factory); }
    ~RangeFactoryScope() { QCSetTimeSeriesClassFactory(nullptr); }
    RangeFactory* factory;
};

CQCColorRange* band(double lo, double hi, COLORREF color) {
    return new CQCColorRange(lo, hi, CQCColor(color));
}

TEST(ColorRangeTest, CollectionWritesAndReadsBack) {
    RangeFactoryScope scope;
    CQCColorRanges ranges;
    ranges.add(band(0.5, 10.25, kRed));
    ranges.add(band(-7, 0, kBlue));
    ranges.getAt(1)->getLineInfo().setStyle(CQCLineInfo::Dot);
    CQCPropertyNode node(CString(u"ColorRanges"));
    ranges.writeProperties(&node);
    EXPECT_EQ(node.getValue(u"Count"), CString(u"2"));
    CQCPropertyNode* first = node.findChild(u"ColorRange1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPair(0)->getName(), CString(u"Min"));
    EXPECT_EQ(first->getPair(0)->getVariant().vt, VT_R8);
    ASSERT_NE(first->findChild(u"LineInfo"), nullptr);

    CQCColorRanges back;
    // A range is put in beforehand to show that reading replaces the content: the count afterwards
    // is 2, not 3.
    back.add(band(100, 200, kBlack));
    back.readProperties(&node);
    // band() creates its ranges directly, so the counter covers just the two made by reading.
    EXPECT_EQ(scope.factory->made, 2);
    ASSERT_EQ(back.getCount(), 2);
    back.sort();
    // Compared index by index, so the sorted result must be in the same order as the collection
    // that was written.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.getAt(i)->getMin(), ranges.getAt(i)->getMin());
        EXPECT_EQ(back.getAt(i)->getMax(), ranges.getAt(i)->getMax());
        EXPECT_EQ(back.getAt(i)->getLineInfo(), ranges.getAt(i)->getLineInfo());
    }
}

// Count promises 3 ranges but there is no ColorRange2, so reading ends after the first and
// ColorRange3 is left unread. In the first child the text 4 becomes a number, and the empty Max
// ends up as 0.
TEST(ColorRangeTest, ReadingStopsAtTheFirstMissingChildOrWithoutAFactory) {
    CQCPropertyNode node;
    node.addPair(new CQCPropertyValuePair(CString(u"Count"), 3));
    auto* one = new CQCPropertyNode(CString(u"ColorRange1"));
    one->addPair(new CQCPropertyValuePair(CString(u"Max"), CString(u"")));
    one->addPair(new CQCPropertyValuePair(CString(u"Min"), CString(u"4")));
    node.addChild(one);
    node.addChild(new CQCPropertyNode(CString(u"ColorRange3")));
    {
        RangeFactoryScope scope;
        CQCColorRanges ranges;
        ranges.readProperties(&node);
        ASSERT_EQ(ranges.getCount(), 1);
        EXPECT_EQ(ranges.getAt(0)->getMin(), 4);
        EXPECT_EQ(ranges.getAt(0)->getMax(), 0);
    }
    // The scope above has ended and the slot is empty, so even the valid first child produces no
    // range.
    CQCColorRanges withoutFactory;
    withoutFactory.readProperties(&node);
    EXPECT_EQ(withoutFactory.getCount(), 0);

    CQCPropertyNode notANumber;
    notANumber.addPair(new CQCPropertyValuePair(CString(u"Count"), CString(u"many")));
    notANumber.addChild(new CQCPropertyNode(CString(u"ColorRange1")));
    // A factory is installed and ColorRange1 exists, so the unreadable Count is what keeps the
    // collection empty.
    RangeFactoryScope scope;
    withoutFactory.readProperties(&notANumber);
    EXPECT_EQ(withoutFactory.getCount(), 0);
}

} // namespace
