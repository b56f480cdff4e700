/*
 * Holds a chart's common settings and parts, paints them in a fixed order and carries the settings
 * to and from a property node. The parts come from the installed class factory in init, and each
 * use tests for a missing one. Every drawing starts with prepareDC, which sets the context's modes
 * and, for a printer, its scale; then come the scale factors, the header and the parts, with the
 * legend painted last. Text colour and font set on the graph are also handed to the parts that
 * show text.
 */
#include "engine/graph/graph.h"

#include "engine/core/debug_trace.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/wnd.h"

namespace {

// The key under which a translated caption is stored; m_caption then holds this key instead of the
// text.
constexpr const char16_t* kCaptionId = u"{GraphCaption}";

// One value shared by all graphs. As a local static it is built on first use, so it does not
// depend on the order in which global objects are initialised.
CString& chartFileExtension() {
    static CString extension;
    return extension;
}

// Selects a font when it has been made; answers the font it replaced (null when nothing changed).
CFont* selectFont(CDC* dc, CFont& font) {
    return font.GetSafeHandle() ? dc->SelectObject(&font) : nullptr;
}
void restoreFont(CDC* dc, CFont* previous) {
    if (previous) dc->SelectObject(previous);
}

} // namespace

CQCGraph::CQCGraph() = default;

CQCGraph::CQCGraph(const RECT& bounds) : CQCDrawable(bounds) {}

CQCGraph::~CQCGraph() {
    QCTrace(u"~CQCGraph()\n");
    // The graph owns the handler and the legend. Each member is cleared before the delete, so code
    // that runs during the deletion and looks at the graph finds null instead of a half-destroyed
    // object.
    CQCWindowsHandler* handler = m_windowsHandler;
    m_windowsHandler = nullptr;
    delete handler;
    CQCLegend* legend = m_legend;
    m_legend = nullptr;
    delete legend;
    m_toolbar = nullptr;
    m_statBox = nullptr;
    m_footnotes = nullptr;
    m_annotations = nullptr;
}

CString CQCGraph::getChartFileExtension() {
    return chartFileExtension();
}

void CQCGraph::setChartFileExtension(const CString& extension) {
    chartFileExtension() = extension;
}

// Neither constructor calls this, so the parts have to be requested separately. Without a factory
// they stay as they are, but the plot rectangle and scale factors are still reset.
void CQCGraph::init() {
    if (CQCGraphClassFactory* factory = QCGetGraphClassFactory()) {
        setStatBox(factory->createStatBox());
        setFootnotes(factory->createFootnotes());
        setToolbar(factory->createToolbar());
        setAnnotations(factory->createAnnotations());
        setLegend(factory->createLegend());
    }
    m_plotRect.SetRectEmpty();
    calcScaleFactors();
}

// Takes ownership of the legend; null removes the present one. Passing the same pointer again must
// do nothing, or the legend in use would be deleted.
void CQCGraph::setLegend(CQCLegend* legend) {
    if (legend == m_legend) return;
    CQCLegend* old = m_legend;
    m_legend = legend;
    delete old;
}

bool CQCGraph::createToolbar() {
    // False without a toolbar. The handler is passed on as it is, so it should be set before this
    // call.
    return m_toolbar && m_toolbar->create(m_windowsHandler);
}

// Takes ownership and deletes the handler that is replaced, unless it is the same one.
void CQCGraph::setWindowsHandler(CQCWindowsHandler* handler) {
    if (handler != m_windowsHandler) {
        CQCWindowsHandler* old = m_windowsHandler;
        m_windowsHandler = handler;
        delete old;
    }
    // Outside the test above, so setting the same handler again still renews its link to this
    // graph.
    if (handler) handler->setGraph(this);
}

// Overwrites the colour of the legend and the footnotes too, so a separate colour for them must be
// set after this call.
void CQCGraph::setTextColor(COLORREF color) {
    m_textColor.setColor(color);
    if (m_legend) m_legend->setTextColor(color);
    if (m_footnotes) m_footnotes->setColor(color);
}

