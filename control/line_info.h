// A line style as scripts see it (ITRENDLineInfo): a plain automation object over an engine line info it
// does not own. Only its class factory makes one, and nothing in the control gives it a line info, so the
// properties of such an object raise an automation error rather than reach a line that is not there.
#pragma once

#include "control/automation_object.h"

class CQCLineInfo;

// Count 1 after construction (the creator's reference).
class CLineInfo : public CAutomationObject {
    DECLARE_DYNCREATE(CLineInfo)

public:
    CLineInfo() : CAutomationObject(1) {}

    // The line the properties reach; it must outlive this object (null: none).
    void SetLineInfo(CQCLineInfo* lineInfo) { m_lineInfo = lineInfo; }
    CQCLineInfo* GetLineInfo() const { return m_lineInfo; }

    // The colour is stored as given (no OLE_COLOR translation).
    LONG GetColor();
    void SetColor(LONG value);
    // -1 none, 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot (VODIDLineStyle).
    short GetStyle();
    void SetStyle(short value);
    short GetWidth();
    void SetWidth(short value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.LineInfo".
    class CLineInfoFactory : public CAutomationObjectFactory {
    public:
        CLineInfoFactory();
    };
    static CLineInfoFactory factory;

private:
    // The line, or the automation error of an object without one.
    CQCLineInfo& line();

    CQCLineInfo* m_lineInfo = nullptr;
};
