// The framework's automation command target: one COM identity with one reference count, a dispatch map
// whose DISPIDs are the entries' positions (1, 2, 3 ... unless an entry names its DISPID), an interface map
// with nested interface parts, and the recognition of its own IDispatch (FromIDispatch).
//
//   class CFootnotes : public CCmdTarget, public CQCFootnotes {
//       DECLARE_DISPATCH_MAP()
//       DECLARE_INTERFACE_MAP()
//       ...
//   };
//   BEGIN_DISPATCH_MAP(CFootnotes, CCmdTarget)
//       DISP_PROPERTY_EX(CFootnotes, "Count", GetCount, SetNotSupported, VT_I4)
//       DISP_FUNCTION(CFootnotes, "Remove", Remove, VT_EMPTY, VTS_VARIANT)
//       DISP_FUNCTION(CFootnotes, "Item", Item, VT_DISPATCH, VTS_VARIANT)
//       DISP_DEFVALUE(CFootnotes, "Item")
//   END_DISPATCH_MAP()
//   BEGIN_INTERFACE_MAP(CFootnotes, CCmdTarget)
//       INTERFACE_PART(CFootnotes, IID_ITRENDFootnotes, Dispatch)
//   END_INTERFACE_MAP()
//
// Handlers take the map's types (BSTR arguments as LPCTSTR, BOOL as 0 / 1, VARIANT as const VARIANT* or
// VARIANT*) and return theirs (a BSTR or interface they return belongs to the caller). They raise errors
// with AfxThrowOleDispatchException; Invoke turns them into DISP_E_EXCEPTION with EXCEPINFO.
#pragma once

#include <atomic>
#include <iterator>
#include <string>

#include "platform/com/error_info.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/module.h"
#include "platform/com/runtime_class.h"
#include "platform/com/type_info.h"

// ---- parameter-type strings of dispatch entries (one byte per parameter)
// -----------------------------------
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_CY "\x06"
#define VTS_DATE "\x07"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_UI1 "\x11"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR4 "\x44"
#define VTS_PR8 "\x45"
#define VTS_PDATE "\x47"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define VTS_PUNKNOWN "\x4D"
#define VTS_COLOR VTS_I4
#define VTS_HANDLE VTS_I4
#define VTS_FONT VTS_DISPATCH
#define VTS_PICTURE VTS_DISPATCH
#define VTS_OPTEXCLUSIVE VTS_BOOL
#define VTS_XPOS_PIXELS VTS_I4
#define VTS_YPOS_PIXELS VTS_I4
#define VTS_XSIZE_PIXELS VTS_I4
#define VTS_YSIZE_PIXELS VTS_I4

// Property types of the framework's maps that stand for plain automation types.
inline constexpr VARTYPE VT_COLOR = VT_I4; // OLE_COLOR
inline constexpr VARTYPE VT_FONT = VT_DISPATCH;
inline constexpr VARTYPE VT_PICTURE = VT_DISPATCH;
inline constexpr VARTYPE VT_HANDLE = VT_I4;
inline constexpr VARTYPE VT_OPTEXCLUSIVE = VT_BOOL;
inline constexpr VARTYPE VT_TRISTATE = VT_I2;
inline constexpr VARTYPE VT_XPOS_PIXELS = VT_I4;
inline constexpr VARTYPE VT_YPOS_PIXELS = VT_I4;
inline constexpr VARTYPE VT_XSIZE_PIXELS = VT_I4;
inline constexpr VARTYPE VT_YSIZE_PIXELS = VT_I4;

class CCmdTarget;

namespace vodid::com {

struct DispMapEntry {
    const char* name;
    DISPID dispid;         // DISPID_UNKNOWN: the entry's position
    VARTYPE vt;            // result (functions) or property type
    const char* vtsParams; // parameter types (functions; index parameters of properties)
    InvokeThunk method = nullptr;
    InvokeThunk get = nullptr;
    InvokeThunk put = nullptr;
    bool alias = false; // DISP_DEFVALUE: `name` answers under `dispid` as well
    // Parameter names, comma-separated in parameter order, for named arguments (GetIDsOfNames); null: the
    // parameters have no names a caller can bind to.
    const char* paramNames = nullptr;
};

struct DispMap {
    const DispMap* (*base)();
    const DispMapEntry* entries;
    size_t count;
    // The type table built from the map and its bases on first use.
    const TypeInfoData& table() const;
    mutable std::atomic<const TypeInfoData*> built{nullptr};
};

template <class C, auto PM, VARTYPE vtResult>
DispMapEntry dispmap_function(const char* name, DISPID dispid, const char* vts,
                              const char* paramNames = nullptr) {
    return {name,    dispid,  vtResult, vts,       &value_thunk<CCmdTarget, C, PM, vtResult>,
            nullptr, nullptr, false,    paramNames};
}
template <class C, auto PG, auto PS, VARTYPE vt>
DispMapEntry dispmap_property(const char* name, DISPID dispid, const char* vts = "") {
    return {name,
            dispid,
            vt,
            vts,
            nullptr,
            &value_thunk<CCmdTarget, C, PG, vt>,
            &value_thunk<CCmdTarget, C, PS, VT_EMPTY>,
            false};
}

} // namespace vodid::com

