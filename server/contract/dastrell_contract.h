// DASTRELLLib: the contract between the trend control and the data-source server. Both programs build
// from this one definition: the coclasses, interfaces, the data-source record, the enumerations, the
// server's HRESULT codes and the shapes of the sample arrays.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

// ---- identifiers -----------------------------------------------------------------------------------
inline constexpr GUID LIBID_DASTRELLLib = vodid::makeGuid("{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}");
inline constexpr CLSID CLSID_VodidServer = vodid::makeGuid("{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}");
inline constexpr CLSID CLSID_VodidItem = vodid::makeGuid("{A7A7A3F2-B708-11D3-8FFC-00105A8B4212}");
inline constexpr IID IID_IVodidServer = vodid::makeGuid("{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}");
inline constexpr IID IID_IVodidItem = vodid::makeGuid("{A7A7A3F1-B708-11D3-8FFC-00105A8B4212}");
inline constexpr IID IID_IVodidDataReduction = vodid::makeGuid("{960617F8-382C-49AA-A698-15C104873DAD}");
inline constexpr IID IID_IStatusInfo = vodid::makeGuid("{3EF96427-1BAA-4288-BA94-E5E6FCDA0AE6}");
inline constexpr IID DIID__IVodidItemEvents = vodid::makeGuid("{A7A7A3F3-B708-11D3-8FFC-00105A8B4212}");
inline constexpr IID DIID__IVodidItemEventsEx = vodid::makeGuid("{A868BEC1-36E6-4BE8-A388-E6E7A5AAD469}");
// The record's type identifier (fixed for this library).
inline constexpr GUID GUID_SQuodra = vodid::makeGuid("{755280CC-8DC2-4A2B-8953-CE07F8E3A0C7}");
// The server's AppID and the component category of trend servers.
inline constexpr GUID APPID_Dastrell = vodid::makeGuid("{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}");
inline constexpr GUID CATID_VodidServers = vodid::makeGuid("{238345F1-2259-11D3-9B05-00104B8FCA2A}");

// ---- the server's HRESULT codes ----------------------------------------------------------------------
inline constexpr HRESULT E_QDR_UNKNOWN_EXCEPTION = HR(0x8004F201);
inline constexpr HRESULT E_QDR_ALREADY_INITIALIZED = HR(0x8004F202);
inline constexpr HRESULT E_QDR_THREAD_START_FAILED = HR(0x8004F203);
inline constexpr HRESULT E_QDR_NO_THREAD = HR(0x8004F204);
inline constexpr HRESULT E_QDR_NO_START_KEY = HR(0x8004F205);
inline constexpr HRESULT E_QDR_BAD_DEFINITION = HR(0x8004F206);
inline constexpr HRESULT E_QDR_RACE_CONDITION_FOUND = HR(0x8004F208);

// ---- enumerations -----------------------------------------------------------------------------------
enum enumTimeConv : int32_t {
    timeNormal = 0,     // date-time values; numbers are seconds since 1980-01-01 00:00 local time
    timeKSSec = 1,      // whole seconds since 1980-01-01 00:00 local time
    timeMSFileTime = 2, // 64-bit FILETIME counts, or date-time values
};
enum enumScalingFormula : int32_t {
    scalingFormula1 = 0,
    scalingFormula2 = 1,
};

// ---- the data-source definition of one pen ---------------------------------------------------------
// A null or empty string means the definition has no such column (no tag, no filter).
struct SQuodra {
    BSTR AliasName;
    BSTR UniqueId;
    BSTR ConnectionString;
    LONG IsSPT;
    BSTR TableName;
    BSTR KeyField;
    BSTR TimeField;
    enumTimeConv TimeConversionType;
    LONG IsGMTTime;
    BSTR TagNameField;
    BSTR TagName;
    BSTR QualityField;
    BSTR ValueField;
    BSTR AdditionalFilter; // may hold the marker "/*UserFilter*/"
    enumScalingFormula ScaleType;
    double ScaleX;
    double ScaleY;
};

// The marker that separates the stored filter condition from the user's.
inline constexpr char16_t kUserFilterMarker[] = u"/*UserFilter*/";

