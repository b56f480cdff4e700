// The pen's definition against the host's data-source editor: a hosted control whose configuration
// folder holds a real TSConfig.mdb written through the editor's store. The link's SetDS chooses between
// the pen's saved copy and the editor's definition by the database's time; the DataSourceName put asks
// the editor for the id of a new name.
#include "control/tests/control_host.h"
#include "engine/core/property_node.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "host/data_source_editor/quillane_store.h"
#include "platform/base/debug_trace.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/time_convert.h"
#include "platform/com/activation.h"
#include "platform/com/com_bstr.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/iquillane.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string text(BSTR value) {
    return value ? vodid::toUtf8(std::u16string_view(value)) : std::string("<null>");
}

// A definition whose texts it owns.
struct Definition {
    SQuodra d{};
    Definition(const char16_t* id, const char16_t* alias, const char16_t* table,
               const char16_t* connection = u"DSN=plant;UID=op") {
        d.UniqueId = SysAllocString(id);
        d.AliasName = SysAllocString(alias);
        d.ConnectionString = SysAllocString(connection);
        d.IsSPT = 0;
        d.TableName = SysAllocString(table);
        d.KeyField = SysAllocString(u"id");
        d.TimeField = SysAllocString(u"stamp");
        d.TimeConversionType = timeMSFileTime;
        d.IsGMTTime = 1;
        d.TagNameField = SysAllocString(u"tag");
        d.TagName = SysAllocString(u"TAG1");
        d.QualityField = SysAllocString(u"quality");
        d.ValueField = SysAllocString(u"value");
        d.AdditionalFilter = SysAllocString(u"site = 'N'");
        d.ScaleType = scalingFormula2;
        d.ScaleX = 2.5;
        d.ScaleY = -0.125;
    }
    ~Definition() { FreeDefinitionStrings(d); }
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;
};

// A copy of a definition for a pen to adopt.
SQuodra copyOf(const SQuodra& from) {
    SQuodra to = from;
    for (auto [field, source] : {std::pair{&to.AliasName, from.AliasName},
                                 {&to.UniqueId, from.UniqueId},
                                 {&to.ConnectionString, from.ConnectionString},
                                 {&to.TableName, from.TableName},
                                 {&to.KeyField, from.KeyField},
                                 {&to.TimeField, from.TimeField},
                                 {&to.TagNameField, from.TagNameField},
                                 {&to.TagName, from.TagName},
                                 {&to.QualityField, from.QualityField},
                                 {&to.ValueField, from.ValueField},
                                 {&to.AdditionalFilter, from.AdditionalFilter}})
        *field = source ? SysAllocString(source) : nullptr;
    return to;
}

// Last-write times of the database, in seconds since 1970, and as the pen keeps them.
constexpr time_t kDatabaseTime = 1700000000;
uint64_t fileTime(time_t seconds) {
    return static_cast<uint64_t>(vodid::toInt64(vodid::timeTToFileTime(seconds)));
}

class PenDataSource : public ::testing::Test, public control_test::ControlHost {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        ASSERT_TRUE(folder_.ok());
        ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true), S_OK);
        vodid::registry::dropCachedHives();
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
        // Without a cluster manager the configuration folder is the server file's.
        ctrl->SetServerFileName(CString(vodid::fromUtf8(folder_.path() + "/Servers.dat")));
        pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        ASSERT_NE(pen, nullptr);
        ctrl->GetGraph()->getSeriesSet()->add(pen);
        ASSERT_EQ(ctrl->GetServer()->getGraph(), ctrl->GetGraph());
    }
    void TearDown() override { destroy(); }

    std::string database() const { return folder_.path() + "/TSConfig.mdb"; }

    // Writes the definitions into the database (made when missing), then gives it kDatabaseTime.
    void store(std::initializer_list<const Definition*> defs) {
        CComPtr<IQuillane> editor;
        ASSERT_EQ(vodid::trend::CreateQuillane(&editor.p), S_OK);
        CComBSTR path(vodid::fromUtf8(folder_.path() + "/").c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        if (::access(database().c_str(), F_OK) != 0) {
            ASSERT_EQ(editor->OfferDatabase(path, &ok), S_OK);
            ASSERT_EQ(ok, VARIANT_TRUE);
        }
        ASSERT_EQ(editor->OpenDatabase(path), S_OK);
        CComQIPtr<IQuillaneStore> writer(editor.p);
        ASSERT_TRUE(writer);
        for (const Definition* d : defs)
            ASSERT_EQ(writer->SaveDefinition(&d->d), S_OK);
        editor.Release();
        const timespec times[2] = {{kDatabaseTime, 0}, {kDatabaseTime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, database().c_str(), times, 0), 0);
    }

    // The pen's copy: a definition as it was saved, loaded at lastLoaded.
    void giveCopy(const Definition& def, uint64_t lastLoaded) {
        pen->SetDataSourceId(CString(def.d.UniqueId));
        pen->AdoptDSDef(copyOf(def.d), false);
        pen->SetLastLoaded(lastLoaded);
    }

    bool setDS() {
        ctrl->SetModifiedFlag(FALSE);
        return ctrl->GetServer()->SetDS(pen->GetDataSourceId(), *pen);
    }
    HRESULT linkResult() const { return ctrl->GetServer()->getLastResult(); }

    ScopedRegistry registry_{"vodid-pen-ds-registry"};
    vodid::test::TempFolder folder_{"vodid-pen-ds"};
    CSeries* pen = nullptr;
};

