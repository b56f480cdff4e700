// A small control for the display host's tests: it persists two properties, draws them, fires AskZQ
// when one changes in run mode, and writes what the host told it (ambient changes, rights answers,
// languages) to the file that VODID_TEST_CONTROL_LOG names.
#include "host/qmtbase/host_interfaces.h"
#include "platform/base/text_convert.h"
#include "platform/com/com_bstr.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/ui/ole_control.h"
#include "platform/ui/resources.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// {5E0C1A01-7B2D-4C11-9A3E-6D1F20A0B001} and following: the test control's class and interfaces.
constexpr IID IID_DHostTest = {0x5E0C1A02, 0x7B2D, 0x4C11, {0x9A, 0x3E, 0x6D, 0x1F, 0x20, 0xA0, 0xB0, 0x01}};
constexpr IID IID_DHostTestEvents = {
    0x5E0C1A03, 0x7B2D, 0x4C11, {0x9A, 0x3E, 0x6D, 0x1F, 0x20, 0xA0, 0xB0, 0x01}};
constexpr GUID LIBID_HostTest = {
    0x5E0C1A04, 0x7B2D, 0x4C11, {0x9A, 0x3E, 0x6D, 0x1F, 0x20, 0xA0, 0xB0, 0x01}};
// String id of the control's type name, used by both the type macro and the registration below.
constexpr UINT IDS_HOSTTEST = 41901;
// One constant feeds both the running control and its registry entry, so the two cannot disagree
// about how the host should treat it.
constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
// The top bit is set, so as an HRESULT the value is negative and callers see a failure.
constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);

const vodid::ui::StringResource strings{{IDS_HOSTTEST, u"Host Test Control"}};

