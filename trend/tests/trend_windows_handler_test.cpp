// The trend windows handler in a real window: the chart menu an operator opens with the right button,
// in the current language, and the trend commands it and the toolbar send.
#include "control/module_helpers.h"
#include "engine/graph/statistics_sheet.h"
#include "engine/graph/tests/handler_window.h"
#include "platform/ui/menu.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/tree_ctrl.h"
#include "trend/trend_windows_handler.h"
#include "trend_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>

using namespace trend_test;

namespace {

// A trend graph with two pens in a window that forwards its messages to the graph's handler; the
// graph has no control, so every right counts as granted.
class TrendHandlerChart {
public:
    // The graph, its manager and its handler are wired up before createTop, so the first paint
    // forced by UpdateWindow already finds a complete chart. buildCursorValues and the mouse tests
    // need such a paint, since positions exist only after a draw.
    TrendHandlerChart() {
        vodid::gdi::ensureGuiApp();
        graph = new CQCTRENDGraph(nullptr);
        graph->init();
        graph_test::styleChart(graph, captionFont, textFont);
        graph->setCaption(u"Feed water");
        graph->setStartDate(kLast);
        graph->setDuration(CQCDuration(600, QCDurationSeconds));
        std::vector<double> values;
        // The curve stays between 32 and 48. The argument runs from 0 to 599 / 40, about 15
        // radians, so the pen shows a little over two full waves across the 600 second window.
        for (int i = 0; i < 600; ++i)
            values.push_back(40.0 + 8.0 * std::sin(i / 40.0));
        addPen(*graph, u"Flow", values, RGB(220, 0, 0));
        manager.addGraph(graph);
        manager.setOwnerWindow(&window);
        window.manager = &manager;
        graph->setWindowsHandler(new CQCTRENDWindowsHandler(&window));
        window.createTop();
        window.Invalidate(FALSE);
        window.UpdateWindow();
        handler_test::pumpFor(20);
    }
    ~TrendHandlerChart() {
        // Members go in reverse order, so window is destroyed before graph. The graph must drop
        // the handler first, because that handler was built on the window's address.
        graph->setWindowsHandler(nullptr);
        window.DestroyWindow();
    }
    TrendHandlerChart(const TrendHandlerChart&) = delete;
    TrendHandlerChart& operator=(const TrendHandlerChart&) = delete;

    CQCTRENDWindowsHandler* handler() const {
        // The cast is unchecked and holds because the constructor installed exactly this handler
        // type.
        return static_cast<CQCTRENDWindowsHandler*>(graph->getWindowsHandler());
    }
    QWidget* widget() const { return vodid::ui::widgetOf(window.GetSafeHwnd()); }

    // Opens the chart menu with a right click and hands the shown popup to inspect before Escape
    // closes it.
    void withChartMenu(const std::function<void(QMenu*)>& inspect) {
        bool seen = false;
        // The timer is armed before the click because its callback can run only once an event loop
        // turns, and by then the popup has to be active.
        QTimer::singleShot(0, [&] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failing ASSERT returns from this lambda alone. seen then stays false, and the wait
            // after the click turns that into a failure of withChartMenu.
            ASSERT_NE(m, nullptr);
            seen = true;
            inspect(m);
            // An ASSERT that fails inside inspect leaves just inspect, so Escape is still sent and
            // the popup does not stay open.
            QTest::keyClick(m, Qt::Key_Escape);
        });
        const CPoint at = graph->getPlotRect().CenterPoint();
        QTest::mouseClick(widget(), Qt::RightButton, {}, QPoint(at.x, at.y));
        ASSERT_TRUE(handler_test::pumpUntil([&] { return seen; }));
        handler_test::pumpFor(10);
    }

    // Being declared first, scope is destroyed last. The fonts likewise outlive this class's
    // reference to the graph that was styled with them.
    TrendFactoryScope scope;
    CFont captionFont, textFont;
    CQCRefPtr<CQCTRENDGraph> graph;
    CQCGraphManager manager;
    handler_test::HandlerTestWindow window;
};

// Separators are dropped, so an index into the result is not a position in the menu: the
// statistics entry is number 2 here but action 3 in the menu.
std::vector<QString> texts(QMenu* menu) {
    std::vector<QString> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out.push_back(a->text());
    return out;
}

