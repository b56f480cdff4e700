// The data-source editor as the pens meet it: created by class id, called by position in its function
// table, keeping its definitions in an owner-only SQLite file that a second editor reads back.
#include "host/data_source_editor/definition_database.h"
#include "host/data_source_editor/quillane_store.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_bstr.h"
#include "platform/com/error_info.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/iquillane.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The C++ table has the virtual destructor's entries after IUnknown's three: COM position p >= 3 is
// entry p + shift (Itanium ABI: a pointer to a virtual member holds 1 + the entry's byte offset).
template <class PM> size_t entryOf(PM pm) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof(PM) == sizeof(raw));
    std::memcpy(&raw, &pm, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}
size_t shift() {
    return entryOf(&IDispatch::GetTypeInfoCount) - 3;
}

// Calls position `position` of the editor's function table, as the pens do.
template <class... A> HRESULT at(IQuillane* q, int position, A... args) {
    void** table = *reinterpret_cast<void***>(q);
    using Fn = HRESULT (*)(IQuillane*, A...);
    return reinterpret_cast<Fn>(table[position + shift()])(q, args...);
}

std::u16string text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

// The description of the thread's error info, or empty.
std::u16string lastErrorText() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    std::u16string s = text(d);
    SysFreeString(d);
    return s;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
