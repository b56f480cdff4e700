/*
 * Checks how the host's command line is turned into options and an ordered list of steps, without
 * starting a process. Parsing fills a HostOptions with settings such as size and rights file, and
 * appends a HostStep for each action to be carried out in order. The position of --progid matters:
 * --run and --language before it set the starting state, while after it they are steps. A failed
 * parse returns false and puts its reason in the error string.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

namespace {

using vodid::host::HostOptions;
using vodid::host::HostStep;
using vodid::host::parseHostOptions;

// One long command line mixes settings and steps, with settings placed even after --quit, to show
// that a setting counts wherever it stands and leaves no gap among the steps.
TEST(HostOptions, StepsKeepTheirOrderAndSettingsGoWhereTheyBelong) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parseHostOptions({"--register",
                                  "m.so",
                                  "--run",
                                  "--language",
                                  "1031",
                                  "--progid",
                                  "VODID.VODIDCtrl",
                                  "--load",
                                  "a.bag",
                                  "--language",
                                  "0x40C",
                                  "--design",
                                  "--set",
                                  "ShowGrid=true",
                                  "--save-stream",
                                  "b.stm",
                                  "--png",
                                  "c.png",
                                  "--wait",
                                  "100",
                                  "--quit",
                                  "--rights",
                                  "r.txt",
                                  "--size",
                                  "800x600",
                                  "--quit-after-save",
                                  "--serve"},
                                 o, error))
        << error;
    EXPECT_EQ(o.progId, "VODID.VODIDCtrl");
    EXPECT_TRUE(o.startInRunMode) << "--run before --progid sets the start";
    // The first --language comes before --progid and becomes the starting language; the second
    // stays a step and does not overwrite it.
    EXPECT_EQ(o.language, 1031u);
    EXPECT_EQ(o.rightsFile, "r.txt");
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_TRUE(o.quitAfterSave);
    EXPECT_TRUE(o.serve);
    // Local-server activation starts the host with -Embedding appended: it serves the same way.
    HostOptions started;
    ASSERT_TRUE(parseHostOptions({"--progid", "VODID.VODIDCtrl", "-Embedding"}, started, error)) << error;
    EXPECT_TRUE(started.serve);
    // The activation switch is a setting too: it must add no step for the host to carry out.
    EXPECT_TRUE(started.steps.empty());
    using K = HostStep::Kind;
    std::vector<K> kinds;
    for (const auto& s : o.steps)
        kinds.push_back(s.kind);
    // Nine steps remain. --run is absent because it became the starting mode, and --register is
    // kept although it stands before --progid.
    EXPECT_EQ(kinds, (std::vector<K>{K::Register, K::Load, K::Language, K::Design, K::Set, K::SaveStream,
                                     K::Png, K::Wait, K::Quit}));
    // A step keeps its argument as typed: 0x40C is 1036, but the text is not converted here.
    EXPECT_EQ(o.steps[2].value, "0x40C");
}

TEST(HostOptions, BadInputIsRefusedWithAReason) {
    // The cases cover nothing to do, unknown, incomplete and repeated options, and values out of
    // form: a size without a height, a width of 0, a negative wait, a setting with no name, one
    // with no equals sign and an empty file name.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--bogus"},
        {"--progid"},
        {"--progid", "A", "--progid", "B"},
        {"--progid", "A", "--language", "english"},
        {"--progid", "A", "--size", "800"},
        {"--progid", "A", "--size", "0x600"},
        {"--progid", "A", "--wait", "-5"},
        {"--progid", "A", "--set", "=1"},
        {"--progid", "A", "--set", "NoValue"},
        {"--png", "x.png"}, // a step that needs a control without --progid
        {"--progid", "A", "--load", ""},
    };
    for (const auto& args : bad) {
        // Fresh options and a fresh error string for each case, so that no reason left by an
        // earlier one can satisfy the check.
        HostOptions o;
        std::string error;
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(parseHostOptions(args, o, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
    HostOptions o;
    std::string error;
    // The counterpart to --png without a ProgID above: registering and unregistering work on a
    // module file and create no control.
    EXPECT_TRUE(parseHostOptions({"--unregister", "m.so"}, o, error))
        << "registration alone needs no control";
}

} // namespace
