// Type information: the OLE type-description structures, ITypeInfo and ITypeLib, and the C++ tables
// they are built from.
//
// Every interface, dispinterface, coclass, record and enumeration is described by one table
// (vodid::com::TypeInfoData). The tables drive IDispatch (GetIDsOfNames, Invoke), the dispatch maps of
// the automation classes, the type libraries and the cross-process marshaller: each member carries its
// DISPID, invoke kind, vtable slot, result type and parameters (VARTYPE, direction, optional/default,
// interface IID or record), and, for interfaces implemented in C++, a thunk that calls the member on an
// object with arguments already converted to their declared types.
//
// Writing the tables of a library (builders in invoke_thunk.h):
//
//   const TypeInfoData& item_table() {              // a dual interface implemented in C++
//       static const TypeInfoData t = [] {
//           TypeInfoData d;
//           d.guid = IID_IVodidItem; d.name = u"IVodidItem";
//           d.kind = TKIND_DISPATCH; d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
//           d.members = {
//               method<&IVodidItem::Initialize>(1, u"Initialize", {record(u"pItemDef", squodra_record())}),
//               propget<&IVodidItem::get_UpdateRate>(8, u"UpdateRate"),
//               propput<&IVodidItem::put_UpdateRate>(8, u"UpdateRate"),
//               method<&IVodidItem::SendNewSamples>(7, u"SendNewSamples", {opt(u"bEx", 0)}),
//           };
//           assign_vtable_slots(d);                 // slots in table order after IDispatch's seven
//           return d;
//       }();
//       return t;
//   }
//   // An event dispinterface is only described:
//   //   described(INVOKE_FUNC, 2, u"OnDBFail", {in(u"hrFailReason", VT_ERROR), in(u"bstrConnectionGUID",
//   VT_BSTR)})
//   // A coclass lists its interfaces: d.kind = TKIND_COCLASS; d.implemented = {{&item_table(),
//   IMPLTYPEFLAG_FDEFAULT},
//   //     {&events_table(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
//   // A record: d.kind = TKIND_RECORD; d.record = &squodra_record() (fields with VARTYPE and offsetof).
//   // The library: TypeLibData{libid, name, major, minor, ...} with its types, registered once per process
//   // with register_type_library; RegisterTypeLib writes its registry records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// ---- OLE type-description structures -------------------------------------------------------------

enum TYPEKIND : int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
};
enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV : int32_t { CC_FASTCALL = 0, CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum DESCKIND : int32_t { DESCKIND_NONE = 0, DESCKIND_FUNCDESC, DESCKIND_VARDESC, DESCKIND_TYPECOMP };

inline constexpr USHORT PARAMFLAG_NONE = 0x00;
inline constexpr USHORT PARAMFLAG_FIN = 0x01;
inline constexpr USHORT PARAMFLAG_FOUT = 0x02;
inline constexpr USHORT PARAMFLAG_FLCID = 0x04;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x01;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x02;
inline constexpr WORD TYPEFLAG_FLICENSED = 0x04;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr int32_t IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr int32_t IMPLTYPEFLAG_FRESTRICTED = 0x4;

inline constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
inline constexpr WORD FUNCFLAG_FSOURCE = 0x2;
inline constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
inline constexpr WORD FUNCFLAG_FHIDDEN = 0x40;
inline constexpr WORD FUNCFLAG_FDEFAULTBIND = 0x20;

inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;

using HREFTYPE = DWORD;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct tagTYPEDESC;
struct tagARRAYDESC;
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;     // VT_PTR, VT_SAFEARRAY
        tagARRAYDESC* lpadesc; // VT_CARRAY
        HREFTYPE hreftype;     // VT_USERDEFINED
    };
    VARTYPE vt;
};
struct PARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
};
struct PARAMDESC {
    PARAMDESCEX* pparamdescex; // set when PARAMFLAG_FHASDEFAULT
    USHORT wParamFlags;
};
struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};
struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
using LPTYPEATTR = TYPEATTR*;
using LPFUNCDESC = FUNCDESC*;
using LPVARDESC = VARDESC*;
using LPTLIBATTR = TLIBATTR*;

class ITypeLib;
class ITypeComp;

class ITypeInfo : public IUnknown {
public:
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};
using LPTYPEINFO = ITypeInfo*;

class ITypeLib : public IUnknown {
public:
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) = 0;
    virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
    virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                             USHORT* pcFound) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
using LPTYPELIB = ITypeLib*;

VODID_INTERFACE_IID(ITypeLib, IID_ITypeLib)

// ---- the tables -------------------------------------------------------------------------------------

