// The statistics box: a framed panel beside the plot listing label/value lines under a heading.
#pragma once

#include "engine/core/color.h"
#include "engine/core/drawable.h"
#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/font.h"
#include "engine/graph/statistics_box_entry.h"

#include <cstdint>
#include <vector>

// The graph's layout asks for the extent and gives the box a band of that width at the left
// (position 0) or right of the plot; before drawing it sets the background and border colours.
// draw relies on getExtent having measured the current entries (the label column width).
class CQCStatBox : public CQCModifiable, public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCStatBox();
    // Takes position, show heading, heading, text, background and heading colours; not the entries,
    // fonts or border colour.
    CQCStatBox(const CQCStatBox& other);
    CQCStatBox& operator=(const CQCStatBox&) = delete;
    ~CQCStatBox() override;

    void add(CQCStatBoxEntry* entry);
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }
    // Null for an index outside [0, count).
    CQCStatBoxEntry* getAt(int16_t index) const;
    // False for an index outside [0, count); else releases that entry.
    bool removeAt(int16_t index);
    // The first entry of that name, ignoring case.
    bool remove(const CString& name);
    bool contains(const CString& name) const;
    void removeAll();

    CQCFont& getFont() { return m_font; }
    void setFont(const CFont& font);
    CQCFont& getHeadingFont() { return m_headingFont; }
    void setHeadingFont(const CFont& font);
    const CString& getHeading() const { return m_heading; }
    void setHeading(const CString& heading) { m_heading = heading; }
    bool getShowHeading() const { return m_showHeading; }
    void setShowHeading(bool show) { m_showHeading = show; }
    COLORREF getHeadingColor() const { return m_headingColor.getColor(); }
    void setHeadingColor(COLORREF color) { m_headingColor.setColor(color); }
    COLORREF getTextColor() const { return m_textColor.getColor(); }
    void setTextColor(COLORREF color) { m_textColor.setColor(color); }
    COLORREF getBackColor() const { return m_backColor.getColor(); }
    void setBackColor(COLORREF color) { m_backColor.setColor(color); }
    COLORREF getBorderColor() const { return m_borderColor.getColor(); }
    void setBorderColor(COLORREF color) { m_borderColor.setColor(color); }
    // 0 puts the box at the left of the plot, any other value at the right.
    LONG getPosition() const { return m_position; }
    void setPosition(LONG position) { m_position = position; }
    // The widest label measured by the last getExtent.
    LONG getLabelColumnWidth() const { return m_labelColumnWidth; }

    CSize getExtent(CDC* dc) override;
    // Frame and fill, the heading centred at the top, then the lines that fit wholly inside the box.
    void draw(CDC* dc) override;

    // The children "Font" and "HeadingFont", "ShowHeading", "Heading", "HeadingColor", "TextColor",
    // "Count" and the children "Entry1", "Entry2", ... Reading makes each entry through the graph
    // class factory and stops quietly at the first missing one.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCStatBoxEntry>> m_entries;
    LONG m_position = 0;
    CQCFont m_font;
    CQCFont m_headingFont;
    CQCColor m_textColor{0};
    CQCColor m_borderColor{0};
    CQCColor m_headingColor{0};
    CQCColor m_backColor{0};
    bool m_showHeading = true;
    CString m_heading;
    LONG m_labelColumnWidth = 0;
};
