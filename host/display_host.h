// The display host: embeds one control, gives it a client site, an in-place site and ambient
// properties, hands it the host object (IZQControl) and the language (IZQControlLanguageChange),
// persists it as a property bag file or a stream file, saves it when it asks (AskZQ), shows it in a
// frame window and switches it between design and run mode.
//
// A stream file holds the control's class id (16 bytes, WriteClassStm) followed by what the control's
// IPersistStreamInit::Save writes. A property bag file is CPropertyBagFile's text; its first line
// "# vodid-host property bag" tells the two apart on load.
#pragma once

#include "host/bag_file.h"
#include "host/host_options.h"
#include "host/host_rights.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

class CWnd;
class IOleObject;

namespace vodid::host {

class ControlSite;
class HostFrame;

class DisplayHost {
public:
    DisplayHost(const HostOptions& options, std::ostream& log);
    ~DisplayHost();
    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;

    // Registration through the module's own entry points (VODID_REGISTRY names the registry).
    HRESULT registerModule(const std::string& path, bool registerIt);

    // Creates the control of the ProgID, gives it its site, loads it from initialFile (or starts it
    // new when empty), hands over the host object and the language and shows it in the frame.
    HRESULT create(const std::string& progId, const std::string& initialFile);
    // Tears the control down (close, site released, events unadvised); also done by the destructor.
    void destroy();

    HRESULT load(const std::string& path);
    HRESULT saveBag(const std::string& path);
    HRESULT saveStream(const std::string& path);
    HRESULT setUserMode(bool run);
    HRESULT changeLanguage(LCID language);
    // NAME=VALUE: VALUE is an integer, a decimal number, true/false, or else text.
    HRESULT setProperty(const std::string& assignment);
    HRESULT callMethod(const std::string& name);
    HRESULT getProperty(const std::string& name);
    HRESULT writePng(const std::string& path);
    HRESULT grabWindow(const std::string& path);

    bool userMode() const { return userMode_; }
    LCID language() const { return language_; }
    IUnknown* control() const;
    CWnd* frame() const;
    // Told when the control asked to be saved and the host did (the path, the HRESULT of the save).
    std::function<void(const std::string& path, HRESULT hr)> onAutosave;

    // Called by the site's event sink: an event the control fired.
    void onEvent(DISPID dispid, const DISPPARAMS* params);
    // Runs the save that AskZQ asked for (posted, so that it runs after the event's call returns).
    void autosave();
    // The frame's client area changed.
    void resize(int width, int height);
    void log(const std::string& line);

private:
    HRESULT loadInto(const std::string& path, bool initial);
    HRESULT adviseEvents();
    // Invoke by name; the log line tells the result or the failure (with an automation error's code
    // and text).
    HRESULT invoke(const std::string& what, const std::string& name, WORD flags, VARIANT* argument);

    HostOptions options_;
    std::ostream& log_;
    bool userMode_ = false;
    LCID language_ = 1033;
    std::string loadedFile_;
    bool loadedAsBag_ = true;
    CComPtr<IUnknown> control_;
    CComPtr<IOleObject> oleObject_;
    CComPtr<ControlSite> site_;
    CComPtr<IZQHostObject> hostObject_;
    CComPtr<IConnectionPoint> eventPoint_;
    DWORD eventCookie_ = 0;
    std::unique_ptr<HostFrame> frame_;
    bool autosavePending_ = false;
};

} // namespace vodid::host
