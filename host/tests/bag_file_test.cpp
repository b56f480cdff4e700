/*
 * Tests the host's two text-backed objects: the property bag that keeps a control's persisted
 * values, and the rights object that answers whether an action is allowed. The bag tests write
 * variants, save and load the file through a second bag, and compare both the text and the values
 * read back; garbled texts must fail with the line number and leave the bag empty. The rights test
 * parses grants and refusals, then reaches the same object through the host object's service call.
 * Objects are made with new and hold one reference for their creator, so each test attaches or
 * releases that reference itself.
 */
#include "host/bag_file.h"
#include "host/host_rights.h"

#include "platform/base/text_convert.h"
#include "platform/com/com_bstr.h"
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using vodid::host::CPropertyBagFile;

CComPtr<CPropertyBagFile> newBag() {
    CComPtr<CPropertyBagFile> bag;
    // Attach takes over the reference the new object starts with. An assignment would add a second
    // one, and the bag would never be freed.
    bag.Attach(new CPropertyBagFile);
    return bag;
}

// A nested object as a framework font would be: a class id and properties of its own.
class NestedObject final : public vodid::com::SimpleUnknown<IPersistPropertyBag> {
public:
    CComVariant name{u"Courier New"};
    CComVariant size{8.25};
    STDMETHOD(GetClassID)(CLSID* id) override {
        *id = vodid::makeGuid("{0BE35203-8F91-11CE-9DE3-00AA004BB851}");
        return S_OK;
    }
    STDMETHOD(InitNew)() override { return S_OK; }
    // Both variants are cleared first because the type a variant holds on entry is the type Read
    // converts to; an empty one receives the stored type. A failed Name skips Size and is returned
    // as the result.
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog*) override {
        name.Clear();
        size.Clear();
        HRESULT hr = bag->Read(u"Name", &name, nullptr);
        if (SUCCEEDED(hr)) hr = bag->Read(u"Size", &size, nullptr);
        return hr;
    }
    STDMETHOD(Save)(IPropertyBag* bag, BOOL, BOOL) override {
        HRESULT hr = bag->Write(u"Name", &name);
        if (SUCCEEDED(hr)) hr = bag->Write(u"Size", &size);
        return hr;
    }
};

TEST(PropertyBagFile, EveryValueKindRoundTripsThroughTheFile) {
    auto bag = newBag();
    std::vector<std::pair<const char16_t*, CComVariant>> values;
    values.emplace_back(u"Text", CComVariant(u"line one\nline\ttwo \\ = \u00e9\U0001F600 "));
    CComVariant lone(u"x");
    // 0xD800 is the first half of a surrogate pair and no second half follows, so it has no valid
    // UTF-8 form. The file needs another way to carry it unchanged.
    lone.bstrVal[0] = 0xD800; // a lone surrogate, as a truncated UTF-16 text may carry
    values.emplace_back(u"Lone", lone);
    values.emplace_back(u"Empty text", CComVariant(u""));
    values.emplace_back(u"I4", CComVariant(LONG(-458752)));
    values.emplace_back(u"R8", CComVariant(0.1 + 0.2));
    CComVariant b;
    b.vt = VT_BOOL;
    b.boolVal = VARIANT_TRUE;
    values.emplace_back(u"Bool", b);
    CComVariant i2;
    i2.vt = VT_I2;
    i2.iVal = -7;
    // The name holds characters that mean something in the file: the equals sign ends a name, the
    // slash leads to a nested property and the hash starts a comment. The trailing blank would be
    // lost to trimming if it were not protected.
    values.emplace_back(u"=odd/name# ", i2);
    CComVariant blob;
    blob.vt = VT_ARRAY | VT_UI1;
    blob.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    BYTE* data = nullptr;
    SafeArrayAccessData(blob.parray, reinterpret_cast<void**>(&data));
    // The zero byte comes first so that code treating the blob as a terminated string would lose
    // all of it.
    data[0] = 0;
    data[1] = 0xFF;
    data[2] = 0x10;
    SafeArrayUnaccessData(blob.parray);
    values.emplace_back(u"Blob", blob);
    for (auto& [name, v] : values)
        ASSERT_EQ(bag->Write(name, &v), S_OK);
    NestedObject* font = new NestedObject;
    CComVariant fontVar(static_cast<IUnknown*>(font));
    // The variant holds its own reference, so the creator's can go; from here the object lives as
    // long as fontVar.
    font->Release();
    ASSERT_EQ(bag->Write(u"TextFont", &fontVar), S_OK);

    const auto path = std::filesystem::temp_directory_path() / ("bag-" + std::to_string(::getpid()) + ".txt");
    std::string error;
    ASSERT_TRUE(bag->save(path.string(), &error)) << error;
    auto again = newBag();
    ASSERT_TRUE(again->load(path.string(), &error)) << error;
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_read,
              std::filesystem::perms::owner_read);
    std::filesystem::remove(path);
    // Equal texts show that loading and writing out again changes nothing, which covers the values
    // that the loop below compares by type only.
    EXPECT_EQ(again->text(), bag->text());
    EXPECT_NE(bag->text().find("TextFont/Name = str:Courier New\n"), std::string::npos) << bag->text();

    for (auto& [name, v] : values) {
        CComVariant read;
        ASSERT_EQ(again->Read(name, &read, nullptr), S_OK) << vodid::toUtf8(name);
        EXPECT_EQ(read.vt, v.vt);
        if (v.vt == VT_BSTR) {
            // Lengths are taken from the BSTR and not from a terminator, so the comparison covers
            // the whole string.
            EXPECT_EQ(std::u16string(read.bstrVal, SysStringLen(read.bstrVal)),
                      std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
        }
    }
    CComVariant r8;
    ASSERT_EQ(again->Read(u"r8", &r8, nullptr), S_OK) << "names ignore case";
    // The sum is 0.30000000000000004, which needs 17 significant digits; printed with fewer it
    // could come back as 0.3, a different double.
    EXPECT_EQ(r8.dblVal, 0.1 + 0.2) << "doubles keep every bit";
    CComVariant asText;
    asText.vt = VT_BSTR;
    ASSERT_EQ(again->Read(u"I4", &asText, nullptr), S_OK) << "the type asked for is converted to";
    EXPECT_EQ(std::u16string(asText.bstrVal), u"-458752");

    // A variant that already holds an object has the nested properties loaded into that object.
    // The name is blanked beforehand, and Load clears the size, so both expected values must come
    // from the bag even though they equal the defaults. The creator's reference is kept until the
    // checks are done.
    NestedObject* into = new NestedObject;
    into->name = u"";
    CComVariant intoVar(static_cast<IUnknown*>(into));
    ASSERT_EQ(again->Read(u"TextFont", &intoVar, nullptr), S_OK);
    EXPECT_EQ(std::u16string(into->name.bstrVal), u"Courier New");
    EXPECT_EQ(into->size.dblVal, 8.25);
    into->Release();

    CComVariant missing;
    EXPECT_EQ(again->Read(u"TProp[0]", &missing, nullptr), E_INVALIDARG);
}

