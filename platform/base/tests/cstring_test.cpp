/*
 * Exercises CString from formatting and comparison through searching, editing, trimming and
 * tokenizing to raw buffer access. The locale fixture changes process-wide state and puts it back
 * in TearDown. In the editing tests one string runs through several calls, so the order of the
 * lines matters and later expectations build on earlier edits.
 */
#include "platform/base/bstr.h"
#include "platform/base/cstring.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

std::string u8(const CString& s) {
    return vodid::toUtf8(s);
}

// Wraps FormatV, which takes a va_list and so needs a C variadic function to build one. Arguments
// pass through the default promotions, so class objects such as CString do not belong here.
void formatV(CString& out, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    out.FormatV(fmt, args);
    va_end(args);
}

} // namespace

TEST(CStringFormat, PrintfPictures) {
    const CString name(u"Pen\u00e4");
    struct Case {
        CString got;
        const char* want;
    };
    auto f = [](const char16_t* fmt, const auto&... args) {
        CString s;
        s.Format(fmt, args...);
        return s;
    };
    // Some results worked out: -1 under %u is 2^32 - 1 = 4294967295, 70000 under %hd is 70000 -
    // 65536 = 4464, and 2.5 under %.0f is a tie that goes to the even 2. Each * takes its width or
    // precision from the argument before the value, so 4, 1 prints 1 in four columns.
    const Case cases[] = {
        {f(u"%s=%d", name, -42), "Pen\xC3\xA4=-42"},
        {f(u"[%5s|%-5s|%.2s]", u"ab", u"ab", u"abc"), "[   ab|ab   |ab]"},
        {f(u"%ls %S %hs", u"wide", "narrow \xC3\xA4", "h"), "wide narrow \xC3\xA4 h"},
        {f(u"%c%c%C", u'\u00e4', int('x'), 'y'), "\xC3\xA4xy"},
        {f(u"%u %x %X %o %#x", -1, 255, 0xABCu, 8, 255), "4294967295 ff ABC 10 0xff"},
        {f(u"%ld %lu %lx", LONG(-7), ULONG(7), LONG(-1)), "-7 7 ffffffff"},
        {f(u"%I64d %lld %I64u %llx", int64_t(-5000000000), (long long)1 << 40, ~uint64_t(0), int64_t(-1)),
         "-5000000000 1099511627776 18446744073709551615 ffffffffffffffff"},
        {f(u"%+d % d %05d %-5d| %.3d", 3, 3, -42, 7, 5), "+3  3 -0042 7    | 005"},
        {f(u"%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 3.14159), "   1|2  |3.14"},
        {f(u"%f %.0f %.2e %E", 1.5, 2.5, 12345.678, 0.5), "1.500000 2 1.23e+04 5.000000E-01"},
        {f(u"%g %g %G %.3g %10.4f", 0.0001, 1e20, 1e-10, 3.14159, -2.5),
         "0.0001 1e+20 1E-10 3.14    -2.5000"},
        {f(u"100%% %s", CString()), "100% "},
        {f(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
         "(null)|(null)"},
        {f(u"%d %d", 1), "1 0"},                    // missing argument reads as 0
        {f(u"%hd %hu", 70000, 70000), "4464 4464"}, // h truncates to 16 bits
        {f(u"%d", 5000000000LL), "5000000000"},     // a 64-bit argument is not cut to 32 bits
        {f(u"%s", std::u16string(u"std")), "std"},
        {f(u"%n%q|%", 1), "%q|%"}, // %n writes nothing; unknown and cut specs print as they stand
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(u8(cases[i].got), cases[i].want) << "case " << i;

    // The picture or an argument may be the string itself (long enough to live on the heap).
    CString s(u"0123456789012345678901234567890123456789");
    // The old text must survive until it has been copied: 40 units, the digit and the same 40
    // again.
    s.AppendFormat(u"%d%s", 1, s);
    EXPECT_EQ(s, u"0123456789012345678901234567890123456789"
                 u"1"
                 u"0123456789012345678901234567890123456789");
    s = u"0123456789012345678901234567890123456789";
    s.Format(u"<%s>", s);
    EXPECT_EQ(s, u"<0123456789012345678901234567890123456789>");
    s = u"%d items, 0123456789012345678901234567890123456789";
    s.Format(s, 3);
    EXPECT_EQ(s, u"3 items, 0123456789012345678901234567890123456789");

    CString v;
    // 4.25 is exact in binary, so %.1f meets a true tie and rounds to the even 4.2.
    formatV(v, u"%s %d %lld %.1f %S", u"a", 2, 3LL, 4.25, "b");
    EXPECT_EQ(v, u"a 2 3 4.2 b");
}

// Switches the process to a locale with a decimal comma: an installed one, or one compiled with
// localedef into a temporary folder (LOCPATH).
class CommaLocale : public ::testing::Test {
protected:
    // Returning early leaves m_dir empty, which tells TearDown that there is no folder to remove.
    void SetUp() override {
        for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, l)) return;
        m_dir = std::filesystem::temp_directory_path() / ("loc_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + (m_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", m_dir.c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
        }
        GTEST_SKIP() << "no locale with a decimal comma is installed and localedef could not make one";
    }
    // Runs after a skipped SetUp as well, so a folder left by a failed localedef is removed too.
    // The locale goes back to C because later tests in the process share it.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        if (!m_dir.empty()) {
            unsetenv("LOCPATH");
            std::filesystem::remove_all(m_dir);
        }
    }
    std::filesystem::path m_dir;
};

