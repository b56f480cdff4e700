/*
 * Keeps the settings shared by the concrete axes, resolves the title through the multi-language
 * table, and stores it all in a property node. setLabel and getLabel depend on the table and on
 * the current locale and role, which are looked up at each call. The table is only pointed to
 * here, never deleted. CQCAxisTextState is a scope guard for code that changes a device context's
 * text settings.
 */
#include "engine/graph/axis.h"

#include "engine/core/ml_strings.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

#include <cmath>
#include <limits>

CQCAxis::CQCAxis() : m_lineInfo(1, CQCLineInfo::Solid, RGB(255, 0, 0)) {}

CQCAxis::~CQCAxis() = default;

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN needs its own test, since it fails both comparisons.
LONG CQCAxis::truncToLong(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (value <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// The old rotated font goes first, so when the source has no handle or no readable description,
// none is left over from the previous font.
void CQCAxis::setFont(const CFont& font) {
    m_font.copyFrom(font);
    m_rotatedFont.DeleteObject();
    LOGFONT lf{};
    if (!font.GetSafeHandle() || font.GetLogFont(&lf) == 0) return;
    // Both angles are in tenths of a degree, so 900 is a quarter turn counterclockwise.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    m_rotatedFont.CreateFontIndirect(&lf);
}

// Locale 0 means multi-language texts are off. A true result also guarantees that m_mlStrings can
// be dereferenced, which setLabel relies on.
bool CQCAxis::isMultiLanguage() const {
    return CQCMLStrings::getCurrentLocale() != 0 && m_mlStrings != nullptr;
}

// An empty label has no id to keep and no old title to translate, so the text is simply stored.
// Otherwise the outcome depends on which of the two texts is an id in the table.
void CQCAxis::setLabel(const CString& text) {
    if (!isMultiLanguage() || m_label.IsEmpty()) {
        m_label = text;
        return;
    }
    const bool storedIsId = m_mlStrings->isId(m_label);
    const bool textIsId = m_mlStrings->isId(text);
    const int locale = CQCMLStrings::getCurrentLocale();
    const int role = CQCMLStrings::getCurrentRole();
    if (storedIsId && !textIsId) {
        // A plain text is the translation of the id the axis keeps.
        m_mlStrings->set(m_label, locale, role, text);
        return;
    }
    if (!storedIsId && textIsId) {
        // The old plain title becomes the first translation of the new id.
        m_mlStrings->set(text, locale, role, m_label);
    }
    // Id replacing id, and plain text replacing plain text: the label becomes the text.
    m_label = text;
}

CString CQCAxis::getLabel(bool raw) {
    if (raw) return m_label;
    // With multi-language texts off an id is still never shown as such: like the graph's caption it
    // reads as its text in the table, which is empty when it has none (the graph's default titles).
    if (!isMultiLanguage() && !(m_mlStrings && m_mlStrings->isId(m_label))) return m_label;
    // The table exists here: either multi-language is on, which requires it, or the test above
    // found the label to be an id in it.
    m_translatedTitle =
        m_mlStrings->get(m_label, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole());
    return m_translatedTitle;
}

void CQCAxis::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    // The raw label is written, so an id is saved as the id and not as its translation in the
    // current locale.
    node->addPair(new CQCPropertyValuePair(CString(u"Label"), getLabel(true)));
    node->addPair(new CQCPropertyValuePair(CString(u"ShowLabel"), m_showLabel));
    node->addPair(new CQCPropertyValuePair(CString(u"ShowMajorInterval"), m_showMajorInterval));
    node->addPair(new CQCPropertyValuePair(CString(u"ShowMinorInterval"), m_showMinorInterval));
    node->addPair(new CQCPropertyValuePair(CString(u"Position"), static_cast<int>(m_position)));
    node->addPair(new CQCPropertyValuePair(CString(u"UseHorizontalText"), m_useHorizontalText));
    node->addPair(new CQCPropertyValuePair(CString(u"MinorTickMarks"), static_cast<short>(m_minorTickMarks)));
    node->addPair(new CQCPropertyValuePair(CString(u"MajorTickMarks"), static_cast<short>(m_majorTickMarks)));
    node->addPair(new CQCPropertyValuePair(CString(u"DecimalPlaces"), static_cast<short>(m_decimalPlaces)));
    node->addPair(new CQCPropertyValuePair(CString(u"TrailingZeroes"), m_trailingZeroes));
    auto* font = new CQCPropertyNode(CString(u"Font"));
    node->addChild(font);
    m_font.writeProperties(font);
    auto* line = new CQCPropertyNode(CString(u"LineInfo"));
    node->addChild(line);
    m_lineInfo.writeProperties(line);
}

namespace {

// The low 16 bits of ParseInt, sign-extended.
int16_t parseInt16(const CString& text) {
    // The value wraps instead of saturating: 65538 becomes 2 and 40000 becomes -25536. Going
    // through unsigned keeps the mask well defined for negative numbers, so -1 stays -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(ParseInt(text)) & 0xFFFFu));
}

} // namespace

// The label passes through setLabel, so its effect depends on the state at that moment: with
// multi-language on and an id already held, a plain text read here becomes a translation and the
// id stays. A table meant to take part must be set before reading.
void CQCAxis::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Label");
    if (!text.IsEmpty()) setLabel(text);
    text = node->getValue(u"ShowLabel");
    if (!text.IsEmpty()) setShowLabel(ParseBool(text));
    text = node->getValue(u"ShowMajorInterval");
    if (!text.IsEmpty()) setShowMajorInterval(ParseBool(text));
    text = node->getValue(u"ShowMinorInterval");
    if (!text.IsEmpty()) setShowMinorInterval(ParseBool(text));
    text = node->getValue(u"Position");
    if (!text.IsEmpty()) setPosition(parseInt16(text));
    text = node->getValue(u"UseHorizontalText");
    if (!text.IsEmpty()) setUseHorizontalText(ParseBool(text));
    text = node->getValue(u"MinorTickMarks");
    if (!text.IsEmpty()) setMinorTickMarks(parseInt16(text));
    text = node->getValue(u"MajorTickMarks");
    if (!text.IsEmpty()) setMajorTickMarks(parseInt16(text));
    text = node->getValue(u"DecimalPlaces");
    if (!text.IsEmpty()) setDecimalPlaces(parseInt16(text));
    text = node->getValue(u"TrailingZeroes");
    if (!text.IsEmpty()) setTrailingZeroes(ParseBool(text));
    // The rotated font follows only the next setFont.
    if (CQCPropertyNode* font = node->findChild(u"Font")) m_font.readProperties(font);
    if (CQCPropertyNode* line = node->findChild(u"LineInfo")) m_lineInfo.readProperties(line);
}

// Setting a colour returns the previous one, so one call both applies the new colour and saves the
// old. The context must not be null. The font is only remembered; selecting another is left to the
// caller.
CQCAxisTextState::CQCAxisTextState(CDC* dc, COLORREF color)
    : m_dc(dc), m_font(dc->GetCurrentFont()), m_textColor(dc->SetTextColor(color)),
      m_bkColor(dc->SetBkColor(color)) {}

// The context and the remembered font must still exist at this point, so the guard has to end
// before either of them does.
CQCAxisTextState::~CQCAxisTextState() {
    m_dc->SetTextColor(m_textColor);
    m_dc->SetBkColor(m_bkColor);
    if (m_font) m_dc->SelectObject(m_font);
}
