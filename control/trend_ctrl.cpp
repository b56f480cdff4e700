// The control object: construction and defaults, the routing of window messages and OLE verbs into the
// trend graph's windows handler, the control class's factory, type information and property pages, and
// the order of shutdown.
#include "control/trend_ctrl.h"

#include "control/annotations.h"
#include "control/config_folder.h"
#include "control/control_resources.h"
#include "control/module_helpers.h"
#include "control/vodid_lib.h"
#include "engine/core/debug_trace.h"
#include "engine/core/object_stream.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/grid.h"
#include "engine/graph/legend.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/windows_handler.h"
#include "platform/base/bstr.h"
#include "platform/locale/locale_info.h"
#include "platform/ui/dialog.h"
#include "platform/ui/cmd_ui.h"
#include "platform/ui/property_frame.h"
#include "trend/cluster_manager_client.h"
#include "trend/cursor_value.h"
#include "trend/qual_sets.h"
#include "trend/trend_graph.h"
#include "trend/trend_graph_class_factory.h"
#include "trend/trend_server.h"

// Lets the framework create the control from its runtime class, which is how the class factory
// makes an instance without naming the constructor.
IMPLEMENT_DYNCREATE(CTRENDCtrl, COleControl)

// ---- class registration -----------------------------------------------------------------------------

// Activate when visible, set client site first, inside-out, cannot link inside, recompose on resize,
// alignable.
static constexpr DWORD kMiscStatus = 0x28191;

// Ties the CLSID to the ProgID and defines the factory's GetNewGuid-free lookup data used when a
// host asks DllGetClassObject for the control.
IMPLEMENT_OLECREATE_EX(CTRENDCtrl, "VODID.VODIDCtrl", 0x78D13557, 0x527F, 0x11D2, 0x88, 0xF8, 0, 0, 0, 0, 0,
                       0)
IMPLEMENT_OLETYPELIB(CTRENDCtrl, LIBID_VODIDLib, kVodidLibMajor, kVodidLibMinor)
IMPLEMENT_OLECTLTYPE(CTRENDCtrl, IDS_VODID_CONTROL, kMiscStatus)

