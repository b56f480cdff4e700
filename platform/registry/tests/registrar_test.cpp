/*
 * Runs registrar scripts against an empty registry and compares what they leave behind with the
 * exact result expected. A recursive dump turns the classes tree into a set of lines, so one
 * comparison shows missing and surplus entries alike. The same script is run with true to register
 * and with false to unregister, and NoRemove, ForceRemove and Delete decide what survives each
 * direction. Malformed scripts are judged by the bytes of the hive file, which must stay as they
 * were in both directions.
 */
#include "platform/registry/registrar.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using vodid::registry::RunRegistrarScript;

namespace {

// Every key and value below a key, as "path" and "path|name=type:data" lines.
void dump(HKEY key, const std::string& path, std::set<std::string>& out) {
    out.insert(path);
    WCHAR name[256];
    BYTE data[512];
    for (DWORD i = 0;; ++i) {
        // The sizes are in-out arguments that the previous call overwrote with actual lengths, so
        // they are set to the full buffer again for each value.
        DWORD cch = 256, type = 0, size = sizeof data;
        if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::string text;
        // Strings are shown as text with their stored terminators; other types become decimal
        // bytes, so the number 0x10 reads "16,0,0,0,".
        if (type == REG_SZ || type == REG_MULTI_SZ)
            text = vodid::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2));
        else
            for (DWORD b = 0; b < size; ++b)
                text += std::to_string(data[b]) + ",";
        // NULs are made visible as '|', so a missing or extra terminator changes the line: the
        // list 'a\0b' with its two closing NULs reads "a|b||".
        for (auto& c : text)
            if (c == '\0') c = '|';
        out.insert(path + "|" + vodid::toUtf8(std::u16string(name, cch)) + "=" + std::to_string(type) + ":" +
                   text);
    }
    for (DWORD i = 0;; ++i) {
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        // ASSERT_EQ can only return from a void function, which is why the set is an out
        // parameter. A failure ends this level of the recursion, and the callers carry on.
        ASSERT_EQ(RegOpenKeyExW(key, name, 0, KEY_READ, &sub), ERROR_SUCCESS);
        dump(sub, path + "\\" + vodid::toUtf8(std::u16string(name, cch)), out);
        RegCloseKey(sub);
    }
}

std::set<std::string> classesTree() {
    std::set<std::string> out;
    dump(HKEY_CLASSES_ROOT, "HKCR", out);
    return out;
}

// The raw string keeps the \0 in the list as a backslash and a zero for the script parser to
// interpret. Names with a space or a quote are quoted, with '' standing for one quote, and %AppId%
// differs in case from the APPID it must match.
const std::u16string kScript = uR"(
HKCR
{
    Orv.Widget.1 = s 'Widget Class'
    {
        CLSID = s '{0E3C1A52-1111-4A5B-9C3D-0123456789AB}'
    }
    NoRemove CLSID
    {
        ForceRemove {0E3C1A52-1111-4A5B-9C3D-0123456789AB} = s 'Widget Class'
        {
            ProgID = s 'Orv.Widget.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'Implemented Categories'
            val Flags = d '0x10'
            val Blob = b '00Ff'
            val List = m 'a\0b'
        }
    }
    NoRemove AppID
    {
        'It''s.exe' { val AppID = s '%AppId%' }
        Delete Obsolete
    }
}
)";

// The quote and braces in the module path would end a string or open a block if replaced text were
// parsed as script; they must arrive in the value unchanged.
const std::map<std::u16string, std::u16string> kReplacements = {
    {u"MODULE", u"/opt/it's {odd}/libwidget.so"},
    {u"APPID", u"{0E3C1A52-2222-4A5B-9C3D-0123456789AB}"},
};

} // namespace

using Registrar = RegistryFixture;

