// The data-source editor component, an in-process server for its class: it keeps the data-source
// definitions in the configuration database "TSConfig.mdb" (definition_database.h) and describes the
// selected one to the pens. Its dialogs (positions 7, 31-33) are not here yet: they answer E_NOTIMPL.
#include "host/data_source_editor/definition_database.h"
#include "host/data_source_editor/quillane_store.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "trend/iquillane.h"

#include <mutex>
#include <optional>

using vodid::host::DataSourceDefinition;
using vodid::host::DefinitionDatabase;

namespace {

const bool registered = (vodid::trend::registerQuillaneType(), true);

CComModule g_module;

DataSourceDefinition::Text text_of(BSTR b) {
    if (!b) return std::nullopt;
    return std::u16string(b, SysStringLen(b));
}

// A copy for the caller (a null text stays null). False when out of memory.
bool copy_out(const DataSourceDefinition::Text& t, BSTR* out) {
    *out = nullptr;
    if (!t) return true;
    *out = SysAllocStringLen(t->data(), static_cast<UINT>(t->size()));
    return *out != nullptr;
}

} // namespace

class CQuillane : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CQuillane, &CLSID_Quillane>,
                  public IDispatchImpl<IQuillane>,
                  public IQuillaneStore {
public:
    DECLARE_REGISTRY_SCRIPT(
        u"HKCR\n"
        u"{\n"
        u"  Quillane.DataSourceEditor.1 = s 'Data-source editor' { CLSID = s "
        u"'{D14F8243-CDE8-11D3-919C-0050DA0AAB36}' }\n"
        u"  Quillane.DataSourceEditor = s 'Data-source editor' { CLSID = s "
        u"'{D14F8243-CDE8-11D3-919C-0050DA0AAB36}'\n"
        u"                                                     CurVer = s 'Quillane.DataSourceEditor.1' }\n"
        u"  NoRemove CLSID\n"
        u"  {\n"
        u"    ForceRemove {D14F8243-CDE8-11D3-919C-0050DA0AAB36} = s 'Data-source editor'\n"
        u"    {\n"
        u"      ProgID = s 'Quillane.DataSourceEditor.1'\n"
        u"      VersionIndependentProgID = s 'Quillane.DataSourceEditor'\n"
        u"      InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' }\n"
        u"    }\n"
        u"  }\n"
        u"}\n")

    BEGIN_COM_MAP(CQuillane)
    COM_INTERFACE_ENTRY(IQuillane)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IQuillaneStore)
    END_COM_MAP()

    // ---- dialogs: not yet ------------------------------------------------------------------------
    HRESULT EditDefinition(HWND, BSTR*, VARIANT_BOOL* done) override { return notYet(done); }
    HRESULT GetDataSourceList(LONG* count, BSTR** entries) override {
        if (count) *count = 0;
        if (entries) *entries = nullptr;
        return E_NOTIMPL;
    }
    HRESULT AddDefinition(BSTR, BSTR, BSTR, BSTR, BSTR, SHORT, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR* newId,
                          VARIANT_BOOL* done) override {
        if (newId) *newId = nullptr;
        return notYet(done);
    }
    HRESULT DefineDataSources(HWND, BSTR*, VARIANT_BOOL* done) override { return notYet(done); }

    // ---- the database --------------------------------------------------------------------------
    HRESULT OfferDatabase(BSTR path, VARIANT_BOOL* ok) override {
        if (!ok) return E_POINTER;
        *ok = VARIANT_FALSE;
        std::u16string error;
        const HRESULT hr = DefinitionDatabase::create(text_of(path).value_or(u""), error);
        if (FAILED(hr)) return fail(hr, error);
        *ok = VARIANT_TRUE;
        return S_OK;
    }

    HRESULT OpenDatabase(BSTR path) override {
        std::lock_guard g(lock_);
        current_.reset();
        std::u16string error;
        const HRESULT hr = db_.open(text_of(path).value_or(u""), error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

    HRESULT SelectDefinition(BSTR* id, VARIANT_BOOL* found) override {
        if (found) *found = VARIANT_FALSE;
        if (!id || !found) return E_POINTER;
        std::lock_guard g(lock_);
        current_.reset(); // the reads below never describe a definition that was not asked for
        const std::u16string key = text_of(*id).value_or(u"");
        if (!db_.isOpen()) return fail(E_UNEXPECTED, u"No configuration database is open");
        if (key.empty()) return S_OK;
        DataSourceDefinition def;
        std::u16string error;
        const HRESULT hr = db_.find(key, def, error);
        if (FAILED(hr)) return fail(hr, error);
        if (hr == S_FALSE) return S_OK;
        // The id comes back as stored (ids compare without regard to case).
        if (def.UniqueId && *def.UniqueId != key) {
            BSTR stored = nullptr;
            if (!copy_out(def.UniqueId, &stored)) return E_OUTOFMEMORY;
            SysFreeString(*id);
            *id = stored;
        }
        current_ = std::move(def);
        *found = VARIANT_TRUE;
        return S_OK;
    }

    HRESULT GetIdForName(BSTR name, BSTR* id) override {
        if (!id) return E_POINTER;
        *id = nullptr;
        const std::u16string key = text_of(name).value_or(u"");
        if (key.empty()) return fail(E_INVALIDARG, u"No data-source name");
        std::lock_guard g(lock_);
        if (!db_.isOpen()) return fail(E_UNEXPECTED, u"No configuration database is open");
        DataSourceDefinition::Text found;
        std::u16string error;
        const HRESULT hr = db_.idForName(key, found, error);
        if (FAILED(hr)) return fail(hr, error);
        return copy_out(found, id) ? S_OK : E_OUTOFMEMORY;
    }

    // ---- the selected definition ------------------------------------------------------------------
    HRESULT get_UniqueId(BSTR* v) override { return text(&DataSourceDefinition::UniqueId, v); }
    HRESULT get_AliasName(BSTR* v) override { return text(&DataSourceDefinition::AliasName, v); }
    HRESULT get_ConnectionString(BSTR* v) override {
        return text(&DataSourceDefinition::ConnectionString, v);
    }
    HRESULT get_TableName(BSTR* v) override { return text(&DataSourceDefinition::TableName, v); }
    HRESULT get_IsSPT(VARIANT_BOOL* v) override { return flag(&DataSourceDefinition::IsSPT, v); }
    HRESULT get_IsGMTTime(VARIANT_BOOL* v) override { return flag(&DataSourceDefinition::IsGMTTime, v); }
    HRESULT get_TimeConversionType(SHORT* v) override {
        return number(&DataSourceDefinition::TimeConversionType, v);
    }
    HRESULT get_TimeField(BSTR* v) override { return text(&DataSourceDefinition::TimeField, v); }
    HRESULT get_QualityField(BSTR* v) override { return text(&DataSourceDefinition::QualityField, v); }
    HRESULT get_ValueField(BSTR* v) override { return text(&DataSourceDefinition::ValueField, v); }
    HRESULT get_TagNameField(BSTR* v) override { return text(&DataSourceDefinition::TagNameField, v); }
    HRESULT get_TagName(BSTR* v) override { return text(&DataSourceDefinition::TagName, v); }
    HRESULT get_AdditionalFilter(BSTR* v) override {
        return text(&DataSourceDefinition::AdditionalFilter, v);
    }
    HRESULT get_ScaleType(SHORT* v) override { return number(&DataSourceDefinition::ScaleType, v); }
    HRESULT get_ScaleX(double* v) override { return number(&DataSourceDefinition::ScaleX, v); }
    HRESULT get_ScaleY(double* v) override { return number(&DataSourceDefinition::ScaleY, v); }
    HRESULT get_KeyField(BSTR* v) override { return text(&DataSourceDefinition::KeyField, v); }

    // ---- writing ---------------------------------------------------------------------------------
    HRESULT SaveDefinition(const SQuodra* d) override {
        if (!d) return E_POINTER;
        DataSourceDefinition def;
        def.UniqueId = text_of(d->UniqueId);
        def.AliasName = text_of(d->AliasName);
        def.ConnectionString = text_of(d->ConnectionString);
        def.TableName = text_of(d->TableName);
        def.KeyField = text_of(d->KeyField);
        def.TimeField = text_of(d->TimeField);
        def.TagNameField = text_of(d->TagNameField);
        def.TagName = text_of(d->TagName);
        def.QualityField = text_of(d->QualityField);
        def.ValueField = text_of(d->ValueField);
        def.AdditionalFilter = text_of(d->AdditionalFilter);
        def.IsSPT = d->IsSPT;
        def.IsGMTTime = d->IsGMTTime;
        def.TimeConversionType = static_cast<SHORT>(d->TimeConversionType);
        def.ScaleType = static_cast<SHORT>(d->ScaleType);
        def.ScaleX = d->ScaleX;
        def.ScaleY = d->ScaleY;
        std::lock_guard g(lock_);
        std::u16string error;
        const HRESULT hr = db_.save(def, error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

    HRESULT RemoveDefinition(BSTR id) override {
        const std::u16string key = text_of(id).value_or(u"");
        if (key.empty()) return fail(E_INVALIDARG, u"No data-source id");
        std::lock_guard g(lock_);
        std::u16string error;
        const HRESULT hr = db_.remove(key, error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

private:
    static HRESULT notYet(VARIANT_BOOL* done) {
        if (done) *done = VARIANT_FALSE;
        return E_NOTIMPL;
    }
    static HRESULT fail(HRESULT hr, const std::u16string& text) {
        return AtlReportError(CLSID_Quillane, text.c_str(), IID_IQuillane, hr);
    }
    HRESULT selected(const DataSourceDefinition*& def) {
        def = current_ ? &*current_ : nullptr;
        return def ? S_OK : fail(E_UNEXPECTED, u"No data-source definition is selected");
    }
    HRESULT text(DataSourceDefinition::Text DataSourceDefinition::*field, BSTR* value) {
        if (!value) return E_POINTER;
        *value = nullptr;
        std::lock_guard g(lock_);
        const DataSourceDefinition* def = nullptr;
        if (const HRESULT hr = selected(def); FAILED(hr)) return hr;
        return copy_out(def->*field, value) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT flag(LONG DataSourceDefinition::*field, VARIANT_BOOL* value) {
        if (!value) return E_POINTER;
        *value = VARIANT_FALSE;
        std::lock_guard g(lock_);
        const DataSourceDefinition* def = nullptr;
        if (const HRESULT hr = selected(def); FAILED(hr)) return hr;
        *value = def->*field ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    template <class T> HRESULT number(T DataSourceDefinition::*field, T* value) {
        if (!value) return E_POINTER;
        *value = T{};
        std::lock_guard g(lock_);
        const DataSourceDefinition* def = nullptr;
        if (const HRESULT hr = selected(def); FAILED(hr)) return hr;
        *value = def->*field;
        return S_OK;
    }

    std::mutex lock_; // one object may be called from more than one thread of the process
    DefinitionDatabase db_;
    std::optional<DataSourceDefinition> current_;
};

OBJECT_ENTRY_AUTO(CLSID_Quillane, CQuillane)

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_module.GetClassObject(rclsid, riid, ppv);
}
extern "C" HRESULT DllCanUnloadNow() {
    return g_module.DllCanUnloadNow();
}
extern "C" HRESULT DllRegisterServer() {
    return g_module.RegisterServer(FALSE);
}
extern "C" HRESULT DllUnregisterServer() {
    return g_module.UnregisterServer(FALSE);
}
