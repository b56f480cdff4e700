// Pieces of the pen's drawing that stand alone: the per-column reduction of a batched run and the
// saturating pixel conversion.
#pragma once

#include "platform/base/geometry.h"
#include "platform/base/win_types.h"

#include <vector>

class CDC;

// A coordinate in pixels from a double: truncated toward 0, saturated, NaN gives 0, so that no value
// (±inf included) reaches an undefined conversion. The limit leaves room within 32 bits for what is
// added to a point afterwards (marker boxes, bar widths, segment ends).
inline constexpr LONG kQCPixelLimit = 0x40000000;
LONG QCPixel(double value);

// The points of one run of plain segments, drawn by one Polyline. A run that maps several points to one
// device column along the time axis is drawn through at most four of them per column: the first, the
// lowest, the highest and the last, in walk order. Within a column the dropped points lie on the
// vertical stroke from the lowest to the highest, so a one-pixel solid pen paints the same pixels.
// Columns are device pixels (LPtoDP of the target), so a printed page reduces at its own resolution.
class CQCPolylineBatch {
public:
    // timeAlongX: the time axis runs horizontally (columns are device x), else vertically (device y).
    // reduce: off draws every point (the reference the reduction is tested against).
    explicit CQCPolylineBatch(bool timeAlongX, bool reduce = true)
        : m_timeAlongX(timeAlongX), m_reduce(reduce) {}

    void reserve(size_t count) { m_points.reserve(count); }
    void add(POINT point) { m_points.push_back(point); }
    bool empty() const { return m_points.empty(); }
    size_t size() const { return m_points.size(); }
    void clear() { m_points.clear(); }
    // Segments at the ends of a reduced run that lie wholly beyond one edge of the visible area (by more
    // than the margin: half a wide pen's width and more) are dropped.
    void setPlot(const RECT& plot, LONG margin) {
        m_plot = plot;
        m_margin = margin;
        m_hasPlot = true;
    }
    // Polyline of the run (reduced) when it holds at least one point, then empties it.
    void draw(CDC* dc);
    // The points draw would hand to Polyline (reduced, trimmed); empties the run.
    const std::vector<POINT>& take(CDC* dc);
    // The points the last reduced draw handed to Polyline.
    const std::vector<POINT>& lastReduced() const { return m_out; }

    // The reduction on its own: indexes into points (logical) of the points kept, given their device
    // coordinates; at most four per run of equal columns, in walk order.
    static void reduceColumns(const POINT* device, size_t count, bool timeAlongX, std::vector<size_t>& kept);

private:
    unsigned beyond(POINT p) const;
    void trimBeyondEdges();

    bool m_timeAlongX;
    bool m_reduce;
    std::vector<POINT> m_points;
    std::vector<POINT> m_device;
    std::vector<size_t> m_kept;
    std::vector<POINT> m_out;
    RECT m_plot{0, 0, 0, 0};
    LONG m_margin = 0;
    bool m_hasPlot = false;
};
