// The dotted grid over the plot: rows and columns of equal size.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"

#include <cstdint>

// Lines "crossing the time axis" (vertical lines) mark the columns, lines "along the time axis"
// (horizontal lines) the rows; the graph says before each drawing whether the time runs
// horizontally. The first line of each kind lies on the top or left edge, none on the far edges.
class CQCGrid : public CQCDrawable, public CQCPersistable {
public:
    CQCGrid();
    ~CQCGrid() override = default;

    bool getShowVerticalLines() const { return m_showVerticalLines; }
    void setShowVerticalLines(bool value) { m_showVerticalLines = value; }
    bool getShowHorizontalLines() const { return m_showHorizontalLines; }
    void setShowHorizontalLines(bool value) { m_showHorizontalLines = value; }
    int16_t getRowCount() const { return m_rowCount; }
    void setRowCount(int16_t value) { m_rowCount = value; }
    int16_t getColumnCount() const { return m_columnCount; }
    void setColumnCount(int16_t value) { m_columnCount = value; }
    COLORREF getColor() const { return m_lineInfo.getColor().getColor(); }
    void setColor(COLORREF color) { m_lineInfo.setColor(color); }
    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    bool isTimeHorizontal() const { return m_timeHorizontal; }
    void setTimeHorizontal(bool value) { m_timeHorizontal = value; }

    void draw(CDC* dc) override;

    // "ColumnCount", "RowCount", "ShowHorizontalLines", "ShowVerticalLines", child node "LineInfo".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CQCLineInfo m_lineInfo;
    bool m_showVerticalLines = true;
    bool m_showHorizontalLines = true;
    int16_t m_rowCount = 5;
    int16_t m_columnCount = 5;
    bool m_timeHorizontal = false;
};