// Graph page, Pens page, the framework's stock font page.
static constexpr CLSID kGraphPage = {0x78D1355A, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
static constexpr CLSID kPensPage = {
    0xC8020A1C, 0xEB74, 0x11D2, {0x87, 0x00, 0x00, 0x50, 0x04, 0x1B, 0x62, 0x72}};
// The count must equal the number of entries that follow. ShowPropertyFrame keeps its own list of
// the same three pages in the same order, so a page added here has to be added there too.
BEGIN_PROPPAGEIDS(CTRENDCtrl, 3)
PROPPAGEID(kGraphPage)
PROPPAGEID(kPensPage)
PROPPAGEID(CLSID_StockFontPage)
END_PROPPAGEIDS(CTRENDCtrl)

BOOL CTRENDCtrl::CTRENDCtrlFactory::UpdateRegistry(BOOL bRegister) {
    // DllRegisterServer and DllUnregisterServer come here through UpdateRegistryAll, with TRUE and
    // FALSE. Registration needs the full description, including the apartment threading model and
    // the type library version, while removal needs just the CLSID and the ProgID.
    if (bRegister)
        return AfxOleRegisterControlClass(nullptr, m_clsid, m_lpszProgID, IDS_VODID_CONTROL, 3,
                                          afxRegInsertable | afxRegApartmentThreading, kMiscStatus,
                                          LIBID_VODIDLib, kVodidLibMajor, kVodidLibMinor);
    return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
}

// Adds two interfaces to those of COleControl. A query for another IID falls through to the base
// class's map.
BEGIN_INTERFACE_MAP(CTRENDCtrl, COleControl)
INTERFACE_PART(CTRENDCtrl, IID_IZQControl, ZQControl)
INTERFACE_PART(CTRENDCtrl, IID_IZQControlLanguageChange, ZQLanguage)
END_INTERFACE_MAP()

BEGIN_MESSAGE_MAP(CTRENDCtrl, COleControl)
ON_OLEVERB(32105, OnEditVerb)
ON_OLEVERB(32104, OnPropertiesVerb)
ON_OLEVERB(32109, OnQuickSettingsVerb)
ON_UPDATE_COMMAND_UI_RANGE(32000, 33050, OnUpdatePopup)
ON_UPDATE_COMMAND_UI_RANGE(1100, 1109, OnUpdatePopup)
END_MESSAGE_MAP()

// ---- construction -----------------------------------------------------------------------------------

CTRENDCtrl::CTRENDCtrl() : m_fontText(&m_xFontNotification), m_fontCaption(&m_xFontNotification) {
    // Tells the framework which dispinterface describes the properties and methods and which one
    // the events are fired on.
    InitializeIIDs(&DIID__DTREND, &DIID__DTRENDEvents);
    SetInitialSize(600, 450);

    // Every control installs its own factory in both engine slots; the control keeps one reference.
    m_pFactory = new CQCTRENDGraphClassFactory();
    // This reference belongs to the control and is given back at the end of the destructor. The
    // two engine slots below are set to the same object.
    m_pFactory->addRef();
    QCSetTimeSeriesClassFactory(m_pFactory);
    QCSetGraphClassFactory(m_pFactory);

    // The graph is made after the factory is in the slots, so that whatever it creates through
    // them comes from this control's factory. It is handed to m_graphManager below, which releases
    // it; m_pGraph is a plain pointer for use and must not be deleted here.
    m_pGraph = new CQCTRENDGraph(this);
    m_pGraph->setControl(this);
    m_pGraph->init();
    m_pGraph->setGraphName(u"VodidGraph");
    m_pGraph->setShowGraphName(false);
    m_graphManager.addGraph(m_pGraph);
    // Called on the class and not on this graph, so the extension is not a setting of the one
    // instance.
    CQCGraph::setChartFileExtension(u"qct");

    // Made before the cluster manager client, whose loader callback ends up in this store through
    // LoadQualitySets.
    m_qualSets = std::make_unique<CQualSetsStore>();
    // The manager's events arrive on the control's thread; the store is built once the manager is ready.
    m_clusterMgr = std::make_unique<CClusterManagerClient>();
    // Both callbacks capture this, so they may run only while the control exists. The destructor
    // clears this one first.
    m_clusterMgr->setActiveServerChangeHandler(
        [this](LONG /*reason*/, bool failed) { OnActiveServerChange(failed); });
    m_clusterMgr->setQualitySetsLoader([this] { LoadQualitySets(); });
    ResetLanguageSettings();
    SetObjectStreamTextMode(false);
}

CTRENDCtrl::~CTRENDCtrl() {
    // An event that comes in while the server is let go below must not reach a control being destroyed.
    m_clusterMgr->setActiveServerChangeHandler({});
    // The order matters: the server is released while m_graphManager still holds the graph, and
    // the manager connection goes after the server. The factory comes last in this body, and the
    // graph manager, being a member, is destroyed only after the body has ended.
    FreeChartBlob();
    if (m_pGraph) m_pGraph->getVodidServer().releaseVodidServer(false);
    m_qualSets.reset();
    ReleaseClusterManager();
    m_pPensPopup.reset();
    // The graph manager releases the graph; the factory goes with the control's reference.
    if (m_pFactory) m_pFactory->release();
}

CTRENDServer* CTRENDCtrl::GetServer() const {
    return &m_pGraph->getVodidServer();
}

// Asks the host's ambient property each time and stores nothing, so a switch between design and
// run mode takes effect at the next call.
BOOL CTRENDCtrl::IsRunMode() {
    return AmbientUserMode();
}

// Drops the connection but keeps the client object and its handlers, so constructClusterMgr can
// connect again later.
void CTRENDCtrl::ReleaseClusterManager() {
    m_clusterMgr->releaseClusterMgr();
}

// Reports two separate things: result receives the HRESULT of this attempt, while the return value
// says whether a manager is held afterwards. A caller that needs the reason for a failure must
// pass result; null is accepted.
BOOL CTRENDCtrl::constructClusterMgr(HRESULT* result) {
    const CString cluster = m_pGraph ? m_pGraph->getVodidServer().getClusterName() : CString();
    const HRESULT hr = m_clusterMgr->constructClusterMgr(cluster);
    if (result) *result = hr;
    return m_clusterMgr->hasManager() ? TRUE : FALSE;
}

// Null means that there is no connection, although the client object itself exists. Callers can
// thus test the pointer before using the manager.
CClusterManagerClient* CTRENDCtrl::GetClusterManager() const {
    return m_clusterMgr->hasManager() ? m_clusterMgr.get() : nullptr;
}

void CTRENDCtrl::GetServerInfo(const CString& cluster, CString& machine, CString& classId, CString& third) {
    m_clusterMgr->GetServerInfo(cluster, machine, classId, third);
}

void CTRENDCtrl::GetClusterNames(std::vector<CString>& names) {
    m_clusterMgr->GetClusterNames(names);
}

// The right's name is turned into a BSTR for the security call, and CComBSTR frees it on return.
// The third argument has no effect on the answer.
BOOL CTRENDCtrl::HasRight(const CString& right, LONG argument, BOOL /*report*/) {
    CComBSTR name(right.GetString());
    return m_secMgr.IsAllowed(name, argument);
}

CQualSets* CTRENDCtrl::GetQualSets() {
    return m_qualSets ? m_qualSets->get() : nullptr;
}

void CTRENDCtrl::LoadQualitySets() {
    if (!m_qualSets) return;
    // The store gets two steps to call: the first connects and tells whether a manager is there,
    // the second returns the path of the configuration database. FindConfigDatabase takes its
    // folder from the manager when one is held, so the path depends on the connection having been
    // tried first.
    m_qualSets->load([this] { return constructClusterMgr() != FALSE; },
                     [this] {
                         CComBSTR path;
                         // exists is filled in but does not decide anything here: the path is
                         // returned as found, and a null string becomes an empty one. CComBSTR
                         // owns the string that FindConfigDatabase allocates.
                         BOOL exists = FALSE;
                         FindConfigDatabase(&path.m_str, &exists);
                         return CString(path.m_str ? path.m_str : u"");
                     });
}

// Finds the database file and reports what the caller asked for; path and exists may be null. A
// path handed out is a fresh BSTR that the caller must free, and it is set even when the file is
// not there, so exists has to be checked separately.
void CTRENDCtrl::FindConfigDatabase(BSTR* path, BOOL* exists, FILETIME* lastWriteTime, BOOL* newer) {
    CString found;
    BOOL there = FALSE;
    // The folder is the one the cluster manager names (none when it cannot say); without a manager it
    // is the server file's.
    CString source = m_strServerFileName;
    if (m_clusterMgr->hasManager()) {
        CString configPath;
        m_clusterMgr->ConfigPath(configPath);
        source = ConfigPathFolder(configPath);
    }
    ::FindConfigDatabase(source, LoadModuleString(34114), found, there, lastWriteTime, newer);
    // The graph learns of a file only when it exists; after a failed search it keeps the file it
    // had.
    if (there && m_pGraph) m_pGraph->setCurrentGTSFile(found);
    if (path) *path = found.AllocSysString();
    if (exists) *exists = there;
}

void CTRENDCtrl::NotifyCursorDataChanged(CCursorValues* values) {
    if (!values) return;
    // GetIDispatch(FALSE) adds no reference, so the object must live until the event has been
    // delivered. The release therefore follows the event and gives up the reference that the
    // caller handed over. A null argument fires nothing.
    FireCursorDataChanged(values->GetIDispatch(FALSE));
    values->ExternalRelease();
}

// ---- defaults ---------------------------------------------------------------------------------------

void CTRENDCtrl::OnResetState() {
    COleControl::OnResetState(); // stock properties, then DoPropExchange with the reset exchange

    // Set after the base class has reset the persistent properties, so these defaults win over
    // whatever that exchange wrote. Moving the base call to the end could overwrite them.
    m_pGraph->setBackColor(TranslateColor(RGB(0, 0, 0)));
    m_pGraph->setTextColor(TranslateColor(RGB(0xC0, 0xC0, 0xC0)));
    m_pGraph->setCaptionColor(TranslateColor(RGB(0xFF, 0xFF, 0)));
    m_pGraph->setBorderColor(TranslateColor(RGB(0xFF, 0xFF, 0xFF)));
    m_pGraph->setDSTMarkerColor(TranslateColor(RGB(0xFF, 0, 0xFF)));
    // The statistics box, the footnotes and the legend can be absent and are tested before use;
    // the grid is returned by reference and needs no test.
    if (CQCStatBox* box = m_pGraph->getStatBox()) {
        box->setTextColor(TranslateColor(RGB(0xC0, 0xC0, 0xC0)));
        box->setHeadingColor(RGB(0xFF, 0xFF, 0));
        box->setHeading(CString());
    }
    if (CQCFootnotes* notes = m_pGraph->getFootnotes()) notes->setColor(RGB(0xC0, 0xC0, 0xC0));
    CQCGrid& grid = m_pGraph->getGrid();
    grid.setColor(RGB(0x80, 0x80, 0x80));
    grid.setShowVerticalLines(true);
    grid.setShowHorizontalLines(true);
    grid.setRowCount(5);
    grid.setColumnCount(5);
    m_pGraph->setCaption(CString());
    m_pGraph->setUnits(CString());
    m_pGraph->setShowCaption(true);
    m_pGraph->setShowFootnotes(true);
    m_pGraph->setShowToolbar(true);
    m_pGraph->setDrawBorder(true);
    m_pGraph->setShowUnits(false);
    m_pGraph->setShowStatBox(false);
    m_pGraph->setShowGraphName(false);
    m_pGraph->setShowGrid(false);
    m_pGraph->setShowLegend(false);
    m_pGraph->setUseSingleAxis(true);
    m_pGraph->setAutoYScale(true);
    m_pGraph->setAutoXScale(true);
    m_pGraph->setShowXAxis(true);
    m_pGraph->setShowYAxis(true);
    m_pGraph->setShowDSTChanges(true);
    if (CQCLegend* legend = m_pGraph->getLegend()) legend->setPosition(1);
    m_pGraph->setChartDirection(0);
    m_pGraph->setDisplayType(TRENDNORMAL);
    m_pGraph->setPlotMax(0.0);
    m_pGraph->setPlotMin(0.0);
    m_pGraph->setMaxPointCount(10);
    QCDebugTrace(u"OnResetState() - clearing-out ClusterManager.\n");
    // A reset control starts unconnected. The next constructClusterMgr connects again, with the
    // cluster name that the graph's server then has.
    ReleaseClusterManager();
    SetAppearance(1);
}

// ---- fonts ------------------------------------------------------------------------------------------

void CTRENDCtrl::OnFontChanged() {
    COleControl::OnFontChanged();
    ApplyFonts();
}

// Passes the two font properties on to the chart parts. The fonts are handled independently, so a
// missing text font does not hold back the caption font. The statistics box takes from both: the
// text font for its body and the caption font for its heading.
void CTRENDCtrl::ApplyFonts() {
    if (!m_pGraph) return;
    CFont* text = CFont::FromHandle(m_fontText.GetFontHandle());
    CFont* caption = CFont::FromHandle(m_fontCaption.GetFontHandle());
    if (text) {
        m_pGraph->setTextFont(*text);
        if (CQCStatBox* box = m_pGraph->getStatBox()) box->setFont(*text);
        if (CQCFootnotes* notes = m_pGraph->getFootnotes()) notes->setFont(*text);
        // The engine returns its own annotations object; the font is set through the automation
        // wrapper around it, and skipped when there is no wrapper.
        if (auto* annotations = QCWrapperFromEngine<CAnnotations>(m_pGraph->getAnnotations()))
            annotations->SetTextFont(*text);
        if (CQCSeriesSet* pens = m_pGraph->getSeriesSet()) pens->setFont(*text);
    }
    if (caption) {
        m_pGraph->setCaptionFont(*caption);
        if (CQCStatBox* box = m_pGraph->getStatBox()) box->setHeadingFont(*caption);
    }
    InvalidateControl();
}

// ---- window messages --------------------------------------------------------------------------------

int CTRENDCtrl::OnCreate(LPCREATESTRUCT cs) {
    // The window must exist before it can own the graphs, and the owner is set before the toolbar
    // is created. Returning -1 makes the window creation fail.
    if (COleControl::OnCreate(cs) == -1) return -1;
    m_graphManager.setOwnerWindow(this);
    m_pGraph->createToolbar();
    return 0;
}

// Forwards one message to the graph's handler and does nothing when the graph or the handler is
// missing. The handler variable lives inside the if alone, so a function can use the macro next to
// its own names; the semicolon comes from the place of use.
#define VODID_HANDLER(call)                                                                                  \
    if (CQCWindowsHandler* handler = m_pGraph ? m_pGraph->getWindowsHandler() : nullptr) handler->call

// The chart handles mouse messages before the framework does, here and in the handlers below that
// forward them.
void CTRENDCtrl::OnLButtonDown(UINT flags, CPoint point) {
    VODID_HANDLER(onLButtonDown(flags, point, true));
    COleControl::OnLButtonDown(flags, point);
}
void CTRENDCtrl::OnLButtonUp(UINT flags, CPoint point) {
    VODID_HANDLER(onLButtonUp(flags, point, true));
    COleControl::OnLButtonUp(flags, point);
}
void CTRENDCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
    VODID_HANDLER(onLButtonDblClk(flags, point, true));
    COleControl::OnLButtonDblClk(flags, point);
}
void CTRENDCtrl::OnRButtonUp(UINT flags, CPoint point) {
    VODID_HANDLER(onRButtonUp(flags, point, true));
    COleControl::OnRButtonUp(flags, point);
}
void CTRENDCtrl::OnMouseMove(UINT flags, CPoint point) {
    VODID_HANDLER(onMouseMove(flags, point));
    COleControl::OnMouseMove(flags, point);
}
// The chart's cursor wins: TRUE ends the processing, since the base class would otherwise set its
// own cursor over it.
BOOL CTRENDCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CQCWindowsHandler* handler = m_pGraph ? m_pGraph->getWindowsHandler() : nullptr;
    if (handler && handler->onSetCursor(wnd, hitTest, message)) return TRUE;
    return COleControl::OnSetCursor(wnd, hitTest, message);
}
void CTRENDCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // Unlike key-up and the mouse messages, key-down goes to the framework first and to the chart
    // second.
    COleControl::OnKeyDown(ch, repeat, flags);
    VODID_HANDLER(onKeyDown(ch, repeat, flags));
}
void CTRENDCtrl::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
    VODID_HANDLER(onKeyUp(ch, repeat, flags));
    COleControl::OnKeyUp(ch, repeat, flags);
}
// The framework updates its focus state before the chart is told. The repaint lets the drawing
// follow the new state; losing the focus works the same way.
void CTRENDCtrl::OnSetFocus(CWnd* oldWnd) {
    COleControl::OnSetFocus(oldWnd);
    VODID_HANDLER(onSetFocus());
    InvalidateControl();
}
void CTRENDCtrl::OnKillFocus(CWnd* newWnd) {
    COleControl::OnKillFocus(newWnd);
    VODID_HANDLER(onKillFocus());
    InvalidateControl();
}
#undef VODID_HANDLER

