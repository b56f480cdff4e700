/*
 * Lets a host show and edit the settings of a trend control on a property page. Opening finds the
 * control behind the page's first object, loads part of the values directly from it and its graph,
 * and leaves the rest to DoDataExchange, which ties members to named properties. User input
 * arrives in OnCommand or OnWndMsg and mostly just marks the page as modified; a saving transfer
 * then writes the values, and ApplyDirectSettings adds those without a property binding and
 * notifies the host. Rights and the axis check boxes together decide which controls are enabled.
 * The cluster selection at the end also runs without a page window, once SetControl has been
 * called.
 */
#include "dialogs/trend_prop_page.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "dialogs/axis_props_dlg.h"
#include "dialogs/name_space_dlg.h"
#include "dialogs/tooltip_cnfg_dlg.h"
#include "engine/graph/series_set.h"
#include "platform/com/ole_object_factory.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <iterator>
#include <vector>

namespace {

using namespace vodid::ui;

constexpr UINT IDS_PAGE_NAME = 5, IDS_PAGE_CAPTION = 200;
constexpr UINT IDS_CHART_TYPE_LOCKED = 32853, IDS_TIME_CHART_SAMPLES = 32803, IDS_EVENT_CHART_UNITS = 32804,
               IDS_LOCATE_SERVER_FILE = 32108, IDS_ILLEGAL_FILE_NAME = 32107;
// Positions in the duration unit list. The code relies on 12 being the samples entry, the one unit
// an event chart accepts.
constexpr int kSamples = 12, kSeconds = 1;
// Positions in the chart type list, so they must follow the order of its two strings in kLists.
constexpr int kTimeItem = 0, kEventItem = 1;

// Label ids: one after another, in the table's order.
enum : int {
    // Each id is one more than the one before, so the caption colour label is IDC_TP_LABEL_FIRST +
    // 1 and the last label is IDC_TP_LABEL_FIRST + 20. That whole run of 21 ids must stay free of
    // other controls.
    IDL_CAPTION = IDC_TP_LABEL_FIRST,
    IDL_CAPTION_COLOR,
    IDL_DISPLAY_TYPE,
    IDL_CHART_TYPE,
    IDL_CHART_DIRECTION,
    IDL_UPDATE_RATE,
    IDL_UPDATE_RATE_TYPE,
    IDL_GRID_ROWS,
    IDL_GRID_COLUMNS,
    IDL_LEGEND_POSITION,
    IDL_LEADING_EDGE,
    IDL_TEXT_COLOR,
    IDL_BACK_COLOR,
    IDL_BORDER_COLOR,
    IDL_GRID_COLOR,
    IDL_CURSOR_COLOR,
    IDL_DST_COLOR,
    IDL_DURATION_LEN,
    IDL_DURATION_TYPE,
    IDL_PLOT_MIN,
    IDL_PLOT_MAX,
};

// Created without text; OnInitDialog fills it from kTexts, so a new label needs an entry there or
// it stays blank.
DialogItem label(int id, short x, short y) {
    return ltext(u"", id, x, y, 64, 8);
}
// The height of 100 covers the opened list, not just the closed box. The drop-down list style
// allows no typing, so a value is always a position in the list.
DialogItem list(int id, short x, short y, short cx = 70) {
    return comboBox(id, x, y, cx, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
}
// An ordinary button in the template; it becomes a colour picker when OnInitDialog subclasses it,
// which is done for the ids in kPickerIds.
DialogItem picker(int id, short x, short y) {
    return control(u"", id, u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, 36, 12);
}
DialogItem check(int id, short x, short y, short cx) {
    return autoCheckBox(u"", id, x, y, cx, 10);
}

// Three columns of values above three groups: the axis, the display options and the run-time
// permissions. Texts come from the string table at opening.
const DialogTemplate kGraphPage{
    WS_CHILD | DS_CONTROL,
    0,
    0,
    0,
    410,
    304,
    u"Graph",
    8,
    u"MS Sans Serif",
    {
        label(IDL_CAPTION, 7, 8),
        editText(IDC_TP_CAPTION, 74, 6, 70, 14, ES_AUTOHSCROLL),
        label(IDL_DISPLAY_TYPE, 7, 26),
        list(IDC_TP_DISPLAY_TYPE, 74, 24),
        label(IDL_CHART_TYPE, 7, 44),
        list(IDC_TP_CHART_TYPE, 74, 42),
        label(IDL_CHART_DIRECTION, 7, 62),
        list(IDC_TP_CHART_DIRECTION, 74, 60),
        label(IDL_LEGEND_POSITION, 7, 80),
        list(IDC_TP_LEGEND_POSITION, 74, 78),
        label(IDL_LEADING_EDGE, 7, 98),
        list(IDC_TP_LEADING_EDGE, 74, 96),

        label(IDL_UPDATE_RATE, 152, 8),
        editText(IDC_TP_UPDATE_RATE, 219, 6, 60, 14, ES_AUTOHSCROLL | ES_NUMBER),
        label(IDL_UPDATE_RATE_TYPE, 152, 26),
        list(IDC_TP_UPDATE_RATE_TYPE, 219, 24, 66),
        label(IDL_GRID_ROWS, 152, 44),
        editText(IDC_TP_GRID_ROWS, 219, 42, 60, 14, ES_AUTOHSCROLL | ES_NUMBER),
        label(IDL_GRID_COLUMNS, 152, 62),
        editText(IDC_TP_GRID_COLUMNS, 219, 60, 60, 14, ES_AUTOHSCROLL | ES_NUMBER),

        label(IDL_CAPTION_COLOR, 287, 8),
        picker(IDC_TP_CAPTION_COLOR, 356, 6),
        label(IDL_TEXT_COLOR, 287, 24),
        picker(IDC_TP_TEXT_COLOR, 356, 22),
        label(IDL_BACK_COLOR, 287, 40),
        picker(IDC_TP_BACK_COLOR, 356, 38),
        label(IDL_BORDER_COLOR, 287, 56),
        picker(IDC_TP_BORDER_COLOR, 356, 54),
        label(IDL_GRID_COLOR, 287, 72),
        picker(IDC_TP_GRID_COLOR, 356, 70),
        label(IDL_CURSOR_COLOR, 287, 88),
        picker(IDC_TP_CURSOR_COLOR, 356, 86),
        label(IDL_DST_COLOR, 287, 104),
        picker(IDC_TP_DST_COLOR, 356, 102),

        groupBox(u"", IDC_TP_AXIS_GROUP, 7, 122, 137, 176),
        check(IDC_TP_SINGLE_AXIS, 14, 134, 124),
        check(IDC_TP_SHOW_X_AXIS, 14, 147, 124),
        check(IDC_TP_AUTO_X_SCALE, 14, 160, 124),
        ltext(u"", IDL_DURATION_LEN, 14, 176, 60, 8),
        editText(IDC_TP_DURATION_LEN, 78, 174, 60, 14, ES_AUTOHSCROLL | ES_NUMBER),
        ltext(u"", IDL_DURATION_TYPE, 14, 194, 60, 8),
        list(IDC_TP_DURATION_TYPE, 78, 192, 60),
        check(IDC_TP_SHOW_Y_AXIS, 14, 210, 124),
        check(IDC_TP_AUTO_Y_SCALE, 14, 223, 124),
        ltext(u"", IDL_PLOT_MIN, 14, 239, 60, 8),
        editText(IDC_TP_PLOT_MIN, 78, 237, 60, 14, ES_AUTOHSCROLL),
        ltext(u"", IDL_PLOT_MAX, 14, 257, 60, 8),
        editText(IDC_TP_PLOT_MAX, 78, 255, 60, 14, ES_AUTOHSCROLL),
        pushButton(u"", IDC_TP_AXIS_PROPS, 14, 276, 124, 14),

        groupBox(u"", IDC_TP_OPTIONS_GROUP, 150, 122, 137, 176),
        check(IDC_TP_SHOW_CAPTION, 157, 134, 124),
        check(IDC_TP_SHOW_LEGEND, 157, 147, 124),
        check(IDC_TP_SHOW_BORDER, 157, 160, 124),
        check(IDC_TP_SHOW_CURSOR, 157, 173, 124),
        check(IDC_TP_SHOW_FOOTNOTES, 157, 186, 124),
        check(IDC_TP_SHOW_DST, 157, 199, 124),
        check(IDC_TP_SLIDER_UTC, 157, 212, 124),
        check(IDC_TP_DATA_REDUCTION, 157, 225, 124),
        check(IDC_TP_SHOW_GRID, 157, 238, 124),
        check(IDC_TP_GRID_HORIZONTAL, 157, 251, 124),
        check(IDC_TP_GRID_VERTICAL, 157, 264, 124),
        pushButton(u"", IDC_TP_TOOLTIP_CONFIG, 157, 278, 60, 14),
        pushButton(u"", IDC_TP_VODID_SERVER, 221, 278, 60, 14),

        groupBox(u"", IDC_TP_PERMISSIONS_GROUP, 293, 122, 110, 176),
        check(IDC_TP_ALLOW_CONFIG, 300, 134, 98),
        check(IDC_TP_SAVE_RUNTIME, 300, 147, 98),
        check(IDC_TP_SHOW_TOOLBAR, 300, 160, 98),
        check(IDC_TP_ALLOW_COPY, 300, 173, 98),
        check(IDC_TP_ALLOW_PRINT, 300, 186, 98),
        check(IDC_TP_ALLOW_STATS, 300, 199, 98),
        check(IDC_TP_ALLOW_ZOOM, 300, 212, 98),
        check(IDC_TP_ALLOW_REFRESH, 300, 225, 98),
        check(IDC_TP_ALLOW_PAUSE, 300, 238, 98),
    }};
// Makes the template available under the id that the page's constructor hands to its base class.
const DialogResource kGraphPageResource(IDD_PROPPAGE_TREND, kGraphPage);

// Pairs a control id with the string table entry that supplies its text.
struct Text {
    int control;
    UINT string;
};
// Every text of the page by string id, so that the host product's store can translate it.
constexpr Text kTexts[] = {
    {IDL_CAPTION, 33550},
    {IDL_CAPTION_COLOR, 33551},
    {IDL_DISPLAY_TYPE, 33553},
    {IDL_CHART_TYPE, 33552},
    {IDL_CHART_DIRECTION, 33554},
    {IDL_UPDATE_RATE, 33555},
    {IDL_UPDATE_RATE_TYPE, 33556},
    {IDL_GRID_ROWS, 33557},
    {IDL_GRID_COLUMNS, 33558},
    {IDL_LEGEND_POSITION, 33559},
    {IDL_LEADING_EDGE, 33560},
    {IDL_TEXT_COLOR, 33561},
    {IDL_BACK_COLOR, 33562},
    {IDL_BORDER_COLOR, 33563},
    {IDL_GRID_COLOR, 33564},
    {IDL_CURSOR_COLOR, 33565},
    {IDL_DST_COLOR, 33604},
    {IDC_TP_AXIS_GROUP, 33113},
    {IDC_TP_SINGLE_AXIS, 33566},
    {IDC_TP_SHOW_X_AXIS, 33567},
    {IDC_TP_AUTO_X_SCALE, 33568},
    {IDL_DURATION_LEN, 33569},
    {IDL_DURATION_TYPE, 33570},
    {IDC_TP_SHOW_Y_AXIS, 33571},
    {IDC_TP_AUTO_Y_SCALE, 33572},
    {IDL_PLOT_MIN, 33573},
    {IDL_PLOT_MAX, 33574},
    {IDC_TP_AXIS_PROPS, 33575},
    {IDC_TP_OPTIONS_GROUP, 33681},
    {IDC_TP_SHOW_CAPTION, 33576},
    {IDC_TP_SHOW_LEGEND, 33577},
    {IDC_TP_SHOW_BORDER, 33578},
    {IDC_TP_SHOW_CURSOR, 33579},
    {IDC_TP_SHOW_FOOTNOTES, 33580},
    {IDC_TP_SHOW_DST, 33603},
    {IDC_TP_SLIDER_UTC, 34144},
    {IDC_TP_DATA_REDUCTION, 34152},
    {IDC_TP_SHOW_GRID, 33582},
    {IDC_TP_GRID_HORIZONTAL, 33583},
    {IDC_TP_GRID_VERTICAL, 33584},
    {IDC_TP_TOOLTIP_CONFIG, 33585},
    {IDC_TP_VODID_SERVER, 33586},
    {IDC_TP_PERMISSIONS_GROUP, 34149},
    {IDC_TP_ALLOW_CONFIG, 33581},
    {IDC_TP_SAVE_RUNTIME, 33695},
    {IDC_TP_SHOW_TOOLBAR, 33694},
    {IDC_TP_ALLOW_COPY, 34145},
    {IDC_TP_ALLOW_PRINT, 34146},
    {IDC_TP_ALLOW_STATS, 34147},
    {IDC_TP_ALLOW_ZOOM, 32110},
    {IDC_TP_ALLOW_REFRESH, 32856},
    {IDC_TP_ALLOW_PAUSE, 34148},
};

// A combo box and the string ids of its entries. An entry's place here becomes the stored value,
// so reordering the strings changes what a choice means.
struct ListItems {
    int control;
    std::vector<UINT> strings;
};
// The lists, filled in the table's order; positions follow the type library's enumerations.
const ListItems kLists[] = {
    {IDC_TP_DISPLAY_TYPE, {33596, 33597, 33598}},
    {IDC_TP_CHART_TYPE, {33599, 33600}},
    {IDC_TP_CHART_DIRECTION, {33592, 33593, 33594, 33595}},
    {IDC_TP_UPDATE_RATE_TYPE, {34101, 33602}},
    {IDC_TP_LEGEND_POSITION, {33590, 33591}},
    {IDC_TP_LEADING_EDGE, {33587, 33588, 33589}},
};

// The rights groups: configuration, duration and range, server parameters.
constexpr int kConfigGroup[] = {
    IDC_TP_CAPTION,         IDC_TP_CAPTION_COLOR,   IDC_TP_DISPLAY_TYPE,   IDC_TP_CHART_TYPE,
    IDC_TP_CHART_DIRECTION, IDC_TP_GRID_ROWS,       IDC_TP_GRID_COLUMNS,   IDC_TP_LEGEND_POSITION,
    IDC_TP_LEADING_EDGE,    IDC_TP_TEXT_COLOR,      IDC_TP_BACK_COLOR,     IDC_TP_BORDER_COLOR,
    IDC_TP_GRID_COLOR,      IDC_TP_CURSOR_COLOR,    IDC_TP_DST_COLOR,      IDC_TP_SHOW_X_AXIS,
    IDC_TP_SHOW_Y_AXIS,     IDC_TP_AXIS_PROPS,      IDC_TP_SHOW_CAPTION,   IDC_TP_SHOW_LEGEND,
    IDC_TP_SHOW_BORDER,     IDC_TP_SHOW_CURSOR,     IDC_TP_SHOW_FOOTNOTES, IDC_TP_SHOW_DST,
    IDC_TP_SHOW_GRID,       IDC_TP_GRID_HORIZONTAL, IDC_TP_GRID_VERTICAL,  IDC_TP_TOOLTIP_CONFIG,
    IDC_TP_ALLOW_CONFIG,    IDC_TP_SAVE_RUNTIME,    IDC_TP_SHOW_TOOLBAR};
// Disabled when the page is locked or the TC_DUR_RANGE right is missing. EnableAxisControls
// switches these controls as well, which is why it asks IsLockedOut before enabling one.
constexpr int kDurationGroup[] = {IDC_TP_SINGLE_AXIS,   IDC_TP_AUTO_X_SCALE, IDC_TP_DURATION_LEN,
                                  IDC_TP_DURATION_TYPE, IDC_TP_AUTO_Y_SCALE, IDC_TP_PLOT_MIN,
                                  IDC_TP_PLOT_MAX};
// Disabled when the page is locked or the TC_SERVERPARAMS right is missing.
constexpr int kServerGroup[] = {IDC_TP_UPDATE_RATE, IDC_TP_UPDATE_RATE_TYPE};

// Changes of these reach the control only: the host is not told of them.
constexpr int kQuietControls[] = {IDC_TP_PLOT_MIN,      IDC_TP_PLOT_MAX,    IDC_TP_ALLOW_COPY,
                                  IDC_TP_ALLOW_PRINT,   IDC_TP_ALLOW_STATS, IDC_TP_ALLOW_ZOOM,
                                  IDC_TP_ALLOW_REFRESH, IDC_TP_ALLOW_PAUSE};

// The order must match the colours array in DoDataExchange, since both are walked with the same
// index: position 3 is the background colour in each. OnInitDialog attaches m_pickers in this
// order too.
constexpr int kPickerIds[7] = {IDC_TP_TEXT_COLOR, IDC_TP_CAPTION_COLOR, IDC_TP_BORDER_COLOR,
                               IDC_TP_BACK_COLOR, IDC_TP_GRID_COLOR,    IDC_TP_CURSOR_COLOR,
                               IDC_TP_DST_COLOR};

// Takes the array by reference so that its length comes from the type; a pointer to ids would not
// compile.
template <size_t N> bool contains(const int (&ids)[N], int id) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Both ends of the range are included, so every message numbered between the two counts as a
// colour change.
bool isColourMessage(UINT msg) {
    return msg >= QCM_COLOURCHANGED && msg <= QCM_COLOURENDCANCEL;
}

// The graph-level axes (the control's own X and Y axis objects) in the axis dialog.
void runAxisPropsDialog(CWnd* parent, CTRENDCtrl* ctrl, CQCTRENDGraph* graph) {
    // The dialog needs both axes in their concrete classes; if either cast fails it is not opened
    // at all.
    auto* x = dynamic_cast<CXAxis*>(graph->getXAxis());
    auto* y = dynamic_cast<CYAxis*>(graph->getYAxis());
    if (!x || !y) return;
    CAxisPropsDlg dlg(parent);
    dlg.SetAxes({x}, {y});
    dlg.SetChartDirection(graph->getChartDirection());
    dlg.SetControl(ctrl);
    dlg.DoModal();
}
// The graph's data-tip configuration in the tooltip dialog.
void runTooltipDialog(CWnd* parent, CQCTRENDGraph* graph) {
    CTooltipCnfgDlg dlg(parent);
    // The dialog receives the address of the graph's configuration, so its OK changes the graph at
    // once, without waiting for this page to be applied.
    dlg.SetTooltipConfig(&graph->getTooltipConfig());
    dlg.DoModal();
}

} // namespace

// ---- the COM class -------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTRENDPropPage, COlePropertyPage)

const GUID CTRENDPropPage::guid = {0x78D1355A, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
// The factory creates pages through the runtime class, which is why the class needs
// IMPLEMENT_DYNCREATE above.
CTRENDPropPage::CTRENDPropPageFactory CTRENDPropPage::factory(CTRENDPropPage::guid,
                                                              RUNTIME_CLASS(CTRENDPropPage), TRUE,
                                                              u"VODID.VODIDPropPage");

// Registering passes the string id of the page's type name; for removal the class id is enough, so
// the name is empty and the string id 0.
BOOL CTRENDPropPage::CTRENDPropPageFactory::UpdateRegistry(BOOL bRegister) {
    if (bRegister) return AfxOleRegisterPropertyPageClass(nullptr, GetClassID(), IDS_PAGE_NAME);
    return vodid::ui::register_property_page_class(vodid::com::this_module_path(), GetClassID(), CString(), 0,
                                                   false);
}

// Answers E_POINTER for a null argument instead of writing through it.
HRESULT CTRENDPropPage::GetClassID(CLSID* pclsid) {
    if (!pclsid) return E_POINTER;
    *pclsid = guid;
    return S_OK;
}

CTRENDPropPage::CTRENDPropPage() : COlePropertyPage(IDD_PROPPAGE_TREND, IDS_PAGE_CAPTION) {
    SetPageName(LoadModuleString(IDS_PAGE_CAPTION));
}

CTRENDPropPage::~CTRENDPropPage() = default;

// Control and graph are set together, and null clears both. The graph can still be null for a
// given control, so callers test both pointers.
void CTRENDPropPage::SetControl(CTRENDCtrl* ctrl) {
    m_pCtrl = ctrl;
    m_pGraph = ctrl ? ctrl->GetGraph() : nullptr;
}

// The caption is set again after the base has handled the site, so the text from the string table
// is the one that stands.
void CTRENDPropPage::OnSetPageSite() {
    COlePropertyPage::OnSetPageSite();
    SetPageName(LoadModuleString(IDS_PAGE_CAPTION));
}

// ---- opening ---------------------------------------------------------------------------------------------

void CTRENDPropPage::FillLists() {
    for (const ListItems& l : kLists) {
        CWnd* w = GetDlgItem(l.control);
        if (!w) continue;
        // Emptied first, so that filling a second time does not double the entries.
        w->SendMessage(CB_RESETCONTENT, 0, 0);
        for (UINT s : l.strings) {
            const CString text = LoadModuleString(s);
            // The message is handled before SendMessage returns, so the text only has to live for
            // this one pass of the loop.
            w->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
        }
    }
    // This list supplies its own entries, so it must already be attached to its window when
    // FillLists runs.
    m_durationTypeList.Fill();
}

// The order matters: attach the child controls, fill the lists, load the members that have no
// property binding, and only then run the base class, whose load transfer puts the members into
// the controls.
BOOL CTRENDPropPage::OnInitDialog() {
    for (const Text& t : kTexts)
        SetDlgItemText(t.control, LoadModuleString(t.string));
    // The pickers must be attached before the load transfer hands them their colours.
    for (int i = 0; i < 7; ++i)
        m_pickers[i].SubclassDlgItem(static_cast<UINT>(kPickerIds[i]), this);
    m_chartTypeList.SubclassDlgItem(IDC_TP_CHART_TYPE, this);
    m_durationTypeList.SubclassDlgItem(IDC_TP_DURATION_TYPE, this);
    // Comes before the transfer because selecting a position in a list that is still empty would
    // have no effect.
    FillLists();

    ULONG count = 0;
    LPDISPATCH* objects = GetObjectArray(&count);
    // Only the first object counts, even if the page was opened for several. Testing the count
    // first keeps an empty array from being read, and an object of another class ends up as null.
    CTRENDCtrl* ctrl = count ? dynamic_cast<CTRENDCtrl*>(CCmdTarget::FromIDispatch(objects[0])) : nullptr;
    if (!ctrl || !ctrl->GetGraph()) {
        // Not our control: the page stays without values.
        m_pCtrl = nullptr;
        m_pGraph = nullptr;
        return TRUE;
    }
    SetControl(ctrl);
    // The colours have no DDP line in DoDataExchange, so they are fetched here and written back in
    // ApplyDirectSettings.
    m_colorText = static_cast<COLORREF>(m_pCtrl->GetColorText());
    m_colorCaption = static_cast<COLORREF>(m_pCtrl->GetColorCaption());
    m_colorBorder = static_cast<COLORREF>(m_pCtrl->GetColorBorder());
    m_colorGrid = static_cast<COLORREF>(m_pCtrl->GetColorGrid());
    m_colorBack = static_cast<COLORREF>(m_pCtrl->GetColorBack());
    m_colorCursor = static_cast<COLORREF>(m_pCtrl->GetColorCursor());
    m_colorDST = static_cast<COLORREF>(m_pCtrl->GetDSTMarkerColor());
    m_durationLen = m_pCtrl->GetDurationLen();
    m_durationType = m_pCtrl->GetDurationType();
    // The unit to fall back to when a choice in the duration list is refused.
    m_acceptedDurationType = m_durationType;
    // From here on the values come from the graph rather than through a named property;
    // ApplyDirectSettings returns them the same way.
    m_saveRuntimeConfig = m_pGraph->getSaveRuntimeConfig();
    m_allowCopy = m_pGraph->getAllowCopy();
    m_allowPauseResume = m_pGraph->getAllowPauseResume();
    m_allowPrint = m_pGraph->getAllowPrint();
    m_allowRefresh = m_pGraph->getAllowRefresh();
    m_allowStats = m_pGraph->getAllowStats();
    m_allowZoom = m_pGraph->getAllowZoom();
    m_sliderUTC = m_pGraph->getSliderUTC();
    m_dataReduction = m_pGraph->getDataReduction();
    // Turns the graph's flag into a list position: 0 for a time chart, 1 for an event chart.
    m_chartType = m_pGraph->getTimeBased() ? kTimeItem : kEventItem;
    // The load transfer, then the rights.
    COlePropertyPage::OnInitDialog();
    // Runs last because the transfer has just enabled and disabled axis controls by their check
    // boxes; the rights must have the final word.
    ApplyRights();
    return TRUE;
}

// Rights only take away: nothing is enabled here. Example for run mode with all rights except
// TC_DESIGNCONF: the page is not locked and all three groups stay usable, but the server button
// and the check box for saving the run-time configuration are disabled.
void CTRENDPropPage::ApplyRights() {
    if (!m_pCtrl) return;
    const bool runMode = m_pCtrl->AmbientUserMode() != FALSE;
    const bool designConf = m_pCtrl->HasRight(u"TC_DESIGNCONF") != FALSE;
    const bool runConf = m_pCtrl->HasRight(u"TC_RUNCONF") != FALSE;
    const bool durRange = m_pCtrl->HasRight(u"TC_DUR_RANGE") != FALSE;
    const bool serverParams = m_pCtrl->HasRight(u"TC_SERVERPARAMS") != FALSE;
    // Each mode has its own configuration right: TC_RUNCONF counts in run mode, TC_DESIGNCONF at
    // design time.
    const bool locked = runMode ? !runConf : !designConf;
    auto disable = [&](int id) {
        // The id is remembered as well as the window disabled, so that later enabling can respect
        // it. An id may arrive twice, once from its group and once from the single rules below.
        m_rightsDisabled.insert(id);
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    };
    if (locked)
        for (int id : kConfigGroup)
            disable(id);
    if (locked || !durRange)
        for (int id : kDurationGroup)
            disable(id);
    if (locked || !serverParams)
        for (int id : kServerGroup)
            disable(id);
    // In run mode the server cannot be chosen from this page, whatever the rights.
    if (locked || !serverParams || runMode) disable(IDC_TP_VODID_SERVER);
    if (runMode && !designConf) disable(IDC_TP_SAVE_RUNTIME);
}

// ---- transfer --------------------------------------------------------------------------------------------

void CTRENDPropPage::DoDataExchange(CDataExchange* dx) {
    // In each pair the DDP line names the property and the DDX line moves the member to or from
    // the control. DDP stands first: on loading it must fetch the property before DDX shows it,
    // and on saving its write is held back until DDP_PostProcessing, when DDX has read the
    // control.
    DDP_Text(dx, IDC_TP_CAPTION, m_caption, u"Caption");
    DDX_Text(dx, IDC_TP_CAPTION, m_caption);
    DDP_CBIndex(dx, IDC_TP_DISPLAY_TYPE, m_displayType, u"DisplayType");
    DDX_CBIndex(dx, IDC_TP_DISPLAY_TYPE, m_displayType);
    // No property is bound here: the value was taken from the graph at opening and goes back
    // through ApplyDirectSettings.
    DDX_CBIndex(dx, IDC_TP_CHART_TYPE, m_chartType);
    DDP_CBIndex(dx, IDC_TP_CHART_DIRECTION, m_chartDirection, u"ChartDirection");
    DDX_CBIndex(dx, IDC_TP_CHART_DIRECTION, m_chartDirection);
    DDP_Text(dx, IDC_TP_UPDATE_RATE, m_updateRate, u"UpdateRate");
    DDX_Text(dx, IDC_TP_UPDATE_RATE, m_updateRate);
    DDP_CBIndex(dx, IDC_TP_UPDATE_RATE_TYPE, m_updateRateType, u"UpdateRateType");
    DDX_CBIndex(dx, IDC_TP_UPDATE_RATE_TYPE, m_updateRateType);
    DDP_Text(dx, IDC_TP_GRID_ROWS, m_gridRows, u"GridRowCount");
    DDX_Text(dx, IDC_TP_GRID_ROWS, m_gridRows);
    // Stands directly after the transfer it checks, so that a failure points to this edit box. An
    // entry of 1001 breaks off the saving transfer, and neither the held-back properties nor the
    // direct settings are written.
    DDV_MinMaxInt(dx, m_gridRows, 0, 1000);
    DDP_Text(dx, IDC_TP_GRID_COLUMNS, m_gridColumns, u"GridColumnCount");
    DDX_Text(dx, IDC_TP_GRID_COLUMNS, m_gridColumns);
    DDP_CBIndex(dx, IDC_TP_LEGEND_POSITION, m_legendPosition, u"LegendPosition");
    DDX_CBIndex(dx, IDC_TP_LEGEND_POSITION, m_legendPosition);
    DDP_CBIndex(dx, IDC_TP_LEADING_EDGE, m_leadingEdge, u"LeadingEdgeRule");
    DDX_CBIndex(dx, IDC_TP_LEADING_EDGE, m_leadingEdge);
    // Same order as kPickerIds; a change to one needs the same change to the other.
    COLORREF* colours[7] = {&m_colorText, &m_colorCaption, &m_colorBorder, &m_colorBack,
                            &m_colorGrid, &m_colorCursor,  &m_colorDST};
    for (int i = 0; i < 7; ++i)
        DDX_ColourPicker(dx, kPickerIds[i], *colours[i]);

    DDP_Check(dx, IDC_TP_SINGLE_AXIS, m_useSingleAxis, u"UseSingleAxis");
    DDX_Check(dx, IDC_TP_SINGLE_AXIS, m_useSingleAxis);
    DDP_Check(dx, IDC_TP_SHOW_X_AXIS, m_showXAxis, u"ShowXAxis");
    DDX_Check(dx, IDC_TP_SHOW_X_AXIS, m_showXAxis);
    DDP_Check(dx, IDC_TP_AUTO_X_SCALE, m_autoXScale, u"AutoXScale");
    DDX_Check(dx, IDC_TP_AUTO_X_SCALE, m_autoXScale);
    DDP_Text(dx, IDC_TP_DURATION_LEN, m_durationLen, u"DurationLen");
    DDX_Text(dx, IDC_TP_DURATION_LEN, m_durationLen);
    DDP_CBIndex(dx, IDC_TP_DURATION_TYPE, m_durationType, u"DurationType");
    DDX_CBIndex(dx, IDC_TP_DURATION_TYPE, m_durationType);
    DDP_Check(dx, IDC_TP_SHOW_Y_AXIS, m_showYAxis, u"ShowYAxis");
    DDX_Check(dx, IDC_TP_SHOW_Y_AXIS, m_showYAxis);
    DDP_Check(dx, IDC_TP_AUTO_Y_SCALE, m_autoYScale, u"AutoYScale");
    DDX_Check(dx, IDC_TP_AUTO_Y_SCALE, m_autoYScale);
    DDP_Text(dx, IDC_TP_PLOT_MIN, m_plotMin, u"PlotMin");
    DDX_Text(dx, IDC_TP_PLOT_MIN, m_plotMin);
    DDP_Text(dx, IDC_TP_PLOT_MAX, m_plotMax, u"PlotMax");
    DDX_Text(dx, IDC_TP_PLOT_MAX, m_plotMax);

    DDP_Check(dx, IDC_TP_SHOW_CAPTION, m_showCaption, u"ShowCaption");
    DDX_Check(dx, IDC_TP_SHOW_CAPTION, m_showCaption);
    DDP_Check(dx, IDC_TP_SHOW_LEGEND, m_showLegend, u"ShowLegend");
    DDX_Check(dx, IDC_TP_SHOW_LEGEND, m_showLegend);
    DDP_Check(dx, IDC_TP_SHOW_BORDER, m_showBorder, u"DrawBorder");
    DDX_Check(dx, IDC_TP_SHOW_BORDER, m_showBorder);
    DDP_Check(dx, IDC_TP_SHOW_CURSOR, m_showCursor, u"ShowCursor");
    DDX_Check(dx, IDC_TP_SHOW_CURSOR, m_showCursor);
    DDP_Check(dx, IDC_TP_SHOW_FOOTNOTES, m_showFootnotes, u"ShowFootnotes");
    DDX_Check(dx, IDC_TP_SHOW_FOOTNOTES, m_showFootnotes);
    DDP_Check(dx, IDC_TP_SHOW_DST, m_showDST, u"ShowDSTChanges");
    DDX_Check(dx, IDC_TP_SHOW_DST, m_showDST);
    // This and the other check boxes that have only a DDX line are exchanged with the graph by
    // OnInitDialog and ApplyDirectSettings.
    DDX_Check(dx, IDC_TP_SLIDER_UTC, m_sliderUTC);
    DDX_Check(dx, IDC_TP_DATA_REDUCTION, m_dataReduction);
    DDP_Check(dx, IDC_TP_SHOW_GRID, m_showGrid, u"ShowGrid");
    DDX_Check(dx, IDC_TP_SHOW_GRID, m_showGrid);
    DDP_Check(dx, IDC_TP_GRID_HORIZONTAL, m_gridHorizontal, u"GridShowHorizontalLines");
    DDX_Check(dx, IDC_TP_GRID_HORIZONTAL, m_gridHorizontal);
    DDP_Check(dx, IDC_TP_GRID_VERTICAL, m_gridVertical, u"GridShowVerticalLines");
    DDX_Check(dx, IDC_TP_GRID_VERTICAL, m_gridVertical);

    DDP_Check(dx, IDC_TP_ALLOW_CONFIG, m_allowConfig, u"AllowRuntimeConfig");
    DDX_Check(dx, IDC_TP_ALLOW_CONFIG, m_allowConfig);
    DDX_Check(dx, IDC_TP_SAVE_RUNTIME, m_saveRuntimeConfig);
    DDP_Check(dx, IDC_TP_SHOW_TOOLBAR, m_showToolbar, u"ShowToolbar");
    DDX_Check(dx, IDC_TP_SHOW_TOOLBAR, m_showToolbar);
    DDX_Check(dx, IDC_TP_ALLOW_COPY, m_allowCopy);
    DDX_Check(dx, IDC_TP_ALLOW_PRINT, m_allowPrint);
    DDX_Check(dx, IDC_TP_ALLOW_STATS, m_allowStats);
    DDX_Check(dx, IDC_TP_ALLOW_ZOOM, m_allowZoom);
    DDX_Check(dx, IDC_TP_ALLOW_REFRESH, m_allowRefresh);
    DDX_Check(dx, IDC_TP_ALLOW_PAUSE, m_allowPauseResume);
    // Carries out the property writes collected above, so every DDP line has to come before it.
    DDP_PostProcessing(dx);

    // Must follow the DDX lines, because it reads the check boxes from their windows and on
    // loading they have only now received their state.
    EnableAxisControls();
    if (dx->m_bSaveAndValidate) {
        ApplyDirectSettings();
        // The applied unit becomes the new fallback for refused choices.
        m_acceptedDurationType = m_durationType;
    }
}

// Writes what the named properties do not cover. Called only for a saving transfer that got
// through all its checks, and does nothing on a page without a control.
void CTRENDPropPage::ApplyDirectSettings() {
    if (!m_pCtrl || !m_pGraph) return;
    // The earlier redraw state is kept and put back at the end, so a graph whose drawing was
    // already off stays that way. Meanwhile the many setters do not each cause a repaint.
    const bool redraw = m_pGraph->getRedraw();
    m_pGraph->setRedraw(false);
    m_pCtrl->SetColorText(static_cast<LONG>(m_colorText));
    m_pCtrl->SetColorCaption(static_cast<LONG>(m_colorCaption));
    m_pCtrl->SetColorBorder(static_cast<LONG>(m_colorBorder));
    m_pCtrl->SetColorGrid(static_cast<LONG>(m_colorGrid));
    m_pCtrl->SetColorBack(static_cast<LONG>(m_colorBack));
    m_pCtrl->SetColorCursor(static_cast<LONG>(m_colorCursor));
    m_pCtrl->SetDurationLen(m_durationLen);
    m_pCtrl->SetDurationType(static_cast<short>(m_durationType));
    m_pCtrl->SetDSTMarkerColor(static_cast<LONG>(m_colorDST));
    // Set before the test below, which asks the graph for its type and must see the new one.
    m_pGraph->setTimeBased(m_chartType == kTimeItem);
    // An event chart measures its length in samples, so the length is also the number of points to
    // keep: 500 samples give a maximum point count of 500.
    if (!m_pGraph->getTimeBased()) m_pCtrl->SetMaxPointCount(m_durationLen);
    m_pGraph->setSaveRuntimeConfig(m_saveRuntimeConfig != 0);
    m_pGraph->setAllowCopy(m_allowCopy != 0);
    m_pGraph->setAllowPrint(m_allowPrint != 0);
    m_pGraph->setAllowStats(m_allowStats != 0);
    m_pGraph->setAllowPauseResume(m_allowPauseResume != 0);
    m_pGraph->setAllowRefresh(m_allowRefresh != 0);
    m_pGraph->setAllowZoom(m_allowZoom != 0);
    m_pGraph->setSliderUTC(m_sliderUTC != 0);
    m_pGraph->setDataReduction(m_dataReduction != 0);
    m_pGraph->setRedraw(redraw);
    // The host hears of the changes now that the control holds them.
    if (m_signalPending) {
        // Cleared before the call, so that a transfer started in response to the signal does not
        // send it again.
        m_signalPending = false;
        m_pCtrl->SignalRuntimeChanges();
    }
}

// Works from the check boxes on the screen rather than the members, because OnCommand calls it
// before any transfer has brought the members up to date.
void CTRENDPropPage::EnableAxisControls() {
    if (!GetSafeHwnd()) return;
    const bool single = IsDlgButtonChecked(IDC_TP_SINGLE_AXIS) == BST_CHECKED;
    const bool autoX = IsDlgButtonChecked(IDC_TP_AUTO_X_SCALE) == BST_CHECKED;
    const bool autoY = IsDlgButtonChecked(IDC_TP_AUTO_Y_SCALE) == BST_CHECKED;
    // Everything here needs the single axis; the ranges also need their automatic scaling off.
    // With single axis and automatic Y on but automatic X off, the duration fields are enabled and
    // the plot minimum and maximum are not.
    const std::pair<int, bool> states[] = {{IDC_TP_SHOW_X_AXIS, single},
                                           {IDC_TP_AUTO_X_SCALE, single},
                                           {IDC_TP_SHOW_Y_AXIS, single},
                                           {IDC_TP_AUTO_Y_SCALE, single},
                                           {IDC_TP_AXIS_PROPS, single},
                                           {IDC_TP_PLOT_MIN, single && !autoY},
                                           {IDC_TP_PLOT_MAX, single && !autoY},
                                           {IDC_TP_DURATION_LEN, single && !autoX},
                                           {IDC_TP_DURATION_TYPE, single && !autoX}};
    // A control locked by the rights stays disabled even when its condition holds.
    for (const auto& [id, on] : states)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on && !IsLockedOut(id) ? TRUE : FALSE);
    // The Pens page reads the graph's copy while this page is open.
    if (m_pGraph) m_pGraph->setSingleAxisCache(single);
}

// ---- changes ---------------------------------------------------------------------------------------------

void CTRENDPropPage::Modified(bool signal) {
    SetModifiedFlag(TRUE);
    if (!m_pCtrl || !signal) return;
    m_pCtrl->SetModifiedFlag(TRUE);
    // The host is not told yet, since the control still has the old values. ApplyDirectSettings
    // sends the signal after writing the new ones.
    m_signalPending = true;
}

// Accepts a new chart type only while the graph has no pens. The choice is kept in the member and
// reaches the graph with the next saving transfer.
void CTRENDPropPage::OnChartTypeSelected() {
    const int choice = m_chartTypeList.GetCurSel();
    if (choice == CB_ERR || !m_pGraph) return;
    const int current = m_pGraph->getTimeBased() ? kTimeItem : kEventItem;
    // Compared with the graph and not with m_chartType, which may hold a choice that has not been
    // applied.
    if (choice == current) {
        // Back at the graph's own type: the duration unit is the one the list last accepted.
        m_durationTypeList.SetCurSel(m_acceptedDurationType);
        m_chartType = choice;
        return;
    }
    CQCSeriesSet* pens = m_pGraph->getSeriesSet();
    if (pens && pens->getCount() > 0) {
        ResMessageBox(this, IDS_CHART_TYPE_LOCKED, MB_ICONSTOP);
        // Both lists go back, since an earlier choice may have changed the unit along with the
        // type.
        m_chartTypeList.SetCurSel(current);
        m_durationTypeList.SetCurSel(m_acceptedDurationType);
        return;
    }
    m_chartType = choice;
    // Setting the selection from code sends no selection message, so the accepted unit stays as it
    // was. On a time chart with unit 2, choosing the event type shows unit 12, and returning to
    // the time type brings 2 back.
    m_durationTypeList.SetCurSel(choice == kEventItem ? kSamples : kSeconds);
    Modified();
}

void CTRENDPropPage::OnDurationTypeSelected() {
    const int unit = m_durationTypeList.GetCurSel();
    if (unit == CB_ERR || !m_pGraph) return;
    const bool timeBased = m_pGraph->getTimeBased();
    // Samples belong to event charts and the other units to time charts: a time chart refuses 12,
    // an event chart refuses everything but 12.
    if ((timeBased && unit == kSamples) || (!timeBased && unit != kSamples)) {
        ResMessageBox(this, timeBased ? IDS_TIME_CHART_SAMPLES : IDS_EVENT_CHART_UNITS, MB_ICONSTOP);
        m_durationTypeList.SetCurSel(m_acceptedDurationType);
        return;
    }
    m_acceptedDurationType = unit;
    // OnCommand handles this list without passing the message to the base class, so the control
    // has to be marked as changed here.
    SetControlStatus(IDC_TP_DURATION_TYPE, TRUE);
    Modified();
}

void CTRENDPropPage::OnAxisProperties() {
    if (m_pCtrl && m_pGraph) runAxisPropsDialog(this, m_pCtrl, m_pGraph);
    Modified();
    // The axis dialog was given the graph's own axes, so the chart is redrawn now instead of at
    // the next Apply.
    if (m_pGraph) m_pGraph->invalidate();
}

void CTRENDPropPage::OnTooltipConfig() {
    if (m_pGraph) runTooltipDialog(this, m_pGraph);
    Modified();
    if (m_pGraph) m_pGraph->invalidate();
}

void CTRENDPropPage::OnSaveRuntimeConfig() {
    // The values on the page reach the control first, as Apply would take them.
    if (!UpdateData(TRUE)) return;
    if (m_pGraph) m_pGraph->setSaveRuntimeConfig(IsDlgButtonChecked(IDC_TP_SAVE_RUNTIME) == BST_CHECKED);
    // Comes after the transfer, which sends and clears a waiting signal; the one noted here goes
    // out with the next transfer.
    Modified();
}

// Sorts the notifications of the page's controls: the two lists that can refuse a choice come
// first, then the base class, then the reaction to each kind of change.
BOOL CTRENDPropPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    // Messages without a control window, or from one that is not a direct child, are none of the
    // page's business. While the page initializes, filling the controls raises the same
    // notifications, and these must not mark it as changed.
    if (!control || ::GetParent(control) != m_hWnd || IsInitializing())
        return COlePropertyPage::OnCommand(wParam, lParam);
    // A refused choice of these two lists leaves the page as it was.
    if (id == IDC_TP_CHART_TYPE && code == CBN_SELCHANGE) {
        OnChartTypeSelected();
        return TRUE;
    }
    if (id == IDC_TP_DURATION_TYPE && code == CBN_SELCHANGE) {
        OnDurationTypeSelected();
        return TRUE;
    }
    const BOOL handled = COlePropertyPage::OnCommand(wParam, lParam);
    // A click on a picker is left out because it only opens the choice; the colour itself is
    // reported by its own messages in OnWndMsg.
    const bool isChange =
        code == EN_CHANGE || code == CBN_SELCHANGE || (code == BN_CLICKED && !contains(kPickerIds, id));
    if (!isChange) return handled;
    switch (id) {
    case IDC_TP_SINGLE_AXIS:
    case IDC_TP_AUTO_X_SCALE:
    case IDC_TP_AUTO_Y_SCALE:
        // These three boxes decide which axis fields can be used, so the enabled states follow the
        // click at once.
        EnableAxisControls();
        Modified();
        break;
    case IDC_TP_UPDATE_RATE_TYPE:
        if (m_pCtrl) {
            const int pos = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
            // The unit goes to the control immediately, without waiting for Apply. With nothing
            // selected the position is negative and is not passed on.
            if (pos >= 0) m_pCtrl->SetUpdateRateType(static_cast<short>(pos));
        }
        Modified();
        break;
    case IDC_TP_SAVE_RUNTIME:
        OnSaveRuntimeConfig();
        break;
    case IDC_TP_AXIS_PROPS:
        OnAxisProperties();
        break;
    case IDC_TP_TOOLTIP_CONFIG:
        OnTooltipConfig();
        break;
    case IDC_TP_VODID_SERVER:
        // FALSE means the selection dialog opens even when there is only one cluster.
        SelectVodidCluster(FALSE);
        break;
    default:
        // Changes to the quiet controls mark the page, so Apply still takes them, but leave no
        // signal for the host.
        Modified(!contains(kQuietControls, id));
        break;
    }
    return TRUE;
}

