// Chart files: the layout on disk, the reader's grammar, whole round trips of a graph's settings,
// hostile files, the dialogs, and a save cut short that leaves the old file as it was.
#include "engine/graph/chart_file.h"
#include "platform/base/tests/file_bytes.h"

#include "custom_graph.h"
#include "engine/core/property_node.h"
#include "engine/core/tests/comma_locale.h"
#include "engine/core/tests/zone_guard.h"
#include "graph_fixture.h"
#include "platform/base/ctime.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/modal_hook.h"

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace graph_test;

namespace {

using file_bytes::slurp;
using file_bytes::spit;

// Checks saving and loading of chart files by writing real files into a temporary folder and
// comparing bytes, return codes and graph state. The dump helper turns a graph's settings into
// text, so one string comparison covers a whole round trip, while loadText feeds handwritten bytes
// to a graph whose known caption shows whether anything was applied. A modal hook answers in the
// user's place where a dialog or message box is expected. The clock, time zone, locale and chart
// file extension reach beyond a single graph, so they are reset after use.
time_t pinnedNow() {
    return 1772544600; // 2026-03-03 13:30 UTC, 14:30 in Berlin
}

// Expects text with bare line feeds, as dump gives it. A CR LF already in the text would gain a
// second CR.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class ChartFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(folder.ok());
        // The extension is set on the class and not on one graph, so TearDown has to clear it or
        // it would reach later tests.
        CQCGraph::setChartFileExtension(CString(u"qct"));
    }
    void TearDown() override { CQCGraph::setChartFileExtension(CString()); }

    static CQCRefPtr<TestTimeSeriesGraph> makeGraph(const char16_t* name = u"VodidGraph") {
        CQCRefPtr<TestTimeSeriesGraph> g = new TestTimeSeriesGraph();
        g->init();
        g->setGraphName(CString(name));
        return g;
    }

    // Writes the settings into a fresh property tree and gives its text. The root name is part of
    // that text, so two graphs can only compare equal when both dumps use the same root.
    static std::string dump(CQCGraph& g, const CString& root = CString(u"VodidGraph")) {
        CQCPropertyNode node(root);
        g.writeProperties(&node);
        return vodid::cstringToUtf8(node.toText());
    }

    std::string path(const char* name) const { return folder.path() + "/" + name; }
    CString cpath(const char* name) const { return CString(path(name).c_str()); }

    // Loads text into a fresh graph named VodidGraph whose caption is "Before"; answers the result.
    int loadText(const std::string& bytes, CQCRefPtr<TestTimeSeriesGraph>& g) {
        g = makeGraph();
        g->setCaption(CString(u"Before"));
        spit(path("in.qct"), bytes);
        const int result = loadChartFile(g.get(), cpath("in.qct"), CString(u"VodidGraph"), false);
        // Redraw has to be on after a refused load as well as after a good one.
        EXPECT_TRUE(g->getRedraw());
        return result;
    }

    SeriesFixtureScope scope;
    // Each test runs on its own fixture object and so gets its own folder; fixed names such as
    // in.qct do not clash between tests, and a test can count the folder's entries.
    vodid::test::TempFolder folder{"chart-file"};
};

TEST_F(ChartFileTest, SavesDateLineEmptyLineAndTheTreeWithCrLf) {
    if (!zone_test::haveZone("Europe/Berlin")) GTEST_SKIP() << "no zone database";
    // The date line shows local time, so the zone is pinned along with the clock: 13:30 UTC has to
    // come out as 14:30.
    zone_test::ZoneGuard zone("Europe/Berlin");
    vodid::TimeSource previous = vodid::setTimeSource(&pinnedNow);
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    ASSERT_EQ(saveChartFile(g.get(), cpath("plain"), CString(u"VodidGraph"), false), 1);
    vodid::setTimeSource(previous);

    // Without the dialog the path is used as given, without an extension.
    const std::string bytes = slurp(path("plain"));
    EXPECT_EQ(bytes, ";03/03/2026  14:30\r\n\r\n" + crlf(dump(*g)));
    // The date line has 18 characters, 20 with its CR LF, and the empty line adds two more, so the
    // tree starts at offset 22.
    EXPECT_EQ(bytes.substr(22, 18), "[VodidGraph]\r\n{\r\n ");
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "}\r\n");
    EXPECT_EQ(bytes.find("\n\n", 22), std::string::npos);
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        ASSERT_EQ(bytes[i - 1], '\r') << i;
}

