// The data-source editor component's interface IQuillane as the pens and the Pens page call it: by
// position in its function table (IUnknown 0-2, IDispatch 3-6, then 7-33 below). The component belongs
// to the host product; positions the control never calls (11 and 12) are fillers that keep the later
// methods at their places.
//
// Strings are BSTRs. Out BSTRs belong to the caller; an in-out BSTR is freed by the callee when it puts
// another in its place.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/type_info.h"

// The editor's class, created in any server context and run with OleRun before the interface is asked.
inline constexpr CLSID CLSID_Quillane = vodid::makeGuid("{D14F8243-CDE8-11D3-919C-0050DA0AAB36}");
inline constexpr IID IID_IQuillane = vodid::makeGuid("{D14F8242-CDE8-11D3-919C-0050DA0AAB36}");

class IQuillane : public IDispatch {
public:
    // 7: edits the definition *id (owner window parent); *done tells whether it was changed.
    STDMETHOD(EditDefinition)(HWND parent, BSTR* id, VARIANT_BOOL* done) PURE;
    // 8: selects the definition with id *id (the stored spelling comes back in *id); positions 14-30
    // then describe it. *found is VARIANT_FALSE when there is none.
    STDMETHOD(SelectDefinition)(BSTR* id, VARIANT_BOOL* found) PURE;
    // 9: called when no configuration database exists at path; the caller goes on only when *ok.
    STDMETHOD(OfferDatabase)(BSTR path, VARIANT_BOOL* ok) PURE;
    // 10: the id of the definition whose name (alias) is name; a failure means there is none.
    STDMETHOD(GetIdForName)(BSTR name, BSTR* id) PURE;
    // 11, 12: the component's own; never called by the control.
    STDMETHOD(Reserved11)() { return E_NOTIMPL; }
    STDMETHOD(Reserved12)() { return E_NOTIMPL; }
    // 13: opens the configuration database at path.
    STDMETHOD(OpenDatabase)(BSTR path) PURE;
    // 14-30: the fields of the selected definition.
    STDMETHOD(get_UniqueId)(BSTR* value) PURE;
    STDMETHOD(get_AliasName)(BSTR* value) PURE;
    STDMETHOD(get_ConnectionString)(BSTR* value) PURE;
    STDMETHOD(get_TableName)(BSTR* value) PURE;
    STDMETHOD(get_IsSPT)(VARIANT_BOOL* value) PURE;
    STDMETHOD(get_IsGMTTime)(VARIANT_BOOL* value) PURE;
    STDMETHOD(get_TimeConversionType)(SHORT* value) PURE;
    STDMETHOD(get_TimeField)(BSTR* value) PURE;
    STDMETHOD(get_QualityField)(BSTR* value) PURE;
    STDMETHOD(get_ValueField)(BSTR* value) PURE;
    STDMETHOD(get_TagNameField)(BSTR* value) PURE;
    STDMETHOD(get_TagName)(BSTR* value) PURE;
    STDMETHOD(get_AdditionalFilter)(BSTR* value) PURE;
    STDMETHOD(get_ScaleType)(SHORT* value) PURE;
    STDMETHOD(get_ScaleX)(double* value) PURE;
    STDMETHOD(get_ScaleY)(double* value) PURE;
    STDMETHOD(get_KeyField)(BSTR* value) PURE;
    // 31: the defined data sources as *count texts "name:info" in *entries.
    STDMETHOD(GetDataSourceList)(LONG* count, BSTR** entries) PURE;
    // 32: adds a definition for a browsed item; its id in *newId, *done when added.
    STDMETHOD(AddDefinition)
    (BSTR name, BSTR dataSourceName, BSTR tableName, BSTR base, BSTR suffix, SHORT sourceType,
     BSTR descriptor1, BSTR descriptor2, BSTR descriptor3, BSTR descriptor4, BSTR descriptor5, BSTR* newId,
     VARIANT_BOOL* done) PURE;
    // 33: lets the user define data sources in the database *path (owner window parent).
    STDMETHOD(DefineDataSources)(HWND parent, BSTR* path, VARIANT_BOOL* done) PURE;
};

VODID_INTERFACE_IID(IQuillane, IID_IQuillane)

namespace vodid::trend {

// The table of IQuillane: DISPID = position, every position 7-33 in order (fillers included), so that
// the rpc layer's table face forwards a call by position and a dispatch caller reaches the same method.
// Window handles are declared as 64-bit integers; position 31's array of texts has no automation type
// and is reached in process only.
const vodid::com::TypeInfoData& quillaneType();

// Makes the table known in this process (for IDispatch and the marshaller). Harmless twice.
void registerQuillaneType();

// A new editor as the pens and the Pens page make one for each use: created in any server context,
// run, then asked for IQuillane. *editor is null on failure, whose HRESULT is returned.
HRESULT CreateQuillane(IQuillane** editor);

} // namespace vodid::trend