TEST(PropertyBagFile, AGarbledFileFailsAndNamesTheLine) {
    // Each text has one fault, and the error must contain the given line, counted from 1.
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"A = i4:1\nB = i4:x\n", "line 2"},
        {"A i4:1\n", "line 1"},
        {"A = nosuchtype:1\n", "line 1"},
        {"A = str:bad \\q escape\n", "line 1"},
        {"A = bytes:0\n", "line 1"},
        {"A/B = i4:1\n", "line 1"},
        {"A = object:{not a guid}\n", "line 1"},
        {"A = str:\xC3\x28\n", "line 1"},
    };
    for (const auto& c : cases) {
        auto bag = newBag();
        std::string error;
        EXPECT_FALSE(bag->parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(bag->names().empty());
    }
    auto bag = newBag();
    EXPECT_TRUE(bag->parse("# comment\r\n\r\nTProp[0] = str:x\r\nTProp[2] = str:z\r\n"));
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"TProp[0]", u"TProp[2]"}));
}

TEST(HostRights, AnswersFromTheRightsFile) {
    vodid::host::CHostRights* rights = new vodid::host::CHostRights;
    std::vector<int> bad;
    rights->parse("# rights\nTC_PRINT = granted\ntc_runconf = refused\nTC_ONOFF = fail\nTC_ADDPEN = maybe\n"
                  "junk\nTC_PANZOOM = yes\n",
                  &bad);
    EXPECT_EQ(bad, (std::vector<int>{5, 6}));
    struct Case {
        const char16_t* right;
        HRESULT hr;
        LONG answer;
    } cases[] = {
        {u"TC_PRINT", S_OK, -1},   {u"TC_RUNCONF", S_OK, 0}, {u"TC_ONOFF", E_FAIL, 7},
        {u"TC_PANZOOM", S_OK, -1}, {u"TC_ADDPEN", S_OK, 0},  {u"TC_UNLISTED", S_OK, 0},
    };
    for (const auto& c : cases) {
        // No right answers with 7, so the value still being there after TC_ONOFF shows that a
        // failing call leaves the answer untouched.
        LONG answer = 7;
        CComBSTR name(c.right);
        EXPECT_EQ(rights->CheckRight(name, 0, &answer), c.hr) << vodid::toUtf8(c.right);
        EXPECT_EQ(answer, c.answer) << vodid::toUtf8(c.right);
    }
    rights->parse("* = granted\n");
    LONG answer = 0;
    CComBSTR unlisted(u"TC_UNLISTED");
    EXPECT_EQ(rights->CheckRight(unlisted, 0, &answer), S_OK);
    EXPECT_EQ(answer, -1);

    // The host object hands the rights object out as service 4, and nothing without one.
    vodid::host::CHostObject* host = new vodid::host::CHostObject(rights);
    // The host object keeps its own reference to the rights object, so the service call below
    // works after this release.
    rights->Release();
    IUnknown* service = nullptr;
    ASSERT_EQ(host->GetService(ZQ_SERVICE_RIGHTS, &service), S_OK);
    CComQIPtr<IZQRights> asRights(service);
    EXPECT_TRUE(asRights);
    service->Release();
    // The variable still holds the pointer released just above, so the null check that follows
    // proves that a failing call resets it.
    EXPECT_EQ(host->GetService(3, &service), E_INVALIDARG);
    EXPECT_EQ(service, nullptr);
    host->Release();
    vodid::host::CHostObject* bare = new vodid::host::CHostObject(nullptr);
    EXPECT_TRUE(FAILED(bare->GetService(ZQ_SERVICE_RIGHTS, &service)));
    EXPECT_EQ(service, nullptr);
    bare->Release();
}

} // namespace