BOOL CTRENDCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The graph's handler sees every command first; its answer does not stop the normal routing.
    if (CQCWindowsHandler* handler = m_pGraph ? m_pGraph->getWindowsHandler() : nullptr)
        handler->onCommand(static_cast<UINT>(wParam), lParam);
    return COleControl::OnCommand(wParam, lParam);
}

// The four arrow keys have consecutive codes, 0x25 left, 0x26 up, 0x27 right and 0x28 down, so one
// range test covers them. The message is dispatched here and TRUE reports it as used up; returning
// FALSE would let it be dispatched a second time. Key-up messages take the normal route.
BOOL CTRENDCtrl::PreTranslateMessage(MSG* pMsg) {
    // The arrow keys reach the chart, also inside a host dialog that would navigate with them.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam >= VK_LEFT && pMsg->wParam <= VK_DOWN) {
        ::TranslateMessage(pMsg);
        ::DispatchMessage(pMsg);
        return TRUE;
    }
    return COleControl::PreTranslateMessage(pMsg);
}

// ---- verbs and the property frame -------------------------------------------------------------------

BOOL CTRENDCtrl::OnEditVerb(LPMSG msg, HWND parent, LPCRECT rect) {
    return OnEdit(msg, parent, rect);
}

BOOL CTRENDCtrl::OnPropertiesVerb(LPMSG msg, HWND parent, LPCRECT rect) {
    return OnProperties(msg, parent, rect);
}

