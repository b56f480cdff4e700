// One persisted colour.
#pragma once

#include "platform/base/win_types.h"

// Holds one colour, black until set; equality compares the whole value, so red 0x000000FF and blue
// 0x00FF0000 differ.
class CQCColor {
public:
    CQCColor() = default;
    CQCColor(COLORREF color) : m_color(color) {}
    CQCColor(const CQCColor&) = default;
    CQCColor& operator=(const CQCColor&) = default;
    virtual ~CQCColor() = default;

    COLORREF getColor() const { return m_color; }
    void setColor(COLORREF color) { m_color = color; }

    bool operator==(const CQCColor& other) const { return m_color == other.m_color; }

private:
    COLORREF m_color = 0; // 0x00BBGGRR
};
