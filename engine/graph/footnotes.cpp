/*
 * Keeps a graph's footnotes by counted reference, stacks them in a left and a right column and
 * draws them in one common font and colour. The order of calls is getExtent for the height, then
 * setting the bounds, then layout, then draw, which relies on the positions that layout stored.
 * Measuring and drawing select the same font, so a change of font or text calls for a new layout.
 * Reading replaces the whole list with footnotes made by the class factory.
 */
#include "engine/graph/footnotes.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "platform/gdi/dc.h"

#include <algorithm>

CQCFootnotes::~CQCFootnotes() {
    removeAll();
}

// The list holds a counted reference from here on; null is ignored, so the loops below can use
// each entry unchecked.
void CQCFootnotes::add(CQCFootnote* footnote) {
    if (footnote) m_footnotes.emplace_back(footnote);
}

CQCFootnote* CQCFootnotes::getAt(int index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return m_footnotes[static_cast<size_t>(index)];
}

bool CQCFootnotes::removeAt(int index) {
    if (index < 0 || index >= getCount()) return false;
    m_footnotes.erase(m_footnotes.begin() + index);
    return true;
}

// Removes one match at most: of two footnotes with the same name, the later one stays.
bool CQCFootnotes::remove(const CString& name) {
    for (size_t i = 0; i < m_footnotes.size(); ++i)
        if (m_footnotes[i]->getName().CompareNoCase(name) == 0) {
            m_footnotes.erase(m_footnotes.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

CQCFootnote* CQCFootnotes::find(const CString& name) const {
    for (const auto& footnote : m_footnotes)
        if (footnote->getName().CompareNoCase(name) == 0) return footnote;
    return nullptr;
}

void CQCFootnotes::removeAll() {
    // The list is emptied before the references are dropped, so code run by a footnote's release
    // finds an empty collection, not one half cleared.
    std::vector<CQCRefPtr<CQCFootnote>> old;
    old.swap(m_footnotes);
}

void CQCFootnotes::setFont(const CFont& font) {
    m_font.copyFrom(font);
}

CSize CQCFootnotes::getExtent(CDC* dc) {
    if (!dc || m_footnotes.empty()) return CSize(0, 0);
    // A null result means that no font was replaced, so there is nothing to restore afterwards.
    CFont* oldFont = dc->SelectObject(&m_font);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    int left = 0, right = 0;
    for (const auto& footnote : m_footnotes)
        ++(footnote->isLeft() ? left : right);
    if (oldFont) dc->SelectObject(oldFont);
    // The columns stand side by side, so the longer one decides: three left and one right footnote
    // with ascent 12 need 3 * 12 + 5 = 41.
    return CSize(0, std::max(left, right) * tm.tmAscent + 5);
}

void CQCFootnotes::layout(CDC* dc) {
    if (!dc) return;
    CFont* oldFont = dc->SelectObject(&m_font);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const LONG ascent = tm.tmAscent;
    const CRect& band = getBounds();
    LONG leftRow = 0, rightRow = 0;
    for (const auto& footnote : m_footnotes) {
        const LONG width = dc->GetTextExtent(footnote->getText()).cx;
        CRect& b = footnote->getBounds();
        // A reference, so the increment at the end of the loop advances the counter of this
        // footnote's own column.
        LONG& row = footnote->isLeft() ? leftRow : rightRow;
        if (footnote->isLeft()) {
            b.left = band.left + 2;
            b.right = b.left + width;
        } else {
            // Right footnotes are aligned by their right edge: with band.right 400 and width 60
            // the text runs from 338 to 398.
            b.right = band.right - 2;
            b.left = b.right - width;
        }
        // With band.top 100 and ascent 12, the second footnote of a column (row 1) covers 112 to
        // 124.
        b.top = band.top + row * ascent;
        b.bottom = band.top + (row + 1) * ascent;
        ++row;
    }
    if (oldFont) dc->SelectObject(oldFont);
}

void CQCFootnotes::draw(CDC* dc) {
    if (!dc) return;
    CFont* oldFont = dc->SelectObject(&m_font);
    const COLORREF oldColor = dc->SetTextColor(m_color.getColor());
    for (const auto& footnote : m_footnotes)
        footnote->draw(dc);
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetTextColor(oldColor);
}

void CQCFootnotes::readProperties(CQCPropertyNode* node) {
    // Done before the null test, so a null node also leaves the list empty, while font and colour
    // keep their values.
    removeAll();
    if (!node) return;
    if (CQCPropertyNode* font = node->findChild(u"Font")) m_font.readProperties(font);
    const CString color = node->getValue(u"Color");
    if (!color.IsEmpty()) setColor(ParseColor(color));
    QCReadNumberedChildren(node, u"Footnote", [this](CQCPropertyNode* child) {
        // Without an installed factory (or when it answers null) no footnote can be made: reading stops.
        CQCGraphClassFactory* factory = QCGetGraphClassFactory();
        CQCFootnote* footnote = factory ? factory->createFootnote() : nullptr;
        if (!footnote) return false;
        // Added before it is read, so the collection's reference already keeps the footnote alive.
        add(footnote);
        footnote->readProperties(child);
        return true;
    });
}

void CQCFootnotes::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    auto* font = new CQCPropertyNode(CString(u"Font"));
    node->addChild(font);
    m_font.writeProperties(font);
    node->addPair(new CQCPropertyValuePair(CString(u"Color"), static_cast<DWORD>(m_color.getColor())));
    QCWriteNumberedChildren(node, u"Footnote", getCount(), [this](int i, CQCPropertyNode* child) {
        m_footnotes[static_cast<size_t>(i)]->writeProperties(child);
    });
}