TEST_F(CommaLocale, NumbersIgnoreTheProcessLocale) {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale is really in force
    CString s;
    s.Format(u"%.2f %g %e", 1.25, 0.5, 1.5);
    EXPECT_EQ(s, u"1.25 0.5 1.500000e+00");
}

TEST(CString, CompareNoCaseAndOrdering) {
    CString a(u"Stra\u00dfe \u00c4\u00d6\u00dc \u0414\u0430 \u0393");
    EXPECT_EQ(a.CompareNoCase(u"STRA\u00dfE \u00e4\u00f6\u00fc \u0434\u0410 \u03b3"), 0);
    EXPECT_EQ(CString(u"abc").CompareNoCase(u"ABD"), -1);
    EXPECT_EQ(CString(u"abc").CompareNoCase(u"AB"), 1);
    EXPECT_EQ(CString(u"").CompareNoCase(nullptr), 0);
    // Like _wcsicmp: compared in lower case, so '_' sorts before letters.
    EXPECT_LT(CString(u"_").CompareNoCase(u"A"), 0);
    EXPECT_EQ(CString(u"b").Compare(u"a"), 1);
    // Compare goes by code unit, where B (0x42) precedes a (0x61); Collate below puts a before B,
    // and a before A.
    EXPECT_EQ(CString(u"B").Compare(u"a"), -1);
    EXPECT_LT(CString(u"a").Collate(u"B"), 0);
    EXPECT_LT(CString(u"a").Collate(u"A"), 0);
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_TRUE(CString(u"a") == u"a");
    EXPECT_TRUE(u"a" != CString(u"b"));
    // The capital of U+00FF is U+0178, outside Latin-1, so a fixed case offset would not do.
    CString up(u"\u00ff\u0101i\u0451");
    EXPECT_EQ(up.MakeUpper(), u"\u0178\u0100I\u0401");
    EXPECT_EQ(up.MakeLower(), u"\u00ff\u0101i\u0451");
}

TEST(CString, FindMidLeftRightClampLikeMfc) {
    CString s(u"a,b,,c");
    EXPECT_EQ(s.Find(u','), 1);
    EXPECT_EQ(s.Find(u',', 2), 3);
    EXPECT_EQ(s.Find(u",,"), 3);
    EXPECT_EQ(s.Find(u"x"), -1);
    EXPECT_EQ(s.Find(u"", 2), 2);
    EXPECT_EQ(s.Find(u',', 100), -1);
    EXPECT_EQ(s.Find(u"c", 6), -1);
    EXPECT_EQ(s.ReverseFind(u','), 4);
    // The earliest hit in the string wins, not the first character of the set: b at 2 comes before
    // c at 5.
    EXPECT_EQ(s.FindOneOf(u"cb"), 2);
    EXPECT_EQ(s.FindOneOf(u""), -1);
    EXPECT_EQ(s.Mid(2), u"b,,c");
    // The negative start becomes 0 and the count stays 2, instead of losing the three units before
    // the start.
    EXPECT_EQ(s.Mid(-3, 2), u"a,");
    EXPECT_EQ(s.Mid(4, 100), u",c");
    EXPECT_EQ(s.Mid(6), u"");
    EXPECT_EQ(s.Mid(2, -1), u"");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Left(-1), u"");
    EXPECT_EQ(s.Right(2), u",c");
    EXPECT_EQ(s.Right(100), s);
    EXPECT_EQ(s.GetAt(100), u'\0');
    EXPECT_EQ(s[0], u'a');
    EXPECT_EQ(CString(u"abcd").SpanIncluding(u"ba"), u"ab");
    EXPECT_EQ(CString(u"abcd").SpanExcluding(u"dc"), u"ab");
}

