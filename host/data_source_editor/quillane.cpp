// The data-source editor component, an in-process server for its class: it keeps the data-source
// definitions in the configuration database "TSConfig.mdb" (definition_database.h) and describes the
// selected one to the pens. It lists the data sources the definitions are made from (position 31), adds
// a definition for a browsed item (32) and lets the user define data sources and edit definitions in
// its own dialogs (33 and 7).
#include "host/data_source_editor/definition_database.h"
#include "host/data_source_editor/quillane_dialogs.h"
#include "host/data_source_editor/quillane_store.h"
#include "platform/com/stream.h"
#include "platform/ui/modal_hook.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "trend/iquillane.h"

#include <mutex>
#include <optional>

using vodid::host::DataSource;
using vodid::host::DataSourceDefinition;
using vodid::host::DefinitionDatabase;

namespace {

// The comma expression runs the type registration and yields true, so the call happens while the
// module's statics are initialized, ahead of a client's first request for the class.
const bool registered = (vodid::trend::registerQuillaneType(), true);

// The exported functions at the end of the file all go through this one module object.
CComModule g_module;

// Absent and empty stay distinct: a null BSTR gives no value, a zero-length one gives an empty
// string. The length comes from SysStringLen, so a zero character inside the text does not cut it
// short.
DataSourceDefinition::Text text_of(BSTR b) {
    if (!b) return std::nullopt;
    return std::u16string(b, SysStringLen(b));
}

// A copy for the caller (a null text stays null). False when out of memory.
bool copy_out(const DataSourceDefinition::Text& t, BSTR* out) {
    *out = nullptr;
    // Success with a null result; callers must not read a null output as an allocation failure.
    if (!t) return true;
    *out = SysAllocStringLen(t->data(), static_cast<UINT>(t->size()));
    return *out != nullptr;
}

// A text for position 31's array: zero-terminated, from the task allocator (freed with CoTaskMemFree).
BSTR taskText(const std::u16string& t) {
    // One extra unit holds the terminator: "a:b" takes 4 units, 8 bytes. The block has no length
    // prefix although the return type is BSTR, so SysStringLen and SysFreeString must not be used
    // on it.
    auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((t.size() + 1) * sizeof(OLECHAR)));
    if (p) std::char_traits<char16_t>::copy(p, t.c_str(), t.size() + 1);
    return p;
}

// A fresh definition id: a GUID's text without its braces.
std::u16string newId() {
    // The braces are the first and last character of the text, so 38 characters become 36.
    GUID g{};
    CoCreateGuid(&g);
    const std::u16string text = vodid::guidToString(g);
    return text.substr(1, text.size() - 2);
}

// Whether the editor's dialogs can be answered here: a display, or a hook that answers them.
bool canAsk() {
    // The dialog methods ask this before they touch the database and answer E_NOTIMPL when it is
    // false.
    return vodid::ui::hasModalHook() || vodid::ui::canShowDialogs();
}

} // namespace