// Every setting comes back, with texts beyond ASCII and over several lines, numbers under a locale
// whose decimal point is a comma.
TEST_F(ChartFileTest, EverySettingRoundTripsUnderACommaLocale) {
    if (!useCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made";
    CQCRefPtr<TestTimeSeriesGraph> original = makeGraph();
    customiseEverySetting(*original);
    original->setGraphName(CString(u"Kessel S\u00fcd \u2013 \u03a9"));
    original->setCaption(CString(u"Dampf = 3 \u00b0C\r\nzweite Zeile\ndritte"));
    // The last character lies outside the basic plane: a surrogate pair in UTF-16 and four bytes
    // in UTF-8, so it shows whether pairs survive the conversion both ways.
    original->setUnits(CString(u"m\u00b3/h \U0001F321"));
    // Compared exactly after loading, so the file must keep the sign, the exponent and enough
    // digits to restore the same double.
    original->setPlotMin(-2.5e-7);
    original->getAnnotations()->add(
        new CQCTextAnnotation(CString(u"Mehrzeilig"), CString(u"eins\r\nzwei\n"), RGB(1, 2, 3), CSize(7, 8)));
    original->getFootnotes()->add(new CQCFootnote(CString(u"F2"), CString(u"Quelle:\nWerk \u00c4"), 1));
    const CString root = original->getGraphName();
    ASSERT_EQ(saveChartFile(original.get(), cpath("all.qct"), root, false), 1);
    const std::string expected = dump(*original, root);

    // This name differs from the saved root only in case, including the accented and the Greek
    // letter, so finding the root must ignore case beyond ASCII.
    CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph(u"kessel s\u00fcd \u2013 \u03c9");
    EXPECT_EQ(loadChartFile(copy.get(), cpath("all.qct"), copy->getGraphName(), false), 1);
    // The file was written and read under the comma locale, and so was the expected dump. Dumping
    // the copy under "C" shows in addition that the text does not depend on the locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(dump(*copy, root), expected);
    EXPECT_EQ(copy->getCaption(true), CString(u"Dampf = 3 \u00b0C\r\nzweite Zeile\ndritte"));
    EXPECT_EQ(copy->getAnnotations()->getAt(2)->getText(), CString(u"eins\r\nzwei\n"));
    EXPECT_EQ(copy->getPlotMin(), -2.5e-7);
    // A value keeps to its line.
    const std::string bytes = slurp(path("all.qct"));
    // An equals sign, CR and LF inside a value are written as ||eq||, ||cr|| and ||lf||, since raw
    // ones would split the pair or the line. The literal is broken before the C because a hex
    // escape takes every hex digit that follows, and \xB0C would be read as one escape.
    EXPECT_NE(bytes.find("Dampf ||eq|| 3 \xC2\xB0"
                         "C||cr||||lf||zweite Zeile||lf||dritte"),
              std::string::npos);
}

TEST_F(ChartFileTest, GrammarCases) {
    const std::string head = "[VodidGraph]\n{\n";
    // A result of 1 with the caption "Before" means the root was found but the line was ignored; 0
    // means the file was refused or held no matching root. The unbalanced case has a valid caption
    // line ahead of the error and still expects "Before", so settings may reach the graph only
    // once the whole file has parsed. Texts with a NUL byte are built with an explicit length, as
    // the plain string constructor would stop at the NUL.
    struct Case {
        const char* what;
        std::string text;
        int result;
        const char16_t* caption;
    } cases[] = {
        {"plain", head + "Caption = Boiler\n}\n", 1, u"Boiler"},
        {"blank and comment lines, any indentation, CR LF",
         "\r\n; a comment\r\n   [VodidGraph]\r\n\t{\r\n ; inside\r\n\r\n        Caption   =   Boiler  "
         "\r\n}\r\n",
         1, u"Boiler"},
        {"root name ignores case", "[vodidGRAPH]\n{\nCaption = Boiler\n}\n", 1, u"Boiler"},
        {"blanks inside the brackets", "[  VodidGraph ]\n{\nCaption = Boiler\n}\n", 1, u"Boiler"},
        {"quotes removed", head + "Caption = \"Boiler\"\n}\n", 1, u"Boiler"},
        {"two equals signs in a row", head + "Caption == Boiler\n}\n", 1, u"Boiler"},
        {"brackets inside a value", head + "Caption = [Boiler]\n}\n", 1, u"[Boiler]"},
        {"three texts ignored", head + "Caption = a = b\n}\n", 1, u"Before"},
        {"one text ignored", head + "= Caption =\n}\n", 1, u"Before"},
        {"no equals sign ignored", head + "Caption Boiler\n}\n", 1, u"Before"},
        {"a brace line loses its pair", "[VodidGraph]\n{ Caption = lost\n}\n", 1, u"Before"},
        {"pairs after the root's brace still reach the root", head + "}\nCaption = Late\n", 1, u"Late"},
        {"line breaks and equals signs restored", head + "Caption = a||lf||b ||eq|| c||cr||\n}\n", 1,
         u"a\nb = c\r"},
        {"Windows-1252", head + "Caption = K\xE4se \x80\n}\n", 1, u"K\u00e4se \u20ac"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + head + "Caption = K\xC3\xA4se\n}\n", 1,
         u"K\u00e4se"},
        {"undefined lines do no harm", "Caption = x\n}\n[]\n{\n}\n}\nCaption = Boiler\n", 0, u"Before"},
        {"another root", "[Other]\n{\nCaption = Boiler\n}\n", 0, u"Before"},
        {"a brace without a section", "{\nCaption = Boiler\n}\n", 0, u"Before"},
        {"unbalanced braces", head + "Caption = Boiler\n[Grid]\n{\nRowCount = 3\n", 0, u"Before"},
        {"empty file", "", 0, u"Before"},
        {"not text", head + std::string("Caption = Boi\0ler\n}\n", 21), 0, u"Before"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0, u"Before"},
    };
    for (const Case& c : cases) {
        CQCRefPtr<TestTimeSeriesGraph> g;
        EXPECT_EQ(loadText(c.text, g), c.result) << c.what;
        EXPECT_EQ(g->getCaption(true), CString(c.caption)) << c.what;
    }

    // A second block after the root's closing brace becomes the root's child.
    CQCRefPtr<TestTimeSeriesGraph> g;
    ASSERT_EQ(loadText(head + "}\n[Grid]\n{\nRowCount = 9\n}\n", g), 1);
    EXPECT_EQ(g->getGrid().getRowCount(), 9);
    // A brace with no section before it opens a node with an empty name.
    spit(path("nameless.qct"), "{\nCaption = Nameless\n}\n");
    EXPECT_EQ(loadChartFile(g.get(), cpath("nameless.qct"), CString(), false), 1);
    EXPECT_EQ(g->getCaption(true), CString(u"Nameless"));
}

TEST_F(ChartFileTest, NestingDeeperThan256LoadsNothing) {
    // The root counts as the first level, so nested(3) writes the root and two [N] sections. The
    // braces balance at any depth, which leaves the depth itself as the only ground for refusal.
    auto nested = [](int depth) {
        std::string text = "[VodidGraph]\n{\nCaption = Deep\n";
        for (int i = 1; i < depth; ++i)
            text += "[N]\n{\n";
        for (int i = 1; i < depth; ++i)
            text += "}\n";
        return text + "}\n";
    };
    CQCRefPtr<TestTimeSeriesGraph> g;
    EXPECT_EQ(loadText(nested(kChartFileMaxDepth), g), 1);
    EXPECT_EQ(g->getCaption(true), CString(u"Deep"));
    EXPECT_EQ(loadText(nested(kChartFileMaxDepth + 1), g), 0);
    // Far beyond the limit, the file must be turned down with an ordinary 0 and not exhaust the
    // stack.
    EXPECT_EQ(loadText(nested(200000), g), 0);
    // The caption line stands before the nested sections, yet a refusal further down must keep it
    // from the graph.
    EXPECT_EQ(g->getCaption(true), CString(u"Before"));
}

// Files that cannot be opened answer 0 without a message; a read error shows the file-error box.
TEST_F(ChartFileTest, OpenAndReadFailures) {
    std::vector<vodid::ui::ModalRequest> asked;
    // Recording each request and answering it at once keeps the test from waiting on a box and
    // lets it check which ones were asked for.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) {
        asked.push_back(r);
        return INT_PTR(IDOK);
    });
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    EXPECT_EQ(loadChartFile(g.get(), cpath("missing.qct"), CString(u"VodidGraph"), false), 0);
    EXPECT_EQ(loadChartFile(g.get(), CString(folder.path().c_str()), CString(u"VodidGraph"), false), 0);
    EXPECT_EQ(saveChartFile(g.get(), cpath("no/folder.qct"), CString(u"VodidGraph"), false), 0);
    // This has to come before the read error below, which adds the one expected request.
    EXPECT_TRUE(asked.empty());

    // Reading the process' own memory file from its start fails with an input/output error.
    EXPECT_EQ(loadChartFile(g.get(), CString(u"/proc/self/mem"), CString(u"VodidGraph"), false), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, vodid::ui::ModalKind::MessageBox);
    EXPECT_NE(asked[0].text.Find(u"/proc/self/mem"), -1);
    EXPECT_TRUE(g->getRedraw());
}

