// The display host as a second process, against the test control module.
#include "host_process.h"

#include "platform/gdi/gui_app.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using hosttest::HostRun;
using hosttest::readFile;

constexpr const char* kProgId = "VodidHostTest.TestCtrl";

// Every host() call is a new process, so state passes from one run to the next only through files
// in the fixture's folder and its registry. Tests look at three things: the host's output, the
// files it saves and the log the control writes.
class DisplayHostTest : public hosttest::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        const HostRun reg = runHost({"--register", HOST_TEST_CONTROL_MODULE});
        ASSERT_EQ(reg.exitCode, 0) << reg.output;
    }
    // The test control's own log of what the host told it.
    std::string controlLog() const { return readFile(file("control.log")); }
    // The variable goes to the host process and so reaches the control loaded inside it; the log
    // is the test's view of the control's side.
    std::string controlLogEnv() const { return "VODID_TEST_CONTROL_LOG=" + file("control.log").string(); }
    // Puts the ProgID ahead of the test's own arguments, so a --run among them is a step and not
    // the starting mode. A test that wants to start in run mode has to call runHost itself.
    HostRun host(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--progid", kProgId});
        env.push_back(controlLogEnv());
        return runHost(args, env);
    }
};

QRgb pixelAt(const std::string& png, int x, int y) {
    vodid::gdi::ensureGuiApp();
    QImage image(QString::fromStdString(png));
    // qRgb sets alpha to 255, so 0 equals none of the expected colours and an unreadable picture
    // fails the comparison.
    return image.isNull() ? 0 : image.pixel(x, y);
}

