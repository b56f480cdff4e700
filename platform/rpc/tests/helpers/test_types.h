// The small coclass the cross-process tests use: a dual interface with every parameter kind, an event
// dispinterface, a record, and their registration as a local server.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

inline constexpr CLSID CLSID_RpcTest = {
    0x6B1F0E10, 0x7A2C, 0x4E11, {0x9B, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}};
inline constexpr GUID APPID_RpcTest = {
    0x6B1F0E10, 0x7A2C, 0x4E11, {0x9B, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}};
inline constexpr IID IID_IRpcTest = {
    0x6B1F0E10, 0x7A2C, 0x4E11, {0x9B, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x03}};
inline constexpr IID DIID_IRpcTestEvents = {
    0x6B1F0E10, 0x7A2C, 0x4E11, {0x9B, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x04}};
inline constexpr GUID GUID_RpcPoint = {
    0x6B1F0E10, 0x7A2C, 0x4E11, {0x9B, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x05}};
inline constexpr const char16_t* kRpcTestProgId = u"VodidRpcTest.Object";

// Events: DISPID 1 Tick(LONG n, BSTR text, VARIANT data), DISPID 2 Done(LONG thread).
inline constexpr DISPID DISPID_Tick = 1;
inline constexpr DISPID DISPID_Done = 2;

struct RpcPoint {
    LONG x;
    double y;
    BSTR name;
    SAFEARRAY* samples; // VT_ARRAY | VT_R8
    LPWSTR note;
};

class IRpcTest : public IDispatch {
public:
    virtual HRESULT Echo(VARIANT v, VARIANT* result) = 0;                // 1: a copy back
    virtual HRESULT Describe(VARIANT v, BSTR* result) = 0;               // 2: the type as the server sees it
    virtual HRESULT Swap(LONG* a, BSTR* s) = 0;                          // 3: in/out: a doubled, s reversed
    virtual HRESULT Fail(LONG code) = 0;                                 // 4: fails with error info
    virtual HRESULT Fire(LONG count, VARIANT data) = 0;                  // 5: count Tick events, then Done
    virtual HRESULT CreateChild(IDispatch** child) = 0;                  // 6: a new object
    virtual HRESULT get_ObjectCount(LONG* count) = 0;                    // 7: live objects of the server
    virtual HRESULT get_Pid(LONG* pid) = 0;                              // 8
    virtual HRESULT Nop() = 0;                                           // 9
    virtual HRESULT Wait(LONG ms) = 0;                                   // 10: sleeps in the server
    virtual HRESULT CallMe(IDispatch* target, LONG n, LONG* result) = 0; // 11: calls target's DISPID 1 with n
    // 12: the sum of all (cy in units, v as a number): registers of both kinds and the stack.
    virtual HRESULT Mix(double a, LONG b, FLOAT c, VARIANT v, CY cy, DATE d, LONG e, LONG f, LONG g,
                        double* result) = 0;
    virtual HRESULT Items(LONG count, IUnknown** enumerator) = 0; // 13: IEnumVARIANT over 1..count
    virtual HRESULT Hold(IDispatch* object) = 0;                  // 14: keeps object (null: lets go)
    virtual HRESULT get_Held(IDispatch** object) = 0;             // 15: the object kept
    // 16: creates an object at server serverName, calls its Hold with the object kept, returns it.
    virtual HRESULT GiveHeldTo(BSTR serverName, IDispatch** receiver) = 0;
    // 17: a new object as IRpcTest (kind 0) or a null (kind 1), as the retval.
    virtual HRESULT Twin(LONG kind, IRpcTest** twin) = 0;
    virtual HRESULT PidOf(IRpcTest* other, LONG* pid) = 0;      // 18: other's Pid, called by its slot
    virtual HRESULT TwinAndPid(IRpcTest** twin, LONG* pid) = 0; // 19: a new object (an out before the retval)
};
VODID_INTERFACE_IID(IRpcTest, IID_IRpcTest)

// Makes the tables known in this process (idempotent).
void register_rpc_test_types();
const vodid::com::RecordInfoData& rpc_point_record();

// Registers the class as a local server: program serverPath, ProgID, AppID with the given access
// setting (null: none) and, when given, the AppID's LocalService (the class is then a service's).
HRESULT register_rpc_test_class(const std::string& serverPath, const char16_t* accessPermission,
                                const char16_t* localService = nullptr);