// ---- interface maps
// ----------------------------------------------------------------------------------------
struct AFX_INTERFACEMAP_ENTRY {
    const IID* piid;
    IUnknown* (*part)(CCmdTarget* target); // the interface part of the object
};
struct AFX_INTERFACEMAP {
    const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
    const AFX_INTERFACEMAP_ENTRY* pEntry;
    size_t count;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget();
    ~CCmdTarget() override;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Automation: the object's IDispatch (bAddRef: with a reference for the caller).
    void EnableAutomation() { m_bAutomation = true; }
    LPDISPATCH GetIDispatch(BOOL bAddRef);
    // The command target behind one of its own IDispatch parts, or null for a foreign object.
    static CCmdTarget* FromIDispatch(LPDISPATCH lpDispatch);
    using CObject::IsKindOf;
    template <class T> bool IsKindOf() const { return dynamic_cast<const T*>(this) != nullptr; }

    // Reference counting of the one COM identity.
    DWORD InternalAddRef() { return static_cast<DWORD>(++m_dwRef); }
    DWORD InternalRelease();
    DWORD ExternalAddRef() { return InternalAddRef(); }
    DWORD ExternalRelease() { return InternalRelease(); }
    HRESULT ExternalQueryInterface(const void* iid, LPVOID* ppvObj) {
        return InternalQueryInterface(iid, ppvObj);
    }
    HRESULT InternalQueryInterface(const void* iid, LPVOID* ppvObj);
    // Called when the count reaches 0: deletes the object.
    virtual void OnFinalRelease() { delete this; }
    // The IID its IDispatch stands for (FALSE: plain IDispatch only). QueryInterface answers it with the
    // IDispatch part.
    virtual BOOL GetDispatchIID(IID* pIID) {
        (void)pIID;
        return FALSE;
    }
    // Type information of the IDispatch: the count, and the type library that describes the dispatch
    // IID (GetTypeInfo answers that IID's type information from it).
    virtual UINT GetTypeInfoCount() { return 0; }
    virtual HRESULT GetTypeLib(LCID lcid, ITypeLib** ppTypeLib) {
        (void)lcid;
        if (ppTypeLib) *ppTypeLib = nullptr;
        return E_NOTIMPL;
    }

    virtual const vodid::com::DispMap* GetDispatchMap() const { return GetThisDispatchMap(); }
    static const vodid::com::DispMap* GetThisDispatchMap();
    virtual const AFX_INTERFACEMAP* GetInterfaceMap() const { return GetThisInterfaceMap(); }
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();

    // Setters and getters of read-only / write-only properties.
    [[noreturn]] void SetNotSupported() { AfxThrowSetNotSupported(); }
    [[noreturn]] void GetNotSupported() { AfxThrowGetNotSupported(); }

    std::atomic<LONG> m_dwRef{1};
    // Counts the object on a module until it is destroyed (once; the class factory that made it).
    void LockModule(CAtlModule* module) {
        if (m_pLockedModule || !module) return;
        m_pLockedModule = module;
        module->Lock();
    }

protected:
    CAtlModule* m_pLockedModule = nullptr;

    // The IDispatch part over the dispatch map.
    class XDispatch final : public IDispatch {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return m_pOuter->InternalQueryInterface(&riid, ppv);
        }
        ULONG AddRef() override { return m_pOuter->InternalAddRef(); }
        ULONG Release() override { return m_pOuter->InternalRelease(); }
        HRESULT GetTypeInfoCount(UINT* pctinfo) override;
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override;
        HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT c, LCID, DISPID* ids) override;
        HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* dp, VARIANT* res, EXCEPINFO* ei,
                       UINT* argErr) override;
        CCmdTarget* m_pOuter = nullptr;
    };

public:
    XDispatch m_xDispatch;
    bool m_bAutomation = false;
};

