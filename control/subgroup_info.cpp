/*
 * Connects a class of fixed answers to automation: reads come from constants, and puts succeed but
 * are dropped, so a script that writes a property reads the old value back.
 */
#include "control/subgroup_info.h"

#include "control/vodid_ids.h"
#include "platform/base/bstr.h"

IMPLEMENT_DYNCREATE(CSubgroupInfo, CAutomationObject)

BSTR CSubgroupInfo::GetCause() {
    // Allocated anew for each call, since the caller of a BSTR getter frees what it gets.
    return SysAllocString(u"");
}

BEGIN_DISPATCH_MAP(CSubgroupInfo, CAutomationObject)
DISP_PROPERTY_EX(CSubgroupInfo, "SubgroupID", GetSubgroupID, SetSubgroupID, VT_I4)
DISP_PROPERTY_EX(CSubgroupInfo, "Cause", GetCause, SetCause, VT_BSTR)
DISP_PROPERTY_EX(CSubgroupInfo, "IsMissing", GetIsMissing, SetIsMissing, VT_BOOL)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CSubgroupInfo, CAutomationObject)
INTERFACE_PART(CSubgroupInfo, IID_ITRENDSubgroupInfo, Dispatch)
END_INTERFACE_MAP()

CSubgroupInfo::CSubgroupInfoFactory CSubgroupInfo::factory;

CSubgroupInfo::CSubgroupInfoFactory::CSubgroupInfoFactory()
    : CAutomationObjectFactory(CLSID_VODIDSubgroupInfo, RUNTIME_CLASS(CSubgroupInfo),
                               u"VODID.VODIDSubgroupInfo") {}
