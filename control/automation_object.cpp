#include "control/automation_object.h"

IMPLEMENT_DYNAMIC(CAutomationObject, CCmdTarget)

CAutomationObject::CAutomationObject(LONG initialCount) {
    m_dwRef = initialCount;
    EnableAutomation();
    AfxOleLockApp();
}

CAutomationObject::~CAutomationObject() {
    AfxOleUnlockApp();
}

CCmdTarget* CAutomationObjectFactory::OnCreateObject() {
    CCmdTarget* object = COleObjectFactory::OnCreateObject();
    if (object) OnCreated(object);
    return object;
}

LONG QCModuleLockCount() {
    return vodid::com::module_lock_count();
}
