/*
 * Runs a strip of icon buttons and a jog bar that steer a time-series chart through the window its
 * handler supplies. create has to succeed first, since the window methods return early until it
 * has. Button clicks and single steps of the jog bar become WM_COMMAND messages to the control. A
 * thumb drag instead passes through jog, which works out a target, then updateTip, which shows it,
 * and on release endJog, which moves the graph directly. The drag's start and target stay in
 * members between those messages.
 */
#include "engine/graph/toolbar.h"

#include "engine/graph/date_format.h"
#include "engine/graph/time_series_graph.h"
#include "engine/graph/windows_handler.h"
#include "platform/base/tick_count.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/button.h"
#include "platform/ui/cursor.h"
#include "platform/ui/image_list.h"
#include "platform/ui/resources.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window_class.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The controls in layout order; every entry but the jog bar takes the next icon of the strip.
constexpr UINT kButtonTable[] = {IDC_QC_PAN_BACK, IDC_QC_JOG,      IDC_QC_PAN_FORWARD,  IDC_QC_ZOOM_SELECT,
                                 IDC_QC_ZOOM_IN,  IDC_QC_ZOOM_OUT, IDC_QC_ZOOM_RESTORE, IDC_QC_STOP,
                                 IDC_QC_RESTART,  IDC_QC_CONFIGURE};
// Has to equal the fill colour in makeButtonStrip: the image list masks out this colour, and a
// mismatch would leave each icon on a coloured box.
constexpr COLORREF kTransparent = RGB(0xC0, 0xFF, 0xC0);
constexpr int kImageWidth = 12, kImageHeight = 11, kImageCount = 10;
// The thumb rests at 500. Windows stops it at range - page + 1 = 1000 - 10 + 1 = 991, so the right
// end lies 491 from the middle and the left end 500.
constexpr int kJogRange = 1000, kJogPage = 10;
// Commands the toolbar sends to the control.
constexpr UINT kCmdZoomSelect = 32004, kCmdZoomIn = 32008, kCmdZoomOut = 32009, kCmdZoomRestore = 32010,
               kCmdStop = 32014, kCmdRestart = 32015, kCmdPanOlder = 32016, kCmdPanNewer = 32017,
               kCmdStepNewer = 32018, kCmdStepOlder = 32019, kCmdConfigure = 32021;

using vodid::ui::control;
using vodid::ui::DialogItem;
using vodid::ui::DialogTemplate;

// Without BS_ICON the button would not show the icon that create sends it with BM_SETIMAGE.
DialogItem iconButton(UINT id, short x) {
    return control(u"", static_cast<int>(id), u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, x,
                   0, 12, 11);
}

// Positions are dialog units and only a starting layout: the bar covers 13 to 65 (13 + 52) and pan
// forward starts at 65. layout stretches the bar and moves the buttons after it.
const DialogTemplate kToolbarTemplate{
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_3DLOOK | DS_CONTROL | DS_SETFOREGROUND,
    WS_EX_TOOLWINDOW,
    0,
    0,
    174,
    11,
    u"",
    8,
    u"MS Sans Serif",
    {iconButton(IDC_QC_PAN_BACK, 1),
     control(u"", IDC_QC_JOG, u"SCROLLBAR", WS_VISIBLE | SBS_HORZ, 13, 0, 52, 11),
     iconButton(IDC_QC_PAN_FORWARD, 65), iconButton(IDC_QC_ZOOM_SELECT, 78), iconButton(IDC_QC_ZOOM_IN, 90),
     iconButton(IDC_QC_ZOOM_OUT, 102), iconButton(IDC_QC_ZOOM_RESTORE, 114), iconButton(IDC_QC_STOP, 126),
     iconButton(IDC_QC_RESTART, 138), iconButton(IDC_QC_CONFIGURE, 150)}};
const vodid::ui::DialogResource kToolbarResource(kQCToolbarTemplate, kToolbarTemplate);

const vodid::ui::StringResource kToolbarStrings{{kCmdZoomSelect, u"Select zoom area"},
                                                {kCmdZoomIn, u"Zoom in by 2x"},
                                                {kCmdZoomOut, u"Zoom out by 2x"},
                                                {kCmdZoomRestore, u"Restore 1:1 zoom"}};

