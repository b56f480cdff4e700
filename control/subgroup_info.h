// A placeholder automation class (ITRENDSubgroupInfo) that only a client creates, through its class
// factory: it reads SubgroupID 0, Cause "" and IsMissing true, and accepts every put without change.
#pragma once

#include "control/automation_object.h"

// Count 1 after construction (the creator's reference).
class CSubgroupInfo : public CAutomationObject {
    DECLARE_DYNCREATE(CSubgroupInfo)

public:
    CSubgroupInfo() : CAutomationObject(1) {}

    LONG GetSubgroupID() { return 0; }
    void SetSubgroupID(LONG /*value*/) {}
    BSTR GetCause();
    void SetCause(LPCTSTR /*value*/) {}
    BOOL GetIsMissing() { return TRUE; }
    void SetIsMissing(BOOL /*value*/) {}

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDSubgroupInfo".
    class CSubgroupInfoFactory : public CAutomationObjectFactory {
    public:
        CSubgroupInfoFactory();
    };
    static CSubgroupInfoFactory factory;
};
