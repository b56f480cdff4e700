// The footnote band of a graph: footnotes in two columns at its left and right edges.
#pragma once

#include "engine/core/color.h"
#include "engine/core/drawable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/font.h"
#include "engine/graph/footnote.h"

#include <vector>

// The graph reserves a band of getExtent's height at the bottom of its area, makes it the bounds,
// then calls layout and later draw. All footnotes share the collection's font and colour.
class CQCFootnotes : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCFootnotes() = default;
    CQCFootnotes(const CQCFootnotes&) = delete;
    CQCFootnotes& operator=(const CQCFootnotes&) = delete;
    ~CQCFootnotes() override;

    void add(CQCFootnote* footnote);
    int getCount() const { return static_cast<int>(m_footnotes.size()); }
    // Null for an index outside [0, count).
    CQCFootnote* getAt(int index) const;
    // False for an index outside [0, count); else releases that footnote.
    bool removeAt(int index);
    // The first footnote of that name, ignoring case.
    bool remove(const CString& name);
    bool contains(const CString& name) const { return find(name) != nullptr; }
    CQCFootnote* find(const CString& name) const;
    void removeAll();

    CQCFont& getFont() { return m_font; }
    // Copies the given font into the collection's own.
    void setFont(const CFont& font);
    COLORREF getColor() const { return m_color.getColor(); }
    void setColor(COLORREF color) { m_color.setColor(color); }

    // Width 0; height: the longer column's lines times the font's ascent, plus 5 (0 without footnotes).
    CSize getExtent(CDC* dc) override;
    // Places each footnote in its column from the top of the bounds, one ascent per row.
    void layout(CDC* dc);
    void draw(CDC* dc) override;

    // The child "Font", "Color", "Count" and the children "Footnote1", "Footnote2", ... Reading
    // makes each footnote through the graph class factory and stops quietly at the first missing one.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCFootnote>> m_footnotes;
    CQCFont m_font;
    CQCColor m_color{0};
};
