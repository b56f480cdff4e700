// The chart as an operator meets it in the handler tests: a time-series graph with two pens drawn
// through a graph manager into a small window that forwards its messages to the graph's handler as
// the control does (before or after its own handling), records the commands it receives and creates
// the toolbar's window when it is created.
#pragma once

#include "engine/graph/graph_manager.h"
#include "engine/graph/tests/polyline_pen.h"
#include "engine/graph/time_series_windows_handler.h"
#include "graph_fixture.h"
#include "platform/ui/desktop.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/tests/ui_fixture.h"
#include "platform/ui/window_class.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace handler_test {

// A graph that records what the handler asks of it; zoomToRect still moves the window.
class HandlerTestGraph : public graph_test::TestTimeSeriesGraph {
public:
    // Optional: while it is empty the tip text is empty too.
    std::function<CString(POINT)> tipText;
    std::vector<CRect> zooms;
    int cursorMoves = 0, properties = 0, statistics = 0;

    CString getDataTipText(POINT p) override { return tipText ? tipText(p) : CString(); }
    // Notes the rectangle before the base class acts on it, so tests can check both the request
    // and its effect.
    void zoomToRect(const RECT& r) override {
        zooms.push_back(r);
        TestTimeSeriesGraph::zoomToRect(r);
    }
    // This override and the two below only count and do not call the base class, so a test sees
    // the request without its usual effect.
    void cursorMoved() override { ++cursorMoves; }
    void showProperties() override { ++properties; }
    void showStatistics() override { ++statistics; }
};

// Stands in for the control. The manager is borrowed and must outlive the window. While the
// manager, its first graph or that graph's handler is absent, messages get only the default
// handling.
class HandlerTestWindow : public CWnd {
public:
    CQCGraphManager* manager = nullptr;
    std::vector<WPARAM> commands;
    bool toolbarCreated = false;

