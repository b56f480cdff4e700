// The display host's command line: settings, then the steps it runs in the order given.
#pragma once

#include "platform/base/win_types.h"

#include <string>
#include <vector>

namespace vodid::host {

struct HostStep {
    enum class Kind {
        Register,   // --register MODULE: DllRegisterServer of the module
        Unregister, // --unregister MODULE
        Load,       // --load FILE: a property bag file or a stream file (told by its first line)
        SaveBag,    // --save-bag FILE
        SaveStream, // --save-stream FILE
        Run,        // --run: ambient UserMode on, and the control told
        Design,     // --design: ambient UserMode off, and the control told
        Language,   // --language LCID (after creation): the host names a new language
        Set,        // --set NAME=VALUE: a property put through the control's IDispatch
        Call,       // --call NAME: a method without arguments through the control's IDispatch
        Get,        // --get NAME: a property get through the control's IDispatch, logged
        Png,        // --png FILE: a picture of the control (IViewObject::Draw into a memory DC)
        Grab,       // --grab FILE: a picture of the frame window as shown, child windows included
        Wait,       // --wait MS: let the control run for a while
        Quit,       // --quit
    };
    Kind kind;
    std::string value;
};

struct HostOptions {
    std::string progId;            // --progid: the control to create; empty: only (un)register
    std::string rightsFile;        // --rights: the rights object's answers; empty: no rights object
    LCID language = 1033;          // --language before --progid: the language the control starts in
    std::string autosaveFile;      // --autosave: where AskZQ saves (default: the file loaded)
    bool quitAfterSave = false;    // --quit-after-save: quit after the first save that AskZQ asks for
    bool serve = false;            // --serve (or -Embedding): the probe class hands the control to others
    bool startInRunMode = false;   // --run before --progid: UserMode is on from the start
    int width = 600, height = 450; // --size WxH: the control's extent in pixels
    int timeoutMs = 0;             // --timeout MS: give up (exit 3) when not done by then; 0: never
    std::string logFile;           // --log FILE: the host's log (default: standard output)
    std::vector<HostStep> steps;   // in command-line order; Register/Unregister run before creation
};

// Parses argv (without Qt's own arguments, which the caller removes first). False with a message in
// error on bad input; the caller prints usage() and exits with 2.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);
std::string hostUsage();

} // namespace vodid::host