// Colour messages of the pickers arrive here instead of in OnCommand. They are consumed with
// result 0; during initialization they go to the base class and do not mark the page.
BOOL CTRENDPropPage::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (isColourMessage(msg) && GetSafeHwnd() && !IsInitializing()) {
        Modified();
        if (result) *result = 0;
        return TRUE;
    }
    return COlePropertyPage::OnWndMsg(msg, wParam, lParam, result);
}

// ---- shown, hidden, destroyed ---------------------------------------------------------------------------

void CTRENDPropPage::OnShowPage(BOOL bShow) {
    COlePropertyPage::OnShowPage(bShow);
    if (!m_pCtrl) return;
    if (bShow) {
        // Remembered at each showing, because the popup is closed while the page is up and hiding
        // has to know whether there was one to bring back.
        m_popupWasVisible = m_pCtrl->IsPensPopupVisible() != FALSE;
        if (m_popupWasVisible) m_pCtrl->ClosePensPopup();
    } else if (!m_pCtrl->AmbientUserMode() && m_popupWasVisible) {
        m_pCtrl->ShowPensPopup();
    }
}

// Also brings the chart back to its applied state on screen. A page without a control has nothing
// to restore and just passes the call on.
void CTRENDPropPage::OnDestroy() {
    if (m_pCtrl && m_pGraph) {
        // A single-axis choice that was never applied does not outlive the page.
        m_pGraph->setSingleAxisCache(m_pCtrl->GetUseSingleAxis() != FALSE);
        m_pGraph->invalidate();
    }
    COlePropertyPage::OnDestroy();
}

