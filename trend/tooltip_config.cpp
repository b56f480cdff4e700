/*
 * Turns a bit mask into the text of a data tip and keeps that mask in the property tree. buildText
 * takes the wording of a line from the caller's string loader and fills in one value of the point.
 * The point must be complete beforehand, including its quality text, which QualityText can supply.
 */
#include "trend/tooltip_config.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/date_format.h"
#include "engine/graph/time_series_x_axis.h"
#include "trend/qual_set.h"

#include <cmath>

namespace {

// String ids of the data-tip lines.
enum : UINT {
    IDS_TIP_PEN = 32807,
    IDS_TIP_DATE = 32808,
    IDS_TIP_VALUE = 32809,
    IDS_TIP_QUALITY = 32810,
    IDS_QUALITY_GOOD = 32811,
    IDS_QUALITY_BAD = 32812,
    IDS_TIP_LN = 32813,
    IDS_TIP_LOG10 = 32814,
    IDS_TIP_ID = 32815,
    IDS_TIP_MAX = 32816,
    IDS_TIP_MIN = 32817,
    IDS_TIP_MEAN = 32818,
    IDS_TIP_RANGE = 32819,
    IDS_TIP_STDDEV = 32820,
    IDS_FIELD_NAME_FIRST = 32830,
};

// The date line's date-time in its axis' format and zone; "*" marks a time shown in GMT.
CString dateLine(const CQCTooltipPoint& point, const CString& picture) {
    CQCDateFormat format(13);
    CQCDateTime time = point.time;
    bool gmt = false;
    // Without an axis, or for a time that has no time_t form, format 13 and the unconverted time
    // stay in use.
    if (time.hasTimeT() && point.xAxis) {
        format = point.xAxis->getDateFormat();
        gmt = point.xAxis->getShowDatesInGMT();
        if (!gmt) time = time.toLocal();
    }
    CString line;
    line.Format(picture, format.format(time));
    // A date format may contain line breaks. They become spaces because buildText separates the
    // tip's lines with newlines.
    line.Replace(u'\n', u' ');
    if (gmt) line += u'*';
    return line;
}

} // namespace

// Bit 32 is 1 << 5 and gives 32830 + 5 = 32835. A combination such as 3 matches no single bit and
// gives 0.
UINT CQCTRENDTooltipConfig::FieldNameId(LONG bit) {
    for (int n = 0; n < kFieldCount; ++n)
        if (bit == (LONG(1) << n)) return IDS_FIELD_NAME_FIRST + UINT(n);
    return 0;
}

void CQCTRENDTooltipConfig::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    const CString text = node->getValue(u"TooltipConfig");
    if (!text.IsEmpty()) m_mask = ParseLong(text);
}

void CQCTRENDTooltipConfig::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"TooltipConfig"), int(m_mask)));
}

CString CQCTRENDTooltipConfig::buildText(const CQCTooltipPoint& point, const StringLoader& loadString) const {
    CString text;
    // The value goes straight into Format, so its type has to suit the placeholder in the string
    // with that id.
    auto add = [&](LONG bit, UINT id, const auto& value) {
        if (!(m_mask & bit)) return;
        CString line;
        line.Format(loadString(id), value);
        text += line;
        text += u'\n';
    };
    add(PenName, IDS_TIP_PEN, point.penName);
    if (m_mask & PointDate) {
        text += dateLine(point, loadString(IDS_TIP_DATE));
        text += u'\n';
    }
    add(PointValue, IDS_TIP_VALUE, point.value);
    add(PointQuality, IDS_TIP_QUALITY, point.quality);
    // The arguments are computed even when the bit is off, so the guard also covers hidden lines.
    // Values of 0 and below show 0.
    add(PointLnValue, IDS_TIP_LN, point.value > 0 ? std::log(point.value) : 0.0);
    add(PointLogValue, IDS_TIP_LOG10, point.value > 0 ? std::log10(point.value) : 0.0);
    add(PointNumber, IDS_TIP_ID, point.id);
    add(PenMax, IDS_TIP_MAX, point.maximum);
    add(PenMin, IDS_TIP_MIN, point.minimum);
    add(PenMean, IDS_TIP_MEAN, point.mean);
    add(PenRange, IDS_TIP_RANGE, point.range);
    add(PenStdDev, IDS_TIP_STDDEV, point.stdDev);
    // Each line ended with a newline, so the last one is cut off. An empty text has nothing to
    // cut.
    if (!text.IsEmpty()) text.Delete(text.GetLength() - 1);
    return text;
}

CString CQCTRENDTooltipConfig::QualityText(bool excluded, bool qualSetColored, const CQualSet* set,
                                           DWORD code, const StringLoader& loadString) {
    if (excluded) return loadString(IDS_QUALITY_BAD);
    // The "Good" text doubles as the fallback LookupText receives for a code without an entry.
    const CString good = loadString(IDS_QUALITY_GOOD);
    if (qualSetColored && set) return set->LookupText(code, good);
    return good;
}
