// The time axis as scripts reach it (ITRENDXAxis): the graph's own and every pen's.
#pragma once

#include "control/axis_wrapper.h"
#include "engine/graph/time_series_x_axis.h"

// Display types (TRENDXAxisDisplayType).
inline constexpr short TRENDSUBGROUPID = 0;
inline constexpr short TRENDSUBGROUPDATE = 1;
// Axis positions (VODIDAxisPosition); 2 and 3 lay the axis out horizontally.
inline constexpr short TRENDAXI_LEFT = 0;
inline constexpr short TRENDAXI_RIGHT = 1;
inline constexpr short TRENDAXI_TOP = 2;
inline constexpr short TRENDAXI_BOTTOM = 3;

// Made by the trend class factory with count 0. The engine keeps the dates in UTC; DateStart and DateEnd
// read and take them in local time unless ShowDatesInGMT is set.
class CXAxis : public CAxisWrapper<CQCTimeSeriesXAxis> {
    DECLARE_DYNCREATE(CXAxis)

public:
    // Both dates are the current local time.
    CXAxis();

    double GetMajorInterval();
    void SetMajorInterval(double value);
    double GetMinorInterval();
    void SetMinorInterval(double value);
    short GetDisplayType();
    void SetDisplayType(short value);
    double GetStart();
    void SetStart(double value);
    double GetEnd();
    void SetEnd(double value);
    // To the second: a put drops the milliseconds.
    DATE GetDateStart();
    void SetDateStart(DATE value);
    DATE GetDateEnd();
    void SetDateEnd(DATE value);
    // The low 32 bits of the count; a put is sign-extended into it.
    LONG GetMinorDurationLength();
    void SetMinorDurationLength(LONG value);
    LONG GetMajorDurationLength();
    void SetMajorDurationLength(LONG value);
    short GetMajorDurationType();
    void SetMajorDurationType(short value);
    short GetMinorDurationType();
    void SetMinorDurationType(short value);
    // The id of the date format, 0 to 13 (12 and 13: the system's short date with the time); any other id
    // raises 20002 "Invalid Value For This Property" and keeps the format.
    short GetDateFormat();
    void SetDateFormat(short value);
    BOOL GetShowDatesInGMT();
    void SetShowDatesInGMT(BOOL value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.XAxis".
    class CXAxisFactory : public CAutomationObjectFactory {
    public:
        CXAxisFactory();
    };
    static CXAxisFactory factory;

private:
    DATE shownDate(const CQCDateTime& utc) const;
    CQCDateTime storedDate(DATE shown) const;
};