// The button images: ten 12 x 11 cells on the transparent colour, in icon order (pan back, pan
// forward, zoom select, zoom in, zoom out, restore, stop, restart, configure, spare).
QImage makeButtonStrip() {
    // RGB32 carries no transparency, so the background is a key colour instead. The cells must
    // follow kButtonTable without the jog bar, because create pairs icons and buttons by counting.
    QImage strip(kImageWidth * kImageCount, kImageHeight, QImage::Format_RGB32);
    strip.fill(QColor(0xC0, 0xFF, 0xC0));
    QPainter p(&strip);
    const QColor ink(0, 0, 0), blue(0, 0, 160), red(176, 0, 0), green(0, 128, 0);
    // Translations add up, so the old one is reset first: cell(3) starts at x = 36. Pen and brush
    // do carry over from the cell before, and nothing clips a shape to its 12 pixels.
    auto cell = [&](int i) {
        p.resetTransform();
        p.translate(i * kImageWidth, 0);
    };
    auto triangle = [&](QPointF a, QPointF b, QPointF c, const QColor& colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({a, b, c}));
    };
    auto magnifier = [&](bool plus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1));
        p.drawEllipse(QRectF(1.5, 0.5, 6, 6));
        p.drawLine(QPointF(7, 7), QPointF(10, 10));
        p.drawLine(QPointF(3, 3.5), QPointF(6, 3.5));
        if (plus) p.drawLine(QPointF(4.5, 2), QPointF(4.5, 5));
    };
    cell(0);
    triangle({8, 1}, {8, 10}, {3, 5.5}, blue);
    cell(1);
    triangle({4, 1}, {4, 10}, {9, 5.5}, blue);
    cell(2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1, Qt::DotLine));
    p.drawRect(QRectF(1.5, 1.5, 8, 7));
    cell(3);
    magnifier(true);
    cell(4);
    magnifier(false);
    cell(5);
    p.setPen(QPen(ink, 1));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 5));
    p.drawText(QRectF(0, 0, kImageWidth, kImageHeight), Qt::AlignCenter, QStringLiteral("1:1"));
    cell(6);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRect(QRectF(2, 2, 7, 7));
    cell(7);
    triangle({3, 1}, {3, 10}, {9.5, 5.5}, green);
    cell(8);
    p.setPen(QPen(ink, 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(1.5, 1.5, 8, 7));
    p.drawLine(QPointF(3, 4), QPointF(8, 4));
    p.drawLine(QPointF(3, 6.5), QPointF(8, 6.5));
    // Ends painting before the return, which may move the image out from under an active painter.
    p.end();
    return strip;
}
const vodid::ui::BitmapResource kButtonBitmap(kQCToolbarBitmap, makeButtonStrip);

// Null without a handler, without a graph, or when the graph is of another kind; callers then
// ignore the pan or jog.
CQCTimeSeriesGraph* timeSeriesGraphOf(CQCWindowsHandler* handler) {
    return handler ? dynamic_cast<CQCTimeSeriesGraph*>(handler->getGraph()) : nullptr;
}

// True when left means older. The graph must not be null. jog tests for the reversed values 1 and
// 3 itself, so a new direction value has to be handled in both places.
bool normalDirection(const CQCTimeSeriesGraph* graph) {
    const LONG d = graph->getChartDirection();
    return d == 0 || d == 2;
}

} // namespace

// The range entry relies on the button ids being consecutive, 1100 to 1109. The jog bar's 1102
// falls inside it, and OnButton drops that id in its default case.
BEGIN_MESSAGE_MAP(CQCToolbar, CDialog)
ON_COMMAND_RANGE(IDC_QC_PAN_BACK, IDC_QC_CONFIGURE, OnButton)
ON_WM_HSCROLL()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQCToolbar::CQCToolbar() = default;