TEST_F(ChartFileTest, DialogsChooseThePathAndSavingAddsTheExtension) {
    std::vector<std::pair<BOOL, DWORD>> dialogs;
    CString chosen;
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) {
        auto* dialog = static_cast<CFileDialog*>(r.dialog);
        // Only the low byte of the flags is compared. Both expected flags lie in it, 0x4 for
        // hiding the read-only box and 0x2 for the overwrite prompt; higher bits are left out of
        // the check.
        dialogs.emplace_back(dialog->m_bOpenFileDialog, dialog->m_ofn.Flags & 0xFF);
        // While no path has been chosen the hook plays a user who cancels.
        if (chosen.IsEmpty()) return INT_PTR(IDCANCEL);
        dialog->setChosenPath(chosen);
        return INT_PTR(IDOK);
    });
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    g->setCaption(CString(u"Chosen"));
    // After a cancel the path passed in must not serve as a fallback, so nothing is written.
    EXPECT_EQ(saveChartFile(g.get(), cpath("ignored.qct"), CString(u"VodidGraph"), true), 0);
    EXPECT_FALSE(std::filesystem::exists(path("ignored.qct")));

    chosen = cpath("picked");
    EXPECT_EQ(saveChartFile(g.get(), CString(), CString(u"VodidGraph"), true), 1);
    EXPECT_TRUE(std::filesystem::exists(path("picked.qct")));
    EXPECT_FALSE(std::filesystem::exists(path("picked")));

    // Loading uses the chosen path unchanged.
    std::filesystem::copy_file(path("picked.qct"), path("other"));
    chosen = cpath("other");
    CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph();
    EXPECT_EQ(loadChartFile(copy.get(), CString(), CString(u"VodidGraph"), true), 1);
    EXPECT_EQ(copy->getCaption(true), CString(u"Chosen"));
    // The three dialogs are the cancelled save, the save and the load, in that order.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0], std::make_pair(FALSE, DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)));
    EXPECT_EQ(dialogs[2], std::make_pair(TRUE, DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)));
}