// ---- the cluster selection -------------------------------------------------------------------------------

void CTRENDPropPage::SelectVodidCluster(BOOL autoSelectSingle) {
    if (!m_pCtrl || !m_pGraph) return;
    // Without a window (the run-mode prompt) the messages and dialogs have no owner.
    CWnd* owner = GetSafeHwnd() ? this : nullptr;
    const CString file = m_pCtrl->GetServerFileName();
    const bool hostReady = m_pCtrl->IsHostInitialized() != FALSE;
    HRESULT hr = S_OK;
    if (!hostReady && file.IsEmpty()) {
        ResMessageBox(owner, IDS_LOCATE_SERVER_FILE, MB_ICONEXCLAMATION);
        CString path;
        // Cancelling the file choice ends here with nothing changed.
        if (!vodid::dialogs::chooseServerFile(owner, path)) return;
        if (!vodid::dialogs::isServerFileName(path)) {
            ResMessageBox(owner, IDS_ILLEGAL_FILE_NAME, MB_ICONSTOP);
            return;
        }
        // The file name must be stored before the manager is built, which is given no name of its
        // own.
        m_pCtrl->SetServerFileName(path);
        m_pCtrl->constructClusterMgr(&hr);
        if (FAILED(hr)) {
            vodid::dialogs::showClusterManagerFailure(owner, hr);
            return;
        }
    } else if (!hostReady) {
        m_pCtrl->constructClusterMgr(&hr);
        if (FAILED(hr)) {
            vodid::dialogs::showClusterManagerFailure(owner, hr);
            return;
        }
    }

    CTRENDServer& link = m_pGraph->getVodidServer();
    std::vector<CString> names;
    // Without a manager the list stays empty, which counts as no single cluster, and the dialog
    // opens.
    if (m_pCtrl->constructClusterMgr()) m_pCtrl->GetClusterNames(names);
    const bool single = names.size() == 1;
    // Put into the link before the refresh and before the dialog's fields are read, so both
    // already see the lone cluster.
    if (single) link.setClusterName(names.front());
    link.refreshServerInfo();

    CNameSpaceDlg dlg(owner);
    // The fields are filled even if the dialog never opens, because the lines after the test copy
    // them back to the link in either case.
    dlg.m_strServerCLSID = link.getServerCLSID();
    dlg.m_strServerThird = link.getServerDescription();
    dlg.m_strServerMachine = link.getServerMachineName();
    dlg.m_strClusterName = link.getClusterName();
    dlg.m_pCtrl = m_pCtrl;
    // With autoSelectSingle set, one cluster name skips the dialog, as the left side already
    // decides; with two names or none, the dialog opens and only OK stores the choice.
    if ((autoSelectSingle && single) || dlg.DoModal() == IDOK) {
        link.setServerCLSID(dlg.m_strServerCLSID);
        link.setServerMachineName(dlg.m_strServerMachine);
        link.setClusterName(dlg.m_strClusterName);
        // The choice is in the link already: the host hears of it at once.
        SetModifiedFlag(TRUE);
        m_pCtrl->SetModifiedFlag(TRUE);
        m_pCtrl->SignalRuntimeChanges();
    }
}
