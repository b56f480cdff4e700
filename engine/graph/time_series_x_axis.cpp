/*
 * Builds the list of tick texts for the axis, measures the room the axis needs, and draws its
 * line, title, ticks and labels. Each drawing builds the list afresh from the range and the
 * intervals, then spreads the entries evenly over the axis, so a tick's place comes from its index
 * and not from its value. Measuring does not build the list; it uses one sample text for the
 * display type. The label frame has to be set before a horizontal drawing, which shifts its labels
 * to stay inside it.
 */
#include "engine/graph/time_series_x_axis.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Caps of the time-mode list: major passes, and minor passes per major.
constexpr int kMaxMajorPasses = 250;
constexpr int kMaxMinorPasses = 50;
// Index mode: no list grows beyond this, whatever the range and the intervals.
constexpr size_t kMaxIndexEntries = 100000;

// Adds the step; false when it no longer advances the value (the loop must end).
bool advance(double& value, double step) {
    // Written as a negation so that a NaN step is refused along with zero and negative ones. A
    // step too small for the value's precision is caught below: 1e17 + 1 is still 1e17.
    if (!(step > 0.0)) return false;
    const double next = value + step;
    if (next == value) return false;
    value = next;
    return true;
}

} // namespace

CQCTimeSeriesXAxis::CQCTimeSeriesXAxis() {
    setPosition(PositionBottom);
}

void CQCTimeSeriesXAxis::buildTickLabels(std::vector<CString>& labels) {
    labels.clear();
    // Any display type other than DisplayIndex gets the date-time list, while getLabelSize answers
    // (0, 0) for types it does not know.
    if (m_displayType == DisplayIndex)
        buildIndexLabels(labels);
    else
        buildTimeLabels(labels);
}

// From 0 to 10 with major 5 and minor 1 the list is 0, four empty texts, 5, four empty texts, 10:
// eleven entries, so even spreading puts each one a tenth of the axis further on.
void CQCTimeSeriesXAxis::buildIndexLabels(std::vector<CString>& labels) {
    double s = getStart(), e = getEnd();
    if (s == e) return;
    if (s > e) {
        s = getEnd();
        e = std::trunc(getStart());
    }
    double major = getMajorInterval(), minor = getMinorInterval();
    bool showMinor = getShowMinorInterval();
    // Without major ticks the list stays empty, and the minor ticks go with them.
    if (major < 0 || !getShowMajorInterval()) return;
    if (minor < 0) showMinor = false;
    // The swap comes before zeros are replaced by 1: major 0 and minor 5 become major 5 and minor
    // 1.
    if (minor > major) std::swap(major, minor);
    if (major == 0) major = 1;
    if (minor == 0) minor = 1;
    if (minor == major) showMinor = false;

    // A text already in the list is not added again, which matters when fractional steps format to
    // the same text. Empty minor entries bypass this check.
    std::set<std::u16string> texts;
    auto appendText = [&](const CString& t) {
        if (texts.insert(std::u16string(t.GetString(), static_cast<size_t>(t.GetLength()))).second)
            labels.push_back(t);
    };
    double v = s, w = s;
    while (v < e && labels.size() < kMaxIndexEntries) {
        appendText(FormatDouble(v, 0, true, 0));
        if (!advance(v, major)) break;
        if (showMinor) {
            // Steps past the tick where the inner loop stopped. When minor divides major that is
            // the major tick itself, which must not get an empty entry as well.
            if (!advance(w, minor)) continue;
            while (w < v && w < e && labels.size() < kMaxIndexEntries) {
                labels.emplace_back();
                if (!advance(w, minor)) break;
            }
        }
    }
    // The end of the range gets its own entry even if no major step lands on it, unless its text
    // is already there.
    appendText(FormatDouble(e, 0, true, 0));
}

void CQCTimeSeriesXAxis::buildTimeLabels(std::vector<CString>& labels) {
    CQCDateTime a = getStartDate(), b = getEndDate();
    if (a == b) return;
    if (a > b) std::swap(a, b);
    CQCDuration major = getMajorIntervalDuration(), minor = getMinorIntervalDuration();
    bool showMinor = getShowMinorInterval();
    if (major < minor) std::swap(major, minor);
    if (major == minor) showMinor = false;
    if (major.getCount() <= 0 || !getShowMajorInterval()) return;
    if (minor.getCount() <= 0) showMinor = false;
    // Half of the smallest step in use is the least gap kept before the next major tick or the
    // end. From 0 to 10 with major 4 and no minor ticks, half is 2: 0 and 4 are added, 8 is
    // dropped because 8 + 2 is not below 10, and the end follows.
    CQCDuration half = showMinor ? minor : major;
    half.setCount(half.getCount() / 2);

    // Null date-times stand for minor ticks.
    std::vector<CQCDateTime> times;
    std::vector<CQCDateTime> majors;
    auto appendMajor = [&](const CQCDateTime& t) {
        if (std::find(majors.begin(), majors.end(), t) != majors.end()) return;
        majors.push_back(t);
        times.push_back(t);
    };
    CQCDateTime v = a, w = a;
    for (int k = 0; v + half < b && k < kMaxMajorPasses; ++k) {
        appendMajor(v);
        v += major;
        if (showMinor) {
            w += minor;
            // From 0 to 8 with major 4 and minor 2, half is 1: the minor tick at 2 is kept, the
            // one at 4 is not since 5 is past the major tick there. The list becomes 0, empty, 4,
            // empty, 8.
            for (int j = 0; w + half < v && w < b && j < kMaxMinorPasses; ++j) {
                times.emplace_back();
                w += minor;
            }
        }
    }
    appendMajor(b);

    labels.reserve(times.size());
    for (const CQCDateTime& t : times) {
        // Steps and comparisons above ran on the stored times; the change to local time affects
        // only the text.
        if (t.getDate().isNull())
            labels.emplace_back();
        else
            labels.push_back(m_dateFormat.format(getShowDatesInGMT() ? t : t.toLocal()));
    }
}