// ---- dispatch-map macros
// ------------------------------------------------------------------------------------
#define DECLARE_DISPATCH_MAP()                                                                               \
public:                                                                                                      \
    static const ::vodid::com::DispMap* GetThisDispatchMap();                                                \
    const ::vodid::com::DispMap* GetDispatchMap() const override {                                           \
        return GetThisDispatchMap();                                                                         \
    }

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                              \
    const ::vodid::com::DispMap* theClass::GetThisDispatchMap() {                                            \
        using VodidDispBase = baseClass;                                                                     \
        static const ::vodid::com::DispMapEntry entries[] = {

#define END_DISPATCH_MAP()                                                                                   \
    { nullptr, 0, 0, nullptr }                                                                               \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::vodid::com::DispMap map{&VodidDispBase::GetThisDispatchMap, entries,                      \
                                           std::size(entries) - 1};                                          \
    return &map;                                                                                             \
    }

#define DISP_FUNCTION(theClass, szExternalName, pfnMember, vtRetVal, vtsParams)                              \
    ::vodid::com::dispmap_function<theClass, &theClass::pfnMember, vtRetVal>(szExternalName, DISPID_UNKNOWN, \
                                                                             vtsParams),
// DISP_FUNCTION whose parameters bind by name too: paramNames is "Name,Color,Text" in parameter order.
#define DISP_FUNCTION_NAMED(theClass, szExternalName, pfnMember, vtRetVal, vtsParams, paramNames)            \
    ::vodid::com::dispmap_function<theClass, &theClass::pfnMember, vtRetVal>(szExternalName, DISPID_UNKNOWN, \
                                                                             vtsParams, paramNames),
#define DISP_FUNCTION_ID(theClass, szExternalName, dispid, pfnMember, vtRetVal, vtsParams)                   \
    ::vodid::com::dispmap_function<theClass, &theClass::pfnMember, vtRetVal>(szExternalName, dispid,         \
                                                                             vtsParams),
#define DISP_PROPERTY_EX(theClass, szExternalName, pfnGet, pfnSet, vtPropType)                               \
    ::vodid::com::dispmap_property<theClass, &theClass::pfnGet, &theClass::pfnSet, vtPropType>(              \
        szExternalName, DISPID_UNKNOWN),
#define DISP_PROPERTY_EX_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType)                    \
    ::vodid::com::dispmap_property<theClass, &theClass::pfnGet, &theClass::pfnSet, vtPropType>(              \
        szExternalName, dispid),
#define DISP_PROPERTY_PARAM(theClass, szExternalName, pfnGet, pfnSet, vtPropType, vtsParams)                 \
    ::vodid::com::dispmap_property<theClass, &theClass::pfnGet, &theClass::pfnSet, vtPropType>(              \
        szExternalName, DISPID_UNKNOWN, vtsParams),
#define DISP_PROPERTY_PARAM_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType, vtsParams)      \
    ::vodid::com::dispmap_property<theClass, &theClass::pfnGet, &theClass::pfnSet, vtPropType>(              \
        szExternalName, dispid, vtsParams),
// The entry named szExternalName answers DISPID_VALUE too (the default member).
#define DISP_DEFVALUE(theClass, szExternalName)                                                              \
    ::vodid::com::DispMapEntry{szExternalName, DISPID_VALUE, VT_EMPTY, "", nullptr, nullptr, nullptr, true},
#define DISP_DEFVALUE_ID(theClass, dispid)                                                                   \
    ::vodid::com::DispMapEntry{nullptr, DISPID_VALUE, VT_EMPTY, "", nullptr, nullptr, nullptr, true},

// ---- interface-map macros
// ------------------------------------------------------------------------------------
#define DECLARE_INTERFACE_MAP()                                                                              \
public:                                                                                                      \
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();                                                    \
    const AFX_INTERFACEMAP* GetInterfaceMap() const override {                                               \
        return GetThisInterfaceMap();                                                                        \
    }

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                                             \
    const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                                \
        using VodidIfaceBase = baseClass;                                                                    \
        static const AFX_INTERFACEMAP_ENTRY entries[] = {

// Answers iid with the part m_x<localClass> (Dispatch: the object's IDispatch).
#define INTERFACE_PART(theClass, iid, localClass)                                                            \
    {&iid, [](CCmdTarget* t) -> IUnknown* {                                                                  \
         auto* self = static_cast<theClass*>(t);                                                             \
         self->m_x##localClass.m_pOuter = t;                                                                 \
         return static_cast<IUnknown*>(&self->m_x##localClass);                                              \
     }},

#define END_INTERFACE_MAP()                                                                                  \
    { nullptr, nullptr }                                                                                     \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_INTERFACEMAP map{&VodidIfaceBase::GetThisInterfaceMap, entries,                         \
                                      std::size(entries) - 1};                                               \
    return &map;                                                                                             \
    }

// A nested interface part: its IUnknown methods go to the outer object.
#define BEGIN_INTERFACE_PART(localClass, baseInterface)                                                      \
    class X##localClass : public baseInterface {                                                             \
    public:                                                                                                  \
        CCmdTarget* m_pOuter = nullptr;                                                                      \
        HRESULT QueryInterface(REFIID riid, void** ppv) override {                                           \
            return m_pOuter->InternalQueryInterface(&riid, ppv);                                             \
        }                                                                                                    \
        ULONG AddRef() override { return m_pOuter->InternalAddRef(); }                                       \
        ULONG Release() override { return m_pOuter->InternalRelease(); }

#define END_INTERFACE_PART(localClass)                                                                       \
    }                                                                                                        \
    m_x##localClass;                                                                                         \
    friend class X##localClass;

// Inside a part's method: pThis is the outer object.
#define METHOD_PROLOGUE(theClass, localClass) theClass* pThis = static_cast<theClass*>(m_pOuter);
#define METHOD_PROLOGUE_EX(theClass, localClass) METHOD_PROLOGUE(theClass, localClass)