// ---- sample arrays --------------------------------------------------------------------------------------
// One delivery: four parallel vectors (lower bound 0) of values (VARIANT), times (VT_R8 slots holding the
// bits of a UTC FILETIME), qualities (VT_I4) and sequences (VT_I4), newest first. A reduced delivery ends
// with a trailer: value VT_EMPTY, time 0, quality -1, sequence = rows read before reduction.
// Packed form (OnNewData, GetRange): one vector of 4 VARIANTs in this order.
enum PackedSampleIndex : LONG {
    kPackedValues = 0,    // VT_ARRAY | VT_VARIANT
    kPackedTimes = 1,     // VT_ARRAY | VT_R8
    kPackedSequences = 2, // VT_ARRAY | VT_I4
    kPackedQualities = 3, // VT_ARRAY | VT_I4
};
inline constexpr LONG kTrailerQuality = -1;

// ---- interfaces -------------------------------------------------------------------------------------
class IVodidServer : public IDispatch {
public:
    virtual HRESULT GetVodidItem(SQuodra* pItemDef, IUnknown** ppUnk) = 0;
    virtual HRESULT _ReleaseInternalVodidItem(IUnknown* pUnk) = 0;
    virtual HRESULT GetCurrentItemCount(LONG* lCount) = 0;
    virtual HRESULT GetServerGUID(BSTR* a_pbstrGUID) = 0;
};

class IVodidItem : public IDispatch {
public:
    virtual HRESULT Initialize(SQuodra* pItemDef) = 0;
    virtual HRESULT get_Initialized(LONG* pVal) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT get_Started(LONG* pVal) = 0;
    virtual HRESULT get_Owner(IUnknown** pVal) = 0;
    virtual HRESULT putref_Owner(IUnknown* newVal) = 0;
    virtual HRESULT SendNewSamples(LONG bEx) = 0;
    virtual HRESULT get_UpdateRate(LONG* pVal) = 0;
    virtual HRESULT put_UpdateRate(LONG newVal) = 0;
    virtual HRESULT GetRange(VARIANT vMin, VARIANT vMax, SAFEARRAY** pData, LONG bUseTimeField, LONG bGetPrev,
                             LONG bGetNext) = 0;
    virtual HRESULT GetMinMax(VARIANT* vMin, VARIANT* vMax) = 0;
    virtual HRESULT SetMin(VARIANT vMin, LONG bMinIsATimeType, LONG bGetPrev) = 0;
    virtual HRESULT GetRangeEx(VARIANT vMin, VARIANT vMax, SAFEARRAY** pValues, SAFEARRAY** pTimes,
                               SAFEARRAY** pQuals, SAFEARRAY** pSeqs, LONG bUseTimeField, LONG bGetPrev,
                               LONG bGetNext) = 0;
    virtual HRESULT GetRangeWithDeadband(VARIANT vMin, VARIANT vMax, VARIANT vXDeadband, SAFEARRAY** pValues,
                                         SAFEARRAY** pTimes, SAFEARRAY** pQuals, SAFEARRAY** pSeqs,
                                         LONG bUseTimeField, LONG bGetPrev, LONG bGetNext) = 0;
};

class IVodidDataReduction : public IDispatch {
public:
    // VT_UI8: width of a time bucket in 100-ns ticks; 0 switches reduction off.
    virtual HRESULT SetXDeadband(VARIANT vXDeadband) = 0;
};

class IStatusInfo : public IUnknown {
public:
    virtual HRESULT GetStatusEx(LONG a_dwCookie) = 0;
};

// Event dispinterfaces: reached only through IDispatch::Invoke. _IVodidItemEvents puts its arguments in
// declaration order (rgvarg[0] is the first declared parameter); _IVodidItemEventsEx in the usual
// automation order (last declared parameter first).
class _IVodidItemEvents : public IDispatch {};
class _IVodidItemEventsEx : public IDispatch {};

inline constexpr DISPID DISPID_OnNewData = 1;
inline constexpr DISPID DISPID_OnDBFail = 2;
inline constexpr DISPID DISPID_OnNewDataEx = 1;
inline constexpr DISPID DISPID_OnDBFailEx = 2;

VODID_INTERFACE_IID(IVodidServer, IID_IVodidServer)
VODID_INTERFACE_IID(IVodidItem, IID_IVodidItem)
VODID_INTERFACE_IID(IVodidDataReduction, IID_IVodidDataReduction)
VODID_INTERFACE_IID(IStatusInfo, IID_IStatusInfo)
VODID_INTERFACE_IID(_IVodidItemEvents, DIID__IVodidItemEvents)
VODID_INTERFACE_IID(_IVodidItemEventsEx, DIID__IVodidItemEventsEx)
