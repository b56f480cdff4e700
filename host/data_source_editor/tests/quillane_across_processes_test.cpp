// The editor's interface through the rpc layer's table face: a client in this process calls the editor
// in another process by position, as a pen would call an editor that is not in process.
#include "host/data_source_editor/quillane_store.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_bstr.h"
#include "platform/registry/registrar.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/rpc/proxy.h"
#include "platform/rpc/rpc.h"
#include "trend/iquillane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::u16string text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

class AcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        ASSERT_TRUE(runtime_.ok());
        setenv("VODID_RUNTIME", runtime_.path().c_str(), 1);
        ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true), S_OK);
        // The same class as a local server: the peer program, which loads the editor in process.
        ASSERT_EQ(vodid::registry::RunRegistrarScript(
                      u"HKCR { NoRemove CLSID { NoRemove {D14F8243-CDE8-11D3-919C-0050DA0AAB36} {"
                      u" LocalServer32 = s '%PEER%' } } }",
                      {{u"PEER", vodid::fromUtf8(EDITOR_PEER)}}, true),
                  S_OK);
        vodid::registry::dropCachedHives();
        vodid::trend::registerQuillaneType();
        ASSERT_EQ(vodid::rpc::register_table_face<IQuillane>(), S_OK);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        unsetenv("VODID_RUNTIME");
    }

    ScopedRegistry registry_{"vodid-editor-rpc-registry"};
    vodid::test::TempFolder runtime_{"vodid-editor-rpc-run"};
    vodid::test::TempFolder config_{"vodid-editor-rpc-config"};
};

TEST_F(AcrossProcesses, EveryImplementedPositionThroughTheTableFace) {
    // A definition written in this process, read by the editor over there.
    const std::u16string folder = vodid::fromUtf8(config_.path() + "/");
    {
        CComPtr<IQuillane> local;
        ASSERT_EQ(CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX_INPROC_SERVER, IID_IQuillane,
                                   reinterpret_cast<void**>(&local)),
                  S_OK);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(local->OfferDatabase(CComBSTR(folder.c_str()), &ok), S_OK);
        ASSERT_EQ(local->OpenDatabase(CComBSTR(folder.c_str())), S_OK);
        SQuodra d{};
        CComBSTR id(u"DS-7"), alias(u"LOG1\\Samples\\Tag7"), cs(u"Driver=SQLite3;Database=/tmp/plant.db;"),
            table(u"Samples"), empty(u"");
        d.UniqueId = id;
        d.AliasName = alias;
        d.ConnectionString = cs;
        d.TableName = table;
        d.TimeField = table;
        d.TagName = empty;
        d.IsSPT = 0;
        d.IsGMTTime = 1;
        d.TimeConversionType = timeKSSec;
        d.ScaleType = scalingFormula1;
        d.ScaleX = 2.5;
        d.ScaleY = 7;
        CComQIPtr<IQuillaneStore> store(local.p);
        ASSERT_EQ(store->SaveDefinition(&d), S_OK);
    }

    CComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    ASSERT_EQ(OleRun(unknown), S_OK);
    CComQIPtr<IQuillane> q(unknown.p);
    ASSERT_TRUE(q);
    // Over there indeed: the writing side has no face, so a proxy refuses it.
    CComQIPtr<IQuillaneStore> remoteStore(unknown.p);
    EXPECT_FALSE(remoteStore);

    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(q->OfferDatabase(CComBSTR(folder.c_str()), &ok), S_OK); // 9
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(q->OpenDatabase(CComBSTR(folder.c_str())), S_OK); // 13
    BSTR id = nullptr;
    ASSERT_EQ(q->GetIdForName(CComBSTR(u"log1\\samples\\tag7"), &id), S_OK); // 10
    EXPECT_EQ(text(id), u"DS-7");
    SysFreeString(id);
    id = nullptr;
    EXPECT_EQ(q->GetIdForName(CComBSTR(u"nothing"), &id), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(id, nullptr);

    BSTR inout = SysAllocString(u"ds-7"); // 8: replaced by the stored spelling
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(q->SelectDefinition(&inout, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(text(inout), u"DS-7");
    SysFreeString(inout);

    auto textAt = [&](HRESULT (IQuillane::*get)(BSTR*)) {
        BSTR b = reinterpret_cast<BSTR>(1);
        EXPECT_EQ((q.p->*get)(&b), S_OK);
        std::u16string s = b ? text(b) : u"<null>";
        SysFreeString(b);
        return s;
    };
    EXPECT_EQ(textAt(&IQuillane::get_UniqueId), u"DS-7");
    EXPECT_EQ(textAt(&IQuillane::get_AliasName), u"LOG1\\Samples\\Tag7");
    EXPECT_EQ(textAt(&IQuillane::get_ConnectionString), u"Driver=SQLite3;Database=/tmp/plant.db;");
    EXPECT_EQ(textAt(&IQuillane::get_TableName), u"Samples");
    EXPECT_EQ(textAt(&IQuillane::get_TimeField), u"Samples");
    EXPECT_EQ(textAt(&IQuillane::get_QualityField), u"<null>");
    EXPECT_EQ(textAt(&IQuillane::get_ValueField), u"<null>");
    EXPECT_EQ(textAt(&IQuillane::get_TagNameField), u"<null>");
    EXPECT_EQ(textAt(&IQuillane::get_TagName), u"");
    EXPECT_EQ(textAt(&IQuillane::get_AdditionalFilter), u"<null>");
    EXPECT_EQ(textAt(&IQuillane::get_KeyField), u"<null>");
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(q->get_IsSPT(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(q->get_IsGMTTime(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    SHORT n = -1;
    EXPECT_EQ(q->get_TimeConversionType(&n), S_OK);
    EXPECT_EQ(n, timeKSSec);
    EXPECT_EQ(q->get_ScaleType(&n), S_OK);
    EXPECT_EQ(n, scalingFormula1);
    double x = 0;
    EXPECT_EQ(q->get_ScaleX(&x), S_OK);
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_EQ(q->get_ScaleY(&x), S_OK);
    EXPECT_DOUBLE_EQ(x, 7);

    // An unknown id: not found, and the reads fail rather than describe the last definition.
    inout = SysAllocString(u"DS-8");
    ASSERT_EQ(q->SelectDefinition(&inout, &found), S_OK);
    EXPECT_EQ(found, VARIANT_FALSE);
    SysFreeString(inout);
    BSTR none = nullptr;
    EXPECT_EQ(q->get_UniqueId(&none), E_UNEXPECTED);
    // The fillers, and the dialog position that can cross in a peer without a display, answer "not
    // implemented".
    EXPECT_EQ(q->Reserved11(), E_NOTIMPL);
    EXPECT_EQ(q->Reserved12(), E_NOTIMPL);
    BSTR path = SysAllocString(folder.c_str());
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(q->DefineDataSources(nullptr, &path, &done), E_NOTIMPL);
    SysFreeString(path);
    // Position 31's array of texts has no automation type: it is reached in process only.
    LONG count = 5;
    BSTR* entries = nullptr;
    EXPECT_TRUE(FAILED(q->GetDataSourceList(&count, &entries)));
    EXPECT_EQ(entries, nullptr);
}

} // namespace
