// Settings of a time axis: the time range and the point-number range with their tick intervals.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/duration.h"
#include "engine/graph/axis.h"

// The owners keep the newest end in StartDate and Start, and the oldest in EndDate and End.
class CQCXAxis : public CQCAxis {
public:
    CQCXAxis() = default;
    ~CQCXAxis() override = default;

    double getStart() const { return m_start; }
    void setStart(double value) { m_start = value; }
    double getEnd() const { return m_end; }
    void setEnd(double value) { m_end = value; }
    double getMajorInterval() const { return m_majorInterval; }
    void setMajorInterval(double value) { m_majorInterval = value; }
    double getMinorInterval() const { return m_minorInterval; }
    void setMinorInterval(double value) { m_minorInterval = value; }
    const CQCDateTime& getStartDate() const { return m_startDate; }
    void setStartDate(const CQCDateTime& value) { m_startDate = value; }
    const CQCDateTime& getEndDate() const { return m_endDate; }
    void setEndDate(const CQCDateTime& value) { m_endDate = value; }
    CQCDuration& getMajorIntervalDuration() { return m_majorIntervalDuration; }
    void setMajorIntervalDuration(const CQCDuration& value) { m_majorIntervalDuration.assign(value); }
    CQCDuration& getMinorIntervalDuration() { return m_minorIntervalDuration; }
    void setMinorIntervalDuration(const CQCDuration& value) { m_minorIntervalDuration.assign(value); }
    CQCDuration& getRealtimeDateIncrement() { return m_realtimeDateIncrement; }
    LONG getRealtimeIncrement() const { return m_realtimeIncrement; }
    void setRealtimeIncrement(LONG value) { m_realtimeIncrement = value; }
    bool getShowDatesInGMT() const { return m_showDatesInGMT; }
    void setShowDatesInGMT(bool value) { m_showDatesInGMT = value; }
    // Set: the oldest label goes to the left (or top) end.
    bool getFlowsLeftOrUp() const { return m_flowsLeftOrUp; }
    void setFlowsLeftOrUp(bool value) { m_flowsLeftOrUp = value; }

    // Index mode: whole point numbers between ticks; time mode: milliseconds between ticks.
    void calcIntervals();

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CQCDuration m_realtimeDateIncrement;
    CQCDuration m_majorIntervalDuration;
    CQCDuration m_minorIntervalDuration;
    CQCDateTime m_startDate;
    CQCDateTime m_endDate;
    double m_start = 200.0;
    double m_end = 100.0;
    double m_majorInterval = 1.0;
    double m_minorInterval = 1.0;
    LONG m_realtimeIncrement = 1;
    bool m_flowsLeftOrUp = false;
    bool m_showDatesInGMT = false;
};