timespec mtimeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// A definition with every field set; the texts are owned by it.
struct Definition {
    SQuodra d{};
    explicit Definition(const char16_t* id, const char16_t* alias) {
        d.UniqueId = SysAllocString(id);
        d.AliasName = SysAllocString(alias);
        d.ConnectionString =
            SysAllocString(u"Driver=PostgreSQL Unicode;Server=127.0.0.1;UID=plant;PWD=s3cr;et");
        d.IsSPT = 1;
        d.TableName = SysAllocString(u"Samples");
        d.KeyField = SysAllocString(u"Id");
        d.TimeField = SysAllocString(u"Stamp");
        d.TimeConversionType = timeMSFileTime;
        d.IsGMTTime = 1;
        d.TagNameField = SysAllocString(u"Tag");
        d.TagName = SysAllocString(u"Boiler.Temp");
        d.QualityField = SysAllocString(u""); // empty, not absent
        d.ValueField = SysAllocString(u"Value");
        d.AdditionalFilter = nullptr; // absent
        d.ScaleType = scalingFormula2;
        d.ScaleX = 0.5;
        d.ScaleY = -273.15;
    }
    ~Definition() {
        for (BSTR b : {d.AliasName, d.UniqueId, d.ConnectionString, d.TableName, d.KeyField, d.TimeField,
                       d.TagNameField, d.TagName, d.QualityField, d.ValueField, d.AdditionalFilter})
            SysFreeString(b);
    }
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;
};

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        ASSERT_TRUE(folder_.ok());
        ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true), S_OK);
        vodid::registry::dropCachedHives();
        configFolder = vodid::fromUtf8(folder_.path() + "/");
        database = folder_.path() + "/TSConfig.mdb";
    }

    // A new editor as the control makes one: any server context, run, then the interface.
    CComPtr<IQuillane> create() {
        CComPtr<IUnknown> unknown;
        EXPECT_EQ(CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)),
                  S_OK);
        CComPtr<IQuillane> q;
        if (!unknown) return q;
        EXPECT_EQ(OleRun(unknown), S_OK);
        EXPECT_EQ(unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(&q)), S_OK);
        return q;
    }
    // An editor on a database that holds the given definitions.
    CComPtr<IQuillane> withDatabase(std::initializer_list<const Definition*> defs = {}) {
        CComPtr<IQuillane> q = create();
        if (!q) return q;
        CComBSTR path(configFolder.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(at(q, 9, BSTR(path), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(at(q, 13, BSTR(path)), S_OK);
        CComQIPtr<IQuillaneStore> store(q.p);
        EXPECT_TRUE(store);
        for (const Definition* d : defs)
            EXPECT_EQ(store->SaveDefinition(&d->d), S_OK);
        return q;
    }
    // Position 8 with a copy of id; the id that comes back.
    std::u16string select(IQuillane* q, const char16_t* id, VARIANT_BOOL& found, HRESULT& hr) {
        BSTR b = id ? SysAllocString(id) : nullptr;
        hr = at(q, 8, &b, &found);
        std::u16string back = text(b);
        SysFreeString(b);
        return back;
    }
    std::u16string field(IQuillane* q, int position, HRESULT expect = S_OK) {
        BSTR b = nullptr;
        EXPECT_EQ(at(q, position, &b), expect) << "position " << position;
        std::u16string s = text(b);
        SysFreeString(b);
        return s;
    }
    bool isNull(IQuillane* q, int position) {
        BSTR b = reinterpret_cast<BSTR>(1); // an out BSTR is set whatever it held
        EXPECT_EQ(at(q, position, &b), S_OK);
        const bool null = b == nullptr;
        SysFreeString(b);
        return null;
    }

    ScopedRegistry registry_{"vodid-editor-registry"};
    vodid::test::TempFolder folder_{"vodid-editor"};
    std::u16string configFolder;
    std::string database;
};

TEST_F(Editor, ReadsBackEveryFieldWrittenByAnotherEditor) {
    {
        Definition d(u"DS-0001", u"LOG1\\Samples\\Boiler.Temp");
        CComPtr<IQuillane> writer = withDatabase({&d});
        ASSERT_TRUE(writer);
    }
    CComPtr<IQuillane> q = create();
    ASSERT_TRUE(q);
    CComBSTR path(vodid::fromUtf8(database).c_str()); // the file's own path works as well as its folder
    ASSERT_EQ(at(q, 13, BSTR(path)), S_OK);

    // Position 10: the id of a name, whatever its case.
    BSTR id = nullptr;
    ASSERT_EQ(at(q, 10, BSTR(CComBSTR(u"log1\\SAMPLES\\boiler.temp")), &id), S_OK);
    EXPECT_EQ(text(id), u"DS-0001");
    SysFreeString(id);

    // Position 8 (in-out): the stored spelling replaces the caller's, whose old string the editor frees.
    VARIANT_BOOL found = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(select(q, u"ds-0001", found, hr), u"DS-0001");
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(found, VARIANT_TRUE);

    EXPECT_EQ(field(q, 14), u"DS-0001");
    EXPECT_EQ(field(q, 15), u"LOG1\\Samples\\Boiler.Temp");
    // Stored as given: the editor is the store the control reloads a redacted copy from.
    EXPECT_EQ(field(q, 16), u"Driver=PostgreSQL Unicode;Server=127.0.0.1;UID=plant;PWD=s3cr;et");
    EXPECT_EQ(field(q, 17), u"Samples");
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(at(q, 18, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    flag = VARIANT_FALSE;
    EXPECT_EQ(at(q, 19, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    SHORT number = -1;
    EXPECT_EQ(at(q, 20, &number), S_OK);
    EXPECT_EQ(number, timeMSFileTime);
    EXPECT_EQ(field(q, 21), u"Stamp");
    EXPECT_FALSE(isNull(q, 22)); // empty stays empty ...
    EXPECT_EQ(field(q, 22), u"");
    EXPECT_EQ(field(q, 23), u"Value");
    EXPECT_EQ(field(q, 24), u"Tag");
    EXPECT_EQ(field(q, 25), u"Boiler.Temp");
    EXPECT_TRUE(isNull(q, 26)); // ... and absent stays absent
    number = -1;
    EXPECT_EQ(at(q, 27, &number), S_OK);
    EXPECT_EQ(number, scalingFormula2);
    double x = 0, y = 0;
    EXPECT_EQ(at(q, 28, &x), S_OK);
    EXPECT_EQ(at(q, 29, &y), S_OK);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, -273.15);
    EXPECT_EQ(field(q, 30), u"Id");
}

TEST_F(Editor, DatabaseIsOwnerOnlyAndReadingLeavesItsTimeAlone) {
    const mode_t old = ::umask(0); // even with nothing masked
    CComPtr<IQuillane> q = withDatabase();
    ::umask(old);
    ASSERT_TRUE(q);
    EXPECT_EQ(modeOf(database), mode_t(0600));

    Definition d(u"A", u"LOG1\\T\\A");
    CComQIPtr<IQuillaneStore> store(q.p);
    ASSERT_EQ(store->SaveDefinition(&d.d), S_OK);
    EXPECT_EQ(modeOf(database), mode_t(0600)); // writing keeps it so
    for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
        EXPECT_EQ(modeOf(e.path().string()) & 077, mode_t(0)) << e.path(); // no journal left readable

    // The pens reload a definition only when the file is newer than their copy: opening, looking up
    // and reading never write it, and offering it again changes nothing.
    const timespec before = mtimeOf(database);
    const auto size = std::filesystem::file_size(database);
    CComPtr<IQuillane> reader = create();
    CComBSTR path(configFolder.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(at(reader, 9, BSTR(path), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(at(reader, 13, BSTR(path)), S_OK);
    VARIANT_BOOL found = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    select(reader, u"A", found, hr);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(field(reader, 15), u"LOG1\\T\\A");
    reader.Release();
    const timespec after = mtimeOf(database);
    EXPECT_EQ(after.tv_sec, before.tv_sec);
    EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    EXPECT_EQ(std::filesystem::file_size(database), size);
}

TEST_F(Editor, HostileTextIsStoredAsDataAndLosesNothing) {
    const char16_t* hostile[] = {
        u"x'); DROP TABLE Definitions; --", u"' OR '1'='1", u"%", u"_", u"a\"b;c\\d",
        u"\u00e9\u4e2d\U0001F600",
    };
    Definition plain(u"PLAIN", u"LOG1\\T\\Plain");
    CComPtr<IQuillane> q = withDatabase({&plain});
    ASSERT_TRUE(q);
    CComQIPtr<IQuillaneStore> store(q.p);
    for (const char16_t* h : hostile) {
        Definition d(h, h); // as id and as name
        SysFreeString(d.d.AdditionalFilter);
        d.d.AdditionalFilter = SysAllocString(h);
        ASSERT_EQ(store->SaveDefinition(&d.d), S_OK) << vodid::toUtf8(h);
    }
    CComPtr<IQuillane> other = create();
    CComBSTR path(configFolder.c_str());
    ASSERT_EQ(at(other, 13, BSTR(path)), S_OK);
    for (const char16_t* h : hostile) {
        SCOPED_TRACE(vodid::toUtf8(h));
        BSTR id = nullptr;
        ASSERT_EQ(at(other, 10, BSTR(CComBSTR(h)), &id), S_OK);
        EXPECT_EQ(text(id), h); // a wildcard name finds only itself
        SysFreeString(id);
        VARIANT_BOOL found = VARIANT_FALSE;
        HRESULT hr = E_FAIL;
        EXPECT_EQ(select(other, h, found, hr), h);
        ASSERT_EQ(found, VARIANT_TRUE);
        EXPECT_EQ(field(other, 14), h);
        EXPECT_EQ(field(other, 15), h);
        EXPECT_EQ(field(other, 26), h);
    }
    // Nothing was lost on the way.
    VARIANT_BOOL found = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    select(other, u"PLAIN", found, hr);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(field(other, 15), u"LOG1\\T\\Plain");
}

TEST_F(Editor, BadInputGivesClearResults) {
    CComPtr<IQuillane> q = create();
    ASSERT_TRUE(q);
    // Nothing open yet.
    BSTR out = nullptr;
    VARIANT_BOOL flag = VARIANT_TRUE;
    HRESULT hr = S_OK;
    select(q, u"A", flag, hr);
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(at(q, 10, BSTR(CComBSTR(u"LOG1\\T\\A")), &out), E_UNEXPECTED);
    EXPECT_EQ(lastErrorText(), u"No configuration database is open");
    field(q, 15, E_UNEXPECTED);
    // No file there: opening fails and makes none; an empty path is refused.
    EXPECT_EQ(at(q, 13, BSTR(CComBSTR(configFolder.c_str()))), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(database));
    EXPECT_EQ(at(q, 13, BSTR(nullptr)), E_INVALIDARG);
    flag = VARIANT_TRUE;
    EXPECT_EQ(at(q, 9, BSTR(nullptr), &flag), E_INVALIDARG);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(at(q, 9, BSTR(CComBSTR(u"/nonexistent-folder/TSConfig.mdb")), &flag),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(flag, VARIANT_FALSE);
    // A file that is no configuration database is refused and left as it was.
    { std::ofstream(database) << "not a database"; }
    flag = VARIANT_TRUE;
    EXPECT_EQ(at(q, 9, BSTR(CComBSTR(configFolder.c_str())), &flag), vodid::host::kNotADefinitionDatabase);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(at(q, 13, BSTR(CComBSTR(configFolder.c_str()))), vodid::host::kNotADefinitionDatabase);
    EXPECT_EQ(std::filesystem::file_size(database), 14u);
    std::filesystem::remove(database);

    Definition d(u"A", u"LOG1\\T\\A");
    q = withDatabase({&d});
    ASSERT_TRUE(q);
    // Null pointers, at every position that writes through one.
    EXPECT_EQ(at(q, 8, static_cast<BSTR*>(nullptr), &flag), E_POINTER);
    BSTR id = SysAllocString(u"A");
    EXPECT_EQ(at(q, 8, &id, static_cast<VARIANT_BOOL*>(nullptr)), E_POINTER);
    SysFreeString(id);
    EXPECT_EQ(at(q, 9, BSTR(CComBSTR(configFolder.c_str())), static_cast<VARIANT_BOOL*>(nullptr)), E_POINTER);
    EXPECT_EQ(at(q, 10, BSTR(CComBSTR(u"LOG1\\T\\A")), static_cast<BSTR*>(nullptr)), E_POINTER);
    for (int position = 14; position <= 30; ++position)
        EXPECT_EQ(at(q, position, static_cast<void*>(nullptr)), E_POINTER) << "position " << position;
    // An unknown id is not found, and the fields then describe nothing rather than the last one.
    select(q, u"A", flag, hr);
    ASSERT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(select(q, u"B", flag, hr), u"B");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    field(q, 14, E_UNEXPECTED);
    EXPECT_EQ(lastErrorText(), u"No data-source definition is selected");
    select(q, u"", flag, hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // An unknown or empty name: a failure, no id.
    out = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(at(q, 10, BSTR(CComBSTR(u"LOG1\\T\\B")), &out), vodid::host::kDefinitionNotFound);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lastErrorText(), u"No data-source definition has that name");
    EXPECT_EQ(at(q, 10, BSTR(nullptr), &out), E_INVALIDARG);
    // Writing: a definition needs an id; removing an unknown one fails; both leave the rest.
    CComQIPtr<IQuillaneStore> store(q.p);
    Definition noId(u"", u"LOG1\\T\\C");
    EXPECT_EQ(store->SaveDefinition(&noId.d), E_INVALIDARG);
    EXPECT_EQ(store->SaveDefinition(nullptr), E_POINTER);
    EXPECT_EQ(store->RemoveDefinition(CComBSTR(u"B")), vodid::host::kDefinitionNotFound);
    select(q, u"A", flag, hr);
    EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST_F(Editor, SavingAnIdAgainReplacesItAndRemovingForgetsIt) {
    Definition first(u"Tag-1", u"LOG1\\T\\One");
    Definition second(u"TAG-1", u"LOG1\\T\\Two"); // the same id, ids compare without regard to case
    CComPtr<IQuillane> q = withDatabase({&first, &second});
    ASSERT_TRUE(q);
    BSTR id = nullptr;
    EXPECT_EQ(at(q, 10, BSTR(CComBSTR(u"LOG1\\T\\One")), &id), vodid::host::kDefinitionNotFound);
    ASSERT_EQ(at(q, 10, BSTR(CComBSTR(u"LOG1\\T\\Two")), &id), S_OK);
    EXPECT_EQ(text(id), u"TAG-1");
    SysFreeString(id);
    CComQIPtr<IQuillaneStore> store(q.p);
    EXPECT_EQ(store->RemoveDefinition(CComBSTR(u"tag-1")), S_OK);
    VARIANT_BOOL found = VARIANT_TRUE;
    HRESULT hr = E_FAIL;
    select(q, u"TAG-1", found, hr);
    EXPECT_EQ(found, VARIANT_FALSE);
}

TEST_F(Editor, DialogPositionsWithoutDisplayOrHookAreNotImplemented) {
    CComPtr<IQuillane> q = withDatabase();
    ASSERT_TRUE(q);
    BSTR id = SysAllocString(u"A");
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(at(q, 7, HWND(nullptr), &id, &done), E_NOTIMPL);
    EXPECT_EQ(done, VARIANT_FALSE);
    EXPECT_EQ(text(id), u"A"); // untouched
    done = VARIANT_TRUE;
    EXPECT_EQ(at(q, 33, HWND(nullptr), &id, &done), E_NOTIMPL);
    EXPECT_EQ(done, VARIANT_FALSE);
    EXPECT_EQ(at(q, 11), E_NOTIMPL);
    EXPECT_EQ(at(q, 12), E_NOTIMPL);
    SysFreeString(id);
}

// Position 31 lists "name:info" texts in definition order, from the task allocator; 32 makes a
// definition of a browsed item from the data source's info and the descriptor texts.
TEST_F(Editor, ListsDataSourcesAndAddsDefinitionsForBrowsedItems) {
    CComPtr<IQuillane> q = withDatabase();
    ASSERT_TRUE(q);
    LONG count = 5;
    BSTR* entries = reinterpret_cast<BSTR*>(1);
    ASSERT_EQ(at(q, 31, &count, &entries), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(entries, nullptr);

    CComQIPtr<IQuillaneStore> store(q.p);
    ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Plant"), CComBSTR(u"Driver=SQLite3;Database=/x.db")), S_OK);
    ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Lab"), CComBSTR(u"DSN=lab")), S_OK);
    ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Plant"), CComBSTR(u"Driver=SQLite3;Database=/p.db")), S_OK);
    EXPECT_EQ(store->SaveDataSource(CComBSTR(u"A:B"), CComBSTR(u"x")), E_INVALIDARG);
    ASSERT_EQ(at(q, 31, &count, &entries), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::u16string(entries[0]), u"Plant:Driver=SQLite3;Database=/p.db");
    EXPECT_EQ(std::u16string(entries[1]), u"Lab:DSN=lab");
    for (LONG i = 0; i < count; ++i)
        CoTaskMemFree(entries[i]);
    CoTaskMemFree(entries);

    BSTR newId = nullptr;
    VARIANT_BOOL done = VARIANT_FALSE;
    const CComBSTR name(u"FIC101(PV)"), ds(u"Plant"), table(u"plant_1"), base(u"FIC101"), suffix(u"PV"),
        ts(u"TS"), val(u"VAL"), quality(u"QUALITY"), tag(u"TAG"), key(u"ID");
    ASSERT_EQ(at(q, 32, BSTR(name), BSTR(ds), BSTR(table), BSTR(base), BSTR(suffix), SHORT(1), BSTR(ts),
                 BSTR(val), BSTR(quality), BSTR(tag), BSTR(key), &newId, &done),
              S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    ASSERT_NE(SysStringLen(newId), 0u);
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(at(q, 8, &newId, &found), S_OK);
    ASSERT_EQ(found, VARIANT_TRUE);
    const std::pair<int, std::u16string> fields[] = {
        {15, u"FIC101(PV)"}, {16, u"Driver=SQLite3;Database=/p.db"},
        {17, u"plant_1"},    {21, u"TS"},
        {22, u"QUALITY"},    {23, u"VAL"},
        {24, u"TAG"},        {25, u"FIC101.PV"},
        {30, u"ID"}};
    for (const auto& [position, expected] : fields) {
        BSTR v = nullptr;
        EXPECT_EQ(at(q, position, &v), S_OK) << position;
        EXPECT_EQ(text(v), expected) << position;
        SysFreeString(v);
    }
    SysFreeString(newId);
    // A data source that is not there makes nothing.
    newId = nullptr;
    done = VARIANT_TRUE;
    EXPECT_TRUE(
        FAILED(at(q, 32, BSTR(name), BSTR(CComBSTR(u"Nope")), BSTR(table), BSTR(base), BSTR(suffix), SHORT(1),
                  BSTR(ts), BSTR(val), BSTR(quality), BSTR(tag), BSTR(key), &newId, &done)));
    EXPECT_EQ(done, VARIANT_FALSE);
    EXPECT_EQ(newId, nullptr);
}

} // namespace
