/*
 * Looks up the text of the HRESULTs the database layer raises and compares it with the expected
 * wording. One test uses a fixed list of codes and also checks how the message module is found and
 * shared; the other takes its codes from failures on real SQLite connections. Both go through
 * errorText(), which asks the system first and the module second, so the module must be registered
 * before either runs.
 */
#include "platform/db/oledb_messages.h"

#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/db/tests/db_fixture.h"

#include <gtest/gtest.h>

using namespace vodid::db;
using namespace vodid::db::testing;

namespace {

// An HRESULT's text the way a status line gets it: the system's message, else the one of the OLE DB
// module (loaded for the call and freed), else nothing.
std::u16string errorText(HRESULT hr) {
    char16_t buffer[512];
    // No insert arguments are passed, so placeholders in a message have to be left as they are.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr),
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, nullptr);
    if (n == 0) {
        // The error must be read before the next call, since loading the module may change it.
        EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
        // As a data file the module is mapped for its resources only, and none of its code is run.
        HMODULE module = LoadLibraryExW(u"oledb32r.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module, nullptr);
        // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns
        // a value. Without this return a null handle would make FormatMessageW search the running
        // program's own messages.
        if (!module) return {};
        n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, DWORD(hr),
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, nullptr);
        EXPECT_TRUE(FreeLibrary(module));
    }
    return std::u16string(buffer, n);
}

} // namespace

TEST(OleDbMessages, TheModuleHoldsTheCodesThisLayerRaises) {
    struct Case {
        HRESULT code;
        const char* text;
    };
    // The texts end in a carriage return and line feed, as system messages do, so code that shows
    // them on one line has to trim them.
    const Case cases[] = {
        {DB_E_ERRORSINCOMMAND, "One or more errors occurred during processing of command.\r\n"},
        {DB_E_NOTABLE, "Table does not exist.\r\n"},
        {DB_SEC_E_AUTH_FAILED, "Authentication failed.\r\n"},
        {DB_E_BADINITSTRING, "Format of the initialization string is not in the form OLE DB accepts.\r\n"},
        {DB_E_INTEGRITYVIOLATION, "Value violated the integrity constraints for a column or table.\r\n"},
        {DB_E_ABORTLIMITREACHED, "Execution stopped because a resource limit was reached. No results were "
                                 "returned.\r\n"},
        {DB_E_DATAOVERFLOW, "Literal value in the command exceeded the range of the type of the associated "
                            "column.\r\n"},
        {HR(0x00040EC6), "Start or end of rowset or chapter was reached.\r\n"}, // DB_S_ENDOFROWSET
        // A system code is still the system's.
        {E_FAIL, "Unspecified error\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(errorText(c.code)), c.text) << std::hex << c.code;
    EXPECT_TRUE(
        errorText(DB_E_CANTCONVERTVALUE).starts_with(u"Data or literal value could not be converted"));

    // Registering again (an explicit call after the load-time one) keeps one module.
    registerOleDbMessages();
    // The module is found whatever the case of its name and with or without the extension. Equal
    // handles show that both names lead to the same module.
    HMODULE a = LoadLibraryExW(u"OLEDB32R.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE b = LoadLibraryExW(u"oledb32r", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(a, b);
    // Each successful load is paired with its own release, even though the handles are equal.
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    // Neither table has the server's own codes.
    SetLastError(0);
    char16_t buffer[64];
    HMODULE m = LoadLibraryExW(u"oledb32r.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Both sources are asked in one call, so 0 means neither knew the code. The last error was
    // cleared before, so the value checked next cannot be left over from the lookups above.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             m, 0x8004F206, 0, buffer, 64, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    FreeLibrary(m);
}

TEST(OleDbMessages, RealFailuresHaveTexts) {
    VODID_REQUIRE_SQLITE();
    TempFolder folder{"vodid-db"};
    ConnectionPtr conn = Connection::Create();
    // The restriction is set before Open(), because it is the opening of the connection string
    // naming a LoadExt library that has to be refused.
    conn->PutRestricted(true);
    const HRESULT refused = thrownCode([&] { conn->Open(u"Driver=SQLite3;Database=x.db;LoadExt=x.so;"); });
    EXPECT_EQ(refused, DB_E_BADINITSTRING);
    EXPECT_EQ(u8(errorText(refused)),
              "Format of the initialization string is not in the form OLE DB accepts.\r\n");

    // A new, unrestricted connection is used so that the second failure comes from the statement
    // and not from the connection string.
    conn = Connection::Create();
    conn->Open(sqliteConnectionString(folder.path() + "/t.db"));
    // Opening the recordset runs the statement, so the missing table is reported here and not at
    // the first read.
    const HRESULT missing = thrownCode([&] {
        RecordsetPtr rs = Recordset::Create();
        rs->Open(u"SELECT id FROM nosuch", conn, adOpenStatic, adLockReadOnly, adCmdText);
    });
    EXPECT_EQ(missing, DB_E_NOTABLE);
    EXPECT_EQ(u8(errorText(missing)), "Table does not exist.\r\n");
}
