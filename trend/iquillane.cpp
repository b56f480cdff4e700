/*
 * Describes IQuillane, positions 7 to 33, as a type-info table and creates the object behind it.
 * Most entries get their call thunk from the method pointer; the two methods that take a window
 * handle go through windowMethod with thunks written by hand. A position serves as both DISPID and
 * slot, so each number must match the method's place in the function table. registerQuillaneType
 * makes the table known to the process, and CreateQuillane starts the object and asks it for the
 * interface.
 */
#include "trend/iquillane.h"

#include "platform/com/activation.h"
#include "platform/com/invoke_thunk.h"

using namespace vodid::com;

namespace vodid::trend {

namespace {

// A window handle travels as a 64-bit integer.
constexpr VARTYPE kWindow = VT_I8;

// Reads the 64-bit member, so the argument must be VT_I8 as windowMethod declares it. The step
// through intptr_t brings the value to pointer width before it becomes a handle.
HWND window_of(const VARIANT& v) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(v.llVal));
}

// Positions 7 and 33 take a window handle, which the generic thunks cannot read from its C++ type.
HRESULT edit_definition_thunk(void* self, VARIANTARG* args, VARIANT*) {
    // The arguments arrive in declaration order: window, text, done flag. Text and flag are passed
    // on as pointers, so the method writes straight into the caller's variables.
    return static_cast<IQuillane*>(self)->EditDefinition(window_of(args[0]), args[1].pbstrVal,
                                                         args[2].pboolVal);
}
// Same argument layout as EditDefinition. self must be the IQuillane pointer itself, because a
// cast from void* adjusts no address.
HRESULT define_data_sources_thunk(void* self, VARIANTARG* args, VARIANT*) {
    return static_cast<IQuillane*>(self)->DefineDataSources(window_of(args[0]), args[1].pbstrVal,
                                                            args[2].pboolVal);
}

MemberInfo windowMethod(DISPID position, const char16_t* name, InvokeThunk thunk, const char16_t* text) {
    MemberInfo m = described(INVOKE_FUNC, position, name,
                             {in(u"parent", kWindow), inout(text, VT_BSTR), out(u"done", VT_BOOL)},
                             VT_HRESULT, static_cast<SHORT>(position));
    // described gets no method pointer, so the return style and the thunk have to be set here; the
    // propget and method entries need neither step.
    m.returnStyle = ReturnStyle::Hresult;
    m.thunk = thunk;
    return m;
}

// A read-only string property: position 17 with "TableName" gives DISPID 17 at slot 17. It fits
// only getters that return a BSTR, since the type is fixed here.
template <auto PM> MemberInfo textField(DISPID position, const char16_t* name) {
    return propget<PM>(position, name, {retval(u"value", VT_BSTR)}, static_cast<SHORT>(position));
}

} // namespace

const TypeInfoData& quillaneType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_IQuillane;
        d.name = u"IQuillane";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
        d.doc = u"Data-source definitions of the configuration database";
        d.members = {
            windowMethod(7, u"EditDefinition", &edit_definition_thunk, u"id"),
            method<&IQuillane::SelectDefinition>(8, u"SelectDefinition",
                                                 {inout(u"id", VT_BSTR), out(u"found", VT_BOOL)}, 8),
            method<&IQuillane::OfferDatabase>(9, u"OfferDatabase", {in(u"path"), out(u"ok", VT_BOOL)}, 9),
            method<&IQuillane::GetIdForName>(10, u"GetIdForName", {in(u"name"), out(u"id", VT_BSTR)}, 10),
            method<&IQuillane::Reserved11>(11, u"Reserved11", {}, 11),
            method<&IQuillane::Reserved12>(12, u"Reserved12", {}, 12),
            method<&IQuillane::OpenDatabase>(13, u"OpenDatabase", {in(u"path")}, 13),
            textField<&IQuillane::get_UniqueId>(14, u"UniqueId"),
            textField<&IQuillane::get_AliasName>(15, u"AliasName"),
            textField<&IQuillane::get_ConnectionString>(16, u"ConnectionString"),
            textField<&IQuillane::get_TableName>(17, u"TableName"),
            propget<&IQuillane::get_IsSPT>(18, u"IsSPT", {retval(u"value", VT_BOOL)}, 18),
            propget<&IQuillane::get_IsGMTTime>(19, u"IsGMTTime", {retval(u"value", VT_BOOL)}, 19),
            propget<&IQuillane::get_TimeConversionType>(20, u"TimeConversionType", {retval(u"value", VT_I2)},
                                                        20),
            textField<&IQuillane::get_TimeField>(21, u"TimeField"),
            textField<&IQuillane::get_QualityField>(22, u"QualityField"),
            textField<&IQuillane::get_ValueField>(23, u"ValueField"),
            textField<&IQuillane::get_TagNameField>(24, u"TagNameField"),
            textField<&IQuillane::get_TagName>(25, u"TagName"),
            textField<&IQuillane::get_AdditionalFilter>(26, u"AdditionalFilter"),
            propget<&IQuillane::get_ScaleType>(27, u"ScaleType", {retval(u"value", VT_I2)}, 27),
            propget<&IQuillane::get_ScaleX>(28, u"ScaleX", {retval(u"value", VT_R8)}, 28),
            propget<&IQuillane::get_ScaleY>(29, u"ScaleY", {retval(u"value", VT_R8)}, 29),
            textField<&IQuillane::get_KeyField>(30, u"KeyField"),
            method<&IQuillane::GetDataSourceList>(31, u"GetDataSourceList",
                                                  {out(u"count", VT_I4), out(u"entries", VT_PTR)}, 31),
            method<&IQuillane::AddDefinition>(
                32, u"AddDefinition",
                {in(u"name"), in(u"dataSourceName"), in(u"tableName"), in(u"base"), in(u"suffix"),
                 in(u"sourceType", VT_I2), in(u"descriptor1"), in(u"descriptor2"), in(u"descriptor3"),
                 in(u"descriptor4"), in(u"descriptor5"), out(u"newId", VT_BSTR), out(u"done", VT_BOOL)},
                32),
            windowMethod(33, u"DefineDataSources", &define_data_sources_thunk, u"path"),
        };
        // The two reserved methods keep places 11 and 12, while these flags bar them from macro
        // languages and hide them from browsers. They are found by name, so the texts must match
        // those in the list above.
        for (MemberInfo& m : d.members)
            if (m.name == u"Reserved11" || m.name == u"Reserved12")
                m.funcFlags = FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN;
        return d;
    }();
    return t;
}

// Builds the table if this is its first use; later calls pass the same static object again.
void registerQuillaneType() {
    register_type_info(quillaneType());
}

// On success the caller owns one reference in *editor. The pointer is cleared first, so a failed
// creation or start leaves it null.
HRESULT CreateQuillane(IQuillane** editor) {
    if (!editor) return E_POINTER;
    *editor = nullptr;
    // The object is first asked for as IUnknown, which is what OleRun takes; IQuillane is queried
    // only once the object runs.
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    // A success code without an object becomes a failure here, so the calls below always have a
    // pointer to work on.
    if (!unknown) return E_UNEXPECTED;
    // Brings an object with a separate running state into it; one without such a state passes
    // through with success.
    hr = OleRun(unknown);
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(editor));
    // Dropped on both paths: after a successful query the caller's interface pointer holds a
    // reference of its own, and after a failure this release lets the object go.
    unknown->Release();
    return hr;
}

} // namespace vodid::trend
