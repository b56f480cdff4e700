#include "trend/qual_set_entry.h"

#include "engine/core/ml_strings.h"
#include "platform/base/guid.h"

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// One conversion of the C scanner's "%X" (hex = true) or "%d": leading blanks, an optional sign, for
// hex an optional "0x", then at least one digit. The value keeps its low 32 bits, as the 32-bit
// target of the conversion does.
bool scanNumber(const std::u16string& s, size_t& pos, bool hex, uint32_t& out) {
    size_t i = pos;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    const int base = hex ? 16 : 10;
    if (hex && i + 2 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
        hexDigit(s[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        const int d = hexDigit(s[i]);
        if (d < 0 || d >= base) break;
        value = value * uint32_t(base) + uint32_t(d);
    }
    if (digits == 0) return false;
    out = negative ? 0u - value : value;
    pos = i;
    return true;
}

// "{QualEntry_" and the first eight hex digits of a new GUID.
CString newTextKey() {
    GUID guid{};
    CoCreateGuid(&guid);
    char16_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return CString(u"{QualEntry_") + CString(text + 1, 8) + CString(u"}");
}

} // namespace

CQualEntry::CQualEntry() : m_text(u"Undefined") {}

CQualEntry::CQualEntry(const CString& name, const CString& definition, CQCMLStrings* mlStrings)
    : m_name(name), m_mlStrings(mlStrings) {
    // "%X,%X,%d,%d": the numbers up to the first one that cannot be read.
    const std::u16string& s = definition.str();
    uint32_t numbers[4] = {0, 0, 0, 0};
    size_t pos = 0;
    int count = 0;
    while (count < 4) {
        if (count > 0) {
            if (pos >= s.size() || s[pos] != u',') break;
            ++pos;
        }
        if (!scanNumber(s, pos, count < 2, numbers[count])) break;
        ++count;
    }
    if (count > 0) m_mask = numbers[0];
    if (count > 1) m_value = numbers[1];
    if (count > 2) m_lineStyle = static_cast<LONG>(numbers[2]);
    m_color = count > 3 ? static_cast<LONG>(numbers[3]) : -1;

    // The text follows the count-th comma (the older form without a colour has three numbers).
    if (count == 0) return;
    size_t comma = std::u16string::npos;
    for (int i = 0, from = 0; i < count; ++i) {
        comma = s.find(u',', size_t(from));
        if (comma == std::u16string::npos) break;
        from = int(comma + 1);
    }
    if (comma != std::u16string::npos) m_text = CString(s.substr(comma + 1));
}

CQualEntry::~CQualEntry() = default;

CString CQualEntry::GetDefinition() const {
    CString definition;
    definition.Format(u"0x%08X,0x%08X,%d,%d,%s", m_mask, m_value, m_lineStyle, m_color, m_text);
    return definition;
}

CString CQualEntry::GetText() const {
    if (!m_mlStrings) return m_text;
    return m_mlStrings->get(m_text, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole());
}

void CQualEntry::SetText(const CString& text) {
    if (!m_mlStrings || !CQCMLStrings::isOn() || m_mlStrings->isId(text)) {
        m_text = text;
        return;
    }
    if (!m_mlStrings->isId(m_text)) m_text = newTextKey();
    m_mlStrings->set(m_text, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(), text);
}
