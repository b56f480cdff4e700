// One sample of a pen as a script sees it: the engine point and its automation face ITRENDDataPoint in
// one object. The pen's filling gives each point the line style and colour of its quality-set entry; they
// live in the engine point's own fields, so a sample carries one copy of them.
#pragma once

#include "control/automation_object.h"
#include "engine/core/time_series_point.h"
#include "platform/base/win_types.h"

// Attribute codes (VODIDAttributeTypes); the pens also set 4 for a sample coloured by its quality set.
inline constexpr LONG TRENDNO_ATTRIBUTES = 0;
inline constexpr LONG TRENDNO_CALCULATION = 1;
inline constexpr LONG TRENDMISSING = 2;

// Count 0 after construction, like an engine point; made by the trend class factory, by Data.Add and by
// cloning (a clone is a CDataPoint too, with the values the engine copies).
class CDataPoint : public CAutomationWrapper<CQCTimeSeriesPoint> {
    DECLARE_DYNCREATE(CDataPoint)

public:
    CDataPoint() = default;
    CDataPoint(const CDataPoint& other) : CAutomationWrapper(static_cast<const CQCTimeSeriesPoint&>(other)) {}
    CDataPoint& operator=(const CDataPoint&) = delete;

    CQCDataPoint* clone() override { return new CDataPoint(*this); }

    // The quality-set entry's line style and colour (-1: none), kept for the pen's subgroups; neither
    // persisted nor seen by scripts.
    void SetQualityLineStyle(LONG style) { setQualityText(style); }
    LONG GetQualityLineStyle() const { return getQualityText(); }
    void SetQualityColor(COLORREF color) { setQualityColor(static_cast<int>(color)); }
    COLORREF GetQualityColor() const { return static_cast<COLORREF>(getQualityColor()); }

    // ---- ITRENDDataPoint
    double GetValue();
    void SetValue(double value);
    // The point's time as it is stored (the pens store UTC), without zone conversion; no milliseconds.
    DATE GetDate();
    void SetDate(DATE value);
    LONG GetIdentifier();
    void SetIdentifier(LONG value);
    LONG GetAttributes();
    void SetAttributes(LONG value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDDataPoint".
    class CDataPointFactory : public CAutomationObjectFactory {
    public:
        CDataPointFactory();
    };
    static CDataPointFactory factory;
};
