/*
 * Holds one module lock for the life of each wrapper and turns engine parts into referenced
 * IDispatch pointers.
 */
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

LPDISPATCH QCDispatchOfPart(CCmdTarget* wrapper, bool partExists) {
    if (!partExists) return nullptr;
    // partExists is true here, so null means the caller's cast failed; without the flag this would
    // look like an absent part.
    if (!wrapper)
        AfxThrowOleDispatchExceptionScode(E_UNEXPECTED, u"This chart part is not an automation object.");
    return wrapper->GetIDispatch(TRUE);
}