TEST_F(Registrar, RegistersExactlyTheScriptAndUnregistersAllButNoRemoveKeys) {
    const std::string clsid = "HKCR\\CLSID\\{0E3C1A52-1111-4A5B-9C3D-0123456789AB}";
    // Someone else's class, a stale key inside ours (ForceRemove clears it) and a key that Delete removes.
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"CLSID\\{OTHER}", nullptr, u"Other"),
              ERROR_SUCCESS);
    // Spelled in lower case on purpose. Keys keep the spelling they were created with, so the
    // upper-case id in the expected tree proves that ForceRemove deleted this key and created it
    // anew.
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT,
                                         u"CLSID\\{0e3c1a52-1111-4a5b-9c3d-0123456789ab}\\Stale", nullptr,
                                         u"old"),
              ERROR_SUCCESS);
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"AppID\\Obsolete", nullptr, u"old"),
              ERROR_SUCCESS);

    std::u16string error;
    ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, true, &error), S_OK) << vodid::toUtf8(error);
    std::set<std::string> expected = {
        "HKCR",
        "HKCR\\AppID",
        "HKCR\\AppID\\It's.exe",
        "HKCR\\AppID\\It's.exe|AppID=1:{0E3C1A52-2222-4A5B-9C3D-0123456789AB}|",
        "HKCR\\CLSID",
        "HKCR\\CLSID\\{OTHER}",
        "HKCR\\CLSID\\{OTHER}|=1:Other|",
        clsid,
        clsid + "|=1:Widget Class|",
        clsid + "|Flags=4:16,0,0,0,",
        clsid + "|Blob=3:0,255,",
        clsid + "|List=7:a|b||",
        clsid + "\\ProgID",
        clsid + "\\ProgID|=1:Orv.Widget.1|",
        clsid + "\\InprocServer32",
        clsid + "\\InprocServer32|=1:/opt/it's {odd}/libwidget.so|",
        clsid + "\\InprocServer32|ThreadingModel=1:Apartment|",
        clsid + "\\Implemented Categories",
        "HKCR\\Orv.Widget.1",
        "HKCR\\Orv.Widget.1|=1:Widget Class|",
        "HKCR\\Orv.Widget.1\\CLSID",
        "HKCR\\Orv.Widget.1\\CLSID|=1:{0E3C1A52-1111-4A5B-9C3D-0123456789AB}|",
    };
    EXPECT_EQ(classesTree(), expected);

    // Registering again changes nothing; a key added by someone else inside a removable key goes with it.
    ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, true), S_OK);
    EXPECT_EQ(classesTree(), expected);
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"Orv.Widget.1\\Extra", nullptr, u"x"),
              ERROR_SUCCESS);

    ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, false, &error), S_OK) << vodid::toUtf8(error);
    // CLSID and AppID stay because they are marked NoRemove, and with CLSID stays the foreign
    // class in it. Everything else that the script created is gone.
    EXPECT_EQ(classesTree(),
              (std::set<std::string>{"HKCR", "HKCR\\AppID", "HKCR\\CLSID", "HKCR\\CLSID\\{OTHER}",
                                     "HKCR\\CLSID\\{OTHER}|=1:Other|"}));
}

TEST_F(Registrar, NoRemoveInsideARemovableKeyKeepsItsParents) {
    // Only Shared is marked NoRemove. Unregistering still has to empty it of Mine and delete its
    // sibling Private, but Software and Orv must stay because Shared lives below them.
    const std::u16string script = u"HKCU { Software { Orv { NoRemove Shared { Mine = s 'x' } Private } } }";
    ASSERT_EQ(RunRegistrarScript(script, {}, true), S_OK);
    ASSERT_EQ(RunRegistrarScript(script, {}, false), S_OK);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Orv\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Orv\\Shared\\Mine", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Orv\\Private", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registrar, MalformedScriptsChangeNothing) {
    // Puts something into the hive first, so that there is a file to compare with. HKCR is kept
    // below the local machine root, hence the name of the hive file.
    ASSERT_EQ(RunRegistrarScript(u"HKCR { Existing = s 'kept' }", {}, true), S_OK);
    std::string hive = folder() + "/HKEY_LOCAL_MACHINE.hive";
    // Reads the raw file rather than the keys, so a change in any part of the hive shows up.
    auto contents = [&] {
        std::ifstream in(hive);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string before = contents();
    // Several scripts begin with a valid entry or a whole valid root, so they pass only if the
    // script is checked to its end before anything is written. 4294967296 is 2^32, one more than a
    // DWORD can hold.
    const char16_t* scripts[] = {
        u"HKCR { Good = s 'x' } HKCR { Bad = s 'y' ", // missing brace after a good root
        u"HKCR { Good = s 'x' } HKU { A }",           // unsupported root
        u"HKCR { Good = s '%NOPE%' }",                // unknown replacement
        u"HKCR { Good = s '%MODULE' }",               // unterminated replacement
        u"HKCR { Good = d 'x1' }",                    // bad number
        u"HKCR { Good = d '4294967296' }",            // out of range
        u"HKCR { Good = b 'abc' }",                   // odd hex
        u"HKCR { Good = q 'x' }",                     // unknown type
        u"HKCR { val Good }",                         // value without '='
        u"HKCR { Good = s 'unterminated }",           // open quote
        u"HKCR { Delete Good = s 'x' }",              // Delete takes no value
        u"HKCR { Good\\\\Twice }",                    // empty name in a path
        u"HKCR Good",                                 // no block
        u"HKCR { Existing { } } }",                   // stray brace
    };
    for (const char16_t* script : scripts) {
        std::u16string error;
        EXPECT_EQ(RunRegistrarScript(script, {{u"MODULE", u"/m"}}, true, &error), DISP_E_EXCEPTION)
            << vodid::toUtf8(script);
        EXPECT_FALSE(error.empty());
        // Unregistering must refuse the same scripts, here without an error string to fill.
        EXPECT_EQ(RunRegistrarScript(script, {{u"MODULE", u"/m"}}, false), DISP_E_EXCEPTION);
        EXPECT_EQ(contents(), before) << vodid::toUtf8(script);
    }
}