// A child process saves under a file-size limit smaller than the new file: the save fails with the
// file-error box, and the old file is left byte for byte, with nothing beside it.
TEST_F(ChartFileTest, SaveCutShortByAFileSizeLimitKeepsTheOldFile) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    ASSERT_EQ(saveChartFile(g.get(), cpath("kept.qct"), CString(u"VodidGraph"), false), 1);
    const std::string old = slurp(path("kept.qct"));
    // The graph grows only after the first save, so the second file is larger than the one it
    // would replace.
    customiseEverySetting(*g);
    for (int i = 0; i < 200; ++i)
        g->getAnnotations()->add(new CQCTextAnnotation(CString(u"A"), CString(u"text"), 0, CSize(1, 1)));

    // The size limit and the ignored signal apply to a whole process, so they are set in a child
    // and leave the test runner untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool boxShown = false;
        vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) {
            boxShown = r.kind == vodid::ui::ModalKind::MessageBox;
            return INT_PTR(IDOK);
        });
        // By default SIGXFSZ kills the process at the limit. When it is ignored the write fails
        // with EFBIG instead, and the save gets to handle the error.
        std::signal(SIGXFSZ, SIG_IGN);
        // Half the old file's size is below what the larger graph needs, so the write is sure to
        // be cut short.
        const rlimit limit{rlim_t(old.size() / 2), rlim_t(old.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = saveChartFile(g.get(), cpath("kept.qct"), CString(u"VodidGraph"), false);
        // _exit skips destructors and exit handlers, so the child neither removes the folder the
        // parent still checks nor reports test results. The status tells failures apart: 10 is a
        // failed save without a box, 11 a save that claimed success.
        _exit(result == 0 && boxShown ? 0 : 10 + result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(path("kept.qct")), old);
    // Only kept.qct may remain; a partly written temporary file left in the folder would raise the
    // count to 2.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(StripCharTest, RemovesEveryOccurrence) {
    // Covers quotes at both ends, a single one inside and two in a row, where a loop that steps on
    // after removing one would miss the second. The text is changed in place.
    CString text(u"\"a\"b\"\"c\"");
    stripChar(text, u'"');
    EXPECT_EQ(text, CString(u"abc"));
}

} // namespace
