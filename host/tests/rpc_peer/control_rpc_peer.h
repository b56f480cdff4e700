// The class the control's host program serves to other processes: a probe whose Control property
// hands out the hosted control's IDispatch.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"

// {5E0C1A10-7B2D-4C11-9A3E-6D1F20A0B001}
inline constexpr CLSID CLSID_ControlRpcHost = vodid::makeGuid("{5E0C1A10-7B2D-4C11-9A3E-6D1F20A0B001}");

// The probe's members (also bound by name).
inline constexpr DISPID DISPID_ProbeControl = 1;    // get: the hosted control's IDispatch
inline constexpr DISPID DISPID_ProbePid = 2;        // get: the host's process id
inline constexpr DISPID DISPID_ProbeReferences = 3; // (pen name): references on the pen set ("") or
                                                    // that pen, beyond the control's own and the probe's