namespace vodid::com {

struct RecordInfoData;
struct TypeInfoData;
struct TypeLibData;

// A default value of an optional parameter, kept in a form that needs no cleanup.
struct DefaultValue {
    VARTYPE vt = VT_EMPTY; // VT_EMPTY: no default
    LONGLONG integer = 0;  // integer types, VT_BOOL (0 / -1), VT_ERROR
    double real = 0;       // VT_R4, VT_R8, VT_DATE
    std::u16string text;   // VT_BSTR

    // Writes the value into v (VariantInit'ed or empty).
    void to_variant(VARIANT* v) const;
};

// One parameter of a member.
struct ParamInfo {
    std::u16string name;
    // The declared type: VT_I4, VT_BSTR, VT_VARIANT, VT_ARRAY | VT_VARIANT, VT_UNKNOWN, VT_RECORD, ...
    // Out and in-out parameters (and retval) carry VT_BYREF with the type they point to.
    VARTYPE vt = VT_EMPTY;
    USHORT flags = PARAMFLAG_FIN; // PARAMFLAG_FIN / FOUT / FRETVAL / FOPT / FHASDEFAULT
    DefaultValue defaultValue;
    const IID* iid = nullptr;               // VT_UNKNOWN / VT_DISPATCH: the interface expected, if not those
    const RecordInfoData* record = nullptr; // VT_RECORD: the record layout

    bool is_in() const { return (flags & PARAMFLAG_FIN) || !(flags & PARAMFLAG_FOUT); }
    bool is_out() const { return (flags & PARAMFLAG_FOUT) != 0; }
    bool is_retval() const { return (flags & PARAMFLAG_FRETVAL) != 0; }
    bool is_optional() const { return (flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0; }
};

// Calls a member on an object. `self` is the pointer the table's owner agreed on (the interface pointer
// for interface tables, the CCmdTarget for dispatch maps). `args` holds every declared parameter in
// declaration order, already converted to its declared type (out parameters as VT_BYREF variants that
// point at storage). `result` receives the value of members that return one directly (dispatch maps);
// members that return an HRESULT report their value through their retval parameter.
using InvokeThunk = HRESULT (*)(void* self, VARIANTARG* args, VARIANT* result);

// How a member reports its result.
enum class ReturnStyle : uint8_t {
    Hresult, // returns HRESULT; a failure becomes DISP_E_EXCEPTION with EXCEPINFO filled
    Value,   // returns its value (or nothing); errors are thrown as dispatch exceptions
};

struct MemberInfo {
    std::u16string name;
    DISPID dispid = DISPID_UNKNOWN;
    INVOKEKIND invkind = INVOKE_FUNC;
    SHORT vtableSlot = -1; // position in the interface's function table (IUnknown 0-2), -1: none
    VARTYPE resultVt =
        VT_EMPTY; // ReturnStyle::Value: type of the value (VT_EMPTY: none); Hresult: VT_HRESULT
    ReturnStyle returnStyle = ReturnStyle::Hresult;
    std::vector<ParamInfo> params;
    InvokeThunk thunk = nullptr; // null for members that are only described (event interfaces)
    WORD funcFlags = 0;
    std::u16string doc;

    // The parameter with PARAMFLAG_FRETVAL, or -1.
    int retval_index() const;
    // Count of parameters that callers pass (all but the retval).
    int caller_param_count() const;
};

// A field of a record, for VT_RECORD parameters.
struct RecordFieldInfo {
    std::u16string name;
    VARTYPE vt;   // VT_BSTR for a wide string pointer, VT_I4, VT_R8, ...
    ULONG offset; // byte offset in the C++ struct
};
struct RecordInfoData {
    GUID guid;
    std::u16string name;
    ULONG size;
    std::vector<RecordFieldInfo> fields;
};

// An enumeration constant.
struct EnumConstant {
    std::u16string name;
    LONG value;
};

// An interface implemented by a coclass.
struct ImplementedType {
    const TypeInfoData* type;
    INT flags; // IMPLTYPEFLAG_FDEFAULT / FSOURCE
};

struct TypeInfoData {
    GUID guid;
    std::u16string name;
    TYPEKIND kind = TKIND_DISPATCH;
    WORD flags = 0;                     // TYPEFLAG_*
    const TypeInfoData* base = nullptr; // interfaces: the interface they derive from (null: IUnknown)
    std::vector<MemberInfo> members;
    std::vector<ImplementedType> implemented; // coclasses
    const RecordInfoData* record = nullptr;   // records
    std::vector<EnumConstant> constants;      // enumerations
    std::u16string doc;
    mutable const TypeLibData* library = nullptr; // set when the library registers the type