// The usual order is OpenDatabase, then SelectDefinition, then the get_ methods, which read the
// in-memory copy in current_ and not the file. EditDefinition also sets that copy. The methods
// that use db_ or current_ take lock_ themselves, and the two that show a dialog release it while
// the user answers.
class CQuillane : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CQuillane, &CLSID_Quillane>,
                  public IDispatchImpl<IQuillane>,
                  public IQuillaneStore {
public:
    // %MODULE% is replaced with this module's path at registration. NoRemove keeps the shared
    // CLSID key when the class is unregistered, while ForceRemove clears the class's own key
    // before it is written again. The threading model 'Both' lets clients call the object from
    // different kinds of apartment, which is why the class has a lock.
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

    // ---- data sources and the dialogs ------------------------------------------------------------
    HRESULT EditDefinition(HWND parent, BSTR* id, VARIANT_BOOL* done) override {
        // Cleared ahead of the pointer check, so a caller that passes only one null pointer still
        // finds a defined result in the other.
        if (done) *done = VARIANT_FALSE;
        if (!id || !done) return E_POINTER;
        if (!canAsk()) return E_NOTIMPL;
        DataSourceDefinition def;
        {
            // This scope covers the lookup only; its end releases the lock before the dialog
            // opens.
            std::lock_guard g(lock_);
            if (!db_.isOpen()) return fail(E_UNEXPECTED, u"No configuration database is open");
            std::u16string error;
            // A null and an empty id both mean a new definition, and S_FALSE sends them down the
            // same branch as an id that is not found.
            const std::u16string key = text_of(*id).value_or(u"");
            const HRESULT hr = key.empty() ? S_FALSE : db_.find(key, def, error);
            if (FAILED(hr)) return fail(hr, error);
            if (hr == S_FALSE) { // no such definition: the dialog makes a new one
                // Starts again from the defaults, whatever the lookup left in def. The id has to
                // be set here because the dialog does not edit it and the save uses it to choose
                // between adding and replacing.
                def = DataSourceDefinition();
                def.UniqueId = newId();
                def.IsGMTTime = 1;
                def.ScaleX = 1;
            }
        }
        // The dialog runs its own loop: no lock is held meanwhile.
        if (!vodid::host::editDefinition(CWnd::FromHandle(parent), def)) return S_OK;
        // Other calls may have run while the dialog was up, so the save goes to whichever database
        // is open now. It writes the whole definition under its id and so replaces changes made to
        // it in the meantime.
        std::lock_guard g(lock_);
        std::u16string error;
        if (const HRESULT hr = db_.save(def, error); FAILED(hr)) return fail(hr, error);
        // The new string is allocated before the old one is freed. If that fails, *id is still the
        // caller's valid string, though the definition is already saved.
        BSTR stored = nullptr;
        if (!copy_out(def.UniqueId, &stored)) return E_OUTOFMEMORY;
        SysFreeString(*id);
        *id = stored;
        // The move comes last because def is still needed for the copy of its id above.
        current_ = std::move(def); // the edited definition is the one the reads then describe
        *done = VARIANT_TRUE;
        return S_OK;
    }

    // Each entry is "name:info". A name holds no colon, so the first one is the separator:
    // "Plant:DSN=a:b" is the name "Plant" with the info "DSN=a:b". The caller frees each entry and
    // then the array, all with CoTaskMemFree.
    HRESULT GetDataSourceList(LONG* count, BSTR** entries) override {
        if (count) *count = 0;
        if (entries) *entries = nullptr;
        if (!count || !entries) return E_POINTER;
        std::vector<DataSource> sources;
        {
            // The lock is needed for the query only; the array is built from the local copy.
            std::lock_guard g(lock_);
            std::u16string error;
            if (const HRESULT hr = db_.dataSources(sources, error); FAILED(hr)) return fail(hr, error);
        }
        // No data sources is a success with a count of 0 and a null array, so the caller has
        // nothing to free.
        if (sources.empty()) return S_OK;
        auto* array = static_cast<BSTR*>(CoTaskMemAlloc(sources.size() * sizeof(BSTR)));
        if (!array) return E_OUTOFMEMORY;
        for (size_t i = 0; i < sources.size(); ++i) {
            array[i] = taskText(sources[i].name + u":" + sources[i].info);
            if (!array[i]) {
                // Undoes the entries made so far: a failure at i = 2 frees entries 0 and 1, then
                // the array. The outputs are written only after the loop, so the caller never sees
                // a partial list.
                for (size_t j = 0; j < i; ++j)
                    CoTaskMemFree(array[j]);
                CoTaskMemFree(array);
                return E_OUTOFMEMORY;
            }
        }
        *count = static_cast<LONG>(sources.size());
        *entries = array;
        return S_OK;
    }

    // The definition reads the item's tag from the data source's database: its connection string is
    // the data source's info, its columns the browser's five descriptor texts (time, value, quality,
    // tag-name and key column).
    HRESULT AddDefinition(BSTR name, BSTR dataSourceName, BSTR tableName, BSTR base, BSTR suffix, SHORT,
                          BSTR timeField, BSTR valueField, BSTR qualityField, BSTR tagNameField,
                          BSTR keyField, BSTR* newIdOut, VARIANT_BOOL* done) override {
        // The unnamed SHORT parameter is accepted and ignored.
        if (newIdOut) *newIdOut = nullptr;
        if (done) *done = VARIANT_FALSE;
        if (!newIdOut || !done) return E_POINTER;
        const std::u16string alias = text_of(name).value_or(u"");
        if (alias.empty()) return fail(E_INVALIDARG, u"No data-source name");
        // Held from the lookup to the save, so that the data source and the new definition belong
        // to the same open database.
        std::lock_guard g(lock_);
        std::vector<DataSource> sources;
        std::u16string error;
        if (const HRESULT hr = db_.dataSources(sources, error); FAILED(hr)) return fail(hr, error);
        // This name is compared exactly, case included, unlike the database's own lookups by id
        // and alias. A null name is compared as an empty one.
        const std::u16string source = text_of(dataSourceName).value_or(u"");
        // Points into sources, which therefore must not change until the info has been copied
        // below.
        const DataSource* from = nullptr;
        for (const DataSource& s : sources)
            if (s.name == source) from = &s;
        if (!from) return fail(vodid::host::kDefinitionNotFound, u"No data source has that name");
        DataSourceDefinition def;
        // A fresh id makes the save add a definition and not replace one.
        def.UniqueId = newId();
        def.AliasName = alias;
        def.ConnectionString = from->info;
        // These texts are passed on without value_or, so a column the caller leaves null is stored
        // as absent and not as empty.
        def.TableName = text_of(tableName);
        def.TimeField = text_of(timeField);
        def.ValueField = text_of(valueField);
        def.QualityField = text_of(qualityField);
        def.TagNameField = text_of(tagNameField);
        def.KeyField = text_of(keyField);
        // The base "FIC101" with the suffix "PV" gives "FIC101.PV"; without a suffix the tag is
        // "FIC101". SysStringLen is 0 for a null BSTR, so the optional is dereferenced only when
        // it holds a text.
        std::u16string tag = text_of(base).value_or(u"");
        if (SysStringLen(suffix)) tag += u"." + *text_of(suffix);
        def.TagName = tag;
        def.IsGMTTime = 1; // the plant writes UTC
        def.ScaleX = 1;
        if (const HRESULT hr = db_.save(def, error); FAILED(hr)) return fail(hr, error);
        // The definition is already in the database here; a failure means only that its id could
        // not be handed back.
        if (!copy_out(def.UniqueId, newIdOut)) return E_OUTOFMEMORY;
        *done = VARIANT_TRUE;
        return S_OK;
    }

    // Cancelled: E_ABORT, so that a caller that asks again while the list is empty stops asking.
    HRESULT DefineDataSources(HWND parent, BSTR* path, VARIANT_BOOL* done) override {
        if (done) *done = VARIANT_FALSE;
        if (!path || !done) return E_POINTER;
        if (!canAsk()) return E_NOTIMPL;
        // The path matters only when no database is open yet; otherwise the open one is used and
        // the path is ignored.
        const std::u16string where = text_of(*path).value_or(u"");
        std::u16string error;
        {
            std::lock_guard g(lock_);
            // Because create leaves an existing configuration database alone, the same two calls
            // serve a first start and a later one. The database stays open even if the user then
            // cancels the dialog.
            if (!db_.isOpen()) {
                HRESULT hr = DefinitionDatabase::create(where, error);
                if (SUCCEEDED(hr)) hr = db_.open(where, error);
                if (FAILED(hr)) return fail(hr, error);
            }
        }
        // Both texts start empty, so the dialog opens blank; it is shown with no lock held.
        DataSource source;
        if (!vodid::host::askDataSource(CWnd::FromHandle(parent), source)) return E_ABORT;
        std::lock_guard g(lock_);
        if (const HRESULT hr = db_.saveDataSource(source, error); FAILED(hr)) return fail(hr, error);
        *done = VARIANT_TRUE;
        return S_OK;
    }

    // The same store as the dialog's, without asking the user. Null arguments are handed on as
    // empty texts.
    HRESULT SaveDataSource(BSTR name, BSTR info) override {
        std::lock_guard g(lock_);
        std::u16string error;
        const HRESULT hr =
            db_.saveDataSource({text_of(name).value_or(u""), text_of(info).value_or(u"")}, error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

    // ---- the database --------------------------------------------------------------------------
    HRESULT OfferDatabase(BSTR path, VARIANT_BOOL* ok) override {
        // Makes the file only and leaves this object's own database and selection as they are, so
        // no lock is taken. OpenDatabase has to follow before the definitions can be used.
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
        // The selection came from the previous database, so it is dropped even when the new one
        // fails to open.
        current_.reset();
        std::u16string error;
        const HRESULT hr = db_.open(text_of(path).value_or(u""), error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

    // An empty or unknown id is no error: the result is S_OK with *found false and nothing
    // selected. Failures are kept for a closed database, a failed query or a lack of memory.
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
            // If "ab12" was asked for and "AB12" is stored, the caller's string is replaced by the
            // stored one. The copy is made first, so running out of memory leaves *id intact and
            // nothing selected.
            BSTR stored = nullptr;
            if (!copy_out(def.UniqueId, &stored)) return E_OUTOFMEMORY;
            SysFreeString(*id);
            *id = stored;
        }
        // Set only after everything that can fail, so a selection exists exactly when *found is
        // true.
        current_ = std::move(def);
        *found = VARIANT_TRUE;
        return S_OK;
    }

    // Unlike SelectDefinition, a name without a definition is a failure here, and the current
    // selection is left unchanged.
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
    // The reads differ only in the member pointer they pass; the helpers below do the locking, the
    // check for a selection and the conversion.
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
        // The structure is copied before the lock is taken, and its strings stay the caller's. The
        // selection is not refreshed: after saving the selected definition, the reads give the new
        // values only once it is selected again.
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
        // Null and empty ids are refused here, before the database is asked. An id that matches
        // nothing comes back from remove as a failure and is reported like the others.
        const std::u16string key = text_of(id).value_or(u"");
        if (key.empty()) return fail(E_INVALIDARG, u"No data-source id");
        std::lock_guard g(lock_);
        std::u16string error;
        const HRESULT hr = db_.remove(key, error);
        return FAILED(hr) ? fail(hr, error) : S_OK;
    }

private:
    // Sets the thread's error info for this class and hands hr back, so callers can return the
    // result directly.
    static HRESULT fail(HRESULT hr, const std::u16string& text) {
        return AtlReportError(CLSID_Quillane, text.c_str(), IID_IQuillane, hr);
    }
    // The caller must already hold lock_ and keep it while it uses def, which points into
    // current_. Taking the lock here as well would deadlock, since the mutex is not recursive.
    HRESULT selected(const DataSourceDefinition*& def) {
        def = current_ ? &*current_ : nullptr;
        return def ? S_OK : fail(E_UNEXPECTED, u"No data-source definition is selected");
    }
    // The output is nulled before the selection is checked, so a failed read leaves no stale
    // pointer. An absent text is S_OK with a null BSTR; otherwise the caller owns the copy.
    HRESULT text(DataSourceDefinition::Text DataSourceDefinition::*field, BSTR* value) {
        if (!value) return E_POINTER;
        *value = nullptr;
        std::lock_guard g(lock_);
        const DataSourceDefinition* def = nullptr;
        if (const HRESULT hr = selected(def); FAILED(hr)) return hr;
        return copy_out(def->*field, value) ? S_OK : E_OUTOFMEMORY;
    }
    // Turns a stored number into a COM boolean: 0 is VARIANT_FALSE, and any other value, such as 1
    // or 5, becomes VARIANT_TRUE, which is -1.
    HRESULT flag(LONG DataSourceDefinition::*field, VARIANT_BOOL* value) {
        if (!value) return E_POINTER;
        *value = VARIANT_FALSE;
        std::lock_guard g(lock_);
        const DataSourceDefinition* def = nullptr;
        if (const HRESULT hr = selected(def); FAILED(hr)) return hr;
        *value = def->*field ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Serves both the SHORT and the double fields; *value is zero when the read fails for want of
    // a selection.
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
    // Used only with lock_ held, except for its static create, which touches no object.
    DefinitionDatabase db_;
    // A copy of the selected definition, empty when none is selected. Later writes to the database
    // do not reach it.
    std::optional<DataSourceDefinition> current_;
};

// Enters the class in the module's object map, where the class-object request and the registration
// below find it.
OBJECT_ENTRY_AUTO(CLSID_Quillane, CQuillane)

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_module.GetClassObject(rclsid, riid, ppv);
}
extern "C" HRESULT DllCanUnloadNow() {
    // S_OK, which lets COM unload the module, only while no object or server lock is outstanding.
    return g_module.DllCanUnloadNow();
}
extern "C" HRESULT DllRegisterServer() {
    // FALSE leaves out a type library: only the class's registry script is run.
    return g_module.RegisterServer(FALSE);
}
extern "C" HRESULT DllUnregisterServer() {
    return g_module.UnregisterServer(FALSE);
}
