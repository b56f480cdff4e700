// The reading cursor: a line across the plot at a fraction of its extent along the time axis.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/cstring.h"

// The bounds are the plot rectangle. Vertical (time runs horizontally): the line is at
// left + width * Percentage, or right - width * Percentage when mirrored; horizontal likewise
// from the top or bottom edge.
class CQCCursor : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCCursor();
    CQCCursor(const CQCCursor&) = delete;
    CQCCursor& operator=(const CQCCursor&) = delete;
    ~CQCCursor() override = default;

    float getPercentage() const { return m_percentage; }
    void setPercentage(float value) { m_percentage = value; }
    int getPoint1() const { return m_point1; }
    void setPoint1(int value) { m_point1 = value; }
    const CString& getName() const { return m_name; }
    void setName(const CString& name) { m_name = name; }
    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    bool isVertical() const { return m_vertical; }
    void setVertical(bool value) { m_vertical = value; }
    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool value) { m_mirrored = value; }
    // Where the line was last drawn: (x, bottom) or (right, y); (0, 0) before the first drawing.
    CPoint& getLastPoint() { return m_lastPoint; }

    // Where the line lies now, without drawing: (x, bottom) or (right, y).
    CPoint getPosition() const;

    void draw(CDC* dc) override;

    // Child node "LineInfo", then "Percentage", "Point1", "Name".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    float m_percentage = 0.01f;
    int m_point1 = 1;
    CQCLineInfo m_lineInfo;
    bool m_vertical = true;
    bool m_mirrored = false;
    CPoint m_lastPoint{0, 0};
    CString m_name;
};
