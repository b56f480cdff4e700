// What the two axis wrappers (CXAxis, CYAxis) add alike to their engine axis: the font last put through
// Font, and the members that read and write the engine's CQCAxis alone (label, flags, position, tick
// counts, the axis line, and the label format the axis dialog sets).
#pragma once

#include "control/automation_object.h"
#include "engine/graph/axis.h"
#include "platform/ui/font_holder.h"

// Engine is CQCTimeSeriesXAxis or CQCTimeSeriesYAxis: the members are instantiated for these two in
// axis_wrapper.cpp.
template <class Engine> class CAxisWrapper : public CAutomationWrapper<Engine> {
public:
    CAxisWrapper() = default;

    BOOL GetShowLabel();
    void SetShowLabel(BOOL value);
    // The label as shown (through the multi-language strings when they are on); the put is the engine's
    // setLabel.
    BSTR GetLabel();
    void SetLabel(LPCTSTR value);
    // The font object last put, null before the first put. A put takes a clone of an OLE font (anything
    // else, null too, gives the default description) and hands the axis a copy of its GDI font; the font
    // the axis reads from a configuration is not reflected here.
    LPDISPATCH GetFont();
    void SetFont(LPDISPATCH value);
    BOOL GetShowMajorInterval();
    void SetShowMajorInterval(BOOL value);
    BOOL GetShowMinorInterval();
    void SetShowMinorInterval(BOOL value);
    short GetPosition();
    void SetPosition(short value);
    // The axis line; every put marks the line info modified, so the next drawing makes its pen anew.
    LONG GetLineColor();
    void SetLineColor(LONG value); // translated as an OLE_COLOR
    short GetLineStyle();
    void SetLineStyle(short value);
    short GetLineWidth();
    void SetLineWidth(short value);
    short GetMinorTickCount();
    void SetMinorTickCount(short value);
    short GetMajorTickCount();
    void SetMajorTickCount(short value);

    // For the axis properties dialog; scripts do not see these.
    short GetDecimalPlaces();
    void SetDecimalPlaces(short value);
    BOOL GetTrailingZeroes();
    void SetTrailingZeroes(BOOL value);

    // Arial, 10 points, weight 700, default character set, no italic, underline or strike-out.
    static const FONTDESC& DefaultFontDesc();

private:
    CFontHolder m_fontHolder{nullptr}; // no change notification: a put takes its own clone
};
