// IDispatch and the declarations that go with it (DISPPARAMS, EXCEPINFO, DISPIDs, invoke kinds).
// The dispatch machinery driven by type information lives in its own files.
#pragma once

#include "platform/base/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// A forward declaration is enough because only pointers to it appear here.
class ITypeInfo;

// A call f(a, b, c) by position arrives as rgvarg {c, b, a} with cArgs 3 and cNamedArgs 0. A
// property put carries its new value as a named argument with the DISPID DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANTARG* rgvarg;        // arguments in reverse order: the last argument first
    DISPID* rgdispidNamedArgs; // DISPIDs of the named arguments (the first cNamedArgs of rgvarg)
    // Counts named and positional arguments together, so cArgs - cNamedArgs are positional.
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by the callee when Invoke returns DISP_E_EXCEPTION. The receiver then owns the three
// strings and has to free them, which CComDispatchDriver does through clear_excepinfo.
struct EXCEPINFO {
    WORD wCode; // error code; 0 when scode is used
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the callee has postponed the details, and the receiver calls this to have them
    // filled in.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
using LPEXCEPINFO = EXCEPINFO*;

// Invoke kinds (wFlags of IDispatch::Invoke).
inline constexpr WORD DISPATCH_METHOD = 0x1;
// The kinds are separate bits and may be combined: 0x3 asks for a method or a property get, and
// TypeInfoData::find_member accepts either.
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
// Assigns the object reference itself, where a plain put assigns a value.
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Reserved DISPIDs.
inline constexpr DISPID DISPID_UNKNOWN = -1;
// The default member, used when an object is read or called without naming a member.
inline constexpr DISPID DISPID_VALUE = 0;
// Marks the new value among the named arguments of a put. Being negative, it cannot collide with a
// parameter index, which named arguments otherwise use.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// The member that supplies the enumerator for a For Each loop.
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;
inline constexpr DISPID DISPID_CONSTRUCTOR = -6;
inline constexpr DISPID DISPID_DESTRUCTOR = -7;
inline constexpr DISPID DISPID_COLLECT = -8;

// Stock properties, methods and events of controls.
inline constexpr DISPID DISPID_AUTOSIZE = -500;
// The numbers in this group are fixed by the platform and recognised by containers and controls,
// so changing one breaks binding without a compile error.
inline constexpr DISPID DISPID_BACKCOLOR = -501;
inline constexpr DISPID DISPID_BACKSTYLE = -502;
inline constexpr DISPID DISPID_BORDERCOLOR = -503;
inline constexpr DISPID DISPID_BORDERSTYLE = -504;
inline constexpr DISPID DISPID_BORDERWIDTH = -505;
inline constexpr DISPID DISPID_DRAWMODE = -507;
inline constexpr DISPID DISPID_DRAWSTYLE = -508;
inline constexpr DISPID DISPID_DRAWWIDTH = -509;
inline constexpr DISPID DISPID_FILLCOLOR = -510;
inline constexpr DISPID DISPID_FILLSTYLE = -511;
inline constexpr DISPID DISPID_FONT = -512;
inline constexpr DISPID DISPID_FORECOLOR = -513;
inline constexpr DISPID DISPID_ENABLED = -514;
inline constexpr DISPID DISPID_HWND = -515;
inline constexpr DISPID DISPID_TABSTOP = -516;
inline constexpr DISPID DISPID_TEXT = -517;
inline constexpr DISPID DISPID_CAPTION = -518;
inline constexpr DISPID DISPID_BORDERVISIBLE = -519;
inline constexpr DISPID DISPID_APPEARANCE = -520;
inline constexpr DISPID DISPID_MOUSEPOINTER = -521;
inline constexpr DISPID DISPID_MOUSEICON = -522;
inline constexpr DISPID DISPID_PICTURE = -523;
inline constexpr DISPID DISPID_VALID = -524;
inline constexpr DISPID DISPID_READYSTATE = -525;
// From here the stock methods begin, called with DISPATCH_METHOD rather than read or put.
inline constexpr DISPID DISPID_REFRESH = -550;
inline constexpr DISPID DISPID_DOCLICK = -551;
inline constexpr DISPID DISPID_ABOUTBOX = -552;
// From here the stock events begin, which a control fires at its sinks.
inline constexpr DISPID DISPID_CLICK = -600;
inline constexpr DISPID DISPID_DBLCLICK = -601;
inline constexpr DISPID DISPID_KEYDOWN = -602;
inline constexpr DISPID DISPID_KEYPRESS = -603;
inline constexpr DISPID DISPID_KEYUP = -604;
inline constexpr DISPID DISPID_MOUSEDOWN = -605;
inline constexpr DISPID DISPID_MOUSEMOVE = -606;
inline constexpr DISPID DISPID_MOUSEUP = -607;
inline constexpr DISPID DISPID_ERROREVENT = -608;
inline constexpr DISPID DISPID_READYSTATECHANGE = -609;

// Ambient properties a container offers its controls.
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
// A control reads these from its container's IDispatch with a property get; a container may leave
// some of them unsupported.
inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DISPID DISPID_AMBIENT_FONT = -703;
inline constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
inline constexpr DISPID DISPID_AMBIENT_MESSAGEREFLECT = -706;
inline constexpr DISPID DISPID_AMBIENT_SCALEUNITS = -707;
inline constexpr DISPID DISPID_AMBIENT_TEXTALIGN = -708;
inline constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
inline constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
inline constexpr DISPID DISPID_AMBIENT_SHOWGRABHANDLES = -711;
inline constexpr DISPID DISPID_AMBIENT_SHOWHATCHING = -712;
inline constexpr DISPID DISPID_AMBIENT_DISPLAYASDEFAULT = -713;
inline constexpr DISPID DISPID_AMBIENT_SUPPORTSMNEMONICS = -714;
inline constexpr DISPID DISPID_AMBIENT_AUTOCLIP = -715;
inline constexpr DISPID DISPID_AMBIENT_APPEARANCE = -716;
inline constexpr DISPID DISPID_AMBIENT_CODEPAGE = -725;
inline constexpr DISPID DISPID_AMBIENT_PALETTE = -726;
inline constexpr DISPID DISPID_AMBIENT_CHARSET = -727;
inline constexpr DISPID DISPID_AMBIENT_TRANSFERPRIORITY = -728;
inline constexpr DISPID DISPID_AMBIENT_RIGHTTOLEFT = -732;
inline constexpr DISPID DISPID_AMBIENT_TOPTOBOTTOM = -733;

// Late-bound calling: a name is turned into a DISPID, then Invoke runs the member. The declaration
// order is the vtable order, and these four methods after the three of IUnknown are why the
// members of a dual interface start at slot 7.
class IDispatch : public IUnknown {
public:
    // Reports 1 when type information is available and 0 when not.
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // The first name is the member and any further names are its parameters. The riid is reserved
    // and must be IID_NULL.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // pVarResult may be null when no result is wanted. puArgErr receives an index into rgvarg, so
    // it counts in reversed argument order.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
using LPDISPATCH = IDispatch*;

VODID_INTERFACE_IID(IDispatch, IID_IDispatch)
// The IID trait of ITypeInfo is declared here, once; its definition adds only the class.
VODID_INTERFACE_IID(ITypeInfo, IID_ITypeInfo)