// Appends one line and closes the file at once, so a test can read the log while the host still
// runs and nothing stays in a buffer if the process ends abruptly. Without the variable nothing is
// written.
void trace(const std::string& line) {
    const char* path = std::getenv("VODID_TEST_CONTROL_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

class CHostTestCtrl : public COleControl {
    DECLARE_DYNCREATE(CHostTestCtrl)

public:
    CHostTestCtrl() {
        InitializeIIDs(&IID_DHostTest, &IID_DHostTestEvents);
        SetInitialSize(300, 200);
    }

    // Paints from the two persisted properties and the host's mode alone, so a screenshot shows
    // which state the control is in.
    void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect&) override {
        // Run mode green, design mode grey; the level as a bar from the left.
        CBrush back(AmbientUserMode() ? RGB(0, 160, 0) : RGB(128, 128, 128));
        pDC->FillRect(rcBounds, &back);
        CRect bar = rcBounds;
        // The level is held between 0 and 100 so that the bar stays inside the bounds: at width
        // 300, level 50 gives 150 and level 250 gives 300. Multiplying before dividing matters,
        // since 50 / 100 is 0 in integers.
        bar.right = bar.left + rcBounds.Width() * (m_level < 0 ? 0 : m_level > 100 ? 100 : m_level) / 100;
        bar.top += rcBounds.Height() / 2;
        CBrush fill(RGB(0, 0, 255));
        pDC->FillRect(bar, &fill);
        // Without this the text would be drawn on a box of the background colour and hide part of
        // what lies beneath.
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextColor(RGB(255, 255, 255));
        pDC->TextOut(rcBounds.left + 8, rcBounds.top + 8, m_label);
    }

    // The same code loads and saves, depending on the exchange object. The version goes first so
    // that it is known before any property is exchanged. The defaults match the members' initial
    // values, so a property absent on loading leaves the control as if newly made.
    void DoPropExchange(CPropExchange* pPX) override {
        ExchangeVersion(pPX, 0x00010000);
        COleControl::DoPropExchange(pPX);
        PX_String(pPX, u"Label", m_label, CString(u"new"));
        PX_Long(pPX, u"Level", m_level, 0);
    }

    void OnAmbientPropertyChange(DISPID dispid) override {
        trace("ambient " + std::to_string(dispid) + " usermode " + std::to_string(AmbientUserMode() ? 1 : 0));
        // The background colour depends on the user mode, so a change of mode must repaint.
        InvalidateControl();
    }

    // Returns a newly allocated string that the caller has to free.
    BSTR GetLabel() { return m_label.AllocSysString(); }
    // The new value and the modified flag are in place before the event fires, so a host that
    // saves the control from within its event handler stores the new label. SetLevel keeps the
    // same order.
    void SetLabel(LPCTSTR label) {
        m_label = label;
        SetModifiedFlag();
        InvalidateControl();
        changed();
    }
    LONG GetLevel() { return m_level; }
    // The level is stored as given, even outside 0 to 100; only the drawing limits it.
    void SetLevel(LONG level) {
        m_level = level;
        SetModifiedFlag();
        InvalidateControl();
        changed();
    }

    // A run-time change asks the host to save the control.
    void changed() {
        // The id and the parameter list must agree with the AskZQ entry in the event map, and the
        // arguments must follow the list in order and type. In design mode nothing is fired.
        if (AmbientUserMode()) FireEvent(10000, EVENT_PARAM(VTS_BSTR VTS_I4), u"OCXCHANGED", LONG(0));
    }

    // The host's object: ask it for its rights object and put the rights of the test to it.
    HRESULT takeHostObject(IUnknown* host) {
        // A null host, or one without the interface, leaves the pointer null. That is logged and
        // still answered with S_OK, so the host sees no error from the hand-over.
        CComQIPtr<IZQHostObject> object(host);
        if (!object) {
            trace("host object without services");
            return S_OK;
        }
        CComPtr<IUnknown> service;
        const HRESULT hr = object->GetService(ZQ_SERVICE_RIGHTS, &service);
        // A failed GetService leaves the service null, so the query gives null too and one check
        // covers both a missing service and one of the wrong kind.
        CComQIPtr<IZQRights> rights(service.p);
        if (!rights) {
            trace("no rights object " + std::to_string(static_cast<unsigned>(hr)));
            return S_OK;
        }
        for (const char16_t* name : {u"TC_PRINT", u"TC_RUNCONF", u"TC_ONOFF", u"TC_UNLISTED"}) {
            CComBSTR right(name);
            // The 7 is neither a grant nor a refusal from the host, so it appears in the log when
            // a call fails without setting an answer.
            LONG answer = 7;
            const HRESULT r = rights->CheckRight(right, 0, &answer);
            // Results are logged as unsigned decimals: S_OK is 0 and E_FAIL, 0x80004005, is
            // 2147500037.
            trace("right " + vodid::toUtf8(name) + " hr " + std::to_string(static_cast<unsigned>(r)) +
                  " answer " + std::to_string(answer));
        }
        return S_OK;
    }

    BEGIN_INTERFACE_PART(ZQControl, IZQControl)
    STDMETHOD(SetHostObject)(LONG, IUnknown* host) override {
        // The interface is implemented by an object nested in the control; the macro works out
        // pThis, the control around it.
        METHOD_PROLOGUE(CHostTestCtrl, ZQControl)
        return pThis->takeHostObject(host);
    }
    END_INTERFACE_PART(ZQControl)

    BEGIN_INTERFACE_PART(ZQLanguage, IZQControlLanguageChange)
    STDMETHOD(ChangeLanguage)(LCID language, LONG locale, LONG role, BSTR text) override {
        // A null BSTR stands for an empty string, so it is replaced before the conversion.
        trace("language " + std::to_string(language) + " " + std::to_string(locale) + " " +
              std::to_string(role) + " " + vodid::toUtf8(text ? text : u""));
        return S_OK;
    }
    END_INTERFACE_PART(ZQLanguage)

    BEGIN_OLEFACTORY(CHostTestCtrl)
    END_OLEFACTORY(CHostTestCtrl)
    DECLARE_OLECTLTYPE(CHostTestCtrl)
    DECLARE_DISPATCH_MAP()
    DECLARE_EVENT_MAP()
    DECLARE_INTERFACE_MAP()

private:
    // Must stay equal to the default that DoPropExchange gives for Label.
    CString m_label{u"new"};
    LONG m_level = 0;
};

IMPLEMENT_DYNCREATE(CHostTestCtrl, COleControl)
IMPLEMENT_OLECREATE_EX(CHostTestCtrl, "VodidHostTest.TestCtrl", 0x5E0C1A01, 0x7B2D, 0x4C11, 0x9A, 0x3E, 0x6D,
                       0x1F, 0x20, 0xA0, 0xB0, 0x01)
IMPLEMENT_OLECTLTYPE(CHostTestCtrl, IDS_HOSTTEST, kMiscStatus)

BEGIN_DISPATCH_MAP(CHostTestCtrl, COleControl)
DISP_PROPERTY_EX(CHostTestCtrl, "Label", GetLabel, SetLabel, VT_BSTR)
DISP_PROPERTY_EX(CHostTestCtrl, "Level", GetLevel, SetLevel, VT_I4)
END_DISPATCH_MAP()

BEGIN_EVENT_MAP(CHostTestCtrl, COleControl)
EVENT_CUSTOM_ID("AskZQ", 10000, FireAskZQ, VTS_BSTR VTS_I4)
END_EVENT_MAP()

BEGIN_INTERFACE_MAP(CHostTestCtrl, COleControl)
INTERFACE_PART(CHostTestCtrl, IID_IZQControl, ZQControl)
INTERFACE_PART(CHostTestCtrl, IID_IZQControlLanguageChange, ZQLanguage)
END_INTERFACE_MAP()

BOOL CHostTestCtrl::CHostTestCtrlFactory::UpdateRegistry(BOOL bRegister) {
    // Apartment threading means that a control is called on the thread that created it, which is
    // why its members need no lock. The final 1 and 0 are the type library's version.
    if (bRegister)
        return AfxOleRegisterControlClass(nullptr, m_clsid, m_lpszProgID, IDS_HOSTTEST, 0,
                                          afxRegInsertable | afxRegApartmentThreading, kMiscStatus,
                                          LIBID_HostTest, 1, 0);
    return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
}

namespace {
class CHostTestModule : public COleControlModule {};
// The framework expects one global module object in the library; it is constructed on loading,
// before an exported function can be called.
CHostTestModule theModule;
} // namespace

extern "C" {
// Exported by plain name for the host to look up. The state switch must come first: it makes this
// library's module state current until the function returns, so the registration covers the
// factories of this library and not those of the program that loaded it.
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : kSelfRegClassError;
}
__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : kSelfRegClassError;
}
// The returned class factory carries a reference that the caller has to release.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllGetClassObject(rclsid, riid, ppv);
}
// Answers S_OK only when no object of the library is in use; unloading earlier would leave the
// host with pointers into code that is gone.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}
}