// The window goes while this is still a CQCToolbar, so that WM_DESTROY can reach OnDestroy and the
// icons are freed. The tip belongs to the control's window, not to the dialog, and needs its own
// call.
CQCToolbar::~CQCToolbar() {
    if (m_created && GetSafeHwnd()) DestroyWindow();
    m_tipWindow.DestroyWindow();
}

CWnd* CQCToolbar::control() const {
    CWnd* c = m_handler ? m_handler->getControl() : nullptr;
    return c && c->GetSafeHwnd() ? c : nullptr;
}

void CQCToolbar::sendCommand(UINT command) {
    if (CWnd* c = control()) c->SendMessage(WM_COMMAND, command, 0);
}

DWORD CQCToolbar::tickCount() const {
    return GetTickCount();
}

// Returns false when the control has no window or the toolbar already has one. Missing icons or a
// missing tip window do not make it fail. m_created is set last, so methods called during the
// setup still see an unfinished toolbar.
bool CQCToolbar::create(CQCWindowsHandler* handler) {
    if (!handler) return false;
    m_handler = handler;
    CWnd* parent = control();
    if (!parent || GetSafeHwnd()) return false;
    if (!CDialog::Create(kQCToolbarTemplate, parent) || !GetSafeHwnd()) return false;

    if (!m_imageList) m_imageList = std::make_unique<CImageList>();
    m_imageList->DeleteImageList();
    if (m_imageList->Create(kQCToolbarBitmap, kImageWidth, 20, kTransparent)) {
        int index = -1;
        for (UINT id : kButtonTable) {
            if (id == IDC_QC_JOG) continue;
            // Counts icons, not table entries: the jog bar is skipped, so pan forward is entry 2
            // but takes icon 1. ExtractIcon makes a new icon for each button, which OnDestroy has
            // to free.
            ++index;
            if (HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(id)))
                ::SendMessage(button, BM_SETIMAGE, IMAGE_ICON,
                              reinterpret_cast<LPARAM>(m_imageList->ExtractIcon(index)));
        }
    }

    if (HWND bar = ::GetDlgItem(m_hWnd, IDC_QC_JOG)) {
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                        0,
                        kJogRange,
                        kJogPage,
                        kJogRange / 2,
                        0};
        ::SetScrollInfo(bar, SB_CTL, &info, TRUE);
    }

    registerTipClass();
    if (m_tipWindow.CreateEx(WS_EX_TOOLWINDOW, u"QCScrollTip", u"ScrollTip",
                             WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS, CRect(0, 0, 62, 28), parent, 0)) {
        LOGFONT lf{};
        if (::GetObject(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf) &&
            m_tipFont.CreateFontIndirect(&lf)) {
            CDC* dc = m_tipWindow.GetDC();
            CFont* old = dc->SelectObject(&m_tipFont);
            CRect r(0, 0, 0, 0);
            dc->DrawText(CString(u"MM/DD/YY\nHH:MM:SS"), &r, DT_CENTER | DT_CALCRECT);
            r.InflateRect(2, 1);
            m_tipWindow.SetWindowPos(nullptr, 0, 0, r.Width(), r.Height(),
                                     SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
            dc->SelectObject(old);
            m_tipWindow.ReleaseDC(dc);
        }
    }
    m_created = true;
    return true;
}

// The tip has no paint code of its own: DefWindowProc only erases it, and updateTip draws the text
// straight onto the window. The class must exist before create makes the tip.
void CQCToolbar::registerTipClass() {
    if (m_tipClassRegistered) return;
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(10));
    wc.lpszClassName = u"QCScrollTip";
    if (!RegisterClass(&wc)) AfxThrowResourceException();
    m_tipClassRegistered = true;
}

void CQCToolbar::show() {
    if (m_created && GetSafeHwnd()) ShowWindow(SW_SHOWNORMAL);
}

void CQCToolbar::hide() {
    if (m_created && GetSafeHwnd()) ShowWindow(SW_HIDE);
}

