// The pen inspector the data-road tests' display host serves beside the host's probe
// (tests/integration/road_host): each member takes a pen of the hosted control (an IDispatch the probe's
// control handed out) and reads what the chart shows of it; or takes the control and saves it.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"

namespace road {

// {7D1F3C52-5A0B-4E8E-9C61-2B7A0E4D9F11}
inline constexpr CLSID CLSID_RoadInspector = vodid::makeGuid("{7D1F3C52-5A0B-4E8E-9C61-2B7A0E4D9F11}");

inline constexpr DISPID DISPID_InspectStatus = 1;     // (pen): its status text as the chart shows it
inline constexpr DISPID DISPID_InspectLastResult = 2; // (pen): the HRESULT that goes with the status
inline constexpr DISPID DISPID_InspectAttached = 3;   // (pen): whether it holds a trend item
inline constexpr DISPID DISPID_InspectLink = 4;       // (pen): "connected=%d failtype=%d realtime=%d"
inline constexpr DISPID DISPID_InspectQuit = 5;       // (): the host ends as when its window is closed
inline constexpr DISPID DISPID_InspectSaveBag = 6;    // (control, file): saved as the host's --save-bag does
inline constexpr DISPID DISPID_InspectSaveStream =
    7; // (control, file): saved as the host's --save-stream does

} // namespace road
