/*
 * Checks message lookup and formatting against literal texts from three sources: the system table,
 * strings given by the caller, and message modules registered at run time. Most cases go through
 * one helper that lets the call allocate the text, checks it, copies it and frees it; a second
 * helper adds a va_list on top. Cases about buffer sizes and bad arguments call FormatMessageW
 * directly. A failure shows as an empty text or a count of 0 plus a last error, so the last error
 * is set to 0 beforehand to keep an older code from passing for the expected one.
 */
#include "platform/base/format_message.h"

#include "platform/base/last_error.h"
#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

namespace {

// Without IGNORE_INSERTS a text such as the one for 193 would ask for an argument that a plain
// lookup does not pass, and the call would fail.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// The sublanguage sits above the ten bits of the primary language: (1 << 10) | 0 = 1024.
constexpr DWORD kUserDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT); // 1024

// The message as FORMAT_MESSAGE_ALLOCATE_BUFFER gives it; empty with the last error when none.
std::u16string message(DWORD flags, LPCVOID source, DWORD id, DWORD language = kUserDefault,
                       va_list* args = nullptr) {
    LPWSTR text = nullptr;
    // With ALLOCATE_BUFFER the buffer parameter is really the address of a pointer, hence the
    // cast; the size 0 is then a minimum to allocate, not a limit.
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, source, id, language,
                                   reinterpret_cast<LPWSTR>(&text), 0, args);
    // A failed call must hand out no block, so there is nothing to free on this path.
    if (n == 0) {
        EXPECT_EQ(text, nullptr);
        return {};
    }
    // The count leaves out the null, so text[n] is still inside the block. The copy has to come
    // before LocalFree.
    std::u16string out(text, n);
    EXPECT_EQ(text[n], u'\0');
    EXPECT_EQ(LocalFree(text), nullptr);
    return out;
}

// FORMAT_MESSAGE_FROM_STRING with a va_list of the arguments.
std::u16string fromList(LPCWSTR text, ...) {
    // The list is valid until va_end, so message has to finish formatting in between. Callers pass
    // numbers as DWORD_PTR to make them as wide as the pointers in the same list.
    va_list args;
    va_start(args, text);
    std::u16string out = message(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, &args);
    va_end(args);
    return out;
}

} // namespace

TEST(FormatMessage, SystemTableHasTheStandardTexts) {
    struct Case {
        DWORD code;
        std::u16string_view text;
    };
    // An HRESULT of the form 0x8007xxxx carries a Win32 code in its low word: 0x800706BA holds
    // 0x06BA = 1722, so it must give the same text as the plain 1722.
    const Case cases[] = {
        {0, u"The operation completed successfully.\r\n"},
        {5, u"Access is denied.\r\n"},
        {0x80070005, u"Access is denied.\r\n"}, // FACILITY_WIN32 reads the Win32 text
        {0x8007000E, u"Not enough memory resources are available to complete this operation.\r\n"},
        {0x80070057, u"The parameter is incorrect.\r\n"},
        {0x800706BA, u"The RPC server is unavailable.\r\n"},
        {1722, u"The RPC server is unavailable.\r\n"},
        {0x800703E6, u"Invalid access to memory location.\r\n"},
        {0x80004005, u"Unspecified error\r\n"},
        {0x8000FFFF, u"Catastrophic failure\r\n"},
        {0x80004002, u"No such interface supported\r\n"},
        {0x80004014, u"A Remote activation was necessary but the server name provided was invalid\r\n"},
        {0x800401F0, u"CoInitialize has not been called.\r\n"},
        {0x80040154, u"Class not registered\r\n"},
        {0x80040111, u"ClassFactory cannot supply requested class\r\n"},
        {0x80020009, u"Exception occurred.\r\n"},
        {0x80020005, u"Type mismatch.\r\n"},
        {0x80010108, u"The object invoked has disconnected from its clients.\r\n"},
        {0x8001010A, u"The message filter indicated that the application is busy.\r\n"},
        {0x80040200, u"There is no connection for this connection ID\r\n"},
        {0x80040202, u"Connection attempt failed\r\n"},
        // Inserts stay as they are.
        {193, u"%1 is not a valid Win32 application.\r\n"},
        {34,
         u"The wrong diskette is in the drive.\r\nInsert %2 (Volume Serial Number: %3) into drive %1.\r\n"},
    };
    // Both sides are turned into UTF-8 so that a mismatch prints as readable text, with the code
    // in hex.
    for (const Case& c : cases)
        EXPECT_EQ(vodid::toUtf8(message(kSystem, nullptr, c.code)), vodid::toUtf8(c.text))
            << std::hex << c.code;
}

