// VODIDLib, the Vodid module's type library: the control's dispatch interface _DTREND and event interface
// _DTRENDEvents as the library declares them, the enumerations of the control's and the chart parts'
// properties, the pen's interface and the control class, and the dispinterface and class of each of the
// seventeen automation objects (ids in control/vodid_ids.h). Registered by the module's DllRegisterServer
// (version 7.0, the version the control class names and DllUnregisterServer removes).
#pragma once

#include "platform/com/type_info.h"

// {78D13555-527F-11D2-88F8-000000000000}
inline constexpr GUID LIBID_VODIDLib = {0x78D13555, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
// {78D13556-527F-11D2-88F8-000000000000}
inline constexpr IID DIID__DTREND = {0x78D13556, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
// {78D13557-527F-11D2-88F8-000000000000}
inline constexpr CLSID CLSID_VODIDCtrl = {0x78D13557, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
// {78D13558-527F-11D2-88F8-000000000000}
inline constexpr IID DIID__DTRENDEvents = {0x78D13558, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};

inline constexpr WORD kVodidLibMajor = 7;
inline constexpr WORD kVodidLibMinor = 0;

// DISPIDs of the control's events.
inline constexpr DISPID DISPID_CursorDataChanged = 1;
inline constexpr DISPID DISPID_AskZQ = 10000;

namespace vodid::control {

const vodid::com::TypeLibData& vodidTypeLibrary();
const vodid::com::TypeInfoData& dtrendType();
const vodid::com::TypeInfoData& dtrendEventsType();
const vodid::com::TypeInfoData& vodidCtrlClass();

// Makes the library's types known in this process (vodid::com::register_type_library); idempotent.
void registerVodidTypeLibrary();

} // namespace vodid::control
