/*
 * Keeps a list of reference-counted label/value entries, measures the panel they need, paints it,
 * and moves it to and from a property tree. getExtent has to run before draw: it stores the widest
 * label in m_labelColumnWidth, and draw aligns the label column from that stored number. Look-up
 * by name ignores case and runs front to back, so with duplicate names the earliest entry wins.
 * Reading replaces the entries, while a setting whose key is absent or empty keeps its present
 * value.
 */
#include "engine/graph/statistics_box.h"

#include "engine/core/line_info.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "platform/gdi/dc.h"

#include <algorithm>

CQCStatBox::CQCStatBox() : CQCModifiable(true) {}

// The label column width starts at 0 here, so a copy needs its own entries and its own getExtent
// before it is drawn.
CQCStatBox::CQCStatBox(const CQCStatBox& other)
    : CQCModifiable(true), CQCDrawable(), CQCPersistable(other), CQCRef(other), m_position(other.m_position),
      m_textColor(other.m_textColor), m_headingColor(other.m_headingColor), m_backColor(other.m_backColor),
      m_showHeading(other.m_showHeading), m_heading(other.m_heading) {}

CQCStatBox::~CQCStatBox() {
    removeAll();
}

// Null is ignored, so the loops below can call through the entries unchecked. Names are not
// compared, so duplicates can be stored.
void CQCStatBox::add(CQCStatBoxEntry* entry) {
    if (entry) m_entries.emplace_back(entry);
}

CQCStatBoxEntry* CQCStatBox::getAt(int16_t index) const {
    // Callers are to pass a valid index; one outside the entries answers null rather than reading
    // past the vector.
    if (index < 0 || index >= getEntryCount()) return nullptr;
    return m_entries[static_cast<size_t>(index)];
}

bool CQCStatBox::removeAt(int16_t index) {
    if (index < 0 || index >= getEntryCount()) return false;
    // Later entries move down one place, so an index a caller has kept past this one now means a
    // different entry.
    m_entries.erase(m_entries.begin() + index);
    return true;
}

bool CQCStatBox::remove(const CString& name) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->getName().CompareNoCase(name) == 0) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool CQCStatBox::contains(const CString& name) const {
    for (const auto& entry : m_entries)
        if (entry->getName().CompareNoCase(name) == 0) return true;
    return false;
}

// The entries are swapped into a local first, so the box is already empty while the references are
// released at the end of the function.
void CQCStatBox::removeAll() {
    std::vector<CQCRefPtr<CQCStatBoxEntry>> old;
    old.swap(m_entries);
}

void CQCStatBox::setFont(const CFont& font) {
    m_font.copyFrom(font);
}

void CQCStatBox::setHeadingFont(const CFont& font) {
    m_headingFont.copyFrom(font);
}

// Each part is measured under its own font, and the context's font is put back at the end. A null
// context gives an empty size and leaves the label column width as it was.
CSize CQCStatBox::getExtent(CDC* dc) {
    if (!dc) return CSize(0, 0);
    CFont* oldFont = dc->SelectObject(&m_headingFont);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const LONG headingHeight = tm.tmHeight;
    const LONG headingWidth = dc->GetTextExtent(m_heading).cx;
    CFont* previous = dc->SelectObject(&m_font);
    if (!oldFont) oldFont = previous; // no heading font: the context's font was kept until now
    dc->GetTextMetrics(&tm);
    const LONG lineHeight = tm.tmHeight;

    LONG height = m_showHeading ? headingHeight : 0;
    LONG width = 0;
    if (m_entries.empty()) {
        width = m_showHeading ? headingWidth + 30 : 0;
    } else {
        // One spare line is added below the entries, because draw drops a line that touches the
        // bottom edge. With a heading of 16, lines of 13 and three entries the height is 16 + 4 *
        // 13 = 68, and the last line ends at 55.
        height += (getEntryCount() + 1) * lineHeight;
        LONG labelWidth = 0, valueWidth = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const LONG lw = dc->GetTextExtent(m_entries[i]->getText()).cx;
            const LONG vw = dc->GetTextExtent(m_entries[i]->getData()).cx;
            if (i == 0 || lw > labelWidth) labelWidth = lw;
            if (i == 0 || vw > valueWidth) valueWidth = vw;
        }
        m_labelColumnWidth = labelWidth;
        // Of the extra 30, draw uses 3 at the left edge and 3 at the right, which leaves at least
        // 24 between the widest label and the widest value.
        width = std::max(labelWidth + valueWidth, headingWidth) + 30;
    }
    if (oldFont) dc->SelectObject(oldFont);
    return CSize(width, height);
}

