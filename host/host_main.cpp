/*
 * Runs the display host from the command line, from the options through the scripted steps to the
 * process exit code. Registration steps run first. After that one DisplayHost is created, and the
 * remaining steps act on it in order, with window messages delivered before each one. Two codes
 * are shared by the phases: exitCode holds failures (1 for a failed operation, 2 for bad options
 * or an unwritable log, 3 for the time-out), while quitCode holds what WM_QUIT carried and counts
 * only if nothing failed.
 */
#include "host/host_main.h"

#include "host/display_host.h"
#include "host/host_probe.h"
#include "platform/com/apartment.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace vodid::host {

namespace {

using Clock = std::chrono::steady_clock;

// Delivers what is pending; false (with the code) once WM_QUIT was posted.
bool pump(int& exitCode) {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PM_REMOVE has already taken WM_QUIT off the queue, so a later call won't see it
            // again; the caller has to stop on false. While true is returned, exitCode keeps its
            // old value.
            exitCode = static_cast<int>(msg.wParam);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

} // namespace

int runHostProgram(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // A platform option with nothing after it is not consumed here and reaches
        // parseHostOptions like any other argument. The variable has to be set before ensureGuiApp
        // starts the toolkit.
        const std::string a = argv[i];
        // Qt's platform choice (-platform vnc, -platform xcb, ...) goes to the toolkit.
        if ((a == "-platform" || a == "--platform") && i + 1 < argc) {
            ::setenv("QT_QPA_PLATFORM", argv[++i], 1);
            continue;
        }
        args.push_back(a);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << hostUsage();
        return 0;
    }
    HostOptions options;
    std::string error;
    if (!parseHostOptions(args, options, error)) {
        std::cerr << "vodid-host: " << error << "\n" << hostUsage();
        return 2;
    }
    std::ofstream logFile;
    if (!options.logFile.empty()) {
        logFile.open(options.logFile, std::ios::app);
        if (!logFile) {
            std::cerr << "vodid-host: cannot write the log " << options.logFile << "\n";
            return 2;
        }
    }
    // The host keeps a reference to this stream, so logFile is declared outside the host's block
    // and outlives it.
    std::ostream& log = options.logFile.empty() ? std::cout : logFile;

    OleInitialize(nullptr);
    // A module's start-up may already need the toolkit (fonts, its message filter's window).
    gdi::ensureGuiApp();
    ui::installApartmentLoopHooks();
    int exitCode = 0;
    {
        DisplayHost host(options, log);
        // A failed registration does not stop the others, but it does prevent the control from
        // being created. Without a ProgID the run ends after this loop and other kinds of step are
        // ignored.
        for (const auto& s : options.steps) {
            if (s.kind != HostStep::Kind::Register && s.kind != HostStep::Kind::Unregister) continue;
            if (FAILED(host.registerModule(s.value, s.kind == HostStep::Kind::Register))) exitCode = 1;
        }
        if (exitCode != 0 || options.progId.empty()) {
            OleUninitialize();
            return exitCode;
        }

        // A --load before any other step is the state the control starts in.
        size_t next = 0;
        // With the steps Register, Load a, Run, next moves from 0 to 1, a becomes the initial file
        // and the step loop starts at 2 with Run. A Load further down goes through host.load
        // instead.
        std::string initial;
        while (next < options.steps.size() && (options.steps[next].kind == HostStep::Kind::Register ||
                                               options.steps[next].kind == HostStep::Kind::Unregister))
            ++next;
        if (next < options.steps.size() && options.steps[next].kind == HostStep::Kind::Load)
            initial = options.steps[next++].value;

        // Makes sure WM_QUIT is posted once, even if the control asks to be saved again before the
        // loop ends.
        bool quitAfterSave = false;
        host.onAutosave = [&](const std::string&, HRESULT hr) {
            if (FAILED(hr)) exitCode = 1;
            if (options.quitAfterSave && !quitAfterSave) {
                quitAfterSave = true;
                PostQuitMessage(exitCode);
            }
        };
        // The clock starts before create, so loading the control counts towards the time-out. With
        // 0 the deadline is the largest time point and is never reached.
        const auto deadline = options.timeoutMs > 0
                                  ? Clock::now() + std::chrono::milliseconds(options.timeoutMs)
                                  : Clock::time_point::max();
        bool running = true;
        int quitCode = 0;
        const auto timedOut = [&] {
            if (Clock::now() < deadline) return false;
            host.log("timeout after " + std::to_string(options.timeoutMs) + " ms");
            exitCode = 3;
            return true;
        };

        if (FAILED(host.create(options.progId, initial))) {
            exitCode = 1;
            running = false;
        } else if (options.serve) {
            const HRESULT hr = serveHostProbe(host);
            host.log(SUCCEEDED(hr) ? "serving the control to other processes" : "cannot serve the control");
            if (FAILED(hr)) {
                exitCode = 1;
                running = false;
            }
        }
        for (; running && next < options.steps.size(); ++next) {
            if (!pump(quitCode)) {
                running = false;
                break;
            }
            if (timedOut()) {
                running = false;
                break;
            }
            const HostStep& s = options.steps[next];
            HRESULT hr = S_OK;
            using K = HostStep::Kind;
            switch (s.kind) {
            // Already carried out before the control was created.
            case K::Register:
            case K::Unregister:
                break;
            case K::Load:
                hr = host.load(s.value);
                break;
            case K::SaveBag:
                hr = host.saveBag(s.value);
                break;
            case K::SaveStream:
                hr = host.saveStream(s.value);
                break;
            case K::Run:
                hr = host.setUserMode(true);
                break;
            case K::Design:
                hr = host.setUserMode(false);
                break;
            case K::Language:
                // Base 0 accepts both notations: 1033 and 0x409 give the same language, but a
                // leading 0 means octal.
                hr = host.changeLanguage(static_cast<LCID>(std::stoul(s.value, nullptr, 0)));
                break;
            case K::Set:
                hr = host.setProperty(s.value);
                break;
            case K::Call:
                hr = host.callMethod(s.value);
                break;
            case K::Get:
                hr = host.getProperty(s.value);
                break;
            case K::Png:
                hr = host.writePng(s.value);
                break;
            case K::Grab:
                hr = host.grabWindow(s.value);
                break;
            case K::Wait: {
                const auto until = Clock::now() + std::chrono::milliseconds(std::stoi(s.value));
                // Messages keep flowing during the wait, so the control stays live and a posted
                // autosave can run. WM_QUIT or the time-out cuts the wait short and also ends the
                // step loop.
                while (running && Clock::now() < until) {
                    if (!pump(quitCode) || timedOut())
                        running = false;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                break;
            }
            case K::Quit:
                running = false;
                break;
            }
            if (FAILED(hr)) {
                exitCode = 1;
                running = false;
            }
        }
        // Without --quit the host stays up: until its window is closed, a save that AskZQ asked for
        // with --quit-after-save, or the time-out.
        if (running && exitCode == 0 && options.timeoutMs == 0) {
            quitCode = ui::runMessageLoop();
        } else {
            // Polls instead of using runMessageLoop so that the deadline is checked about every 5
            // ms. A failed autosave ends this loop too, as it sets exitCode.
            while (running && exitCode == 0) {
                if (!pump(quitCode) || timedOut()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // A recorded failure wins over the quit code: after a time-out the result stays 3.
        if (exitCode == 0) exitCode = quitCode;
        // The control must be released while COM is still initialised, hence before
        // OleUninitialize.
        host.destroy();
    }
    OleUninitialize();
    return exitCode;
}

} // namespace vodid::host
