// The pen's automation interface ITRENDPen: its interface id, the pen's class id, and the type
// information of both as the VODIDLib type library describes them.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/type_info.h"

// Dispinterface ITRENDPen and coclass VODIDPen.
inline constexpr GUID IID_ITRENDPen = vodid::makeGuid("{78D1356B-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDPen = vodid::makeGuid("{78D1356C-527F-11D2-88F8-000000000000}");

namespace vodid::trend {

// One member of ITRENDPen: DISPID (its position), name and type as the type library declares it.
// Enumerations are declared as 32-bit integers and OLE_COLOR as VT_I4 here; the pen's dispatch map
// takes I2 for enumeration-typed properties.
struct PenMemberSpec {
    DISPID dispid;
    const char16_t* name;
    VARTYPE vt;    // property type, or the method's result (VT_EMPTY: none)
    bool method;   // a method without parameters
    bool readOnly; // a property without a put
};

// The 51 members in DISPID order.
const PenMemberSpec* penMembers();
inline constexpr int kPenMemberCount = 51;

// The dispinterface ITRENDPen (described members: the pen's dispatch map implements them).
const vodid::com::TypeInfoData& itrendPenType();
// The coclass VODIDPen with ITRENDPen as its default interface.
const vodid::com::TypeInfoData& vodidPenClass();

} // namespace vodid::trend
