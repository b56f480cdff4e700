// One rule of a quality set: the quality codes it selects (mask and value) and how they are shown.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/runtime_class.h"

class CQCMLStrings;

// An entry matches a code when (code AND mask) == value. Its text is either plain or a key in braces
// into the store's multi-language table ("{Good}", "{QualEntry_1A2B3C4D}").
class CQualEntry : public CObject {
public:
    // Empty name, mask 0, value 0, solid, the text "Undefined", no table, no colour.
    CQualEntry();
    // From the definition text "mask,value,line style,colour,text" ("%X,%X,%d,%d"; the older form
    // "mask,value,line style,text" has no colour). Unreadable numbers keep the defaults above; the text
    // is what follows the comma after the last number read (it may hold commas), else empty.
    CQualEntry(const CString& name, const CString& definition, CQCMLStrings* mlStrings);
    ~CQualEntry() override;

    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    DWORD GetMask() const { return m_mask; }
    void SetMask(DWORD mask) { m_mask = mask; }
    DWORD GetValue() const { return m_value; }
    void SetValue(DWORD value) { m_value = value; }
    // -1 none, 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
    LONG GetLineStyle() const { return m_lineStyle; }
    void SetLineStyle(LONG style) { m_lineStyle = style; }
    // A COLORREF, or -1 for none.
    LONG GetColor() const { return m_color; }
    void SetColor(LONG color) { m_color = color; }
    bool HasNoColor() const { return m_color == -1; }
    // The store's table (not owned); null for an entry of no store.
    CQCMLStrings* GetMLStrings() const { return m_mlStrings; }
    void SetMLStrings(CQCMLStrings* mlStrings) { m_mlStrings = mlStrings; }
    // The text as stored: plain, or a key in braces.
    const CString& GetStoredText() const { return m_text; }

    bool Matches(DWORD code) const { return (code & m_mask) == m_value; }

    // "0x%08X,0x%08X,%d,%d,%s" of mask, value, line style, colour and the stored text.
    CString GetDefinition() const;
    // The text to show: through the table in the current language when there is a table.
    CString GetText() const;
    // Stores an edited text. With a table and multi-language texts on, a plain stored text first
    // becomes a new key "{QualEntry_XXXXXXXX}" and the text is filed under the key for the current
    // locale and role, so every entry using that key shows it; a text that is itself a key is stored
    // as the reference.
    void SetText(const CString& text);

private:
    CString m_name;
    DWORD m_mask = 0;
    DWORD m_value = 0;
    LONG m_lineStyle = 0;
    CString m_text;
    CQCMLStrings* m_mlStrings = nullptr;
    LONG m_color = -1;
};