void CQCToolbar::refresh() {
    if (!m_created || !GetSafeHwnd()) return;
    // The second test is needed for a wrapped counter: from 4294967040 to 100 the difference is
    // only 356. RedrawWindow merely marks the window here; the painting follows in draw or the
    // message loop.
    const DWORD now = tickCount();
    // Unsigned difference: a counter that wrapped since the last refresh redraws at once.
    if (now - m_lastRefresh > 1000 || now < m_lastRefresh) {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        m_lastRefresh = tickCount();
    }
}

void CQCToolbar::layout(CDC*) {
    if (!m_created || !GetSafeHwnd()) return;
    const CRect& bounds = getBounds();
    SetWindowPos(nullptr, bounds.left, bounds.top, bounds.Width(), bounds.Height(),
                 SWP_NOZORDER | SWP_SHOWWINDOW);

    // Measured once and kept, as the buttons keep their size. The 4 added below leaves room for
    // gaps.
    if (m_buttonsWidth == 0) {
        for (UINT id : kButtonTable) {
            if (id == IDC_QC_JOG) continue;
            if (CWnd* button = GetDlgItem(static_cast<int>(id))) {
                CRect r;
                button->GetWindowRect(&r);
                m_buttonsWidth += r.Width();
            }
        }
        m_buttonsWidth += 4;
    }

    CWnd* bar = GetDlgItem(IDC_QC_JOG);
    if (!bar) return;
    CRect barRect;
    bar->GetWindowRect(&barRect);
    ScreenToClient(&barRect);
    // With nine 20-pixel buttons the sum is 184, so 600 pixels of bounds give a bar of 416. If it
    // starts at 22 it ends at 438, and the buttons after it go to 439, 459 and so on. An unchanged
    // width returns early, since those buttons already stand right.
    const int width = bounds.Width() - m_buttonsWidth;
    if (width == barRect.Width()) return;
    bar->SetWindowPos(nullptr, 0, 0, width, barRect.Height(), SWP_NOMOVE | SWP_NOZORDER);
    bar->GetWindowRect(&barRect);
    ScreenToClient(&barRect);
    int placed = 0;
    bool after = false;
    for (UINT id : kButtonTable) {
        if (id == IDC_QC_JOG) {
            after = true;
            continue;
        }
        if (!after) continue;
        CWnd* button = GetDlgItem(static_cast<int>(id));
        if (!button) continue;
        CRect r;
        button->GetWindowRect(&r);
        ScreenToClient(&r);
        button->SetWindowPos(nullptr, barRect.right + 1 + placed, r.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        placed += r.Width();
    }
}

// Turning real-time control off also turns panning off: (true, true, false, true) leaves only zoom
// and configure enabled. The flags are stored before the window check, so isEnabled answers even
// without a window.
void CQCToolbar::enableButtons(bool pan, bool zoom, bool realtimeOnOff, bool runtimeConfig) {
    if (!realtimeOnOff) pan = false;
    m_enabled[0] = pan;
    m_enabled[1] = zoom;
    m_enabled[2] = realtimeOnOff;
    m_enabled[3] = runtimeConfig;
    if (!GetSafeHwnd()) return;
    for (UINT id : kButtonTable) {
        bool enable = runtimeConfig;
        if (id == IDC_QC_PAN_BACK || id == IDC_QC_PAN_FORWARD || id == IDC_QC_JOG)
            enable = pan;
        else if (id >= IDC_QC_ZOOM_SELECT && id <= IDC_QC_ZOOM_RESTORE)
            enable = zoom;
        else if (id == IDC_QC_STOP || id == IDC_QC_RESTART)
            enable = realtimeOnOff;
        if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CQCToolbar::draw(CDC* dc) {
    if (m_created && GetSafeHwnd() && dc) UpdateWindow();
}

CSize CQCToolbar::getExtent(CDC*) {
    if (!m_created || !GetSafeHwnd()) return CSize(0, 0);
    CRect r;
    GetClientRect(&r);
    return CSize(r.Width(), r.Height());
}

void CQCToolbar::OnButton(UINT id) {
    if (!control()) return;
    UINT command = 0;
    switch (id) {
    case IDC_QC_PAN_BACK:
    case IDC_QC_PAN_FORWARD: {
        CQCTimeSeriesGraph* graph = timeSeriesGraphOf(m_handler);
        if (!graph) return;
        // Back means older in a normal chart. In a reversed one the comparison flips: back gives
        // true == false, hence newer, and forward gives false == false, hence older.
        command = (id == IDC_QC_PAN_BACK) == normalDirection(graph) ? kCmdPanOlder : kCmdPanNewer;
        break;
    }
    case IDC_QC_ZOOM_SELECT:
        command = kCmdZoomSelect;
        break;
    case IDC_QC_ZOOM_IN:
        command = kCmdZoomIn;
        break;
    case IDC_QC_ZOOM_OUT:
        command = kCmdZoomOut;
        break;
    case IDC_QC_ZOOM_RESTORE:
        command = kCmdZoomRestore;
        break;
    case IDC_QC_STOP:
        command = kCmdStop;
        break;
    case IDC_QC_RESTART:
        command = kCmdRestart;
        break;
    case IDC_QC_CONFIGURE:
        command = kCmdConfigure;
        break;
    default:
        return;
    }
    sendCommand(command);
}

// A button does not own the icon set on it. Setting a null image returns the old icon, which is
// destroyed here. The children still exist at this point, because WM_DESTROY reaches the parent
// first.
void CQCToolbar::OnDestroy() {
    for (UINT id : kButtonTable) {
        if (id == IDC_QC_JOG) continue;
        if (HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(id)))
            DestroyIcon(reinterpret_cast<HICON>(::SendMessage(button, BM_SETIMAGE, IMAGE_ICON, 0)));
    }
    CDialog::OnDestroy();
}

void CQCToolbar::OnHScroll(UINT code, UINT pos, CScrollBar*) {
    CQCTimeSeriesGraph* graph = timeSeriesGraphOf(m_handler);
    if (!control() || !graph) return;
    const bool normal = normalDirection(graph);
    switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
    case SB_LEFT:
        sendCommand(normal ? kCmdStepOlder : kCmdStepNewer);
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
    case SB_RIGHT:
        sendCommand(normal ? kCmdStepNewer : kCmdStepOlder);
        break;
    case SB_THUMBTRACK:
        // jog has to run first, since updateTip shows the target that it stores.
        jog(static_cast<int>(pos));
        updateTip(static_cast<int>(pos));
        break;
    // No case here sets the scroll position, so on release Windows puts the thumb back where
    // create left it, at 500.
    case SB_THUMBPOSITION:
        m_tipWindow.ShowWindow(SW_HIDE);
        m_jogging = false;
        endJog();
        break;
    default:
        break;
    }
}

// Grows exponentially for fine control near the middle and long reach at the ends. With mid 500,
// distance 0 gives 0, distance 100 gives (e^1.8 - 1) / 4 = 1.26 and distance 500 gives about 2025.
double CQCToolbar::jogSpeed(int distance, int mid) {
    if (mid <= 0) return 0.0;
    return (std::exp(distance / (mid / 9.0)) - 1.0) / 4.0;
}

void CQCToolbar::jog(int position) {
    CQCTimeSeriesGraph* graph = timeSeriesGraphOf(m_handler);
    if (!graph) return;
    const bool timeBased = graph->getTimeBased();
    // The start is taken once per drag, before the stop command. Later thumb positions are offsets
    // from it, so moving the thumb back to the middle brings the target back to the start.
    if (!m_jogging) {
        m_jogging = true;
        m_jogStartDate = graph->getStartDate().toOleDate();
        if (!timeBased) m_jogStartId = graph->getStartID();
        sendCommand(kCmdStop);
    }
    int minPos = 0, maxPos = kJogRange;
    if (HWND bar = ::GetDlgItem(m_hWnd, IDC_QC_JOG)) {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
        if (::GetScrollInfo(bar, SB_CTL, &info)) minPos = info.nMin, maxPos = info.nMax;
    }
    const int mid = (maxPos - minPos) / 2;
    const int distance = std::abs(position - mid);
    double speed = jogSpeed(distance, mid);
    // Sample charts scale by the visible count: a speed of 1.262 with 200 samples moves 252.48
    // ids, so from id 1000 the target is 1252 to the right and 747 to the left.
    if (!timeBased) speed *= static_cast<double>(graph->getDuration().getCount());
    if (position < mid) speed = -speed;
    const LONG direction = graph->getChartDirection();
    if (direction == 1 || direction == 3) speed = -speed;
    m_jogDate = m_jogStartDate + speed;
    if (!timeBased) {
        // The target stays a valid sample id however far the jog reaches.
        const double id = static_cast<double>(static_cast<uint32_t>(m_jogStartId)) + speed;
        // Clamped before the cast, because converting a double outside the range of LONG is
        // undefined.
        m_jogId = static_cast<LONG>(std::clamp(std::trunc(id), 0.0, 2147483647.0));
    }
}

void CQCToolbar::updateTip(int position) {
    CQCTimeSeriesGraph* graph = timeSeriesGraphOf(m_handler);
    HWND bar = ::GetDlgItem(m_hWnd, IDC_QC_JOG);
    if (!graph || !bar || !m_tipWindow.GetSafeHwnd()) return;

    CString text;
    if (graph->getTimeBased()) {
        CQCDateTime date = CQCDateTime::fromOleDate(m_jogDate);
        if (!graph->getSliderUTC()) date = date.toLocal();
        text = CQCDateFormat(CQCDateFormat::kDefaultId).format(date);
    } else {
        text.Format(u"ID:\n%u", static_cast<UINT>(m_jogId));
    }

    CDC* dc = m_tipWindow.GetDC();
    CFont* old = m_tipFont.GetSafeHandle() ? dc->SelectObject(&m_tipFont) : nullptr;
    CRect fit(0, 0, 0, 0);
    dc->DrawText(text, &fit, DT_CENTER | DT_CALCRECT);
    fit.InflateRect(2, 1);
    if (old) dc->SelectObject(old);
    m_tipWindow.ReleaseDC(dc);
    // The tip grows to the text it shows (a locale's date may be longer than the pattern it was sized by).
    CRect client;
    m_tipWindow.GetClientRect(&client);
    CRect window;
    m_tipWindow.GetWindowRect(&window);
    const CSize frame(window.Width() - client.Width(), window.Height() - client.Height());
    // Taking the larger of both sizes means the tip grows but does not shrink during a drag.
    const CSize size(std::max(client.Width(), fit.Width()), std::max(client.Height(), fit.Height()));

    CRect r;
    ::GetClientRect(bar, &r);
    ClientToScreen(&r);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ::GetScrollInfo(bar, SB_CTL, &info);
    // The highest position the thumb can reach, 991, and at least 1 so the division below is
    // valid. With a bar 230 wide, position 500 gives 500 * 200 / 991 = 100, plus 15 = 115, the
    // middle of the bar.
    const int limit = std::max(1, info.nMax - std::max(0, static_cast<int>(info.nPage) - 1));
    const int x = r.left + position * (r.Width() - 30) / limit + 15;
    const int y = r.top - size.cy;
    ::SetWindowPos(m_tipWindow.GetSafeHwnd(), HWND_TOPMOST, x, y, size.cx + frame.cx, size.cy + frame.cy,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The first paint of a new window erases it: let it happen before drawing on it.
    m_tipWindow.UpdateWindow();

    dc = m_tipWindow.GetDC();
    m_tipWindow.GetClientRect(&client);
    dc->FillSolidRect(&client, dc->GetBkColor());
    old = m_tipFont.GetSafeHandle() ? dc->SelectObject(&m_tipFont) : nullptr;
    dc->DrawText(text, &client, DT_CENTER);
    if (old) dc->SelectObject(old);
    m_tipWindow.ReleaseDC(dc);
}

// Uses the target of the last jog call. The drag stopped real-time updating and nothing here
// restarts it.
void CQCToolbar::endJog() {
    CQCTimeSeriesGraph* graph = timeSeriesGraphOf(m_handler);
    if (!graph) return;
    if (graph->getTimeBased())
        graph->moveWindowToDate(m_jogDate);
    else
        graph->moveWindowToId(m_jogId);
}
