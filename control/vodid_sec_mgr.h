// The control's rights manager: asks the display host's rights object whether the operator may do
// something ("TC_PANZOOM", "TC_RUNCONF", ...). Without a rights object every right is granted.
#pragma once

#include "host/qmtbase/host_interfaces.h"
#include "platform/com/cmd_target.h"

class CVodidSecMgr : public CCmdTarget {
    DECLARE_DYNCREATE(CVodidSecMgr)

public:
    CVodidSecMgr();
    ~CVodidSecMgr() override;

    // Queries the host object for the rights interface. An answer replaces the kept interface (the old
    // one released); a failed query keeps what is held. Returns the query's HRESULT.
    HRESULT Attach(IUnknown* hostObject);
    // No rights interface: granted. Otherwise granted only when the host answers VARIANT_TRUE; a failed
    // call refuses, since the host could not confirm the right.
    BOOL IsAllowed(BSTR right, LONG argument);
    bool HasRightsObject() const { return m_rights != nullptr; }

private:
    CComPtr<IZQRights> m_rights;
};
