/*
 * Passes a bitmap and a text through the clipboard and checks which calls are refused. Each round
 * trip opens, empties, sets and closes, then opens again to read back. After a successful
 * SetClipboardData the handle belongs to the clipboard; after a refused one it stays with the
 * caller.
 */
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/ui/clipboard.h"
#include "ui_fixture.h"

#include <cstring>

using namespace uitest;

TEST(ClipboardTest, BitmapRoundTripKeepsThePixels) {
    ensureApp();
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    auto* bmp = new CBitmap;
    ASSERT_TRUE(bmp->CreateBitmap(40, 30, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(bmp);
    mem.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    mem.FillSolidRect(5, 5, 10, 10, RGB(200, 30, 40));
    // The bitmap is selected out of the DC before its handle is handed over.
    mem.SelectObject(old);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HANDLE h = bmp->GetSafeHandle();
    EXPECT_EQ(SetClipboardData(CF_BITMAP, h), h);
    bmp->Detach(); // the clipboard owns the image now
    delete bmp;
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto back = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(back, nullptr);
    QImage img = CBitmap::FromHandle(back)->image();
    EXPECT_EQ(img.size(), QSize(40, 30));
    // COLORREF holds red in its low byte, QImage in the high one of the three: 200, 30, 40 reads
    // as C8 1E 28. The mask drops alpha.
    EXPECT_EQ(img.pixel(7, 7) & 0xFFFFFF, 0xC81E28u);
    EXPECT_EQ(img.pixel(30, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(CloseClipboard());
}

TEST(ClipboardTest, TextRoundTrip) {
    ensureApp();
    const char16_t text[] = u"Pump 7: 42.5 °C";
    // sizeof counts bytes and includes the terminating zero, which the reader needs to find the
    // end of the text.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
    std::memcpy(GlobalLock(g), text, sizeof(text));
    GlobalUnlock(g);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, g), g);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto got = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(CString(static_cast<const char16_t*>(GlobalLock(got))), CString(text));
    GlobalUnlock(got);
    CloseClipboard();
}

TEST(ClipboardTest, FailuresAreReported) {
    ensureApp();
    CBitmap bmp;
    bmp.CreateBitmap(4, 4, 1, 32, nullptr);
    // Not open.
    EXPECT_FALSE(EmptyClipboard());
    // The refused handle remains bmp's, which is why it is not detached here as in the round trip.
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bmp.GetSafeHandle()), nullptr);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    EXPECT_FALSE(CloseClipboard());
    // Held open by another window.
    RecordingWnd a, b;
    ASSERT_TRUE(a.createTop());
    ASSERT_TRUE(b.createTop());
    ASSERT_TRUE(a.OpenClipboard());
    EXPECT_FALSE(b.OpenClipboard());
    // Null and unsupported data.
    EXPECT_EQ(SetClipboardData(CF_BITMAP, nullptr), nullptr);
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, bmp.GetSafeHandle()), nullptr);
    // Closed before the owner is destroyed, so that the last refusal comes from the dead window
    // and not from a clipboard still held open.
    EXPECT_TRUE(CloseClipboard());
    // A dead owner cannot open it.
    HWND dead = a.GetSafeHwnd();
    a.DestroyWindow();
    EXPECT_FALSE(OpenClipboard(dead));
}
