// The class a display host started with --serve offers to other processes: a probe whose Control property
// hands out the hosted control's IDispatch, so that a test or a script host in another process drives the
// very control the window shows, and which writes a picture of that window on request.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"

#include <string>

namespace vodid::host {

class DisplayHost;

// {5E0C1A10-7B2D-4C11-9A3E-6D1F20A0B001}
inline constexpr CLSID CLSID_VodidHostProbe = vodid::makeGuid("{5E0C1A10-7B2D-4C11-9A3E-6D1F20A0B001}");

// The probe's members (also bound by name).
inline constexpr DISPID DISPID_ProbeControl = 1;    // get: the hosted control's IDispatch
inline constexpr DISPID DISPID_ProbePid = 2;        // get: the host's process id
inline constexpr DISPID DISPID_ProbeReferences = 3; // (pen name): references on the pen set ("") or
                                                    // that pen, beyond the control's own and the probe's
inline constexpr DISPID DISPID_ProbeGrab = 4;       // (file): a PNG of the frame window as shown

// Registers the probe's class object for this process (the rpc layer's folder); S_OK or the failure.
HRESULT serveHostProbe(DisplayHost& host);

} // namespace vodid::host
