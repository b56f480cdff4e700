// Base of the chart axes: title, flags, position, tick counts, number format, fonts and pen.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/font.h"
#include "platform/base/cstring.h"

#include <cstdint>

class CDC;
class CQCMLStrings;

// An axis draws one edge of a plot. Its owner sets the bounds, the range and the scale, then asks
// the concrete axis to compute its intervals and to draw. Positions: 0 left, 1 right, 2 top,
// 3 bottom; 2 and 3 make the axis horizontal.
class CQCAxis : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    enum { PositionLeft = 0, PositionRight = 1, PositionTop = 2, PositionBottom = 3 };

    CQCAxis();
    CQCAxis(const CQCAxis&) = delete;
    CQCAxis& operator=(const CQCAxis&) = delete;
    ~CQCAxis() override;

    // draw (from CQCDrawable) stays abstract: the concrete axes draw horizontally or vertically.
    virtual double pixelToValue(LONG pixel) = 0;
    virtual LONG valueToPixel(double value) = 0;
    virtual void drawHorizontal(CDC* dc) = 0;
    virtual void drawVertical(CDC* dc) = 0;

    bool getShowLabel() const { return m_showLabel; }
    void setShowLabel(bool value) { m_showLabel = value; }
    bool getShowMajorInterval() const { return m_showMajorInterval; }
    void setShowMajorInterval(bool value) { m_showMajorInterval = value; }
    bool getShowMinorInterval() const { return m_showMinorInterval; }
    void setShowMinorInterval(bool value) { m_showMinorInterval = value; }
    LONG getPosition() const { return m_position; }
    void setPosition(LONG value) { m_position = value; }
    bool getUseHorizontalText() const { return m_useHorizontalText; }
    void setUseHorizontalText(bool value) { m_useHorizontalText = value; }
    int16_t getMajorTickMarks() const { return m_majorTickMarks; }
    void setMajorTickMarks(int16_t value) { m_majorTickMarks = value; }
    int16_t getMinorTickMarks() const { return m_minorTickMarks; }
    void setMinorTickMarks(int16_t value) { m_minorTickMarks = value; }
    int16_t getDecimalPlaces() const { return m_decimalPlaces; }
    void setDecimalPlaces(int16_t value) { m_decimalPlaces = value; }
    bool getTrailingZeroes() const { return m_trailingZeroes; }
    void setTrailingZeroes(bool value) { m_trailingZeroes = value; }
    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    CQCMLStrings* getMLStrings() const { return m_mlStrings; }
    void setMLStrings(CQCMLStrings* strings) { m_mlStrings = strings; }
    double getScale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    // The top and bottom axes run horizontally; every other position is vertical.
    bool isHorizontal() const { return m_position == PositionTop || m_position == PositionBottom; }

    // Copies the font and makes the copy turned by 90 degrees that vertical texts use.
    void setFont(const CFont& font);
    CQCFont& getFont() { return m_font; }
    CQCFont& getRotatedFont() { return m_rotatedFont; }

    // With multi-language texts on, an axis whose label is an id keeps it and a plain text becomes
    // its translation for the current locale and role; see axis.cpp.
    void setLabel(const CString& text);
    // The stored label (raw, or a plain text with multi-language off), else its text in the
    // multi-language table; an id is never shown as such.
    CString getLabel(bool raw);

    // The common keys; a key with an empty value leaves its setting unchanged.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

protected:
    bool isMultiLanguage() const;

    // Truncates toward zero into the 32-bit range (out-of-range values saturate, NaN gives 0).
    static LONG truncToLong(double value);

private:
    CQCLineInfo m_lineInfo;
    CQCFont m_font;
    CQCFont m_rotatedFont;
    double m_scale = 0.0;
    CString m_label;
    bool m_showLabel = true;
    bool m_showMajorInterval = true;
    bool m_showMinorInterval = true;
    LONG m_position = PositionLeft;
    bool m_useHorizontalText = true;
    int16_t m_majorTickMarks = 3;
    int16_t m_minorTickMarks = 1;
    int16_t m_decimalPlaces = 3;
    bool m_trailingZeroes = false;
    CQCMLStrings* m_mlStrings = nullptr;
    CString m_translatedTitle;
};

// Remembers the font, text colour and background colour of a device context and puts them back.
class CQCAxisTextState {
public:
    CQCAxisTextState(CDC* dc, COLORREF color);
    ~CQCAxisTextState();
    CQCAxisTextState(const CQCAxisTextState&) = delete;
    CQCAxisTextState& operator=(const CQCAxisTextState&) = delete;

private:
    CDC* m_dc;
    CFont* m_font;
    COLORREF m_textColor;
    COLORREF m_bkColor;
};
