/*
 * Derives a value axis's tick intervals from its range and tick counts, and saves and loads both
 * as text properties under matching keys.
 */
#include "engine/graph/y_axis.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

// A range of 0 to 100 with five major and four minor marks gives 100 / 4 = 25 and 25 / 5 = 5.
// m_autoInterval is not consulted, so a caller that wants to keep hand-set intervals must not call
// this.
void CQCYAxis::calcIntervals() {
    int n = getMajorTickMarks() - 1;
    if (n < 1) n = 1;
    m_majorInterval = (m_maxValue - m_minValue) / n;
    // MinorTickMarks of -1 divides by zero: an infinite minor interval draws no minor tick.
    m_minorInterval = m_majorInterval / static_cast<double>(getMinorTickMarks() + 1);
}

void CQCYAxis::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAxis::writeProperties(node);
    node->addPair(new CQCPropertyValuePair(CString(u"AutoInterval"), m_autoInterval));
    node->addPair(new CQCPropertyValuePair(CString(u"MajorInterval"), m_majorInterval));
    node->addPair(new CQCPropertyValuePair(CString(u"MinorInterval"), m_minorInterval));
    node->addPair(new CQCPropertyValuePair(CString(u"MaxValue"), m_maxValue));
    node->addPair(new CQCPropertyValuePair(CString(u"MinValue"), m_minValue));
}

// An empty text leaves the member as it is. Intervals are parsed as doubles, so fractions survive
// here.
void CQCYAxis::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAxis::readProperties(node);
    CString text = node->getValue(u"AutoInterval");
    if (!text.IsEmpty()) setAutoInterval(ParseBool(text));
    text = node->getValue(u"MajorInterval");
    if (!text.IsEmpty()) setMajorInterval(ParseDouble(text));
    text = node->getValue(u"MinorInterval");
    if (!text.IsEmpty()) setMinorInterval(ParseDouble(text));
    text = node->getValue(u"MinValue");
    if (!text.IsEmpty()) setMinValue(ParseDouble(text));
    text = node->getValue(u"MaxValue");
    if (!text.IsEmpty()) setMaxValue(ParseDouble(text));
}