// The parts receive the graph's own copy, so the caller's font need not outlive the call.
void CQCGraph::setTextFont(const CFont& font) {
    m_textFont.copyFrom(font);
    if (m_footnotes) m_footnotes->setFont(m_textFont);
    if (m_statBox) m_statBox->setFont(m_textFont);
    if (m_legend) m_legend->setFont(m_textFont);
}

// Raw gives the stored string, which is the table key when the caption was set with translation
// on. Otherwise the text is looked up on each call, so a change of locale or role shows at the
// next drawing.
CString CQCGraph::getCaption(bool raw) {
    if (raw) return m_caption;
    m_translatedCaption =
        m_mlStrings.get(m_caption, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole());
    return m_translatedCaption;
}

void CQCGraph::setCaption(const CString& text) {
    if (CQCMLStrings::isOn()) {
        // Only the text of the current locale and role is set, so a caption in several languages
        // takes one call for each.
        m_mlStrings.set(CString(kCaptionId), CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(),
                        text);
        m_caption = CString(kCaptionId);
    } else {
        m_caption = text;
    }
}

// Stores the position as percentages of the plot rectangle, so that it is relative to the plot and
// not to the window. With the plot's left edge at 50 and width 200, a rectangle starting at 100
// gives 25 percent. Positions outside the plot give values below 0 or above 100.
void CQCGraph::placeAnnotation(CQCAnnotation* annotation, const RECT& rect) {
    if (!annotation) return;
    const CRect r(rect);
    const int w = m_plotRect.Width();
    const int h = m_plotRect.Height();
    // A plot without width or height gives no percentage along that direction.
    if (w != 0) annotation->setXPercent(100.0 * (r.left - m_plotRect.left) / static_cast<double>(w));
    if (h != 0) annotation->setYPercent(100.0 * (r.top - m_plotRect.top) / static_cast<double>(h));
    // An annotation with text keeps its size; for the others the rectangle also gives width and
    // height.
    if (!annotation->hasText()) annotation->setSize(r.Width(), r.Height());
}

void CQCGraph::invalidate() {
    if (m_windowsHandler) m_windowsHandler->invalidate();
}

