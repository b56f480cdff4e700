// A time-series graph whose every persisted setting differs from the defaults (a series needs a
// SeriesFixtureScope alive).
#pragma once

#include "engine/graph/footnote.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/text_annotation.h"
#include "graph_fixture.h"

namespace graph_test {

// A graph whose every persisted setting differs from the defaults.
inline void customiseEverySetting(TestTimeSeriesGraph& g) {
    // Each colour has its own three component values, so a setter that swapped channels or wrote
    // to a neighbouring setting would show up in a comparison.
    g.setBackColor(RGB(1, 2, 3));
    g.setBorderColor(RGB(4, 5, 6));
    g.setCaption(CString(u"Boiler = 3"));
    g.setCaptionColor(RGB(7, 8, 9));
    g.setGraphName(CString(u"North line"));
    g.setTextColor(RGB(10, 11, 12));
    g.setUnits(CString(u"bar"));
    g.setAutoXScale(false);
    g.setAutoYScale(false);
    g.setDrawBorder(false);
    g.setMaxPointCount(321);
    // Both limits, like the cursor's 0.25 below, are exact in binary, so they can be compared
    // without a rounding tolerance.
    g.setPlotMin(-2.5);
    g.setPlotMax(97.25);
    g.setShowCaption(false);
    g.setShowFootnotes(true);
    g.setShowToolbar(true);
    g.setShowGraphName(false);
    g.setShowGrid(false);
    g.setShowLegend(false);
    g.getLegend()->setPosition(1);
    g.setShowStatBox(true);
    g.setShowUnits(false);
    g.setShowYAxis(false);
    g.setShowXAxis(false);
    g.setUseSingleAxis(false);
    g.setShowDSTChanges(true);
    g.setDSTMarkerColor(RGB(13, 14, 15));
    // This font is local and dies when the function returns, so the graph must not rely on this
    // object afterwards.
    CFont font;
    makeFont(font, -17, u"Courier New");
    g.setCaptionFont(font);
    g.setTextFont(font);
    g.getBorderLine().setWidth(3);
    g.getGrid().setRowCount(7);
    // Language 1031 is German, matching the translated text.
    g.getMLStrings()->set(CString(u"{Extra}"), 1031, -1, CString(u"Zusatz"));
    g.getAnnotations()->add(
        new CQCTextAnnotation(CString(u"Note"), CString(u"Start"), RGB(0, 0, 255), CSize(5, 5)));
    g.getAnnotations()->add(new CQCRectangleAnnotation());
    g.getFootnotes()->add(new CQCFootnote(CString(u"F1"), CString(u"Source: plant"), 0));
    g.getStatBox()->add(new CQCStatBoxEntry());

    g.setChartDirection(3);
    g.setShowCursor(true);
    // The default duration is changed in place through the returned reference, while the current
    // one goes through a setter. Using 15 minutes and 2 hours keeps the two apart.
    g.getDefaultDuration().assign(CQCDuration(15, QCDurationMinutes));
    g.setDuration(CQCDuration(2, QCDurationHours));
    g.setTimeBased(false);
    g.getXAxis()->setMajorTickMarks(9);
    g.getYAxis()->setDecimalPlaces(1);
    g.getCursor().setPercentage(0.25f);
    // The fixture scope must be alive here. The series gets its name and colour before it joins
    // the graph's set.
    RecordingSeries* s = SeriesFixtureScope::makeSeries();
    s->setName(CString(u"Temperature"), true);
    s->setColor(RGB(200, 0, 0));
    g.getSeriesSet()->add(s);
}

} // namespace graph_test