constexpr HRESULT kNoDatabase = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kNoDefinition = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

} // namespace

// ---- SetDS ---------------------------------------------------------------------------------------------

// The copy serves while the database is not newer; a newer one, or a pen whose id changed (whatever the
// times), is loaded from the editor, and the control is marked modified so that the host saves it.
TEST_F(PenDataSource, TheDatabaseIsReadWhenNewerOrWhenThePenChanged) {
    Definition inDatabase(u"DS-1", u"LOG1\\T1\\TAG1", u"FromDatabase");
    Definition other(u"DS-2", u"LOG1\\T2\\TAG2", u"OtherFromDatabase");
    store({&inDatabase, &other});
    Definition saved(u"DS-1", u"LOG1\\T1\\TAG1", u"FromCopy");

    struct Case {
        const char* label;
        const char16_t* id; // the pen's DataSourceId at the attach
        uint64_t lastLoaded;
        const char* table;
        bool reloaded;
    };
    const Case cases[] = {
        {"database as old as the copy", u"DS-1", fileTime(kDatabaseTime), "FromCopy", false},
        {"database older than the copy", u"DS-1", fileTime(kDatabaseTime + 60), "FromCopy", false},
        {"newer database", u"DS-1", fileTime(kDatabaseTime - 60), "FromDatabase", true},
        {"id changed, database older", u"DS-2", fileTime(kDatabaseTime + 60), "OtherFromDatabase", true},
    };
    for (const Case& c : cases) {
        giveCopy(saved, c.lastLoaded);
        pen->SetDataSourceId(CString(c.id));
        ASSERT_TRUE(setDS()) << c.label;
        const SQuodra& d = pen->GetDSDef();
        EXPECT_EQ(text(d.TableName), c.table) << c.label;
        EXPECT_EQ(text(d.UniqueId), vodid::toUtf8(std::u16string_view(c.id))) << c.label;
        EXPECT_EQ(bool(ctrl->IsModified()), c.reloaded) << c.label;
        EXPECT_EQ(pen->GetLastLoaded(), c.reloaded ? fileTime(kDatabaseTime) : c.lastLoaded) << c.label;
    }
    // Every field comes from the editor.
    EXPECT_EQ(text(pen->GetDSDef().AliasName), "LOG1\\T2\\TAG2");
    EXPECT_EQ(text(pen->GetDSDef().ConnectionString), "DSN=plant;UID=op");
    EXPECT_EQ(text(pen->GetDSDef().AdditionalFilter), "site = 'N'");
    EXPECT_EQ(pen->GetDSDef().TimeConversionType, timeMSFileTime);
    EXPECT_EQ(pen->GetDSDef().IsGMTTime, 1);
    EXPECT_EQ(pen->GetDSDef().ScaleType, scalingFormula2);
    EXPECT_DOUBLE_EQ(pen->GetDSDef().ScaleY, -0.125);
}

TEST_F(PenDataSource, WithoutTheDefinitionInTheDatabaseThePersistedCopyServes) {
    Definition unrelated(u"DS-9", u"LOG9\\T9\\TAG9", u"Nine");
    store({&unrelated});
    Definition saved(u"DS-1", u"LOG1\\T1\\TAG1", u"FromCopy");
    giveCopy(saved, fileTime(kDatabaseTime - 60));
    ASSERT_TRUE(setDS());
    EXPECT_EQ(text(pen->GetDSDef().TableName), "FromCopy");
    EXPECT_EQ(pen->GetLastLoaded(), fileTime(kDatabaseTime - 60)); // not changed
    EXPECT_FALSE(ctrl->IsModified());

    // Without a copy there is nothing to connect with; the link keeps why.
    pen->FreeDSDef();
    pen->SetLastLoaded(0);
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), kNoDefinition);
    EXPECT_EQ(pen->GetDSDef().UniqueId, nullptr);
}