// Sets the modes that the drawing code takes for granted, whatever the caller left in the context.
// They are not put back afterwards.
void CQCGraph::prepareDC(CDC* dc) {
    if (!dc) return;
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    dc->SetROP2(R2_COPYPEN);
    dc->SetBkMode(TRANSPARENT);
    dc->SetGraphicsMode(GM_ADVANCED);
    // On a screen this is all: one logical unit remains one unit of the context's present mapping.
    if (!dc->IsPrinting()) return;
    // The layout is in screen-sized units: stretch the screen's resolution over the page. Without a
    // control window the screen itself gives the resolution.
    int screenX = 0, screenY = 0;
    CWnd* control = m_windowsHandler ? m_windowsHandler->getControl() : nullptr;
    // The control may exist before its window does or after it has gone, so the handle is tested
    // as well as the pointer.
    if (control && control->GetSafeHwnd()) {
        CClientDC client(control);
        screenX = client.GetDeviceCaps(HORZRES);
        screenY = client.GetDeviceCaps(VERTRES);
    } else {
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        screenX = screen.GetDeviceCaps(HORZRES);
        screenY = screen.GetDeviceCaps(VERTRES);
        screen.DeleteDC();
    }
    // This must come before the two extents, because GDI ignores them in the fixed mapping modes
    // such as MM_TEXT.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(screenX, screenY);
    // Each axis gets its own scale: a screen 1920 wide on a page 4800 wide makes one unit 2.5
    // printer dots. The proportions change when page and screen differ in shape.
    dc->SetViewportExt(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
}

void CQCGraph::draw(CDC* dc) {
    if (!dc) return;
    const CRect area = getBounds();
    // Taken before calcScaleFactors runs, so the annotations' layout below receives the plot
    // rectangle as it stood on entry next to the present one.
    m_annotationRect = m_plotRect;
    prepareDC(dc);
    // Covers everything painted before, so it has to precede all other output.
    dc->FillSolidRect(&m_frameRect, getBackColor());
    calcScaleFactors();
    drawHeader(dc);

    if (m_showFootnotes && m_footnotes) m_footnotes->draw(dc);
    if (m_showStatBox && m_statBox) {
        // Colours are handed over at each drawing, so the box follows the graph's colours and any
        // set on it directly are replaced here.
        m_statBox->setBackColor(getBackColor());
        m_statBox->setBorderColor(getBorderColor());
        m_statBox->draw(dc);
    }

    // Rectangle fills with the current brush, so without the null brush the border would wipe out
    // the header and the parts drawn so far. It stays selected until the legend is drawn.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    if (m_drawBorder) {
        CQCLineInfo border(1, CQCLineInfo::Solid, getBorderColor());
        border.selectInto(dc);
        dc->Rectangle(&m_frameRect);
        dc->Rectangle(&area);
        border.restore(dc);
    }
    if (m_toolbar) {
        if (m_showToolbar) {
            m_toolbar->show();
            m_toolbar->draw(dc);
        } else {
            // A toolbar that is switched off must be hidden explicitly; merely not drawing it
            // would not take it away.
            m_toolbar->hide();
        }
    }
    if (m_clipping) {
        CRect clip = area;
        // Three units of margin let lines on the edge of the bounds show in full.
        clip.InflateRect(3, 3);
        // Clip regions are in device units, while the bounds are logical; on a scaled printer page
        // the two differ.
        dc->LPtoDP(&clip);
        CRgn region;
        // GDI copies the region when it is selected, so the local object may be destroyed at the
        // end of the block.
        if (region.CreateRectRgnIndirect(&clip)) dc->SelectClipRgn(&region);
    }
    if (m_annotations) {
        // Layout comes first because draw uses the places it works out for the present plot
        // rectangle.
        m_annotations->layout(dc, m_plotRect, m_annotationRect);
        m_annotations->draw(dc);
    }
    // Painted after the annotations so that the tracker lies on top of them; the legend then
    // covers both.
    if (m_windowsHandler && m_windowsHandler->isTrackerShown()) m_windowsHandler->getTracker().Draw(dc);
    if (m_showLegend && m_legend) m_legend->draw(dc);
    if (oldBrush) dc->SelectObject(oldBrush);
    if (m_toolbar && m_showToolbar) m_toolbar->refresh();
}

// Paints caption, units, focus marker and graph name in the frame, each under its own switch. Each
// block puts back the font, colour or brush it selected, so the blocks can be reordered or skipped
// freely.
void CQCGraph::drawHeader(CDC* dc) {
    const CRect& f = m_frameRect;
    const COLORREF oldBk = dc->SetBkColor(getBackColor());
    if (m_showCaption) {
        CFont* old = selectFont(dc, m_captionFont);
        const CString text = getCaption(false);
        const CSize size = dc->GetTextExtent(text);
        // Centres the text: a frame from 0 to 600 and a caption 100 wide give x = 250. A caption
        // wider than the frame sticks out equally on both sides.
        const int x = f.left + f.Width() / 2 - size.cx / 2;
        // One text height is left free above the caption, so its top edge moves down as the font
        // grows.
        const int y = f.top + size.cy;
        const COLORREF oldText = dc->SetTextColor(getCaptionColor());
        dc->TextOut(x, y, text);
        dc->SetTextColor(oldText);
        restoreFont(dc, old);
    }
    if (m_showUnits && !m_units.IsEmpty()) {
        CFont* old = selectFont(dc, m_textFont);
        const CString text = CString(u"Units = ") + m_units;
        const CSize size = dc->GetTextExtent(text);
        const COLORREF oldText = dc->SetTextColor(getTextColor());
        dc->TextOut(f.left + 2, f.top + size.cy, text);
        dc->SetTextColor(oldText);
        restoreFont(dc, old);
    }
    if (m_showFocusMarker) {
        CBrush brush;
        // Green while the graph has the focus, red otherwise.
        brush.CreateSolidBrush(m_focused ? RGB(0, 255, 0) : RGB(255, 0, 0));
        CBrush* old = dc->SelectObject(&brush);
        dc->Ellipse(f.right - 8, f.top + 2, f.right - 2, f.top + 8);
        // The brush must leave the context before its object is destroyed at the end of this
        // block, since GDI does not delete a selected brush.
        if (old) dc->SelectObject(old);
    }
    if (m_showGraphName) {
        CFont* old = selectFont(dc, m_textFont);
        // Measured in order to align the name at the right: a frame ending at 600 and a name 80
        // wide give x = 600 - 80 - 12 = 508.
        const CSize size = dc->GetTextExtent(m_graphName);
        const COLORREF oldText = dc->SetTextColor(getTextColor());
        // 10 units stay free for the focus marker whether it is shown or not.
        dc->TextOut(f.right - size.cx - 10 - 2, f.top + size.cy, m_graphName);
        dc->SetTextColor(oldText);
        restoreFont(dc, old);
    }
    dc->SetBkColor(oldBk);
}