CSize CQCTimeSeriesXAxis::getLabelSize(int displayType, CDC* dc) {
    if (displayType == DisplayIndex) {
        // The larger end of the range is measured, also when the range is reversed: start 900 and
        // end 20 measure "900".
        LONG p = truncToLong(getEnd());
        if (p < getStart()) p = truncToLong(getStart());
        return dc->GetTextExtent(FormatLong(p));
    }
    if (displayType == DisplayTime) {
        CRect rc(0, 0, 0, 0);
        // The format's mask serves as the sample text, so no date is formatted here. DT_CALCRECT
        // only fills in the rectangle and draws nothing.
        dc->DrawText(m_dateFormat.getMask(), &rc, DT_CALCRECT | DT_CENTER);
        return CSize(rc.Width(), rc.Height());
    }
    return CSize(0, 0);
}

CSize CQCTimeSeriesXAxis::getExtent(CDC* dc) {
    CFont* previous = dc->GetCurrentFont();
    dc->SelectObject(&getFont());
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // Taken from the unturned font, before the rotated one may be selected: a height of 16
    // reserves 20 for the title.
    const LONG title = getShowLabel() ? static_cast<LONG>(1.25 * tm.tmHeight) : 0;
    CSize result;
    if (isHorizontal()) {
        if (!getUseHorizontalText()) dc->SelectObject(&getRotatedFont());
        const CSize s = getLabelSize(m_displayType, dc);
        // The extent of turned text is still measured along its baseline, so width and height
        // change places: a label of 60 by 16 needs 21 by 65.
        result = getUseHorizontalText() ? CSize(s.cx + 5, s.cy + 5) : CSize(s.cy + 5, s.cx + 5);
        result.cy += title;
    } else {
        const CSize s = getLabelSize(m_displayType, dc);
        result = CSize(s.cx + 5 + title, s.cy + 5);
    }
    if (previous) dc->SelectObject(previous);
    return result;
}

double CQCTimeSeriesXAxis::pixelToValue(LONG n) {
    return getBounds().left + (static_cast<double>(n) - 1) * getScale();
}

// The start of the range falls on the left edge: with left 40, start 10 and scale 2, value 13
// gives 46. The tick drawing does not go through here.
LONG CQCTimeSeriesXAxis::valueToPixel(double value) {
    return vodid::toCoordinate(getBounds().left + (value - getStart()) * getScale());
}

void CQCTimeSeriesXAxis::draw(CDC* dc) {
    if (isHorizontal())
        drawHorizontal(dc);
    else
        drawVertical(dc);
}