    // Member lookups. find_member picks the entry of a DISPID that fits the invoke flags.
    const MemberInfo* find_member(DISPID dispid, WORD wFlags) const;
    const MemberInfo* find_member_by_name(const char16_t* name) const; // ignoring case
    const MemberInfo* find_member_by_slot(SHORT vtableSlot) const;     // also in the base interfaces
    // The first vtable slot after the base interface's (IUnknown 3, IDispatch 7).
    SHORT first_own_slot() const;
};

struct TypeLibData {
    GUID libid;
    std::u16string name;
    WORD major = 1;
    WORD minor = 0;
    LCID lcid = 0;
    std::u16string doc;
    WORD flags = 0;
    std::vector<const TypeInfoData*> types;
};

// ---- table registry -----------------------------------------------------------------------------------

// Makes the types of a library known by IID/CLSID in this process (for IDispatchImpl, the marshaller and
// LoadRegTypeLib). Tables must live for the process. Registering twice is harmless.
void register_type_library(const TypeLibData& lib);
// Makes one type known without a library.
void register_type_info(const TypeInfoData& type);
const TypeInfoData* find_type_info(REFGUID guid);
const TypeLibData* find_type_library(REFGUID libid, WORD major, WORD minor);
// Tables of the two base interfaces, for GetRefTypeOfImplType and the marshaller.
const TypeInfoData& unknown_type_info();
const TypeInfoData& dispatch_type_info();

// ITypeInfo / ITypeLib objects over the tables. The tables are not copied.
HRESULT CreateTypeInfoFromTable(const TypeInfoData& type, ITypeInfo** ppTInfo);
HRESULT CreateTypeLibFromTable(const TypeLibData& lib, ITypeLib** ppTLib);

// ---- the invoke engine ------------------------------------------------------------------------------

// Maps a caller's DISPPARAMS (arguments reversed, named arguments first) onto the member's parameters,
// converts them, calls the thunk and hands back the result:
//  - named arguments by parameter position (as GetIDsOfNames gives them) and DISPID_PROPERTYPUT;
//  - missing optional parameters get their default, or VT_ERROR/DISP_E_PARAMNOTFOUND for VARIANTs;
//  - by-reference arguments (also VT_BYREF|VT_VARIANT) for out parameters, written back after the call;
//  - DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, DISP_E_PARAMNOTFOUND, DISP_E_TYPEMISMATCH with
//    *puArgErr the index into rgvarg of the offending argument;
//  - a failing HRESULT of the member, or a thrown dispatch exception, becomes DISP_E_EXCEPTION with
//    EXCEPINFO filled (from the thread's error info when the object set one);
//  - a member that succeeds makes Invoke return S_OK, as IDispatch does; pMemberResult (when given)
//    receives the member's own code (S_FALSE and the like), for callers that stand in for a vtable call.
HRESULT InvokeMember(const MemberInfo& member, void* self, WORD wFlags, DISPPARAMS* pDispParams,
                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr,
                     HRESULT* pMemberResult = nullptr);

// Dispatches on a table: finds the member by DISPID and invoke flags, then InvokeMember.
// DISP_E_MEMBERNOTFOUND when no member fits.
HRESULT InvokeTable(const TypeInfoData& type, void* self, DISPID dispid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr,
                    HRESULT* pMemberResult = nullptr);

// GetIDsOfNames on a table: the first name is a member (ignoring case), the others its parameters
// (their DISPIDs are the parameter positions). DISP_E_UNKNOWNNAME, with DISPID_UNKNOWN for each unknown.
HRESULT GetIDsOfNamesTable(const TypeInfoData& type, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);

// Compares UTF-16 names without regard to case (ASCII and Latin-1 letters).
bool names_equal_nocase(const char16_t* a, const char16_t* b);

} // namespace vodid::com

// ---- flat API of the platform ----------------------------------------------------------------------

// Type libraries registered in the registry (TypeLib\{libid}\major.minor). The library's table must be
// known in this process (register_type_library); TYPE_E_LIBNOTREGISTERED otherwise.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// Writes TypeLib\{libid}\major.minor = name with 0\linux64 = path, FLAGS and HELPDIR, and for every
// dual or dispatch interface Interface\{iid} with ProxyStubClsid32 (the automation marshaller) and
// TypeLib.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);

// The class id of the automation marshaller that RegisterTypeLib records for interfaces.
inline constexpr CLSID CLSID_PSOAInterface = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr CLSID CLSID_PSDispatch = {
    0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