void CQCGraph::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    // The static type of the value reaches the pair's constructor, hence the casts to DWORD for
    // colours and to int for counts.
    auto pair = [node](const char16_t* name, auto value) {
        node->addPair(new CQCPropertyValuePair(CString(name), value));
    };
    pair(u"BackColor", static_cast<DWORD>(getBackColor()));
    pair(u"BorderColor", static_cast<DWORD>(getBorderColor()));
    // The stored string, not the translated one: with translation on this is the key, and the
    // texts are left to the MLStrings child.
    pair(u"Caption", m_caption);
    pair(u"CaptionColor", static_cast<DWORD>(getCaptionColor()));
    pair(u"GraphName", m_graphName);
    pair(u"TextColor", static_cast<DWORD>(getTextColor()));
    pair(u"Units", m_units);
    pair(u"AutoXScale", m_autoXScale);
    pair(u"AutoYScale", m_autoYScale);
    pair(u"DrawBorder", m_drawBorder);
    pair(u"MaxPointCount", static_cast<int>(m_maxPointCount));
    pair(u"PlotMin", m_plotMin);
    pair(u"PlotMax", m_plotMax);
    pair(u"ShowCaption", m_showCaption);
    pair(u"ShowFootnotes", m_showFootnotes);
    pair(u"ShowToolbar", m_showToolbar);
    pair(u"ShowGraphName", m_showGraphName);
    pair(u"ShowGrid", m_showGrid);
    pair(u"ShowLegend", m_showLegend);
    // Written as 0 when there is no legend, so the key is present in either case.
    pair(u"LegendPosition", static_cast<int>(m_legend ? m_legend->getPosition() : 0));
    pair(u"ShowStatBox", m_showStatBox);
    pair(u"ShowUnits", m_showUnits);
    pair(u"ShowYAxis", m_showYAxis);
    pair(u"ShowXAxis", m_showXAxis);
    pair(u"UseSingleAxis", m_useSingleAxis);
    pair(u"ShowDSTChanges", m_showDSTChanges);
    pair(u"DSTMarkerColor", static_cast<DWORD>(getDSTMarkerColor()));

    // The child joins its parent while still empty and is filled by the part afterwards.
    auto child = [node](const char16_t* name) {
        auto* c = new CQCPropertyNode(CString(name));
        node->addChild(c);
        return c;
    };
    m_captionFont.writeProperties(child(u"CaptionFont"));
    m_textFont.writeProperties(child(u"TextFont"));
    m_borderLine.writeProperties(child(u"BorderLine"));
    // Parts that are missing leave no child at all, which readProperties accepts as nothing to
    // read.
    if (m_annotations) m_annotations->writeProperties(child(u"Annotations"));
    if (m_footnotes) m_footnotes->writeProperties(child(u"Footnotes"));
    if (m_statBox) m_statBox->writeProperties(child(u"StatBox"));
    m_grid.writeProperties(child(u"Grid"));
    m_mlStrings.writeProperties(child(u"MLStrings"));
}

