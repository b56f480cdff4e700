// The topic "the points of the data named X changed".
#pragma once

#include "engine/core/ps_event.h"

class CQCDataChangedEvent : public CQCPsEvent {
public:
    explicit CQCDataChangedEvent(const CString& dataName)
        : CQCPsEvent(CString(u"DATA_CHANGED_EVENT")), m_dataName(dataName) {}
    CQCDataChangedEvent(const CQCDataChangedEvent&) = default;
    CQCDataChangedEvent& operator=(const CQCDataChangedEvent&) = default;

    // Equal to another data-changed event (exactly that type) for the same data name, ignoring case.
    bool isEqual(const CQCPsEvent* other) const override;
    const CString& getDataName() const { return m_dataName; }

private:
    CString m_dataName;
};
