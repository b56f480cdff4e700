// Input for the tests of the Pens page: the control's property frame run in its own loop with the
// "Pens" tab brought to the front by a click on it, as a person opens the page.
#pragma once

#include "dialogs/series_prop_page.h"
#include "dialogs/tests/property_page_input.h"

namespace dlgtest {

// The frame's page at index, once its window exists.
template <class Page> Page* framePage(vodid::ui::PropertyFrame& frame) {
    for (int i = 0; i < frame.GetPageCount(); ++i)
        if (HWND h = frame.GetPageWindow(i))
            if (auto* page = dynamic_cast<Page*>(CWnd::FromHandlePermanent(h))) return page;
    return nullptr;
}

// A click on the frame's tab at index.
inline void clickTab(vodid::ui::PropertyFrame& frame, int index) {
    const CRect r = frame.GetTabRect(index);
    QTest::mouseClick(widget(frame.GetSafeHwnd()), Qt::LeftButton, {},
                      QPoint(r.CenterPoint().x, r.CenterPoint().y));
    pump(20);
}

// The index of the frame's tab with that title (-1: none).
inline int tabIndex(vodid::ui::PropertyFrame& frame, const CString& title) {
    for (int i = 0; i < frame.GetPageCount(); ++i)
        if (frame.GetPageTitle(i) == title) return i;
    return -1;
}

// Runs the control's property frame, brings the "Pens" tab to the front by a click and lets script
// work it. A frame left open is cancelled.
inline void runPensPage(ModalDriver& driver, control_test::ControlHost& host,
                        std::function<void(vodid::ui::PropertyFrame&, CTRENDSeriesPropPage&)> script) {
    bool ran = false;
    driver.onNextDialog(0, [&](CDialog& d) {
        auto* frame = dynamic_cast<vodid::ui::PropertyFrame*>(&d);
        ASSERT_NE(frame, nullptr);
        const int tab = tabIndex(*frame, CString(u"Pens"));
        ASSERT_GE(tab, 0) << "the frame has no Pens tab";
        clickTab(*frame, tab);
        CTRENDSeriesPropPage* page = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            page = framePage<CTRENDSeriesPropPage>(*frame);
            return page && page->IsWindowVisible();
        })) << "the Pens page did not come to the front";
        ran = true;
        script(*frame, *page);
    });
    EXPECT_EQ(host.call(host.idOf(u"ShowProperties")), S_OK);
    EXPECT_TRUE(ran) << "the property frame did not open";
}

} // namespace dlgtest
