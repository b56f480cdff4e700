// One colour band of a pen as scripts reach it (ITRENDColorRange).
#pragma once

#include "control/automation_object.h"
#include "engine/core/color_range.h"

// Made by the trend class factory (every range a pen reads from its configuration) and by the colour
// ranges' Add, with count 0. Puts change the band in place; the pen re-sorts its bands before it draws.
class CColorRange : public CAutomationWrapper<CQCColorRange> {
    DECLARE_DYNCREATE(CColorRange)

public:
    CColorRange() = default;

    // A Max below Min is stored: the band then holds no value.
    double GetMax();
    void SetMax(double value);
    // The colour of the band's line; the put is translated as an OLE_COLOR.
    LONG GetColor();
    void SetColor(LONG value);
    double GetMin();
    void SetMin(double value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDColorRange".
    class CColorRangeFactory : public CAutomationObjectFactory {
    public:
        CColorRangeFactory();
    };
    static CColorRangeFactory factory;
};