TEST_F(PenDataSource, WithoutADatabaseOnlyAnEverLoadedCopyServes) {
    Definition saved(u"DS-1", u"LOG1\\T1\\TAG1", u"FromCopy");
    giveCopy(saved, fileTime(kDatabaseTime));
    ASSERT_TRUE(setDS());
    EXPECT_EQ(text(pen->GetDSDef().TableName), "FromCopy");

    // Never loaded: a quiet failure, with the link's result saying why.
    pen->SetLastLoaded(0);
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), kNoDatabase);
    EXPECT_FALSE(ctrl->IsModified());
    // A blank id empties the definition.
    giveCopy(saved, fileTime(kDatabaseTime));
    pen->SetDataSourceId(CString());
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), E_INVALIDARG);
    EXPECT_EQ(pen->GetDSDef().UniqueId, nullptr);
    EXPECT_EQ(pen->GetLastLoaded(), 0u);
}

// A chart saved without passwords connects again: its copy takes the password from the editor even
// though the database is older, the pen's next save still holds none, and no trace holds it.
TEST_F(PenDataSource, ACopySavedWithoutItsPasswordTakesItFromTheEditor) {
    const char16_t* connection = u"Driver={PostgreSQL Unicode};Server=127.0.0.1;UID=op;PWD=s3cretE";
    Definition inDatabase(u"DS-1", u"LOG1\\T1\\TAG1", u"T1", connection);
    store({&inDatabase});

    // The chart as saved and loaded again.
    giveCopy(inDatabase, fileTime(kDatabaseTime + 60));
    CQCPropertyNode node(CString(u"Pen"));
    pen->writeProperties(&node);
    pen->FreeDSDef();
    pen->readProperties(&node);
    ASSERT_TRUE(pen->IsDSDefRedacted());
    ASSERT_EQ(pen->GetLastLoaded(), fileTime(kDatabaseTime + 60));

    const std::string tracePath =
        (QDir::tempPath() + QStringLiteral("/pen_ds_trace_%1.log").arg(::getpid())).toStdString();
    std::remove(tracePath.c_str());
    setenv("VODID_TRACE", tracePath.c_str(), 1);
    vodid::traceReconfigure();
    const bool loaded = setDS();
    CQCPropertyNode again(CString(u"Pen"));
    pen->writeProperties(&again);
    unsetenv("VODID_TRACE");
    vodid::traceReconfigure();

    ASSERT_TRUE(loaded);
    EXPECT_EQ(text(pen->GetDSDef().ConnectionString), vodid::toUtf8(std::u16string_view(connection)));
    EXPECT_FALSE(pen->IsDSDefRedacted());
    EXPECT_TRUE(ctrl->IsModified());
    const std::string written = vodid::toUtf8(again.toText());
    EXPECT_EQ(written.find("s3cretE"), std::string::npos) << written;
    EXPECT_NE(written.find("***"), std::string::npos) << written;
    QFile file(QString::fromStdString(tracePath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string trace = file.readAll().toStdString();
    file.close();
    std::remove(tracePath.c_str());
    EXPECT_NE(trace.find("loading MDB definition for \"DS-1\""), std::string::npos) << trace;
    EXPECT_EQ(trace.find("s3cretE"), std::string::npos) << trace;
}

// Without the definition in the editor such a copy cannot connect: SetDS fails, keeping the copy.
TEST_F(PenDataSource, ACopyWithoutItsPasswordFailsWhenTheEditorLacksIt) {
    Definition saved(u"DS-1", u"LOG1\\T1\\TAG1", u"T1", u"DSN=plant;PWD=s3cretF");
    giveCopy(saved, fileTime(kDatabaseTime + 60));
    CQCPropertyNode node(CString(u"Pen"));
    pen->writeProperties(&node);
    pen->readProperties(&node);
    ASSERT_TRUE(pen->IsDSDefRedacted());

    // No database at all.
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), kNoDatabase);
    EXPECT_TRUE(pen->IsDSDefRedacted());

    // A database without it.
    Definition unrelated(u"DS-9", u"LOG9\\T9\\TAG9", u"Nine");
    store({&unrelated});
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), kNoDefinition);
    EXPECT_TRUE(pen->IsDSDefRedacted());
    EXPECT_EQ(text(pen->GetDSDef().TableName), "T1");
    EXPECT_FALSE(ctrl->IsModified());

    // No editor to ask: the copy is kept for the next save.
    ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, false), S_OK);
    vodid::registry::dropCachedHives();
    EXPECT_FALSE(setDS());
    EXPECT_EQ(linkResult(), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(pen->IsDSDefRedacted());
    EXPECT_EQ(text(pen->GetDSDef().TableName), "T1");
}

