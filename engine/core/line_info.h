// A persisted pen: colour, width and style, made into a GDI pen when it is first selected.
#pragma once

#include "engine/core/color.h"
#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"

#include <cstdint>

class CDC;
class CPen;

// The modified flag means the pen must be made again at the next selection. Every selectInto is
// paired with a restore on the same device context.
class CQCLineInfo : public CQCModifiable, public CQCPersistable, public CQCRef {
public:
    enum Style { NoLine = -1, Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };

    CQCLineInfo();
    CQCLineInfo(int16_t width, int style, COLORREF color);
    // A new, unselected info with the other's settings and no pen yet.
    CQCLineInfo(const CQCLineInfo& other);
    // Copies style, width and colour and marks the info modified; the pen goes. Self-assignment
    // changes nothing. The count and the selection state are not copied.
    CQCLineInfo& operator=(const CQCLineInfo& other);
    ~CQCLineInfo() override;

    const CQCColor& getColor() const { return m_color; }
    void setColor(COLORREF color);
    int getStyle() const { return m_style; }
    void setStyle(int style);
    int16_t getWidth() const { return m_width; }
    void setWidth(int16_t width);

    bool operator==(const CQCLineInfo& other) const {
        return m_style == other.m_style && m_width == other.m_width && m_color == other.m_color;
    }
    bool operator!=(const CQCLineInfo& other) const { return !(*this == other); }

    // Makes the pen when needed (a style outside -1..4 becomes solid for good) and selects it, or the
    // stock null pen for style -1. The pen it replaced is remembered once, for restore.
    void selectInto(CDC* dc);
    // Puts the remembered pen back; nothing when the info is not selected.
    void restore(CDC* dc);
    bool isSelected() const { return m_selected; }
    // The pen made by the last selection; null before it and for style -1.
    CPen* getPen() const { return m_pen; }

    // "Color", "Style", "Width"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    void makePen();
    void deletePen();

    CQCColor m_color;
    int16_t m_width = 1;
    int m_style = Solid;
    bool m_selected = false;
    CPen* m_previousPen = nullptr;
    CPen* m_pen = nullptr;
};
