/*
 * Turns the command line into a HostOptions: settings land in named fields, and what has to happen
 * in sequence is appended to steps. parseHostOptions walks the arguments once, left to right, and
 * the position of --progid decides whether --run and --language are starting settings or later
 * steps. Numbers are checked by toInt during the walk, but a step keeps its value as the text
 * typed. The first bad argument stops the walk with a message in error; the checks that need the
 * whole line, such as steps without a control, come after the loop.
 */
#include "host/host_options.h"

#include <charconv>

namespace vodid::host {

namespace {

// Accepts s only if the whole text is one number within lo..hi, both ends included. v may already
// hold the parsed number when the range check fails, so callers use it only after true.
bool toInt(const std::string& s, long long lo, long long hi, long long& v) {
    int base = 10;
    std::string_view text = s;
    // The prefix is cut off by hand because from_chars does not accept "0x", even in base 16.
    // "0x409" is read as "409" in base 16 and gives 1033.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The end pointer check turns down trailing text: "12ab" parses as 12 but stops at "a". A
    // number too large for long long is caught by r.ec, and a bare "0x" leaves nothing to parse
    // and fails too.
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && v >= lo && v <= hi;
}

} // namespace

// This text is kept in step with parseHostOptions by hand: a new option needs a branch there and a
// line here.
std::string hostUsage() {
    return "usage: vodid-host [-platform NAME] [settings] [steps]   (or --help)\n"
           "A container for one ActiveX control: registers modules, creates the control, gives it a site,\n"
           "ambient properties, a host object with a rights object and a language, persists it and shows "
           "it.\n"
           "settings:\n"
           "  --progid PROGID      create this control (in-process, through VODID_REGISTRY)\n"
           "  --rights FILE        answer the control's rights questions from FILE (name = "
           "granted|refused|fail)\n"
           "  --language LCID      the language (before --progid: at start; after it: a language change)\n"
           "  --run                before --progid: start in run mode (UserMode on)\n"
           "  --autosave FILE      where the control's AskZQ request saves it (default: the file loaded)\n"
           "  --quit-after-save    quit once AskZQ made the host save\n"
           "  --size WxH           the control's size in pixels (default 600x450)\n"
           "  --timeout MS         exit with 3 when not done after MS milliseconds\n"
           "  --log FILE           write the host's log to FILE (default: standard output)\n"
           "  --serve              offer the control to other processes through the host's probe class\n"
           "                       (its Control property; -Embedding, as activation starts a server, too)\n"
           "steps, run in the order given once the control is shown:\n"
           "  --register MODULE    register a module (DllRegisterServer; runs before creation)\n"
           "  --unregister MODULE  unregister a module (DllUnregisterServer; runs before creation)\n"
           "  --load FILE          load the control from a property bag file or a stream file\n"
           "  --save-bag FILE      save the control as a property bag file\n"
           "  --save-stream FILE   save the control as a stream file\n"
           "  --run, --design      switch to run or design mode (ambient UserMode)\n"
           "  --set NAME=VALUE     put a property (VALUE: integer, decimal, true/false, else text)\n"
           "  --call NAME          call a method without arguments (its result is logged)\n"
           "  --get NAME           log a property's value\n"
           "  --png FILE           write a picture of the control as PNG (the control draws it)\n"
           "  --grab FILE          write a picture of the window as shown (child windows too) as PNG\n"
           "  --wait MS            let the control run for MS milliseconds\n"
           "  --quit               end the host (without it the host runs until its window is closed)\n"
           "A --load before the first other step is the initial state; without one the control starts new.\n";
}

// Fields are written as the walk goes, so after false the options may be partly filled. A repeated
// setting replaces the earlier one, except --progid, which may be given once.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error) {
    // Fetches the value after an option and moves i onto it, so the loop's own ++i then goes to
    // the next option. The value is taken whatever it looks like: in "--log --run" the log file is
    // named "--run". An empty argument counts as missing.
    const auto need = [&](size_t& i, std::string& value) {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = args[i] + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };
    using K = HostStep::Kind;
    // Becomes true at --progid and splits the line into before and after creation for --language
    // and --run.
    bool created = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Bound to the option before need moves i, so a still names the option in the comparisons
        // and messages after the value was taken.
        const std::string& a = args[i];
        std::string v;
        if (a == "--progid") {
            if (!need(i, v)) return false;
            if (!o.progId.empty()) {
                error = "only one --progid";
                return false;
            }
            o.progId = v;
            created = true;
        } else if (a == "--rights" || a == "--autosave" || a == "--log") {
            if (!need(i, v)) return false;
            (a == "--rights" ? o.rightsFile : a == "--autosave" ? o.autosaveFile : o.logFile) = v;
        } else if (a == "--quit-after-save") {
            o.quitAfterSave = true;
        } else if (a == "--serve" || a == "-Embedding") {
            o.serve = true;
        } else if (a == "--language") {
            long long lcid = 0;
            if (!need(i, v)) return false;
            // The upper bound is the largest 32-bit value, so the cast to LCID below loses
            // nothing.
            if (!toInt(v, 0, 0xFFFFFFFFll, lcid)) {
                error = "--language needs an LCID, e.g. 1033";
                return false;
            }
            // "--language 1031 --progid P" starts the control in 1031, while "--progid P
            // --language 1031" keeps 1033 at the start and adds a Language step.
            if (created)
                o.steps.push_back({K::Language, v});
            else
                o.language = static_cast<LCID>(lcid);
        } else if (a == "--size") {
            if (!need(i, v)) return false;
            // Splits at the first "x": "600x450" gives "600" and "450". So the width has to be
            // decimal, since "0x10x20" splits into "0" and "10x20" and fails the minimum of 1.
            const auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !toInt(v.substr(0, x), 1, 8192, w) ||
                !toInt(v.substr(x + 1), 1, 8192, h)) {
                error = "--size needs WIDTHxHEIGHT";
                return false;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--timeout" || a == "--wait") {
            long long ms = 0;
            if (!need(i, v)) return false;
            // The limit is one day, 86400000 ms, which fits an int. Zero is accepted for both
            // options.
            if (!toInt(v, 0, 24ll * 3600 * 1000, ms)) {
                error = a + " needs milliseconds";
                return false;
            }
            if (a == "--timeout")
                o.timeoutMs = static_cast<int>(ms);
            else
                o.steps.push_back({K::Wait, v});
        } else if (a == "--register" || a == "--unregister" || a == "--load" || a == "--save-bag" ||
                   a == "--save-stream" || a == "--png" || a == "--grab" || a == "--call" || a == "--get") {
            if (!need(i, v)) return false;
            // The last arm is the fallback: an option added to the condition above without an arm
            // of its own here would become a Call step.
            const K kind = a == "--register"      ? K::Register
                           : a == "--unregister"  ? K::Unregister
                           : a == "--load"        ? K::Load
                           : a == "--save-bag"    ? K::SaveBag
                           : a == "--save-stream" ? K::SaveStream
                           : a == "--png"         ? K::Png
                           : a == "--grab"        ? K::Grab
                           : a == "--get"         ? K::Get
                                                  : K::Call;
            o.steps.push_back({kind, v});
        } else if (a == "--set") {
            if (!need(i, v)) return false;
            // Only the name must be non-empty: "A=" passes and puts an empty text, "=5" does not.
            // front() may be called because need has refused an empty value.
            if (v.find('=') == std::string::npos || v.front() == '=') {
                error = "--set needs NAME=VALUE";
                return false;
            }
            o.steps.push_back({K::Set, v});
        } else if (a == "--run" || a == "--design") {
            // Only --run has a starting form; --design is a step wherever it stands.
            if (!created && a == "--run")
                o.startInRunMode = true;
            else
                o.steps.push_back({a == "--run" ? K::Run : K::Design, {}});
        } else if (a == "--quit") {
            o.steps.push_back({K::Quit, {}});
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    // Registering, unregistering and quitting work without a control; a step of another kind needs
    // one. A kind added to HostStep counts as needing a control unless it is excluded here.
    bool anyControlStep = false;
    for (const auto& s : o.steps)
        anyControlStep |= s.kind != K::Register && s.kind != K::Unregister && s.kind != K::Quit;
    if (o.progId.empty() && anyControlStep) {
        error = "these steps need a control: give --progid";
        return false;
    }
    // Settings alone do not count as work: without a control there must be at least one step.
    if (o.progId.empty() && o.steps.empty()) {
        error = "nothing to do";
        return false;
    }
    return true;
}

} // namespace vodid::host