void CQCTimeSeriesXAxis::drawHorizontal(CDC* dc) {
    CQCAxisTextState state(dc, getLineInfo().getColor().getColor());
    dc->SelectObject(&getFont());
    const CRect r = getBounds();
    const bool bottom = getPosition() == PositionBottom;
    const bool horizontalText = getUseHorizontalText();
    const int y = bottom ? r.top : r.bottom;
    auto tick = [&](int x) {
        dc->MoveTo(x, y);
        dc->LineTo(x, bottom ? y + 3 : y - 3);
    };

    // The title is written before the rotated font can be selected, so it stays level even when
    // the tick labels are turned.
    if (getShowLabel()) {
        const CString title = getLabel(false);
        const CSize s = dc->GetTextExtent(title);
        dc->TextOut(r.left + r.Width() / 2 - s.cx / 2, bottom ? r.bottom - s.cy - 4 : r.top + 2, title);
    }
    if (!horizontalText) dc->SelectObject(&getRotatedFont());
    getLineInfo().selectInto(dc);
    dc->MoveTo(r.left, y);
    dc->LineTo(r.right, y);

    std::vector<CString> labels;
    buildTickLabels(labels);
    // An empty list counts as one entry, so the division by n - 1 below is reached only with two
    // or more. A single label draws neither text nor tick.
    const size_t n = labels.empty() ? 1 : labels.size();
    if (n >= 2) {
        const double step = static_cast<double>(r.Width()) / static_cast<double>(n - 1);
        for (size_t i = 0; i < n; ++i) {
            // The list is ascending; unless the chart flows left or up, it is read from its end,
            // so the highest value comes first at the left.
            const CString& text = getFlowsLeftOrUp() ? labels[i] : labels[n - 1 - i];
            const int x =
                std::min<LONG>(vodid::toCoordinate(r.left + static_cast<double>(i) * step), r.right);
            if (!text.IsEmpty()) {
                const CSize s = dc->GetTextExtent(text);
                const int h = horizontalText ? s.cy : s.cx;
                int top;
                if (bottom)
                    top = horizontalText ? y + 4 : y + h + 4;
                else
                    top = horizontalText ? y - 4 - h : y - 4;
                // The rectangle starts with no width and DT_CALCRECT extends it to the right;
                // moving it back by half centres it on the tick. A width of 40 at x = 100 starts
                // at 80.
                CRect rc(x, top, x, top);
                dc->DrawText(text, &rc, DT_CALCRECT | DT_CENTER);
                rc.OffsetRect(-rc.Width() / 2, 0);
                // The text extent covers a single line. If DrawText needs two lines of 16, the
                // rectangle moves up by 16 so that it still ends 4 above the axis.
                if (!bottom && horizontalText) rc.OffsetRect(0, h - rc.Height());
                // The frame's last column holds the graph's border line: a label ends before it,
                // as one at the left edge starts after the line in column 0.
                const LONG rightLimit = m_labelFrame.right - 1;
                // With a frame ending at 400 the limit is 399, and a label ending at 410 moves
                // left by 11. The initial empty frame would give a limit of -1, so the frame must
                // be set first.
                if (rc.left < 1)
                    rc.OffsetRect(1 - rc.left, 0);
                else if (rc.right > rightLimit)
                    rc.OffsetRect(rightLimit - rc.right, 0);
                // Turned text runs upward out of its unturned rectangle: it must not be clipped to it.
                dc->DrawText(text, &rc, horizontalText ? DT_CENTER : DT_CENTER | DT_NOCLIP);
            }
            tick(x);
        }
    }
    getLineInfo().restore(dc);
}

void CQCTimeSeriesXAxis::drawVertical(CDC* dc) {
    CQCAxisTextState state(dc, getLineInfo().getColor().getColor());
    dc->SelectObject(&getRotatedFont());
    const CRect r = getBounds();
    const bool left = getPosition() == PositionLeft;
    const int x = left ? r.right : r.left;
    auto tick = [&](int y) {
        dc->MoveTo(left ? x - 3 : x + 3, y);
        dc->LineTo(x, y);
    };

    if (getShowLabel()) {
        const CString title = getLabel(false);
        const CSize s = dc->GetTextExtent(title);
        // Turned text runs upward from its start, so it begins half its length below the middle:
        // top 10, height 200 and length 60 start at 140 and end at 80.
        const int ty = r.top + r.Height() / 2 + s.cx / 2;
        dc->TextOut(left ? r.left + 2 : r.right - 4 - s.cy, ty, title);
    }
    dc->SelectObject(&getFont());
    getLineInfo().selectInto(dc);
    dc->MoveTo(x, r.top);
    dc->LineTo(x, r.bottom);

    std::vector<CString> labels;
    buildTickLabels(labels);
    const size_t n = labels.empty() ? 1 : labels.size();
    if (n >= 2) {
        const double step = static_cast<double>(r.Height()) / static_cast<double>(n - 1);
        for (size_t i = 0; i < n; ++i) {
            const CString& text = getFlowsLeftOrUp() ? labels[i] : labels[n - 1 - i];
            const int y =
                std::min<LONG>(vodid::toCoordinate(r.top + static_cast<double>(i) * step), r.bottom);
            if (!text.IsEmpty()) {
                const CSize s = dc->GetTextExtent(text);
                const int px = left ? x - 4 - s.cx : x + 4;
                const int py = y - s.cy / 2;
                CRect rc(px, py, px, py);
                dc->DrawText(text, &rc, DT_CALCRECT | DT_CENTER);
                // Keeps the right edge 4 away from the axis line when DrawText's width differs
                // from the measured extent.
                if (left) rc.OffsetRect(s.cx - rc.Width(), 0);
                dc->DrawText(text, &rc, DT_CENTER);
            }
            tick(y);
        }
    }
    getLineInfo().restore(dc);
}

void CQCTimeSeriesXAxis::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCXAxis::writeProperties(node);
    node->addPair(new CQCPropertyValuePair(CString(u"DisplayType"), m_displayType));
    auto* format = new CQCPropertyNode(CString(u"DateFormat"));
    node->addChild(format);
    m_dateFormat.writeProperties(format);
}

void CQCTimeSeriesXAxis::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCXAxis::readProperties(node);
    const CString text = node->getValue(u"DisplayType");
    // A missing key keeps the present type. Only the low 16 bits of the number count, so 65537
    // reads as 1.
    if (!text.IsEmpty())
        m_displayType = static_cast<int16_t>(static_cast<unsigned>(ParseInt(text)) & 0xFFFFu);
    if (CQCPropertyNode* format = node->findChild(u"DateFormat")) m_dateFormat.readProperties(format);
}
