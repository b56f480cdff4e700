// The display host with the Vodid module itself: what a display engineer does with it. Built only
// where the module is part of the build.
#ifdef VODID_CONTROL_MODULE

#include "host_process.h"

#include "platform/gdi/gui_app.h"

#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using hosttest::HostRun;

// The local addresses (kernel hex form) of the sockets listening on a TCP port, IPv4 and IPv6.
std::vector<std::string> listenersOn(int port) {
    std::vector<std::string> out;
    char portHex[8];
    // The kernel's tables write ports as four upper-case hex digits, so 5900 has to be looked for
    // as 170C.
    std::snprintf(portHex, sizeof portHex, "%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(hosttest::readFile(table));
        std::string line;
        std::getline(lines, line); // heading
        while (std::getline(lines, line)) {
            // The first four columns are the slot, the local and remote address with port, and the
            // state. The rest of the line is not needed.
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.find(':');
            // State 0A is a listening socket. The check leaves out connections that use the same
            // port, whose addresses say nothing about where the server listens.
            if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == portHex)
                out.push_back(local.substr(0, colon));
        }
    }
    return out;
}
using hosttest::readFile;

// Registers the real module in each test's own registry. The tests judge the chart by its pixels
// and its saved files.
class VodidInHost : public hosttest::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        const HostRun reg = runHost({"--register", VODID_CONTROL_MODULE});
        ASSERT_EQ(reg.exitCode, 0) << reg.output;
    }
    HostRun host(std::vector<std::string> args) {
        args.insert(args.begin(), {"--progid", "VODID.VODIDCtrl"});
        return runHost(args);
    }
};

