// A whole trend chart drawn through the graph manager: a time-series graph with three pens of a few
// hundred samples each, laid out and drawn off-screen into an 800 x 600 bitmap, checked by pixels,
// copied to the clipboard and printed to a PDF.
#include "engine/graph/graph_manager.h"
#include "engine/graph/tests/polyline_pen.h"
#include "graph_fixture.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/print_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>

using namespace graph_test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kCaption = RGB(0, 0, 128);
const COLORREF kPens[3] = {RGB(220, 0, 0), RGB(0, 110, 220), RGB(0, 150, 0)};
const char16_t* const kNames[3] = {u"Steam pressure", u"Feed water flow", u"Drum level"};

std::string artifact(const char* name) {
    QDir().mkpath(VODID_ARTIFACTS_DIR);
    std::string p = std::string(VODID_ARTIFACTS_DIR) + "/" + name;
    QFile::remove(QString::fromStdString(p));
    return p;
}

QRgb rgbOf(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

int countColour(const QImage& image, const CRect& r, COLORREF colour) {
    int n = 0;
    for (int y = std::max(0L + r.top, 0L); y < std::min<LONG>(r.bottom, image.height()); ++y)
        for (int x = std::max(0L + r.left, 0L); x < std::min<LONG>(r.right, image.width()); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (rgbOf(colour) & 0xFFFFFF);
    return n;
}

// Pixels that are clearly darker than the white background (text, lines).
int countInk(const QImage& image, const CRect& r) {
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, image.height()); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, image.width()); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// An axis drawn alone on a white canvas, with its layout from the last chart drawing, with or
// without its title; minor ticks are left out.
QImage drawAxisAlone(CQCAxis* axis, bool title) {
    const bool showLabel = axis->getShowLabel(), showMinor = axis->getShowMinorInterval();
    axis->setShowLabel(title);
    axis->setShowMinorInterval(false);
    Canvas canvas;
    canvas.dc.SetBkMode(TRANSPARENT);
    axis->draw(&canvas.dc);
    axis->setShowLabel(showLabel);
    axis->setShowMinorInterval(showMinor);
    return canvas.bmp.image();
}

// The boxes of an axis' title (what the title adds to the drawing) and of its tick labels (the ink
// of the drawing without the title, leaving out the axis line and the 3-pixel ticks beside it).
void axisTextBoxes(CQCAxis* axis, CRect& title, CRect& labels) {
    const QImage with = drawAxisAlone(axis, true), without = drawAxisAlone(axis, false);
    const CRect r = axis->getBounds();
    const int lineAt = axis->getPosition() == CQCAxis::PositionLeft     ? r.right
                       : axis->getPosition() == CQCAxis::PositionBottom ? r.top
                       : axis->getPosition() == CQCAxis::PositionTop    ? r.bottom
                                                                        : r.left;
    auto grow = [](CRect& box, int x, int y) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
    };
    title = labels = CRect(with.width(), with.height(), 0, 0);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) grow(title, x, y);
            const int across = axis->isHorizontal() ? y : x;
            if (std::abs(across - lineAt) > 3 && qGray(without.pixel(x, y)) < 128) grow(labels, x, y);
        }
}

class WholeChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        graph = new TestTimeSeriesGraph();
        graph->init();
        makeFont(captionFont, -18);
        makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        graph->setBackColor(kWhite);
        graph->setTextColor(kBlack);
        graph->setBorderColor(RGB(128, 128, 128));
        graph->setCaptionColor(kCaption);
        graph->setCaption(u"Boiler house: steam header");
        graph->setUnits(u"bar, t/h, mm");
        graph->setGraphName(u"Boiler 2");
        graph->setShowFocusMarker(false);
        graph->setXAxisColor(kBlack);
        graph->setYAxisColor(kBlack);
        graph->getXAxis()->setLabel(u"Time");
        graph->getYAxis()->setLabel(u"Value");

        // Three pens, 360 samples one second apart, over the same six minutes.
        const CQCDateTime last(2024, 3, 5, 10, 30, 0, 0);
        const double pi = std::acos(-1.0);
        for (int p = 0; p < 3; ++p) {
            CQCSeries* series = QCGetTimeSeriesClassFactory()->createSeries();
            graph->getSeriesSet()->add(series);
            series->setName(kNames[p], true);
            series->setColor(kPens[p]);
            series->getLineInfo().setWidth(2);
            std::vector<double> values;
            for (int i = 0; i < 360; ++i)
                values.push_back(40.0 + 15.0 * p + 8.0 * std::sin(2 * pi * i / (120.0 + 50 * p) + p));
            addPoints(*series, values, last);
            series->setStartDate(last); // the pen's leading edge: its newest sample
        }
        // The time window: the six minutes up to the last sample.
        graph->setDuration(CQCDuration(360, QCDurationSeconds));
        manager.addGraph(graph);
    }

    FactoryScope<PolylinePenFactory> scope;
    CFont captionFont, textFont;
    CQCRefPtr<TestTimeSeriesGraph> graph;
    CQCGraphManager manager;
};

} // namespace

TEST_F(WholeChartTest, ThreePensWithAxesLegendAndCaptionIn800x600) {
    Canvas canvas;
    manager.setBounds(CRect(0, 0, Canvas::kW, Canvas::kH));
    manager.draw(&canvas.dc);
    QImage image = canvas.bmp.image();
    image.save(QString::fromStdString(artifact("whole_chart.png")));

    const CRect plot = graph->getPlotRect();
    const CRect frame = graph->getFrameRect();
    const CRect chart = graph->getBounds();
    EXPECT_EQ(frame, CRect(0, 0, 800, 600));
    ASSERT_GT(plot.Width(), 400);
    ASSERT_GT(plot.Height(), 300);
    // Each pen draws in its colour inside the plot.
    for (int p = 0; p < 3; ++p)
        EXPECT_GT(countColour(image, plot, kPens[p]), 300) << "pen " << p;
    // Value labels left of the plot, time labels below it.
    EXPECT_GT(countInk(image, CRect(chart.left, plot.top, plot.left - 2, plot.bottom)), 40);
    EXPECT_GT(countInk(image, CRect(plot.left, plot.bottom + 2, plot.right, chart.bottom)), 40);
    // Each axis title stays clear of its tick labels, with a few clear pixels between them: the
    // value axis' turned title left of its labels, the time axis' title below its two-line labels.
    CQCAxis* axes[2] = {graph->getYAxis(), graph->getXAxis()};
    for (CQCAxis* axis : axes) {
        CRect title, labels;
        axisTextBoxes(axis, title, labels);
        ASSERT_FALSE(title.IsRectEmpty());
        ASSERT_FALSE(labels.IsRectEmpty());
        if (axis->isHorizontal())
            EXPECT_GE(title.top - labels.bottom, 3) << "time axis";
        else
            EXPECT_GE(labels.left - title.right, 3) << "value axis";
    }
    // The newest time label is kept inside the chart: no text on or beside the border line at its
    // right edge (the border is grey, lighter than the ink counted).
    const CRect timeBand = graph->getXAxis()->getBounds();
    EXPECT_EQ(countInk(image, CRect(frame.right - 2, timeBand.top + 1, frame.right, timeBand.bottom)), 0);
    EXPECT_GT(countInk(image, CRect(frame.right - 60, timeBand.top + 1, frame.right, timeBand.bottom)), 20);
    // The caption in its colour above the chart area.
    EXPECT_GT(countColour(image, CRect(frame.left, frame.top, frame.right, chart.top), kCaption), 30);
    // The legend shows a swatch of every pen.
    ASSERT_NE(graph->getLegend(), nullptr);
    const CRect legend = graph->getLegend()->getBounds();
    ASSERT_FALSE(legend.IsRectEmpty());
    for (int p = 0; p < 3; ++p)
        EXPECT_GT(countColour(image, legend, kPens[p]), 4) << "legend swatch " << p;
    EXPECT_GT(countInk(image, legend), 40); // heading and names

    // The clipboard gets the same image.
    ASSERT_TRUE(manager.copyToClipboard());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    auto handle = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    ASSERT_NE(handle, nullptr);
    QImage copied = CBitmap::FromHandle(handle)->image();
    ::CloseClipboard();
    EXPECT_EQ(copied.size(), QSize(800, 600));
    for (int p = 0; p < 3; ++p)
        EXPECT_GT(countColour(copied, plot, kPens[p]), 300) << "copied pen " << p;
}

