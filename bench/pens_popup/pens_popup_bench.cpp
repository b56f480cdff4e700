// A keystroke in the pens quick-settings popup, from the key to the repainted control, against one draw
// of the same chart into a memory DC in the same run (ratio = keystroke / draw): an 800 x 600 control
// with 8 pens of 100,000 samples. The key goes into the first row's Min field, alternating "1" and "2"
// over its selected text, so that every keystroke writes PlotMin and repaints.
#include "bench/bench_smoke.h"
#include "bench/polyline_baseline.h"
#include "bench/random_walk_pens.h"
#include "control/tests/control_host.h"
#include "dialogs/pens_popup.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/window_class.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using control_test::ControlHost;
using Clock = std::chrono::steady_clock;

// One benchmark hosts a live control, fills its graph with pens, opens the popup and finds the
// line edit behind the first row's Min field; if the control or that field cannot be had, the run
// is skipped with an error. Each iteration then times a key click and, separately, a draw through
// the control's own graph manager into a private bitmap. Only the click counts as the iteration's
// time, while the draw feeds the counters. After each pair the pen's PlotMin is compared with the
// typed digit, so a key that missed the pen ends as an error instead of a flattering figure.
constexpr int kWidth = 800, kHeight = 600;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_PopupKeystroke(benchmark::State& state) {
    vodid::gdi::ensureGuiApp();
    ControlHost host;
    host.site.position = {0, 0, kWidth, kHeight};
    if (!host.create() || FAILED(host.initNew())) {
        state.SkipWithError("the control could not be created");
        return;
    }
    host.host.createTop(kWidth, kHeight);
    if (FAILED(host.activate())) {
        state.SkipWithError("the control could not be activated");
        return;
    }
    CTRENDCtrl* ctrl = host.ctrl;
    const int samples = static_cast<int>(state.range(0));
    std::vector<COLORREF> colours(vodid::bench::kPenColors, vodid::bench::kPenColors + 8);
    vodid::bench::addRandomWalkPens(ctrl->GetGraph(), QCGetTimeSeriesClassFactory(), 8, samples,
                                    colours.data());
    ctrl->GetGraph()->setUseSingleAxis(false); // each pen its own axis: Min is editable
    CQCSeriesSet* pens = ctrl->GetGraph()->getSeriesSet();
    for (int i = 0; i < pens->getCount(); ++i)
        pens->getAt(i)->setAutoYScale(false);
    QCoreApplication::processEvents();

    ctrl->ClosePensPopup();
    ctrl->ShowPensPopup();
    auto* popup = dynamic_cast<CPensPopup*>(ctrl->GetPensPopup());
    // Each lookup passes null on to the next, so the single test of edit below covers a missing
    // popup, row or field as well as a widget that is not a QLineEdit.
    CPenBarDlg* row = popup ? popup->GetRow(0) : nullptr;
    CWnd* minField = row ? row->GetDlgItem(IDC_PB_MIN) : nullptr;
    auto* edit = minField ? qobject_cast<QLineEdit*>(vodid::ui::widgetOf(minField->GetSafeHwnd())) : nullptr;
    if (!edit) {
        state.SkipWithError("the popup shows no Min field");
        return;
    }
    edit->setFocus();
    // Events raised by the focus change are handled here, ahead of the first timed key.
    QCoreApplication::processEvents();

    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    CBitmap bitmap;
    // The screen DC supplies the pixel format: in GDI a new memory DC holds a monochrome bitmap,
    // and a bitmap made compatible with it would be monochrome too.
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    CBitmap* old = memory.SelectObject(&bitmap);
    CQCGraphManager& manager = ctrl->GetGraphManager();
    auto* pen = dynamic_cast<CSeries*>(ctrl->GetGraph()->getSeriesSet()->getAt(0));

    double keystroke = 0, draw = 0;
    bool one = true;
    int64_t wrong = 0;
    for (auto _ : state) {
        // Selecting lies outside the timed span. Without it the digits would pile up: three keys
        // would leave 121 in the field instead of 1.
        edit->selectAll();
        const double want = one ? 1 : 2;
        auto t0 = Clock::now();
        // keyClick delivers press and release before it returns, so what their handlers do
        // directly falls between t0 and t1.
        QTest::keyClick(edit, one ? Qt::Key_1 : Qt::Key_2);
        auto t1 = Clock::now();
        manager.setBounds(CRect(0, 0, kWidth, kHeight));
        manager.draw(&memory);
        auto t2 = Clock::now();
        if (!pen || pen->GetPlotMin() != want) ++wrong;
        one = !one;
        keystroke += seconds(t1 - t0);
        draw += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    // The bitmap is declared after the DC and so destroyed first; it must be deselected before
    // that.
    memory.SelectObject(old);
    ctrl->ClosePensPopup();
    if (wrong) state.SkipWithError("a keystroke did not reach the pen");
    state.counters["keystroke_ms"] = 1000 * keystroke / double(state.iterations());
    state.counters["memory_dc_draw_ms"] = 1000 * draw / double(state.iterations());
    // Both sums cover the same iterations, so their quotient equals the ratio of the averages: 60
    // ms against 40 ms gives 1.5.
    state.counters["ratio"] = draw > 0 ? keystroke / draw : 0;
}
BENCHMARK(BM_PopupKeystroke)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
