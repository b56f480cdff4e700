/*
 * Checks that a font keeps its description when it is written to a property tree, read back or
 * copied, and that a font read from a tree can draw. The tests start from a LOGFONT or a
 * hand-built node, create the font, and mostly ask GDI for the description again, so they compare
 * what the font object really holds. Each test calls ensureGuiApp before it touches a font.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/font.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// EXPECT_NE reports a missing font but carries on, so the handle is tested again before use. A
// font without a handle yields an all-zero description.
LOGFONT logFontOf(const CFont& font) {
    LOGFONT lf{};
    EXPECT_NE(font.GetSafeHandle(), nullptr);
    if (font.GetSafeHandle()) font.GetLogFont(&lf);
    return lf;
}

// Building a string stops at the terminator, so leftover characters behind it in the fixed-size
// array don't affect comparisons.
CString faceOf(const LOGFONT& lf) {
    return CString(lf.lfFaceName);
}

// No field is zero, because zero is what a missing value reads as; a field that got lost would
// otherwise go unnoticed.
LOGFONT sampleLogFont() {
    LOGFONT lf{};
    lf.lfHeight = -13;
    lf.lfWidth = 6;
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    // A value above 127 reveals sign extension: as a signed byte 238 would come back as -18.
    lf.lfCharSet = 238;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = 2;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const char16_t face[] = u"Face = Arial";
    // The size includes the terminator: 12 characters plus one make 13 units, well within the
    // array's 32.
    std::memcpy(lf.lfFaceName, face, sizeof face);
    return lf;
}

TEST(FontTest, WriteAndReadBackKeepsTheFourteenValues) {
    vodid::gdi::ensureGuiApp();
    const LOGFONT lf = sampleLogFont();
    CQCFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CQCPropertyNode node(CString(u"CaptionFont"));
    font.writeProperties(&node);
    const char16_t* keys[] = {u"Height",         u"Width",        u"Escapement",    u"Orientation",
                              u"Weight",         u"Italic",       u"Underline",     u"StrikeOut",
                              u"CharSet",        u"OutPrecision", u"ClipPrecision", u"Quality",
                              u"PitchAndFamily", u"FaceName"};
    ASSERT_EQ(node.getPairCount(), 14);
    // Pairs are compared by index, so the order of writing is fixed as well as the names. Only the
    // last one, the face name, is a string; the byte-sized fields are widened to 32-bit integers
    // like the rest.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(node.getPair(i)->getName(), CString(keys[i]));
        EXPECT_EQ(node.getPair(i)->getVariant().vt, i == 13 ? VT_BSTR : VT_I4);
    }
    EXPECT_EQ(node.getValue(u"CharSet"), CString(u"238")); // bytes zero-extended
    EXPECT_EQ(node.getValue(u"FaceName"), CString(u"Face = Arial"));
    // The equals sign in the face name must be escaped in the text form.
    EXPECT_TRUE(node.toText().Find(u"||eq||") >= 0);

    CQCFont back;
    back.readProperties(&node);
    const LOGFONT r = logFontOf(back);
    // Everything before the face name is five LONGs and eight bytes with no padding, so a raw
    // comparison is exact. The name is compared separately because of the characters behind its
    // terminator.
    EXPECT_EQ(std::memcmp(&r, &lf, offsetof(LOGFONT, lfFaceName)), 0);
    EXPECT_EQ(faceOf(r), faceOf(lf));
}

// Keys that are absent give zero and not some default font's values. The lower-case "height" is
// still found.
TEST(FontTest, MissingValuesAreZero) {
    vodid::gdi::ensureGuiApp();
    CQCPropertyNode node;
    node.addPair(new CQCPropertyValuePair(CString(u"height"), -20));
    node.addPair(new CQCPropertyValuePair(CString(u"FaceName"), CString(u"Times New Roman")));
    node.addPair(new CQCPropertyValuePair(CString(u"Weight"), CString(u"")));
    node.addPair(new CQCPropertyValuePair(CString(u"Italic"), 0x1FF)); // low 8 bits
    CQCFont font;
    font.readProperties(&node);
    const LOGFONT lf = logFontOf(font);
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfWeight, 0);
    EXPECT_EQ(lf.lfItalic, 0xFF);
    EXPECT_EQ(lf.lfCharSet, 0);
    EXPECT_EQ(faceOf(lf), CString(u"Times New Roman"));
}

TEST(FontTest, LongFaceNamesAreCutTo31Characters) {
    vodid::gdi::ensureGuiApp();
    CQCPropertyNode node;
    node.addPair(
        new CQCPropertyValuePair(CString(u"FaceName"), CString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    CQCFont font;
    font.readProperties(&node);
    // The LOGFONT array holds 32 characters including the terminator, so 31 remain: the 26 letters
    // and the digits 0 to 4.
    EXPECT_EQ(faceOf(logFontOf(font)), CString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
}

TEST(FontTest, CopiesAreIndependentFonts) {
    vodid::gdi::ensureGuiApp();
    const LOGFONT lf = sampleLogFont();
    // The source lives on the heap so that it can be destroyed before the copies are examined.
    // Copies that shared its GDI handle would then be left without a font.
    auto* source = new CFont;
    ASSERT_TRUE(source->CreateFontIndirect(&lf));
    CQCFont copy(*source);
    CQCFont other;
    other.copyFrom(*source);
    EXPECT_NE(copy.GetSafeHandle(), source->GetSafeHandle());
    delete source;
    EXPECT_EQ(logFontOf(copy).lfHeight, -13);
    EXPECT_EQ(logFontOf(other).lfWeight, FW_BOLD);
    CQCFont third(copy);
    EXPECT_EQ(faceOf(logFontOf(third)), CString(u"Face = Arial"));

    // A copy of a font-less object has no font either; writing it gives zeros and an empty face.
    CQCFont empty;
    // The target already had a font here, so copying from an empty object must drop it.
    third.copyFrom(empty);
    EXPECT_EQ(third.GetSafeHandle(), nullptr);
    CQCPropertyNode node;
    third.writeProperties(&node);
    EXPECT_EQ(node.getValue(u"Height"), CString(u"0"));
    EXPECT_EQ(node.getValue(u"FaceName"), CString());
}

TEST(FontTest, ReadFontDrawsText) {
    vodid::gdi::ensureGuiApp();
    CQCPropertyNode node;
    node.addPair(new CQCPropertyValuePair(CString(u"Height"), -16));
    node.addPair(new CQCPropertyValuePair(CString(u"Weight"), 700));
    node.addPair(new CQCPropertyValuePair(CString(u"FaceName"), CString(u"Arial")));
    CQCFont font;
    font.readProperties(&node);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    CBitmap bitmap;
    // The bitmap is made to match the screen because a new memory DC starts out with a monochrome
    // bitmap, and one made to match that would have no colours.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 120, 30));
    CBitmap* old = dc.SelectObject(&bitmap);
    const CRect all(0, 0, 120, 30);
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    CFont* oldFont = dc.SelectObject(&font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // A negative height asks for the character height, which is the cell height less the internal
    // leading. For -16 that should be 16, with one pixel of tolerance for the font mapper.
    EXPECT_GE(tm.tmHeight - tm.tmInternalLeading, 15);
    EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, 17);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(2, 2, CString(u"Level"));
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            dark += dc.GetPixel(x, y) != RGB(255, 255, 255) ? 1 : 0;
    // Any pixel that is not pure white counts, so smoothed edges are included. The check doesn't
    // end the test on failure, so the picture below is still saved.
    EXPECT_GT(dark, 40);
    vodid::gdi::savePng(vodid::gdi::imageOf(dc), VODID_ARTIFACTS_DIR "/engine", "FontTest_ReadFontDrawsText");
    // The old objects go back first because the bitmap is destroyed before the DC, and GDI won't
    // delete a bitmap that is still selected.
    dc.SelectObject(oldFont);
    dc.SelectObject(old);
}

} // namespace
