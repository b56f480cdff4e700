/*
 * Decides whether two topics match; the exact type test makes the downcast valid.
 */
#include "engine/core/data_changed_event.h"

#include <typeinfo>

bool CQCDataChangedEvent::isEqual(const CQCPsEvent* other) const {
    if (!other || typeid(*other) != typeid(CQCDataChangedEvent)) return false;
    return m_dataName.CompareNoCase(static_cast<const CQCDataChangedEvent*>(other)->m_dataName) == 0;
}