TEST(FormatMessage, UnknownCodesAndBadCallsFail) {
    // No text: an OLE DB code, the server's own codes, an ADO error, an unused Win32 error.
    for (DWORD code : {0x80040E14u, 0x8004F206u, 0x800A0E7Du, 0x80070FFFu, 0x12345678u}) {
        SetLastError(0);
        EXPECT_EQ(message(kSystem, nullptr, code), u"") << std::hex << code;
        EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND) << std::hex << code;
    }
    // Only English texts exist.
    SetLastError(0);
    // A language without texts fails with an error of its own, though code 5 is known; there is no
    // fallback to English.
    EXPECT_EQ(message(kSystem, nullptr, 5, MAKELANGID(0x07, SUBLANG_DEFAULT)), u"");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
    // 0x409 and 0x809 are primary language 9 (English) with sublanguages 1 and 2; 0 and 0x800 are
    // language-neutral. All four must reach the English text.
    for (DWORD language : {0u, 0x409u, 0x809u, 0x800u})
        EXPECT_EQ(message(kSystem, nullptr, 5, language), u"Access is denied.\r\n") << language;

    char16_t buffer[32];
    // The caller's buffer must hold the text and its null.
    SetLastError(0);
    // The text has 17 characters plus CR LF, 19 in all. A size of 19 leaves no room for the null
    // and fails; 20 fits, and the answer 19 again leaves out the null.
    EXPECT_EQ(FormatMessageW(kSystem, nullptr, 5, 0, buffer, 19, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageW(kSystem, nullptr, 5, 0, buffer, 20, nullptr), 19u);
    EXPECT_EQ(std::u16string(buffer), u"Access is denied.\r\n");
    // No source, no buffer, or an insert without arguments.
    for (DWORD flags : {FORMAT_MESSAGE_IGNORE_INSERTS, kSystem}) {
        SetLastError(0);
        // The first round has a good buffer but names no source; the second names the system but
        // passes a null buffer without ALLOCATE_BUFFER.
        EXPECT_EQ(FormatMessageW(flags, nullptr, 5, 0, flags == kSystem ? nullptr : buffer, 32, nullptr), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SetLastError(0);
    // Inserts are expanded here, and the text for 193 begins with %1, so the null argument pointer
    // makes the call fail.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 193, 0, buffer, 32, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FormatMessage, InsertsAndEscapes) {
    // The second slot holds -5 as 32 bits, widened with zeros. %2!d! must look at the low 32 bits
    // alone, or it would print 4294967291.
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"prog.exe"), DWORD_PTR(0xFFFFFFFBu), 255};
    // ARGUMENT_ARRAY makes the call take this pointer as an array of DWORD_PTR instead of a
    // va_list, so the cast is right only together with that flag.
    auto* list = reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args));
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    EXPECT_EQ(message(flags, nullptr, 193, 0, list), u"prog.exe is not a valid Win32 application.\r\n");

    const DWORD fromString = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // 255 in !04X! gives 00FF, %% gives one percent sign and %. a dot. %0 ends the text there, so
    // the rest is dropped and no line break follows.
    EXPECT_EQ(message(fromString, u"%2!d! %3!04X! %1%n100%% %.%0 not this", 0, 0, list),
              u"-5 00FF prog.exe\r\n100% .");
    // The same argument may be taken twice and in any order.
    EXPECT_EQ(fromList(u"%2!u!-%1-%2!x!", u"a", DWORD_PTR(26)), u"26-a-1a");
    // IGNORE_INSERTS leaves %1 and %2!d! alone, but %n is an escape, not an insert, and still
    // becomes CR LF.
    EXPECT_EQ(message(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d!%n", 0),
              u"%1 and %2!d!\r\n");
    // Without a width, regular line breaks become blanks; %n stays a line break.
    EXPECT_EQ(message(kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, 34),
              u"The wrong diskette is in the drive.\r\nInsert %2 (Volume Serial Number: %3) into drive %1. ");
}

TEST(FormatMessage, ReadsRegisteredMessageModules) {
    // 0x80070005 is in the system table too, with another text, so the answer tells which source
    // was read. The entries have no line break; the lookups below expect one to be added.
    static constexpr vodid::MessageEntry kTable[] = {{0x80041001, u"First failure."},
                                                     {0x80070005, u"Denied by the module."}};
    vodid::registerMessageModule(u"Testmsgs.DLL", kTable);

    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(u"othermsgs.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    HMODULE module = LoadLibraryExW(u"testmsgs.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The same module by folder, case and a missing extension.
    HMODULE again = LoadLibraryW(u"/some/folder/TESTMSGS");
    // Both loads give one handle, yet each needs its own FreeLibrary: after the one for again, the
    // lookups through module must still work.
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));

    const DWORD fromModule = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    EXPECT_EQ(message(fromModule, module, 0x80041001), u"First failure.\r\n");
    // The module is read before the system.
    EXPECT_EQ(message(fromModule | FORMAT_MESSAGE_FROM_SYSTEM, module, 0x80070005),
              u"Denied by the module.\r\n");
    // The module lacks this code, so the search goes on to the system; without FROM_SYSTEM the
    // same code fails just below.
    EXPECT_EQ(message(fromModule | FORMAT_MESSAGE_FROM_SYSTEM, module, 0x80004005), u"Unspecified error\r\n");
    SetLastError(0);
    EXPECT_EQ(message(fromModule, module, 0x80004005), u"");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    // A handle that is no message module holds no table.
    int notAModule = 0;
    SetLastError(0);
    EXPECT_EQ(message(fromModule, &notAModule, 0x80041001), u"");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

    // This balances the first load and is the last one, so from here the handle counts as invalid.
    EXPECT_TRUE(FreeLibrary(module));
    // Freed: no longer read, and not freed twice.
    SetLastError(0);
    EXPECT_EQ(message(fromModule, module, 0x80041001), u"");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
}