// ---- renames through the editor --------------------------------------------------------------------------

TEST_F(PenDataSource, ARenameTakesTheEditorsIdForTheName) {
    Definition second(u"DS-2", u"LOG2\\T2\\TAG2", u"T2");
    Definition sameId(u"ds-1", u"LOG3\\T3\\TAG3", u"T3"); // replaces DS-1: ids compare without case
    store({&second});

    struct Case {
        const char* label;
        const char16_t* name;
        const char* id; // the pen's afterwards
        const char* shownName;
        bool changed;
    };
    const Case cases[] = {
        {"a known name", u"log2\\t2\\tag2", "DS-2", "log2\\t2\\tag2", true},
        {"an unknown name", u"LOG7\\T7\\TAG7", "", "", true},
    };
    for (const Case& c : cases) {
        pen->AssignDataSourceName(u"LOG1\\T1\\TAG1");
        pen->SetDataSourceId(u"DS-1");
        pen->SetDefinitionChanged(false);
        pen->clearModified();
        pen->SetDataSourceName(CString(c.name));
        EXPECT_EQ(vodid::toUtf8(pen->GetDataSourceId().str()), c.id) << c.label;
        EXPECT_EQ(vodid::toUtf8(pen->GetDataSourceName().str()), c.shownName) << c.label;
        EXPECT_EQ(pen->GetDefinitionChanged(), c.changed) << c.label;
        EXPECT_EQ(pen->isModified(), c.changed) << c.label;
    }

    // A name whose id is the pen's own (ignoring case) changes nothing, not even the name.
    store({&sameId});
    pen->AssignDataSourceName(u"LOG1\\T1\\TAG1");
    pen->SetDataSourceId(u"DS-1");
    pen->SetDefinitionChanged(false);
    pen->clearModified();
    pen->SetDataSourceName(CString(u"LOG3\\T3\\TAG3"));
    EXPECT_EQ(pen->GetDataSourceName(), CString(u"LOG1\\T1\\TAG1"));
    EXPECT_EQ(pen->GetDataSourceId(), CString(u"DS-1"));
    EXPECT_FALSE(pen->GetDefinitionChanged());
    EXPECT_FALSE(pen->isModified());
}

// Without a database the editor is offered the path and makes one; the host is asked to save only once
// the pen holds the new name.
TEST_F(PenDataSource, WithoutADatabaseTheEditorMakesOneAndTheHostHearsAfterTheChange) {
    ASSERT_NE(::access(database().c_str(), F_OK), 0);
    pen->AssignDataSourceName(u"LOG1\\T1\\TAG1");
    pen->SetDataSourceId(u"DS-1");
    setUserMode(TRUE);
    std::vector<std::pair<CString, CString>> whenAsked;
    sink.onFire = [&](const control_test::FiredEvent&) {
        whenAsked.emplace_back(pen->GetDataSourceName(), pen->GetDataSourceId());
    };
    pen->SetDataSourceName(CString(u"LOG2\\T2\\TAG2"));
    sink.onFire = nullptr;
    EXPECT_EQ(::access(database().c_str(), F_OK), 0);
    // The new database knows no name: both are cleared, and so they are when the host hears of it.
    EXPECT_TRUE(pen->GetDataSourceName().IsEmpty());
    EXPECT_TRUE(pen->GetDataSourceId().IsEmpty());
    ASSERT_EQ(whenAsked.size(), 1u);
    EXPECT_TRUE(whenAsked[0].first.IsEmpty());
    EXPECT_TRUE(whenAsked[0].second.IsEmpty());

    Definition second(u"DS-2", u"LOG2\\T2\\TAG2", u"T2");
    store({&second});
    sink.onFire = [&](const control_test::FiredEvent&) {
        whenAsked.emplace_back(pen->GetDataSourceName(), pen->GetDataSourceId());
    };
    pen->SetDataSourceName(CString(u"LOG2\\T2\\TAG2"));
    sink.onFire = nullptr;
    ASSERT_EQ(whenAsked.size(), 2u);
    EXPECT_EQ(whenAsked[1].first, CString(u"LOG2\\T2\\TAG2"));
    EXPECT_EQ(whenAsked[1].second, CString(u"DS-2"));
}
