// The legend: the texts and settings shared by every kind of legend.
#pragma once

#include "engine/core/color.h"
#include "engine/core/drawable.h"
#include "engine/graph/font.h"
#include "platform/base/cstring.h"

// Placed left of the plot (Position 0) or right of it (any other value) by the graph's layout; not
// persisted itself (the graph keeps its position as "LegendPosition").
class CQCLegend : public CQCDrawable {
public:
    enum { PositionLeft = 0, PositionRight = 1 };

    CQCLegend() = default;
    CQCLegend(const CQCLegend&) = delete;
    CQCLegend& operator=(const CQCLegend&) = delete;
    ~CQCLegend() override = default;

    int getPosition() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    CQCFont& getFont() { return m_font; }
    void setFont(const CFont& font) { m_font.copyFrom(font); }
    COLORREF getTextColor() const { return m_textColor.getColor(); }
    void setTextColor(COLORREF color) { m_textColor.setColor(color); }
    // The heading; an empty heading is shown as "Legend".
    CString getText() const { return m_heading; }
    void setText(const CString& text) { m_heading = text; }

private:
    int m_position = PositionLeft;
    CQCFont m_font;
    CQCColor m_textColor{0};
    CString m_heading;
};
