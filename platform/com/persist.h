// Persistence interfaces: IPersist, IPersistStream, IPersistStreamInit, IPropertyBag, IErrorLog and
// IPersistPropertyBag; WriteClassStm / ReadClassStm; and a memory property bag for hosts and tests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IErrorLog = {
    0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};
class IPersistStream : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
};
class IPersistStreamInit : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
    virtual HRESULT InitNew() = 0;
};
class IErrorLog : public IUnknown {
public:
    virtual HRESULT AddError(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) = 0;
};
class IPropertyBag : public IUnknown {
public:
    // pVar->vt on entry names the type wanted (VT_EMPTY: the stored type); E_INVALIDARG when the property
    // is missing, a conversion error when it does not convert.
    virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) = 0;
};
class IPersistPropertyBag : public IPersist {
public:
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) = 0;
};
using LPPERSIST = IPersist*;
using LPPERSISTSTREAM = IPersistStream*;
using LPPERSISTSTREAMINIT = IPersistStreamInit*;
using LPPROPERTYBAG = IPropertyBag*;
using LPERRORLOG = IErrorLog*;
using LPPERSISTPROPERTYBAG = IPersistPropertyBag*;

VODID_INTERFACE_IID(IPersist, IID_IPersist)
VODID_INTERFACE_IID(IPersistStream, IID_IPersistStream)
VODID_INTERFACE_IID(IPersistStreamInit, IID_IPersistStreamInit)
VODID_INTERFACE_IID(IErrorLog, IID_IErrorLog)
VODID_INTERFACE_IID(IPropertyBag, IID_IPropertyBag)
VODID_INTERFACE_IID(IPersistPropertyBag, IID_IPersistPropertyBag)

// The 16 bytes of a CLSID at the stream's position.
HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid);
HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid);

namespace vodid::com {

// A property bag in memory: names compared without regard to case, values kept as VARIANT copies and
// listed in the order they were first written.
HRESULT CreateMemoryPropertyBag(IPropertyBag** ppBag);
// The names and values of a memory property bag (copies the caller clears), for inspection.
HRESULT MemoryPropertyBagContents(IPropertyBag* bag, std::vector<std::pair<std::u16string, VARIANT>>& out);

} // namespace vodid::com