// With multi-language texts off the graph's default axis titles, ids without a text, are not drawn.
TEST_F(WholeChartTest, DefaultAxisTitlesShowNoIdWithMultiLanguageOff) {
    graph->getXAxis()->setLabel(u"{GraphXAxis}");
    graph->getYAxis()->setLabel(u"{GraphYAxis}");
    Canvas canvas;
    manager.setBounds(CRect(0, 0, Canvas::kW, Canvas::kH));
    manager.draw(&canvas.dc);
    canvas.bmp.image().save(QString::fromStdString(artifact("whole_chart_default_titles.png")));
    CQCAxis* axes[2] = {graph->getYAxis(), graph->getXAxis()};
    for (CQCAxis* axis : axes) {
        CRect title, labels;
        axisTextBoxes(axis, title, labels);
        EXPECT_TRUE(title.IsRectEmpty()) << (axis->isHorizontal() ? "time axis" : "value axis");
        EXPECT_FALSE(labels.IsRectEmpty());
    }
}

TEST_F(WholeChartTest, PrintsTheChartOnAPdfPage) {
    std::string pdf = artifact("whole_chart.pdf");
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        if (r.kind != vodid::ui::ModalKind::PrintDialog) return vodid::ui::kModalRun;
        dynamic_cast<CPrintDialog*>(r.dialog)->choosePdfFile(CString(pdf.c_str()), 150);
        return IDOK;
    });
    CommandWindow window;
    ASSERT_TRUE(window.createTop());
    graph->setWindowsHandler(new CQCWindowsHandler(&window));
    manager.setOwnerWindow(&window);
    EXPECT_TRUE(manager.print(true));
    QFileInfo info(QString::fromStdString(pdf));
    ASSERT_TRUE(info.exists());
    // Fonts and the pens' paths make the page far larger than an empty one (about 1 KB).
    EXPECT_GT(info.size(), 8000);
    QFile f(info.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray all = f.readAll();
    EXPECT_TRUE(all.startsWith("%PDF-"));
    EXPECT_EQ(all.count("/Type /Page\n") + all.count("/Type /Page ") + all.count("/Type /Page/") +
                  all.count("/Type /Page>"),
              1);
    // Without a PDF renderer at hand, read the page's drawing: the compressed content streams hold
    // the pens' stroke colours and their many line pieces.
    QByteArray content;
    for (qsizetype at = all.indexOf("stream"); at >= 0; at = all.indexOf("stream", at + 6)) {
        qsizetype start = at + 6;
        if (start < all.size() && all[start] == '\r') ++start;
        if (start < all.size() && all[start] == '\n') ++start;
        qsizetype end = all.indexOf("endstream", start);
        if (end < 0) break;
        QByteArray packed = all.mid(start, end - start);
        packed.prepend(QByteArray("\x00\x10\x00\x00", 4)); // qUncompress wants a size hint first
        content += qUncompress(packed);
        at = end;
    }
    for (int p = 0; p < 3; ++p) {
        const double want[3] = {GetRValue(kPens[p]) / 255.0, GetGValue(kPens[p]) / 255.0,
                                GetBValue(kPens[p]) / 255.0};
        bool found = false;
        for (const QByteArray& line : content.split('\n')) {
            QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 4 || parts[3] != "SCN") continue;
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::fabs(parts[c].toDouble() - want[c]) < 0.002;
            found = found || same;
        }
        EXPECT_TRUE(found) << "stroke colour of pen " << p;
    }
    EXPECT_GT(content.count(" l\n"), 500);
    graph->setWindowsHandler(nullptr);
}
