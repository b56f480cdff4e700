// The item browser component's interface INuvaskel as the data-source selector calls it: by position in
// its function table (IUnknown 0-2, then 3-12 below). The component belongs to the host product; the
// positions the selector never calls are fillers that keep the others at their places.
//
// Strings are BSTRs; out BSTRs belong to the caller.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_Nuvaskel = vodid::makeGuid("{33116102-21A3-4525-81F7-806F8C1535A4}");
inline constexpr IID IID_INuvaskel = vodid::makeGuid("{37D63E59-E21A-4403-9CE7-35D05C0A9DB7}");

class INuvaskel : public IUnknown {
public:
    // 3-8: the component's own; never called by the selector.
    STDMETHOD(Reserved3)() { return E_NOTIMPL; }
    STDMETHOD(Reserved4)() { return E_NOTIMPL; }
    STDMETHOD(Reserved5)() { return E_NOTIMPL; }
    STDMETHOD(Reserved6)() { return E_NOTIMPL; }
    STDMETHOD(Reserved7)() { return E_NOTIMPL; }
    STDMETHOD(Reserved8)() { return E_NOTIMPL; }
    // 9: the table that holds the item of itemPath ("source:item") in the data source described by
    // info: S_OK with the table, S_FALSE (null table) when no table holds it.
    STDMETHOD(ResolveItem)(BSTR info, BSTR itemPath, BSTR* table) PURE;
    // 10: whether the data source can be browsed (*accepted TRUE).
    STDMETHOD(CanBrowse)(BSTR name, BSTR info, BOOL* accepted) PURE;
    STDMETHOD(Reserved11)() { return E_NOTIMPL; }
    // 12: lets the user choose an item among the data sources entries ("name:info" texts, 0-based),
    // starting at entry current with the item base[.suffix]. S_OK when one was chosen: its source type,
    // path name ("source\table\item"), table, item ("source:item") and five descriptor texts.
    STDMETHOD(Browse)
    (HWND owner, SAFEARRAY* entries, LONG current, BSTR base, BSTR suffix, LONG* sourceType, BSTR* pathName,
     BSTR* tableName, BSTR* item, BSTR* descriptor1, BSTR* descriptor2, BSTR* descriptor3, BSTR* descriptor4,
     BSTR* descriptor5) PURE;
};

VODID_INTERFACE_IID(INuvaskel, IID_INuvaskel)
