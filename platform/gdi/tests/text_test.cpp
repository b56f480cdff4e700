// Fonts from LOGFONT, text output and measurement.
#include "platform/gdi/tests/gdi_fixture.h"

#include <QFontInfo>

namespace {

// Fills f and returns its address so the call can stand inside SelectObject. f must outlive its
// selection in the DC. The escapement is in tenths of a degree, and face has to be shorter than
// lfFaceName, whose zeroed rest ends the name.
CFont* makeFont(CFont& f, LONG height, const char16_t* face, LONG escapement = 0, LONG weight = FW_NORMAL) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfWeight = weight;
    for (int i = 0; face[i]; ++i)
        lf.lfFaceName[i] = face[i];
    f.CreateFontIndirect(&lf);
    return &f;
}

TEST(FontMapping, WindowsFacesMapToInstalledFaces) {
    vodid::gdi::ensureGuiApp();
    // The cases include a face name in lower case and two empty names, where the family or pitch
    // bits alone choose the font.
    struct Case {
        const char16_t* face;
        BYTE pitch;
        const char* expected;
    } cases[] = {{u"Arial", 0, "Liberation Sans"},        {u"times new roman", 0, "Liberation Serif"},
                 {u"Courier New", 0, "Liberation Mono"},  {u"MS Sans Serif", 0, "Liberation Sans"},
                 {u"MS Shell Dlg", 0, "Liberation Sans"}, {u"", FF_ROMAN, "Liberation Serif"},
                 {u"", FIXED_PITCH, "Liberation Mono"}};
    for (const auto& c : cases) {
        QString family = vodid::gdi::mapFaceName(c.face, c.pitch);
        EXPECT_EQ(family.toStdString(), c.expected);
        QFont f(family);
        // QFontInfo reports the font actually used, so this fails when the mapping is right but
        // the family is not installed.
        EXPECT_EQ(QFontInfo(f).family().toStdString(), c.expected) << "installed through fontconfig";
    }
}

TEST_F(DrawTest, FontHeightsFollowTheSignOfLfHeight) {
    CFont charHeight, cellHeight;
    TEXTMETRIC tm{};
    CFont* old = dc.SelectObject(makeFont(charHeight, -20, u"Arial"));
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // A negative height sets the character height, which is the cell without its internal leading,
    // so the leading is subtracted before comparing with 20.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // A second CFont is needed because the first is still selected while this one is built. The
    // positive height asks for the whole cell, leading included, hence the comparison with
    // tmHeight itself.
    dc.SelectObject(makeFont(cellHeight, 20, u"Arial"));
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    CSize ext = dc.GetTextExtent(CString(u"Hello"));
    EXPECT_EQ(ext.cy, tm.tmHeight);
    EXPECT_GT(ext.cx, 20);
    EXPECT_EQ(dc.GetTextExtent(u"", 0).cx, 0);
    dc.SelectObject(old);
}

