/*
 * Tests the server object in two parts: the check of the connection strings listed in an ini file,
 * and the life of the items it hands out. The fixture creates a small SQLite database in a
 * temporary folder, which serves as the reachable connection in both. The item test follows the
 * server's count as references are taken and released, so each extra reference must be gone before
 * the count is read.
 */
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/db/connection.h"
#include "server/contract/dastrell_type_library.h"
#include "server/vodid_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        dastrell::registerTypeLibrary();
        char tmpl[] = "/tmp/vodid-server-XXXXXX";
        folder_ = mkdtemp(tmpl);
        db_ = folder_ + "/good.db";
        auto c = vodid::db::Connection::Create();
        try {
            c->Open(u"Driver=SQLite3;Database=" + vodid::fromUtf8(db_) + u";");
        } catch (const vodid::db::ComError& e) {
            GTEST_SKIP() << "SQLite ODBC driver not available: " << e.what();
        }
        c->Execute(u"CREATE TABLE H (ID INTEGER, V REAL)");
        // Closed at once: the tests need only the file and its table, and reach them through
        // connections of the code under test.
        c->Close();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        CoUninitialize();
    }
    std::string ini(const std::string& text) {
        // Each call overwrites the same file. Binary mode keeps the line ends as given, and the
        // temporary stream is closed at the end of its statement, so the text is on disk before
        // the path is returned.
        std::string path = folder_ + "/Dastrell.ini";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string folder_, db_;
};

} // namespace

TEST_F(ServerTest, HealthCheckOfTheConfiguredConnections) {
    // A missing file and an empty one both pass, as there is no connection that could fail.
    EXPECT_TRUE(CVodidServer::testConfiguredConnections(folder_ + "/none.ini"));
    EXPECT_TRUE(CVodidServer::testConfiguredConnections(ini("")));
    std::string good = "Driver=SQLite3;Database=" + db_ + ";";
    EXPECT_TRUE(CVodidServer::testConfiguredConnections(ini("; the trend database\r\n" + good + "\r\n")));
    // One failing line makes the whole check fail, even after a good one.
    EXPECT_FALSE(CVodidServer::testConfiguredConnections(
        ini("; comment\n" + good + "\nDriver=SQLite3;Database=" + folder_ + "/missing/x.db;\n")));
    // Two characters and a line end are tested (and fail); two at the end of the file are skipped.
    EXPECT_FALSE(CVodidServer::testConfiguredConnections(ini(good + "\nab\n")));
    EXPECT_TRUE(CVodidServer::testConfiguredConnections(ini(good + "\nab")));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing")); // a check creates nothing
}

TEST_F(ServerTest, ItemsLiveInTheMapUntilTheirClientLetsGo) {
    CComObject<CVodidServer>* server = nullptr;
    ASSERT_EQ(CComObject<CVodidServer>::CreateInstance(&server), S_OK);
    server->AddRef();
    BSTR id = nullptr;
    ASSERT_EQ(server->GetServerGUID(&id), S_OK);
    // A GUID in braces: 32 digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(SysStringLen(id), 38u);
    SysFreeString(id);

    std::u16string connection = u"Driver=SQLite3;Database=" + vodid::fromUtf8(db_) + u";";
    SQuodra def{};
    def.ConnectionString = const_cast<BSTR>(connection.c_str());
    def.TableName = const_cast<BSTR>(u"H");
    def.KeyField = const_cast<BSTR>(u"ID");
    def.ValueField = const_cast<BSTR>(u"V");
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(server->GetVodidItem(&def, &a), S_OK);
    // The same definition asked for twice gives two separate items, not a shared one.
    ASSERT_EQ(server->GetVodidItem(&def, &b), S_OK);
    LONG count = 0;
    server->GetCurrentItemCount(&count);
    EXPECT_EQ(count, 2);
    IUnknown* owner = nullptr;
    IVodidItem* item = nullptr;
    ASSERT_EQ(a->QueryInterface(&item), S_OK);
    item->get_Owner(&owner);
    EXPECT_NE(owner, nullptr);
    // Both references taken above must go before a is released, otherwise that would not be the
    // last one and the count would stay at 2.
    owner->Release();
    item->Release();

    a->Release();
    server->GetCurrentItemCount(&count);
    EXPECT_EQ(count, 1);
    b->Release();
    server->GetCurrentItemCount(&count);
    EXPECT_EQ(count, 0);

    def.TableName = const_cast<BSTR>(u"H; DROP TABLE H");
    // A marker that is not null and is never dereferenced: only if the failing call clears its
    // output does the check for null pass.
    IUnknown* refused = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(server->GetVodidItem(&def, &refused), E_QDR_BAD_DEFINITION);
    EXPECT_EQ(refused, nullptr);
    server->Release();
}