// The frame is modal, so Refresh runs once it has been closed and shows what was changed in it.
// The arguments are not used: the frame finds its owner and position itself.
BOOL CTRENDCtrl::OnProperties(LPMSG /*msg*/, HWND /*parent*/, LPCRECT /*rect*/) {
    ShowPropertyFrame();
    Refresh();
    return TRUE;
}

BOOL CTRENDCtrl::OnQuickSettingsVerb(LPMSG, HWND, LPCRECT) {
    ShowPensPopup();
    return TRUE;
}

// The own verbs in their order: Edit 0, Properties 1, Quick Settings 2.
HRESULT CTRENDCtrl::OnDoVerb(LONG iVerb, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect) {
    // Quick Settings needs the pens popup, which the module may not have.
    if (iVerb == 2 && !m_pPensPopup && !ControlDialogs().createPensPopup) return E_NOTIMPL;
    return COleControl::OnDoVerb(iVerb, lpMsg, hWndParent, lpRect);
}

void CTRENDCtrl::ShowPropertyFrame() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The language is set for the thread as well as passed to the frame below, so that both work
    // with the same one.
    SetThreadLocale(GetUILanguage());
    CWnd* owner = GetParent();
    ClosePensPopup();
    // Tells the host to disable its windows while the frame is open. PostModalDialog must follow
    // with the same window, so an early return between the two would leave the host disabled.
    PreModalDialog(owner ? owner->GetSafeHwnd() : nullptr);
    CRect own;
    GetWindowRect(&own);
    CRect ownerRect;
    if (owner) owner->GetWindowRect(&ownerRect);
    // No reference is added, so there is none to release after the call. The control itself
    // outlives the modal frame that edits it.
    LPDISPATCH dispatch = GetIDispatch(FALSE);
    IUnknown* objects[] = {dispatch};
    const CString caption = LoadModuleString(IDS_VODID_CONTROL);
    const CLSID pages[] = {kGraphPage, kPensPage, CLSID_StockFontPage};
    // The position is given relative to the owner: a control at 300 on the screen in an owner at
    // 250 gives 50. The 1 and the 3 are the lengths of objects and pages and must change with
    // them.
    OleCreatePropertyFrame(owner ? owner->GetSafeHwnd() : nullptr, own.left - ownerRect.left,
                           own.top - ownerRect.top, caption.GetString(), 1, objects, 3, pages,
                           GetUILanguage(), 0, nullptr);
    PostModalDialog(owner ? owner->GetSafeHwnd() : nullptr);
}

// ---- shutdown ---------------------------------------------------------------------------------------

void CTRENDCtrl::PostNcDestroy() {
    // Shuts down while the control object still exists, which may be some time before its
    // destructor runs. The popup goes first, then the manager is suspended, the server released
    // and the connection dropped.
    QCDebugTrace(u"CVodidCtrl::PostNcDestroy called - beginning shutdown...\n");
    COleControl::PostNcDestroy();
    if (m_pPensPopup) {
        m_pPensPopup->ClosePopup();
        m_pPensPopup.reset();
    }
    // GetClusterManager gives null without a connection, so Suspend is called only on a manager
    // that is held.
    if (CClusterManagerClient* manager = GetClusterManager()) manager->Suspend();
    // The destructor makes this call and the next one again, so both must bear being repeated.
    if (m_pGraph) m_pGraph->getVodidServer().releaseVodidServer(false);
    ReleaseClusterManager();
}

// ---- About box --------------------------------------------------------------------------------------

void CTRENDCtrl::AboutBox() {
    // The control is the dialog's parent, and DoModal returns when the box is closed, so a local
    // object is enough.
    CDialog about(kAboutBoxTemplate, this);
    about.DoModal();
}