TEST_F(DrawTest, DrawTextCentresAndMeasures) {
    CFont font;
    CFont* old = dc.SelectObject(makeFont(font, -14, u"Arial"));
    dc.SetBkMode(TRANSPARENT);
    // The centre of this rectangle is (48, 32).
    CRect r(10, 10, 86, 54);
    int h = dc.DrawText(CString(u"Mid"), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    CRect box = paintedBox();
    ASSERT_FALSE(box.IsRectEmpty());
    EXPECT_TRUE(CRect(r).PtInRect(box.TopLeft()));
    EXPECT_LE(box.right, r.right);
    EXPECT_NEAR(box.CenterPoint().x, r.CenterPoint().x, 2);
    // The text cell is centred, not the ink. Letters without descenders sit above the cell's
    // centre, so the vertical tolerance is a third of the text height.
    EXPECT_NEAR(box.CenterPoint().y, r.CenterPoint().y, tm.tmHeight / 3);
    // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the text, so
    // it may exceed the text height.
    EXPECT_GE(h, tm.tmHeight);

    // DT_CALCRECT measures without drawing: one line per text line, width of the widest.
    CRect calc(0, 0, 0, 0);
    // The date is the wider of the two lines, so its extent alone gives the expected width.
    CSize w1 = dc.GetTextExtent(CString(u"MM/DD/YY"));
    EXPECT_EQ(dc.DrawText(CString(u"MM/DD/YY\nHH:MM"), &calc, DT_CALCRECT | DT_CENTER), 2 * tm.tmHeight);
    EXPECT_EQ(calc, CRect(0, 0, w1.cx, 2 * tm.tmHeight));
    CRect single(5, 5, 5, 5);
    // With DT_SINGLELINE the line feed does not start a new line, so the height stays at one.
    dc.DrawText(CString(u"a\nb"), &single, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(single.Height(), tm.tmHeight);
    // Word breaking wraps at blanks to the rectangle's width.
    CRect narrow(0, 0, dc.GetTextExtent(CString(u"word word")).cx + 2, 0);
    dc.DrawText(CString(u"word word word word"), &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(narrow.Height(), 2 * tm.tmHeight);
    // Prefix characters are removed unless DT_NOPREFIX.
    CRect p1(0, 0, 0, 0), p2(0, 0, 0, 0);
    dc.DrawText(CString(u"&File"), &p1, DT_CALCRECT | DT_SINGLELINE);
    dc.DrawText(CString(u"&File"), &p2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(p1.Width(), dc.GetTextExtent(CString(u"File")).cx);
    EXPECT_GT(p2.Width(), p1.Width());
    dc.SelectObject(old);
}

TEST_F(DrawTest, DrawTextClipsAndElides) {
    CFont font;
    CFont* old = dc.SelectObject(makeFont(font, -16, u"Arial"));
    dc.SetBkMode(TRANSPARENT);
    CRect r(10, 10, 40, 30);
    dc.DrawText(CString(u"A rather long text"), &r, DT_LEFT | DT_SINGLELINE);
    CRect box = paintedBox();
    EXPECT_LE(box.right, 40);
    EXPECT_GE(box.left, 10);
    CRect all(0, 0, kW, kH);
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // The rectangle and text are the same as before the wipe; DT_NOCLIP alone lets the text run
    // beyond x = 40.
    dc.DrawText(CString(u"A rather long text"), &r, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(paintedBox().right, 40);
    dc.SelectObject(old);
}

TEST_F(DrawTest, TextOutAlignmentAndBackground) {
    CFont font;
    CFont* old = dc.SelectObject(makeFont(font, -14, u"Arial"));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    CSize ext = dc.GetTextExtent(CString(u"Xy"));
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.SetTextColor(RGB(0, 0, 255));
    dc.TextOut(4, 4, CString(u"Xy"));
    // Opaque mode fills the text cell with the background colour.
    EXPECT_EQ(px(4 + ext.cx - 1, 4 + tm.tmHeight - 1), RGB(0, 255, 0));
    // The cell starts at 4, so its last column is 4 + cx - 1 and this is the first one outside it.
    // The next check does the same for the rows.
    EXPECT_FALSE(painted(4 + ext.cx, 4));
    EXPECT_FALSE(painted(4, 4 + tm.tmHeight));
    dc.SetBkMode(TRANSPARENT);
    // SetTextAlign returns the previous setting, which also confirms the default of left and top.
    EXPECT_EQ(dc.SetTextAlign(TA_RIGHT | TA_BOTTOM), static_cast<UINT>(TA_LEFT | TA_TOP));
    dc.TextOut(90, 60, CString(u"Xy"));
    // The box still includes the opaque text drawn at (4, 4), so just its right and bottom sides
    // tell where the second text ended.
    CRect right = paintedBox();
    EXPECT_LE(right.right, 90 + 1);
    EXPECT_LE(right.bottom, 60);
    // With TA_UPDATECP the text starts at the current position and the 0, 0 passed to TextOut is
    // ignored. The position then moves right by the text's width, from 40 to 40 + cx.
    dc.SetTextAlign(TA_LEFT | TA_TOP | TA_UPDATECP);
    dc.MoveTo(40, 30);
    dc.TextOut(0, 0, CString(u"Xy"));
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(40 + ext.cx, 30));
    dc.SelectObject(old);
}

TEST_F(DrawTest, RotatedTextIsMeasuredUnrotated) {
    CFont flat, turned;
    CFont* old = dc.SelectObject(makeFont(flat, -14, u"Arial"));
    CSize e1 = dc.GetTextExtent(CString(u"Vertical"));
    // 900 tenths of a degree turn the text by 90 degrees counter-clockwise. The extent must stay
    // that of the flat font, so callers get the length along the text.
    dc.SelectObject(makeFont(turned, -14, u"Arial", 900));
    CSize e2 = dc.GetTextExtent(CString(u"Vertical"));
    EXPECT_EQ(e1, e2);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(20, 60, CString(u"Vertical"));
    CRect box = paintedBox();
    EXPECT_GT(box.Height(), box.Width()); // runs upward from the reference point
    // The reference point is (20, 60), the text's top left corner before turning. The turned text
    // lies above and to the right of it, and both limits allow one pixel of slack.
    EXPECT_LE(box.bottom, 61);
    EXPECT_GE(box.left, 19);
    dc.SelectObject(old);
}

} // namespace