// Reads into the existing parts and creates none, so init or the setters must have supplied them;
// the child of a missing part is skipped. Absent keys keep their present values.
void CQCGraph::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // Each key only when its value text is not empty.
    auto read = [node](const char16_t* name, auto apply) {
        const CString text = node->getValue(name);
        if (!text.IsEmpty()) apply(text);
    };
    read(u"BackColor", [this](const CString& t) { setBackColor(ParseColor(t)); });
    read(u"BorderColor", [this](const CString& t) { setBorderColor(ParseColor(t)); });
    read(u"Caption", [this](const CString& t) { setCaption(t); });
    read(u"CaptionColor", [this](const CString& t) { setCaptionColor(ParseColor(t)); });
    read(u"GraphName", [this](const CString& t) { m_graphName = t; });
    // Goes through the setter, so legend and footnotes get the colour as well. The Footnotes child
    // is read later, and a colour of its own therefore wins.
    read(u"TextColor", [this](const CString& t) { setTextColor(ParseColor(t)); });
    read(u"DSTMarkerColor", [this](const CString& t) { setDSTMarkerColor(ParseColor(t)); });
    read(u"Units", [this](const CString& t) { m_units = t; });
    read(u"AutoXScale", [this](const CString& t) { m_autoXScale = ParseBool(t); });
    read(u"AutoYScale", [this](const CString& t) { m_autoYScale = ParseBool(t); });
    read(u"DrawBorder", [this](const CString& t) { m_drawBorder = ParseBool(t); });
    read(u"ShowCaption", [this](const CString& t) { m_showCaption = ParseBool(t); });
    read(u"ShowFootnotes", [this](const CString& t) { m_showFootnotes = ParseBool(t); });
    read(u"ShowToolbar", [this](const CString& t) { m_showToolbar = ParseBool(t); });
    read(u"ShowGraphName", [this](const CString& t) { m_showGraphName = ParseBool(t); });
    read(u"ShowGrid", [this](const CString& t) { m_showGrid = ParseBool(t); });
    read(u"ShowLegend", [this](const CString& t) { m_showLegend = ParseBool(t); });
    read(u"ShowDSTChanges", [this](const CString& t) { m_showDSTChanges = ParseBool(t); });
    read(u"LegendPosition", [this](const CString& t) {
        // Without a legend the position is dropped, not kept for one that is set later.
        if (m_legend) m_legend->setPosition(ParseInt(t));
    });
    read(u"ShowStatBox", [this](const CString& t) { m_showStatBox = ParseBool(t); });
    read(u"ShowUnits", [this](const CString& t) { m_showUnits = ParseBool(t); });
    read(u"ShowYAxis", [this](const CString& t) { m_showYAxis = ParseBool(t); });
    read(u"ShowXAxis", [this](const CString& t) { m_showXAxis = ParseBool(t); });
    read(u"UseSingleAxis", [this](const CString& t) { m_useSingleAxis = ParseBool(t); });
    read(u"MaxPointCount", [this](const CString& t) { m_maxPointCount = ParseLong(t); });
    read(u"PlotMin", [this](const CString& t) { m_plotMin = ParseDouble(t); });
    read(u"PlotMax", [this](const CString& t) { m_plotMax = ParseDouble(t); });

    if (CQCPropertyNode* c = node->findChild(u"CaptionFont")) m_captionFont.readProperties(c);
    // Loaded into the member directly, not through setTextFont, so this step leaves the fonts of
    // the parts alone.
    if (CQCPropertyNode* c = node->findChild(u"TextFont")) m_textFont.readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"BorderLine")) m_borderLine.readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"Annotations"); c && m_annotations)
        m_annotations->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"Footnotes"); c && m_footnotes) m_footnotes->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"StatBox"); c && m_statBox) m_statBox->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"Grid")) m_grid.readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"MLStrings")) m_mlStrings.readProperties(c);

    // The settings just read can change the layout, so the old plot rectangle is discarded and the
    // scale factors are worked out afresh, as in init.
    m_plotRect.SetRectEmpty();
    calcScaleFactors();
}