void CQCStatBox::draw(CDC* dc) {
    if (!dc) return;
    const CRect& b = getBounds();

    CBrush brush;
    brush.CreateSolidBrush(m_backColor.getColor());
    CBrush* oldBrush = dc->SelectObject(&brush);
    CQCLineInfo border(1, CQCLineInfo::Solid, m_borderColor.getColor());
    border.selectInto(dc);
    // Rectangle fills with the selected brush and outlines with the selected pen, so both must be
    // in the context by now.
    dc->Rectangle(&b);
    border.restore(dc);

    CFont* oldFont = dc->SelectObject(&m_headingFont);
    // Text cells are painted in the panel's own fill colour, so they do not show as boxes on it.
    const COLORREF oldBack = dc->SetBkColor(m_backColor.getColor());
    const COLORREF oldText = dc->SetTextColor(m_headingColor.getColor());
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    LONG y0 = b.top;
    if (m_showHeading) {
        const LONG headingWidth = dc->GetTextExtent(m_heading).cx;
        // Centred on the box: left 10, width 200 and a heading 60 wide start at 10 + 100 - 30 =
        // 80.
        dc->TextOut(b.left + b.Width() / 2 - headingWidth / 2, b.top, m_heading);
        y0 = b.top + tm.tmHeight;
    }

    CFont* previous = dc->SelectObject(&m_font);
    if (!oldFont) oldFont = previous;
    dc->SetTextColor(m_textColor.getColor());
    // The metrics are read again because tm still holds the heading font's height.
    dc->GetTextMetrics(&tm);
    const LONG h = tm.tmHeight;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const LONG top = y0 + static_cast<LONG>(i) * h;
        if (top + h >= b.bottom) break; // this and every later line would not fit completely
        const CString& label = m_entries[i]->getText();
        const CString& value = m_entries[i]->getData();
        // Labels are right-aligned to one shared edge, and values to the box's right edge. With a
        // column of 50, a label 20 wide starts 33 from the left and ends at 53.
        dc->TextOut(b.left + m_labelColumnWidth + 3 - dc->GetTextExtent(label).cx, top, label);
        dc->TextOut(b.right - 3 - dc->GetTextExtent(value).cx, top, value);
    }

    // The old brush goes back first, since GDI does not allow a brush to be deleted while it is
    // selected.
    if (oldBrush) dc->SelectObject(oldBrush);
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);
    brush.DeleteObject();
}

void CQCStatBox::readProperties(CQCPropertyNode* node) {
    // The entries go even when the node is null.
    removeAll();
    if (!node) return;
    if (CQCPropertyNode* font = node->findChild(u"Font")) m_font.readProperties(font);
    if (CQCPropertyNode* font = node->findChild(u"HeadingFont")) m_headingFont.readProperties(font);
    CString text = node->getValue(u"ShowHeading");
    if (!text.IsEmpty()) m_showHeading = ParseBool(text);
    text = node->getValue(u"Heading");
    if (!text.IsEmpty()) m_heading = text;
    text = node->getValue(u"HeadingColor");
    if (!text.IsEmpty()) setHeadingColor(ParseColor(text));
    text = node->getValue(u"TextColor");
    if (!text.IsEmpty()) setTextColor(ParseColor(text));
    text = node->getValue(u"Count");
    // Without a count the settings above still apply and the box stays empty. A count of zero or
    // less has the same result.
    if (text.IsEmpty()) return;
    const LONG count = ParseLong(text);
    for (LONG i = 1; i <= count; ++i) {
        CString name;
        name.Format(u"Entry%d", static_cast<int>(i));
        CQCPropertyNode* child = node->findChild(name);
        if (!child) break;
        // Without an installed factory (or when it answers null) no entry can be made: reading stops.
        CQCGraphClassFactory* factory = QCGetGraphClassFactory();
        CQCStatBoxEntry* entry = factory ? factory->createStatBoxEntry() : nullptr;
        if (!entry) break;
        // The box takes its reference before the entry reads itself, so the entry is owned
        // throughout the read.
        add(entry);
        entry->readProperties(child);
    }
}

void CQCStatBox::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    auto* font = new CQCPropertyNode(CString(u"Font"));
    node->addChild(font);
    m_font.writeProperties(font);
    auto* headingFont = new CQCPropertyNode(CString(u"HeadingFont"));
    node->addChild(headingFont);
    m_headingFont.writeProperties(headingFont);
    node->addPair(new CQCPropertyValuePair(CString(u"ShowHeading"), m_showHeading));
    node->addPair(new CQCPropertyValuePair(CString(u"Heading"), m_heading));
    node->addPair(new CQCPropertyValuePair(CString(u"HeadingColor"), static_cast<DWORD>(getHeadingColor())));
    node->addPair(new CQCPropertyValuePair(CString(u"TextColor"), static_cast<DWORD>(getTextColor())));
    // The callback's index starts at 0, whereas readProperties looks for names that start at
    // Entry1.
    QCWriteNumberedChildren(node, u"Entry", getEntryCount(), [this](int i, CQCPropertyNode* child) {
        m_entries[static_cast<size_t>(i)]->writeProperties(child);
    });
}