TEST(CString, ReplaceRemoveInsertDelete) {
    CString s(u"aaa");
    EXPECT_EQ(s.Replace(u"aa", u"b"), 1); // left to right, not overlapping
    EXPECT_EQ(s, u"ba");
    EXPECT_EQ(s.Replace(u"", u"x"), 0);
    EXPECT_EQ(s.Replace(u"a", u""), 1);
    EXPECT_EQ(s, u"b");
    CString t(u"x.y.z");
    EXPECT_EQ(t.Replace(u'.', u'/'), 2);
    // Inserted text is not searched again; otherwise / would keep matching inside //.
    EXPECT_EQ(t.Replace(u"/", u"//"), 2);
    EXPECT_EQ(t, u"x//y//z");
    CString self(u"ab");
    self.Replace(self.GetString(), u"[ab]"); // the old text may be the string's own buffer
    EXPECT_EQ(self, u"[ab]");
    EXPECT_EQ(t.Remove(u'/'), 4);
    // Insert returns the new length and clamps the position: 100 appends to xyz, -5 goes to the
    // front.
    EXPECT_EQ(t.Insert(100, u'!'), 4);
    EXPECT_EQ(t.Insert(-5, u"<"), 5);
    EXPECT_EQ(t, u"<xyz!");
    // Position 3 is the z, so the over-long count removes z! and leaves 3 units.
    EXPECT_EQ(t.Delete(3, 100), 3);
    EXPECT_EQ(t.Delete(10), 3);
    EXPECT_EQ(t, u"<xy");
    EXPECT_EQ(t.MakeReverse(), u"yx<");
}

TEST(CString, TrimAndTokenize) {
    CString s(u" \t\u3000 mid dle \r\n");
    EXPECT_EQ(CString(s).Trim(), u"mid dle");
    EXPECT_EQ(CString(s).TrimLeft(), u"mid dle \r\n");
    EXPECT_EQ(CString(u"\u00a0x").Trim(), u"\u00a0x"); // no-break space is not blank
    EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
    EXPECT_EQ(CString(u"-+a+-").TrimRight(u"+-"), u"-+a");
    EXPECT_EQ(CString(u"   ").Trim(), u"");

    CString list(u";a;;bc;");
    std::vector<CString> tokens;
    int pos = 0;
    // pos carries the scan from call to call and turns -1 only when no token is left, so bc is
    // still collected although just a delimiter follows it. Runs of delimiters give no empty
    // tokens.
    for (CString tok = list.Tokenize(u";", pos); pos != -1; tok = list.Tokenize(u";", pos))
        tokens.push_back(tok);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], u"a");
    EXPECT_EQ(tokens[1], u"bc");
    pos = 0;
    EXPECT_EQ(list.Tokenize(u"", pos), list); // no delimiters: the rest, then the end
    EXPECT_TRUE(list.Tokenize(u"", pos).IsEmpty());
    EXPECT_EQ(pos, -1);
}

TEST(CString, BuffersConversionsAndHash) {
    CString s(u"ab");
    char16_t* p = s.GetBuffer(10);
    EXPECT_EQ(p[0], u'a');
    p[2] = u'c';
    p[3] = 0;
    // Without an argument the length is found from the terminator, so p[3] has to be written
    // first.
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"abc");
    p = s.GetBufferSetLength(2);
    // Takes the given length: ab becomes a, though no terminator was written after the a.
    s.ReleaseBuffer(1);
    EXPECT_EQ(s, u"a");

    BSTR b = CString(u"x\u00e4").AllocSysString();
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(b[1], u'\u00e4');
    SysFreeString(b);

    CString utf("\xC3\xA4x");
    EXPECT_EQ(utf, u"\u00e4x");
    EXPECT_EQ(vodid::toUtf8(utf), "\xC3\xA4x");
    EXPECT_EQ(CString(u'-', 3), u"---");
    EXPECT_EQ(CString(u"a") + u'b' + u"c" + CString(u"d"), u"abcd");
    LPCTSTR raw = utf;
    EXPECT_EQ(raw[0], u'\u00e4');

    // Two separate strings with equal text must hash alike and compare equal to fall into one
    // entry.
    std::unordered_set<CString> set{CString(u"a"), CString(u"b"), CString(u"a")};
    EXPECT_EQ(set.size(), 2u);
}