TEST_F(DisplayHostTest, RegistersCreatesAndDrawsTheControlInEitherMode) {
    const std::string design = file("design.png").string();
    const std::string run = file("run.png").string();
    const std::string grab = file("grab.png").string();
    // The steps run in the order given: the first picture is taken before --run and the second
    // after it, so one process shows both modes.
    HostRun r = host({"--size", "320x200", "--png", design, "--run", "--set", "Level=50", "--png", run,
                      "--grab", grab, "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.has("created VodidHostTest.TestCtrl {5E0C1A01-7B2D-4C11-9A3E-6D1F20A0B001}")) << r.output;
    EXPECT_TRUE(r.has("png " + design + " 320x200: ok")) << r.output;
    // The point (300, 20) lies outside the level's bar, so it shows the background of the mode.
    EXPECT_EQ(pixelAt(design, 300, 20), qRgb(128, 128, 128)) << "design mode draws grey";
    EXPECT_EQ(pixelAt(run, 300, 20), qRgb(0, 160, 0)) << "run mode draws green";
    // At level 50 the bar fills half of the 320 pixels and ends at x = 160: x = 100 is inside it
    // and x = 200 is outside.
    EXPECT_EQ(pixelAt(run, 100, 150), qRgb(0, 0, 255)) << "the level's bar";
    EXPECT_EQ(pixelAt(run, 200, 150), qRgb(0, 160, 0)) << "the level's bar ends at half the width";
    // The window as shown: the control's own window paints the same.
    EXPECT_TRUE(r.has("grab " + grab + " 320x200: ok")) << r.output;
    EXPECT_EQ(pixelAt(grab, 300, 20), qRgb(0, 160, 0));
    EXPECT_EQ(pixelAt(grab, 100, 150), qRgb(0, 0, 255));
    // The fixture's folder is deleted after the test; copies in the artifacts folder stay for
    // people to look at, and replace those of an earlier run.
    std::filesystem::copy_file(design, std::string(VODID_ARTIFACTS_DIR) + "/host_test_control_design.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(run, std::string(VODID_ARTIFACTS_DIR) + "/host_test_control_run.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Unregistered, the ProgID names nothing any more.
    r = runHost({"--unregister", HOST_TEST_CONTROL_MODULE});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The same command line that worked above now has to fail, which shows that unregistering took
    // effect in the registry shared by the runs.
    r = host({"--quit"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.has("no class for VodidHostTest.TestCtrl")) << r.output;
}

TEST_F(DisplayHostTest, SavedAsBagAndAsStreamASecondHostLoadsAndSavesTheSame) {
    const auto f = [&](const char* name) { return file(name).string(); };
    // The label has a space and a non-ASCII letter, so argument passing and text encoding are
    // tested along with the round trip.
    HostRun r = host({"--set", "Label=Reactor 1 \u00e9", "--set", "Level=42", "--save-bag", f("a.bag"),
                      "--save-stream", f("a.stm"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // This text is the reference: the bags saved by the two later hosts must equal it byte for
    // byte.
    const std::string bag = readFile(f("a.bag"));
    EXPECT_NE(bag.find("Label = str:Reactor 1 \u00e9\n"), std::string::npos) << bag;
    EXPECT_NE(bag.find("Level = i4:42\n"), std::string::npos) << bag;

    // One host loads the bag and another the stream, and each saves both forms. Together the four
    // comparisons at the end show that either form carries the full state.
    r = host({"--load", f("a.bag"), "--get", "Level", "--save-bag", f("b.bag"), "--save-stream", f("b.stm"),
              "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.has("get Level -> 42")) << r.output;
    EXPECT_TRUE(r.has("load " + f("a.bag") + " (bag): ok")) << r.output;
    r = host({"--load", f("a.stm"), "--save-stream", f("c.stm"), "--save-bag", f("c.bag"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.has("load " + f("a.stm") + " (stream): ok")) << r.output;
    EXPECT_EQ(readFile(f("b.bag")), bag);
    EXPECT_EQ(readFile(f("c.bag")), bag);
    EXPECT_EQ(readFile(f("b.stm")), readFile(f("a.stm")));
    EXPECT_EQ(readFile(f("c.stm")), readFile(f("a.stm")));
}

TEST_F(DisplayHostTest, BadFilesFailTheLoadAndLeaveTheFileAlone) {
    const auto f = [&](const char* name) { return file(name).string(); };
    // The header line is right and only the value is wrong: "forty" is no integer for the i4 type.
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // host starts.
    std::ofstream(f("garbled.bag")) << "# vodid-host property bag\nLevel = i4:forty\n";
    // Three bytes are fewer than the 16 of the class id that a saved stream begins with.
    std::ofstream(f("short.stm")) << "abc";
    for (const char* name : {"garbled.bag", "short.stm", "missing.bag"}) {
        const HostRun r = host({"--load", f(name), "--quit"});
        EXPECT_EQ(r.exitCode, 1) << name << "\n" << r.output;
        // The output must name the file, so that a user can tell which load failed.
        EXPECT_TRUE(r.has("load " + f(name))) << r.output;
    }
    // A save that cannot be written fails and leaves nothing behind.
    const HostRun save = host({"--save-bag", file("nowhere/x.bag").string(), "--quit"});
    EXPECT_EQ(save.exitCode, 1) << save.output;
    EXPECT_TRUE(save.has("save " + file("nowhere/x.bag").string() + " (bag): failed")) << save.output;
    // A stream saved for another class is refused before the control reads it.
    std::string other(16, '\x11');
    std::ofstream(f("other.stm"), std::ios::binary) << other << "data";
    const HostRun r = host({"--load", f("other.stm"), "--quit"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.has("saved for {11111111-1111-1111-1111-111111111111}")) << r.output;
}

TEST_F(DisplayHostTest, AskZQInRunModeMakesTheHostSave) {
    const std::string bag = file("display.bag").string();
    HostRun r = host({"--set", "Level=1", "--save-bag", bag, "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // At design time a change asks nothing: the file stays as it was.
    r = host({"--load", bag, "--set", "Level=5", "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(r.has("event 10000")) << r.output;
    EXPECT_NE(readFile(bag).find("Level = i4:1\n"), std::string::npos);

    // No save step is given: the save has to come from the control's event, and the host ends only
    // after it. The target is the file that was loaded.
    r = host({"--load", bag, "--run", "--set", "Level=77", "--quit-after-save", "--timeout", "30000"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // One change must ask for one save; a repeated event would give a higher count.
    EXPECT_EQ(r.count("event 10000(OCXCHANGED, 0)"), 1u) << r.output;
    EXPECT_TRUE(r.has("save " + bag + " (bag): ok")) << r.output;
    EXPECT_NE(readFile(bag).find("Level = i4:77\n"), std::string::npos) << readFile(bag);

    // A stream display is saved as a stream; --autosave names another file.
    const std::string stm = file("display.stm").string(), copy = file("copy.stm").string();
    r = host({"--save-stream", stm, "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The copy is written as a stream because the display was loaded from one; --autosave changes
    // only where it goes.
    r = host({"--autosave", copy, "--load", stm, "--run", "--set", "Label=changed", "--quit-after-save",
              "--timeout", "30000"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.has("save " + copy + " (stream): ok")) << r.output;
    // A stream is binary, so another host loads it and saves it as a bag, whose text can be
    // searched.
    r = host({"--load", copy, "--save-bag", file("copy.bag").string(), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(readFile(file("copy.bag")).find("Label = str:changed\n"), std::string::npos);
}

TEST_F(DisplayHostTest, TheRightsFileAnswersReachTheControl) {
    const std::string rights = file("rights.txt").string();
    // One line for each kind of answer. TC_UNLISTED is left out on purpose, to see what the
    // control gets for a right the file does not name.
    std::ofstream(rights) << "# operator rights\nTC_PRINT = granted\nTC_RUNCONF = refused\nTC_ONOFF = fail\n";
    HostRun r = host({"--rights", rights, "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = controlLog();
    // The answers are automation booleans: -1 is true and 0 is false.
    EXPECT_NE(log.find("right TC_PRINT hr 0 answer -1"), std::string::npos) << log;
    EXPECT_NE(log.find("right TC_RUNCONF hr 0 answer 0"), std::string::npos) << log;
    // The control logs the HRESULT as an unsigned decimal: 2147500037 is 0x80004005.
    EXPECT_NE(log.find("right TC_ONOFF hr 2147500037 answer 7"), std::string::npos) << log; // E_FAIL
    // A right missing from the file gets the same answer as a refused one, and the call itself
    // succeeds.
    EXPECT_NE(log.find("right TC_UNLISTED hr 0 answer 0"), std::string::npos) << log;
    EXPECT_TRUE(r.has("right TC_RUNCONF 0 -> refused")) << r.output;

    // Without a rights file the host object has no rights object; a rights file that cannot be read
    // stops the host instead of granting everything.
    std::filesystem::remove(file("control.log"));
    r = host({"--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(controlLog().find("no rights object"), std::string::npos) << controlLog();
    r = host({"--rights", file("missing.txt").string(), "--quit"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.has("cannot read the rights file")) << r.output;
}

TEST_F(DisplayHostTest, ModeSwitchesAndLanguageReachTheControl) {
    // Four changes in a row, each leaving its own line in the control's log. 1031 and 1036 differ
    // so that the first and last language lines can be told apart.
    HostRun r = host({"--language", "1031", "--run", "--design", "--language", "1036", "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = controlLog();
    const auto at = [&](const std::string& s) { return log.find(s); };
    // Presence is asserted before order is compared: find returns npos, the largest value, for a
    // missing line, and that would satisfy some of the comparisons below.
    ASSERT_NE(at("language 1031 0 0 vodid-host"), std::string::npos) << log;
    // -709 is the standard ambient property id for user mode; 1 is run mode and 0 is design mode.
    ASSERT_NE(at("ambient -709 usermode 1"), std::string::npos) << log;
    ASSERT_NE(at("ambient -709 usermode 0"), std::string::npos) << log;
    ASSERT_NE(at("language 1036 0 0 vodid-host"), std::string::npos) << log;
    EXPECT_LT(at("language 1031"), at("ambient -709 usermode 1"));
    EXPECT_LT(at("ambient -709 usermode 1"), at("ambient -709 usermode 0"));
    EXPECT_LT(at("ambient -709 usermode 0"), at("language 1036"));

    // Started in run mode, the control is told once it holds the host object.
    std::filesystem::remove(file("control.log"));
    // runHost is called directly because host() would put --progid first and so turn --run into a
    // later switch.
    r = runHost({"--run", "--progid", kProgId, "--quit"}, {controlLogEnv()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(controlLog().find("ambient -709 usermode 1"), std::string::npos) << controlLog();
}

TEST_F(DisplayHostTest, BadCommandLinesGetTheUsageAndExitCode2) {
    // The cases are no arguments, an option without its value, an unknown option and a size that
    // is not numeric. The first element spells out its type so that the others can be plain
    // braces. host() would add a ProgID and spoil the first three.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--progid"}, {"--frobnicate"}, {"--progid", "X", "--size", "big"}}) {
        const HostRun r = runHost(args);
        // Code 2 sets a wrong command line apart from a step that failed, which ends with 1.
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(r.has("usage: vodid-host")) << r.output;
    }
}

} // namespace
