/*
 * Tests how the realtime settings travel through a property node: six pairs in a fixed order, read
 * back into a second handler. Keys that are absent or empty leave the current settings alone, and
 * the flag accepts just a few spellings.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/realtime_handler.h"

#include <gtest/gtest.h>

namespace {

TEST(RealtimeHandlerTest, WriteAndReadBack) {
    CQCRealtimeHandler h(0);
    h.setKeepAllPoints(true);
    h.setKeepPointCount(50);
    h.setRecalcCount(1);
    h.setRecalcFrequency(2);
    h.setReplotCount(3);
    // Negative numbers are neither clamped nor refused; -4 must come back as it is.
    h.setReplotFrequency(-4);
    CQCPropertyNode node(CString(u"RealTimeInfo"));
    h.writeProperties(&node);
    ASSERT_EQ(node.getPairCount(), 6);
    const char16_t* order[] = {u"KeepAllPoints",   u"KeepPointCount", u"RecalcCount",
                               u"RecalcFrequency", u"ReplotCount",    u"ReplotFrequency"};
    // The order of the pairs is checked along with their names, so reordering the writes fails
    // here.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(node.getPair(i)->getName(), CString(order[i]));
    EXPECT_EQ(node.getPair(0)->getVariant().vt, VT_BOOL);

    CQCRealtimeHandler back(0);
    back.readProperties(&node);
    EXPECT_TRUE(back.getKeepAllPoints());
    EXPECT_EQ(back.getKeepPointCount(), 50);
    EXPECT_EQ(back.getRecalcCount(), 1);
    EXPECT_EQ(back.getRecalcFrequency(), 2);
    EXPECT_EQ(back.getReplotCount(), 3);
    EXPECT_EQ(back.getReplotFrequency(), -4);
}

TEST(RealtimeHandlerTest, MissingKeysKeepTheSettings) {
    CQCRealtimeHandler h(0);
    h.setKeepAllPoints(true);
    h.setKeepPointCount(9);
    CQCPropertyNode empty;
    // Empty text counts as no value. Converting it to a number would replace the 9 with 0.
    empty.addPair(new CQCPropertyValuePair(CString(u"KeepPointCount"), CString(u"")));
    h.readProperties(&empty);
    EXPECT_TRUE(h.getKeepAllPoints());
    EXPECT_EQ(h.getKeepPointCount(), 9);
}

TEST(RealtimeHandlerTest, KeepAllPointsText) {
    struct Case {
        const char16_t* text;
        bool expected;
    };
    // The word true in any case and "-1", the form a stored bool takes, mean true. The other texts
    // here mean false, even "1", and they do overwrite the setting.
    for (const Case& c : {Case{u"true", true}, Case{u"TRUE", true}, Case{u"tRuE", true}, Case{u"-1", true},
                          Case{u"0", false}, Case{u"1", false}, Case{u"yes", false}}) {
        SCOPED_TRACE(vodid::toUtf8(CString(c.text)));
        CQCRealtimeHandler h(0);
        // Starting from the opposite value makes sure that a key which was not read shows up as a
        // failure.
        h.setKeepAllPoints(!c.expected);
        CQCPropertyNode node;
        node.addPair(new CQCPropertyValuePair(CString(u"keepallpoints"), CString(c.text)));
        h.readProperties(&node);
        EXPECT_EQ(h.getKeepAllPoints(), c.expected);
    }
}

} // namespace