    CQCGraph* graph() const { return manager ? manager->getGraphAt(0) : nullptr; }
    CQCWindowsHandler* handler() const { return graph() ? graph()->getWindowsHandler() : nullptr; }
    BOOL createTop(int x = 40, int y = 40, int w = 640, int h = 420) {
        return CreateEx(0, nullptr, u"chart", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
    }
    // Compares the whole WPARAM, so a command sent with a notification code in its high word does
    // not match the bare id.
    bool has(UINT command) const {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }

protected:
    // The toolbar needs the handler, so the graph must have one before the window is created.
    // Otherwise toolbarCreated stays false, though the window is still made.
    int OnCreate(LPCREATESTRUCT cs) override {
        if (CWnd::OnCreate(cs) == -1) return -1;
        if (graph() && graph()->getToolbar() && handler())
            toolbarCreated = graph()->getToolbar()->create(handler());
        return 0;
    }
    void OnPaint() override {
        // Made before the check for a manager, because it marks the window as painted. Without it
        // Windows would keep sending WM_PAINT.
        CPaintDC dc(this);
        if (!manager) return;
        CRect client;
        GetClientRect(&client);
        manager->setBounds(client);
        manager->draw(&dc);
    }
    // Claims the background is erased, so nothing is wiped before the chart is painted over it.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    // Forwards in two steps: mouse, cursor, key-up and command messages reach the handler before
    // the default handling, key-down and focus changes after it.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        CQCWindowsHandler* h = handler();
        const CPoint p(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        const UINT flags = static_cast<UINT>(w);
        if (h) {
            switch (msg) {
            case WM_MOUSEMOVE:
                h->onMouseMove(flags, p);
                break;
            case WM_RBUTTONUP:
                h->onRButtonUp(flags, p, true);
                break;
            case WM_LBUTTONDOWN:
                h->onLButtonDown(flags, p, true);
                break;
            case WM_LBUTTONUP:
                h->onLButtonUp(flags, p, true);
                break;
            case WM_LBUTTONDBLCLK:
                h->onLButtonDblClk(flags, p, true);
                break;
            case WM_SETCURSOR:
                // If the handler has set the cursor, the message ends here, since the default
                // handling could set another one.
                if (h->onSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(w)), LOWORD(l), HIWORD(l)))
                    return TRUE;
                break;
            case WM_KEYUP:
                h->onKeyUp(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
                break;
            case WM_COMMAND:
                commands.push_back(w);
                h->onCommand(static_cast<UINT>(w), l);
                break;
            default:
                break;
            }
        }
        LRESULT r = CWnd::WindowProc(msg, w, l);
        // Fetched again, because the default handling may have run code that changed or removed
        // the handler.
        h = handler();
        if (!h) return r;
        switch (msg) {
        case WM_KEYDOWN:
            h->onKeyDown(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
            break;
        case WM_SETFOCUS:
            h->onSetFocus();
            // Repaints so that the chart can show its new focus state.
            Invalidate(FALSE);
            break;
        case WM_KILLFOCUS:
            h->onKillFocus();
            Invalidate(FALSE);
            break;
        default:
            break;
        }
        return r;
    }
};

// Registers one pen factory for both graph and series classes while it lives. Copying is barred
// because the copy's destructor would clear the registration early.
class PenFactoryScope {
public:
    PenFactoryScope() : m_factory(new PolylinePenFactory) {
        QCSetTimeSeriesClassFactory(m_factory);
        QCSetGraphClassFactory(m_factory);
    }
    ~PenFactoryScope() {
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }
    PenFactoryScope(const PenFactoryScope&) = delete;
    PenFactoryScope& operator=(const PenFactoryScope&) = delete;

private:
    CQCRefPtr<PolylinePenFactory> m_factory;
};

using uitest::pumpFor;
using uitest::pumpUntil;

inline std::string artifact(const char* name) {
    std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/engine_graph";
    // Creates missing parent folders too, and does no harm if the folder is already there.
    QDir().mkpath(QString::fromStdString(dir));
    return dir + "/" + name;
}

// A chart of two pens over ten minutes in a 640 x 420 window, painted once.
class ChartFixture {
public:
    // The order matters: the factories come first, then the graph and its pens, then the manager
    // and the handler, and the window last, because creating it already uses all of them.
    explicit ChartFixture(int x = 40, int y = 40) {
        vodid::gdi::ensureGuiApp();
        graph = new HandlerTestGraph();
        graph->init();
        graph_test::styleChart(graph, captionFont, textFont);
        graph->setCaption(u"Feed water");
        graph->setXAxisColor(0);
        graph->setYAxisColor(0);
        const CQCDateTime last(2024, 3, 5, 10, 30, 0, 0);
        const COLORREF colours[2] = {RGB(220, 0, 0), RGB(0, 110, 220)};
        for (int p = 0; p < 2; ++p) {
            CQCSeries* series = QCGetTimeSeriesClassFactory()->createSeries();
            graph->getSeriesSet()->add(series);
            series->setName(p == 0 ? u"Flow" : u"Level", true);
            series->setColor(colours[p]);
            std::vector<double> values;
            // One value for each second of the 600 second span. Flow swings between 32 and 48 and
            // Level between 52 and 68, so the two curves never cross.
            for (int i = 0; i < 600; ++i)
                values.push_back(40.0 + 20.0 * p + 8.0 * std::sin(i / (40.0 + 20 * p)));
            graph_test::addPoints(*series, values, last);
            series->setStartDate(last);
        }
        graph->setStartDate(last);
        graph->setDuration(CQCDuration(600, QCDurationSeconds));
        manager.addGraph(graph);
        manager.setOwnerWindow(&window);
        window.manager = &manager;
        // The handler is made before the control's window, as the control does.
        graph->setWindowsHandler(new CQCTimeSeriesWindowsHandler(&window));
        // Runs OnCreate before it returns, which makes the toolbar's window.
        window.createTop(x, y);
        repaint();
    }
    ~ChartFixture() {
        // Deletes the handler while its window still exists. The messages sent during
        // DestroyWindow then find no handler and are not forwarded.
        graph->setWindowsHandler(nullptr);
        window.DestroyWindow();
    }
    ChartFixture(const ChartFixture&) = delete;
    ChartFixture& operator=(const ChartFixture&) = delete;

    QWidget* widget() const { return vodid::ui::widgetOf(window.GetSafeHwnd()); }
    CQCWindowsHandler* handler() const { return graph->getWindowsHandler(); }
    void repaint() {
        window.Invalidate(FALSE);
        // Paints at once instead of waiting for the message loop. The short pump afterwards lets
        // remaining events run.
        window.UpdateWindow();
        pumpFor(20);
    }
    // The window as the screen shows it, with its child windows.
    QImage image() const { return vodid::ui::windowImageWithChildren(window.GetSafeHwnd()); }
    CPoint plotCenter() const { return graph->getPlotRect().CenterPoint(); }

    // Destroyed in reverse order: the window goes first, then the manager and the graph it points
    // to, and the factories last.
    PenFactoryScope scope;
    CFont captionFont, textFont;
    CQCRefPtr<HandlerTestGraph> graph;
    CQCGraphManager manager;
    HandlerTestWindow window;
};

} // namespace handler_test
