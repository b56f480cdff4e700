// A persisted brush: colour and solid or hatched style, made into a GDI brush when first selected.
#pragma once

#include "engine/core/color.h"
#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"

class CDC;
class CBrush;

// Style 0 is solid; a style s from 1 on is the hatch pattern s - 1 (0 horizontal, 1 vertical,
// 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross). Styles beyond that name no
// pattern and draw solid.
class CQCBrushInfo : public CQCModifiable, public CQCPersistable {
public:
    CQCBrushInfo();
    CQCBrushInfo(int style, COLORREF color);
    // A new, unselected info with the other's settings and no brush yet.
    CQCBrushInfo(const CQCBrushInfo& other);
    CQCBrushInfo& operator=(const CQCBrushInfo& other);
    ~CQCBrushInfo() override;

    COLORREF getColor() const { return m_color.getColor(); }
    void setColor(COLORREF color);
    int getStyle() const { return m_style; }
    void setStyle(int style);

    // Makes the brush when needed and selects it; the brush it replaced is remembered once.
    void selectInto(CDC* dc);
    void restore(CDC* dc);
    bool isSelected() const { return m_selected; }
    // The brush of the current settings, made when missing or modified (as selectInto does).
    CBrush* getBrush();

    // "Color", "Style"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    void makeBrush();

    CQCColor m_color{255};
    int m_style = 0;
    bool m_selected = false;
    CBrush* m_previousBrush = nullptr;
    CBrush* m_brush = nullptr;
};
