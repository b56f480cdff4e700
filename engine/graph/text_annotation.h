// An annotation that shows one line of text in its own font.
#pragma once

#include "engine/graph/annotation.h"
#include "engine/graph/font.h"

// Its size is the measured extent of its text, set by every layout of the collection.
class CQCTextAnnotation : public CQCAnnotation {
public:
    CQCTextAnnotation() = default;
    CQCTextAnnotation(const CString& name, const CString& text, COLORREF color, const CSize& size);
    // Copies the text; the font starts as the default font.
    CQCTextAnnotation(const CQCTextAnnotation& other);

    CQCAnnotation* clone() const override;
    bool hasText() const override { return true; }
    int getType() const override { return Text; }
    CString getText() const override { return m_text; }
    void setText(const CString& text) override { m_text = text; }

    CQCFont& getFont() { return m_font; }
    // Copies the given font into the annotation's own.
    void setFont(const CFont& font);

    // The text in the annotation's colour and font at the bounds' top-left corner; the context's
    // background mode is kept.
    void draw(CDC* dc) override;

    // The keys of every annotation, then "Text" (always applied: a missing one empties the text) and
    // the child "Font".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CString m_text;
    CQCFont m_font;
};