// The match is exact and the first hit wins. An unknown text gives null, which the callers test
// for the top-level entry.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(TrendWindowsHandler, ChartMenuShowsTheStringTableTextsInEnglish) {
    TrendHandlerChart chart;
    std::vector<QString> top, zoom;
    // Both flags start with the opposite of the expected value, so the checks fail if the callback
    // never fills them in.
    bool zoomEnabled = false, yZoomChecked = true;
    chart.withChartMenu([&](QMenu* m) {
        top = texts(m);
        QAction* z = actionNamed(m, "Zoom");
        ASSERT_NE(z, nullptr);
        ASSERT_NE(z->menu(), nullptr);
        zoomEnabled = z->isEnabled();
        zoom = texts(z->menu());
        yZoomChecked = actionNamed(z->menu(), "Allow Y Zooming")->isChecked();
        m->grab().save(QString::fromStdString(artifact("chart_menu_english.png")));
    });
    // Comparing whole vectors checks the order and the number of entries along with their texts.
    EXPECT_EQ(top, (std::vector<QString>{"Copy Chart Image To Clipboard", "Print the current chart",
                                         "Display popup pen statistics", "Zoom", "Refresh", "Online Mode",
                                         "Add new pen to graph", "Quick Settings", "Properties"}));
    EXPECT_EQ(zoom,
              (std::vector<QString>{"Select zoom area", "Zoom in by 2x", "Zoom out by 2x", "Restore 1:1 zoom",
                                    "Allow Y Zooming", "Manually select pan/zoom parameters"}));
    EXPECT_TRUE(zoomEnabled);
    EXPECT_FALSE(yZoomChecked); // a replaced entry is plain
}

TEST(TrendWindowsHandler, ChartMenuFollowsTheHostLanguageAndGraysZoomWithoutAllowZoom) {
    // Declared before the chart, so the German texts are in force while the chart is built and the
    // menu opens, and end only after the chart is gone.
    GermanTexts german;
    TrendHandlerChart chart;
    // The handler is already attached here, so the test passes only if the menu looks at the flag
    // when it opens.
    chart.graph->setAllowZoom(false);
    std::vector<QString> top, zoom;
    bool zoomEnabled = true;
    chart.withChartMenu([&](QMenu* m) {
        top = texts(m);
        // "Zoom" reads the same in both languages, so the lookup works under the German texts too.
        QAction* z = actionNamed(m, "Zoom");
        ASSERT_NE(z, nullptr);
        zoomEnabled = z->isEnabled();
        zoom = texts(z->menu());
        m->grab().save(QString::fromStdString(artifact("chart_menu_german_zoom_grayed.png")));
    });
    EXPECT_EQ(top, (std::vector<QString>{"Diagramm in die Zwischenablage", "Diagramm drucken",
                                         "Stiftstatistik anzeigen", "Zoom", "Aktualisieren", "Online-Modus",
                                         "Neuen Stift hinzufügen", "Schnelleinstellungen", "Eigenschaften"}));
    // A grayed entry keeps its submenu with all six commands; only the parent entry is disabled.
    EXPECT_EQ(zoom.size(), 6u);
    EXPECT_EQ(zoom[1], QString("Vergrößern (2x)"));
    EXPECT_FALSE(zoomEnabled);
}

TEST(TrendWindowsHandler, ZoomCommandsChosenFromTheMenuZoomAndRestoreTheChart) {
    TrendHandlerChart chart;
    CQCTRENDGraph& g = *chart.graph;
    // "Zoom" (position 4) > "Zoom in by 2x": down four times onto the submenu, right into it, down once.
    QTimer::singleShot(0, [] {
        QWidget* m = QApplication::activePopupWidget();
        ASSERT_NE(m, nullptr);
        // Separators take no key press: Copy, Print, Statistics and Zoom are the four stops, while
        // position 4 counts from 0 and includes the separator.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Right);
        // A second timer lets the event loop open the submenu first, so that activePopupWidget
        // returns the submenu and not its parent.
        QTimer::singleShot(0, [] {
            QWidget* sub = QApplication::activePopupWidget();
            // Entering the submenu selects "Select zoom area", so one step down reaches "Zoom in
            // by 2x".
            QTest::keyClick(sub, Qt::Key_Down);
            QTest::keyClick(sub, Qt::Key_Return);
        });
    });
    const CPoint at = g.getPlotRect().CenterPoint();
    QTest::mouseClick(chart.widget(), Qt::RightButton, {}, QPoint(at.x, at.y));
    ASSERT_TRUE(handler_test::pumpUntil([&] { return chart.window.has(kTRENDCommandZoomIn); }));
    EXPECT_TRUE(g.isZoomed());
    // Zooming in by 2x halves the time span: 600 s * 0.5 = 300 s.
    EXPECT_EQ(g.getDuration(), CQCDuration(300, QCDurationSeconds));
    CSeries* pen = dynamic_cast<CSeries*>(g.getSeriesSet()->getAt(0));
    // zoomBy marks the pens as well as the graph, so both are checked here and again after the
    // restore.
    EXPECT_TRUE(pen->isZoomed());
    chart.window.Invalidate(FALSE);
    chart.window.UpdateWindow();
    handler_test::pumpFor(20);
    vodid::ui::windowImageWithChildren(chart.window.GetSafeHwnd())
        .save(QString::fromStdString(artifact("chart_zoomed_in_by_menu.png")));

    // Restore goes straight to the handler, which keeps this half of the test independent of menu
    // navigation.
    EXPECT_TRUE(chart.handler()->onCommand(kTRENDCommandRestore, 0));
    EXPECT_FALSE(g.isZoomed());
    EXPECT_FALSE(pen->isZoomed());
    EXPECT_EQ(g.getDuration(), CQCDuration(600, QCDurationSeconds));
}