TEST_F(VodidInHost, DrawsTheDefaultChartAndRoundTripsAsBagAndStream) {
    const auto f = [&](const char* name) { return file(name).string(); };
    HostRun r =
        host({"--png", f("chart.png"), "--save-bag", f("a.bag"), "--save-stream", f("a.stm"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::filesystem::copy_file(f("chart.png"),
                               std::string(VODID_ARTIFACTS_DIR) + "/host_vodid_default_chart.png",
                               std::filesystem::copy_options::overwrite_existing);
    vodid::gdi::ensureGuiApp();
    const QImage image(QString::fromStdString(f("chart.png")));
    ASSERT_FALSE(image.isNull());
    // Each comparison adds 0 or 1, so the sums are pixel counts.
    int black = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            black += p == qRgb(0, 0, 0);
            white += p == qRgb(255, 255, 255);
        }
    EXPECT_GT(black, image.width() * image.height() / 2) << "a black chart";
    // The bound comes to width plus height, half the length of the outline: for a 320x200 picture
    // 520 pixels, where a border one pixel wide has about 1040.
    EXPECT_GT(white, 2 * (image.width() + image.height()) / 2) << "with a white border";

    const std::string bag = readFile(f("a.bag"));
    EXPECT_NE(bag.find("TProp[0] = str:"), std::string::npos) << bag;
    // The bag has to hold readable properties only; the two names looked for here must not appear
    // in it.
    EXPECT_EQ(bag.find("GRAPH_CONTENTS ="), std::string::npos) << "no blob in a bag";
    EXPECT_EQ(bag.find("DataPoints"), std::string::npos);

    r = host({"--load", f("a.bag"), "--save-bag", f("b.bag"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Loading the stream and saving a bag allows the two forms to be compared as text.
    r = host({"--load", f("a.stm"), "--save-stream", f("b.stm"), "--save-bag", f("c.bag"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The time axis follows the clock: its start and end dates are the moment of each save.
    const auto withoutDates = [](const std::string& text) {
        std::istringstream in(text);
        std::string out, line;
        while (std::getline(in, line))
            if (line.find("str:StartDate,") == std::string::npos &&
                line.find("str:EndDate,") == std::string::npos)
                out += line + "\n";
        return out;
    };
    EXPECT_EQ(withoutDates(readFile(f("b.bag"))), withoutDates(bag));
    EXPECT_EQ(withoutDates(readFile(f("c.bag"))), withoutDates(bag)) << "the stream holds the same tree";
    // The stream holds the changing dates as well, so its bytes cannot be compared; equal length
    // is what can be asked of it.
    EXPECT_EQ(readFile(f("b.stm")).size(), readFile(f("a.stm")).size());
}

// The chart `make demo` opens: three pens, each drawn at design time through its ten sample points.
TEST_F(VodidInHost, TheBundledDemoChartDrawsItsThreePens) {
    const std::string png = file("demo.png").string();
    const HostRun r = host({"--load", std::string(VODID_SOURCE_DIR) + "/host/demo/three_pens.bag", "--size",
                            "800x600", "--png", png, "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::filesystem::copy_file(png, std::string(VODID_ARTIFACTS_DIR) + "/host_demo_chart.png",
                               std::filesystem::copy_options::overwrite_existing);
    vodid::gdi::ensureGuiApp();
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.width(), 800);
    // The colours must match those in the demo file exactly, since pixels are counted by equality
    // and blended edge pixels are not counted.
    const QRgb pens[] = {qRgb(255, 64, 64), qRgb(64, 220, 64), qRgb(64, 160, 255)};
    for (QRgb pen : pens) {
        // Only the left 600 of the 800 columns are searched. The legend may show the same colours,
        // and would otherwise hide a pen that drew nothing.
        int inPlot = 0; // left of the legend
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 600; ++x)
                inPlot += image.pixel(x, y) == pen;
        EXPECT_GT(inPlot, 200) << std::hex << pen;
    }
}

// The demo without a display serves the chart over VNC: the chart draws there too (its toolbar is brought
// up to date while the chart paints).
TEST_F(VodidInHost, TheDemoChartDrawsOnTheVncPlatform) {
    // The plugin is an optional part of a Qt installation, so its absence skips the test and does
    // not fail it.
    if (!std::filesystem::exists(QT_VNC_PLUGIN))
        GTEST_SKIP() << "no VNC platform plugin at " << QT_VNC_PLUGIN;
    // The address has port 0, which makes the system choose a free one; getsockname then tells
    // which. The socket is closed again so that the VNC server can bind that port.
    int port = 0;
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    const std::string png = file("vnc.png").string();
    // The VNC server asks for no password: it answers on loopback only.
    std::atomic<bool> running{true};
    // Only the watcher touches this list until it is joined, and the test reads it only
    // afterwards, so it needs no lock.
    std::vector<std::string> seen;
    // runHost blocks until the host has ended and its listening socket is gone, so the tables have
    // to be read from a second thread meanwhile.
    std::thread watcher([&] {
        while (running)
            for (const std::string& address : listenersOn(port))
                if (std::find(seen.begin(), seen.end(), address) == seen.end()) seen.push_back(address);
    });
    // The -platform argument takes precedence over the offscreen setting that runHost puts in the
    // environment. The wait keeps the server up long enough for the watcher to see it and for the
    // chart to paint before the grab.
    const HostRun r = runHost({"-platform", "vnc:port=" + std::to_string(port), "--progid", "VODID.VODIDCtrl",
                               "--load", std::string(VODID_SOURCE_DIR) + "/host/demo/three_pens.bag",
                               "--size", "800x600", "--wait", "1500", "--grab", png, "--quit"},
                              {}, 30000);
    // The flag has to be cleared before the join, or the watcher would loop for ever.
    running = false;
    watcher.join();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty()) << "nothing listened on port " << port;
    for (const std::string& address : seen)
        EXPECT_EQ(address, "0100007F") << "the VNC server listens beyond loopback";
    vodid::gdi::ensureGuiApp();
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.width(), 800);
    // One pen is enough here: the test asks whether the chart paints at all on this platform,
    // again left of the legend only.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 600; ++x)
            red += image.pixel(x, y) == qRgb(255, 64, 64);
    EXPECT_GT(red, 200);
}

} // namespace

#endif
