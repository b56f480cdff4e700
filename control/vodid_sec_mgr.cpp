/*
 * Attach takes the rights interface from the host object and keeps it in m_rights, and IsAllowed
 * puts its questions to it, so the host's refusals count only once an Attach has succeeded.
 */
#include "control/vodid_sec_mgr.h"

IMPLEMENT_DYNCREATE(CVodidSecMgr, CCmdTarget)

CVodidSecMgr::CVodidSecMgr() = default;
CVodidSecMgr::~CVodidSecMgr() = default;

HRESULT CVodidSecMgr::Attach(IUnknown* hostObject) {
    if (!hostObject) return E_POINTER;
    CComPtr<IZQRights> rights;
    const HRESULT hr = hostObject->QueryInterface(IID_IZQRights, reinterpret_cast<void**>(&rights.p));
    if (SUCCEEDED(hr) && rights) m_rights = rights;
    return hr;
}

BOOL CVodidSecMgr::IsAllowed(BSTR right, LONG argument) {
    if (!m_rights) return TRUE;
    LONG answer = 0;
    if (FAILED(m_rights->CheckRight(right, argument, &answer))) return FALSE;
    return answer == VARIANT_TRUE ? TRUE : FALSE;
}