TEST(TrendWindowsHandler, TrendCommandsAreConsumedAndEndTheZoomModeExceptSelect) {
    TrendHandlerChart chart;
    CQCTRENDWindowsHandler* h = chart.handler();
    EXPECT_TRUE(h->onCommand(kQCCommandZoomSelect, 0));
    EXPECT_TRUE(h->isZoomMode());
    EXPECT_FALSE(h->getRealtimeBeforeZoom());
    // Nothing runs in real time without a server: re-query, stop, play and pause do nothing visible.
    for (UINT command :
         {kTRENDCommandRefresh, kTRENDCommandYZoom, kTRENDCommandManualPanZoom, kTRENDCommandPanStep1,
          kTRENDCommandPanStep4, kTRENDCommandRangeChanged, kTRENDCommandStop, kTRENDCommandPlay,
          kTRENDCommandPauseResume, kTRENDCommandRangeToPresent}) {
        SCOPED_TRACE(command);
        // Zoom mode is entered anew for each command because the previous one ended it. Without
        // this the isZoomMode check below would pass even for a command that leaves the mode
        // alone.
        ASSERT_TRUE(h->onCommand(kQCCommandZoomSelect, 0));
        EXPECT_TRUE(h->onCommand(command, 0));
        EXPECT_FALSE(h->isZoomMode());
        EXPECT_FALSE(chart.graph->getVodidServer().isRealtime());
        EXPECT_FALSE(chart.graph->isZoomed());
    }
}

TEST(TrendWindowsHandler, PenStatisticsChosenFromTheMenuShowTheTrendTableInTheStatsSheet) {
    TrendHandlerChart chart;
    std::vector<CString> penItems, flowLines;
    CString caption;
    // The hook is in place before the menu opens because showStatistics ends in DoModal. It reads
    // the sheet and answers IDOK, so the test does not wait for a user.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        caption = r.caption;
        // Null at any step leaves the vectors empty, so a wrong dialog shows up as failed
        // expectations and not as a crash. The caption is stored first, which ends the wait below
        // in either case.
        auto* sheet = dynamic_cast<CPropertySheet*>(r.dialog);
        CPropertyPage* page = sheet ? sheet->GetActivePage() : nullptr;
        auto* tree = page ? static_cast<CTreeCtrl*>(page->GetDlgItem(kQCStatsTreeId)) : nullptr;
        if (tree) {
            // The top level of the tree holds the pens, and the children of a pen are its
            // statistic lines. With one pen, the root item is "Flow".
            for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i))
                penItems.push_back(tree->GetItemText(i));
            HTREEITEM flow = tree->GetRootItem();
            for (HTREEITEM i = tree->GetChildItem(flow); i; i = tree->GetNextSiblingItem(i))
                flowLines.push_back(tree->GetItemText(i));
            tree->Expand(flow, TVE_EXPAND);
            vodid::ui::widgetOf(sheet->GetSafeHwnd())
                ->grab()
                .save(QString::fromStdString(artifact("pen_statistics_sheet.png")));
        }
        return IDOK;
    });
    // The third entry: down over "Copy", "Print" and the separator onto "Display popup pen statistics".
    QTimer::singleShot(0, [] {
        QWidget* m = QApplication::activePopupWidget();
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
    });
    const CPoint at = chart.graph->getPlotRect().CenterPoint();
    QTest::mouseClick(chart.widget(), Qt::RightButton, {}, QPoint(at.x, at.y));
    // A caption that is no longer empty is the sign that the hook has run and the vectors are
    // filled.
    ASSERT_TRUE(handler_test::pumpUntil([&] { return !caption.IsEmpty(); }));
    EXPECT_TRUE(chart.window.has(kQCCommandStatistics));
    EXPECT_EQ(caption, CString(u"Stats"));
    EXPECT_EQ(penItems, (std::vector<CString>{u"Flow"}));
    // fillStatistics adds six pairs per pen, with the status last. The ASSERT protects the
    // indexing that follows.
    ASSERT_EQ(flowLines.size(), 6u);
    // The first 13 characters are the label and arrow (7 + 1 + 4 + 1). The number behind them is
    // left out of the comparison.
    EXPECT_EQ(flowLines[0].Left(13), CString(u"Minimum ---> "));
    EXPECT_EQ(flowLines[5], CString(u"Status ---> OK, 600 points"));
}
