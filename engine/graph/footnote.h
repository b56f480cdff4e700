// One line of text in a graph's footnote band, at its left or right edge.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/cstring.h"

// Bounds are set by the collection's layout (footnotes.h); the collection selects the font and
// colour before the footnote draws.
class CQCFootnote : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCFootnote() = default;
    CQCFootnote(const CString& name, const CString& text, LONG position);
    CQCFootnote(const CQCFootnote& other);
    // Copies text, name and position.
    CQCFootnote& operator=(const CQCFootnote& other);
    ~CQCFootnote() override = default;

    const CString& getText() const { return m_text; }
    void setText(const CString& text) { m_text = text; }
    const CString& getName() const { return m_name; }
    void setName(const CString& name) { m_name = name; }
    // 0 is the left edge; any other value the right edge.
    LONG getPosition() const { return m_position; }
    void setPosition(LONG position) { m_position = position; }
    bool isLeft() const { return m_position == 0; }

    // The whole text as one line at the bounds' top-left corner, in the context's font and colours.
    void draw(CDC* dc) override;

    // "Name", "Text", "Position"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    LONG m_position = 0;
    CString m_text;
    CString m_name;
};
