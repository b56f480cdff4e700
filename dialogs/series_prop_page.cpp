/*
 * Edits the pens of a trend control: the first selected pen is loaded into member values and
 * shown, and changes are written back to the selected pens. A user's change sets a bit in
 * m_changeMask and takes the page from idle to pending mode; ApplyChanges then reads the controls,
 * and SavePen writes just the values whose bits are set. m_selection holds list positions as of
 * the last refresh, so pending changes must be applied before it is refreshed for a new selection.
 * m_loading and the applying mode keep the page's own updates from counting as the user's.
 */
#include "dialogs/series_prop_page.h"

#include "control/module_helpers.h"
#include "control/series_set.h"
#include "control/trend_ctrl.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "dialogs/axis_props_dlg.h"
#include "dialogs/color_ranges_dlg.h"
#include "dialogs/qual_set_dlg.h"
#include "control/color_ranges.h"
#include "engine/core/point_type.h"
#include "engine/graph/colour_popup.h"
#include "platform/com/ole_object_factory.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"
#include "trend/qual_set.h"
#include "trend/qual_sets.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace vodid::ui;
using Page = CTRENDSeriesPropPage;

constexpr UINT IDS_PAGE_NAME = 203, IDS_PAGE_CAPTION = 204;
constexpr UINT IDS_TIME_CHART_SAMPLES = 32803, IDS_EVENT_CHART_UNITS = 32804;
constexpr UINT_PTR kAxisTimer = 1234;
// Milliseconds: UpdateAxisControls runs about once a second while the timer is on.
constexpr UINT kAxisTimerPeriod = 1000;
// A list position, not a count of samples: OnDurationUnitSelected compares it with GetCurSel, so
// both unit lists must keep this entry at index 12.
constexpr int kSamples = 12;

// Label ids: one after another, in the table's order.
enum : int {
    // The 19 labels take the numbers from IDC_SP_LABEL_FIRST up to that value plus 18, so no other
    // control of the page may use an id in this range.
    IDL_NAME = IDC_SP_LABEL_FIRST,
    IDL_LINE_COLOR,
    IDL_PLOT_TYPE,
    IDL_LINE_STYLE,
    IDL_BAR_STYLE,
    IDL_POINT_TYPE,
    IDL_POINT_COLOR,
    IDL_DELTA_T,
    IDL_DELTA_T_TYPE,
    IDL_INTERPOLATION_STYLE,
    IDL_GOOD_QUALITY,
    IDL_BAD_LINE_STYLE,
    IDL_BAD_BAR_STYLE,
    IDL_BAD_COLOR,
    IDL_DURATION_LEN,
    IDL_DURATION_TYPE,
    IDL_PLOT_MIN,
    IDL_PLOT_MAX,
    IDL_DATA_SOURCE,
};

// Sits two units below the row's y, so that the text lines up with the taller box beside it: the
// row at y 17 has its label at 19.
DialogItem label(int id, short x, short y, short cx) {
    return ltext(u"", id, x, y + 2, cx, 8);
}
// The height of 100 is that of the dropped-down list; the closed box takes its height from the
// font.
DialogItem list(int id, short x, short y, short cx) {
    return comboBox(id, x, y, cx, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
}
// Made as a plain push button; OnInitDialog turns it into a colour picker by subclassing its
// window.
DialogItem picker(int id, short x, short y) {
    return control(u"", id, u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, 36, 12);
}
DialogItem check(int id, short x, short y, short cx) {
    return autoCheckBox(u"", id, x, y, cx, 10);
}
DialogItem edit(int id, short x, short y, short cx, DWORD style = 0) {
    return editText(id, x, y, cx, 13, ES_AUTOHSCROLL | style);
}

// The pen list with its operations on the left; the pen's properties in three groups on the right.
// "Apply" and "Cancel" take the places of "Add Pen" and "Copy" while changes are pending.
const DialogTemplate kPensPage{
    WS_CHILD | DS_CONTROL,
    0,
    0,
    0,
    410,
    304,
    u"Pens",
    8,
    u"MS Sans Serif",
    {
        listBox(IDC_SP_PEN_LIST, 7, 7, 90, 234,
                LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
        pushButton(u"", IDC_SP_ADD_PEN, 7, 246, 43, 14),
        pushButton(u"", IDC_SP_COPY, 54, 246, 43, 14),
        pushButton(u"", IDC_SP_APPLY, 7, 246, 43, 14),
        pushButton(u"", IDC_SP_CANCEL, 54, 246, 43, 14),
        pushButton(u"", IDC_SP_DELETE, 7, 264, 43, 14),
        pushButton(u"", IDC_SP_IMPORT, 7, 282, 43, 14),
        pushButton(u"", IDC_SP_EXPORT, 54, 282, 43, 14),

        groupBox(u"", IDC_SP_PEN_GROUP, 103, 4, 300, 132),
        label(IDL_NAME, 110, 17, 56),
        edit(IDC_SP_NAME, 168, 17, 74),
        label(IDL_LINE_COLOR, 110, 34, 56),
        picker(IDC_SP_LINE_COLOR, 168, 34),
        label(IDL_PLOT_TYPE, 110, 50, 56),
        list(IDC_SP_PLOT_TYPE, 168, 50, 74),
        label(IDL_LINE_STYLE, 110, 66, 56),
        list(IDC_SP_LINE_STYLE, 168, 66, 74),
        label(IDL_BAR_STYLE, 110, 82, 56),
        list(IDC_SP_BAR_STYLE, 168, 82, 74),
        label(IDL_POINT_TYPE, 110, 98, 56),
        list(IDC_SP_POINT_TYPE, 168, 98, 74),
        label(IDL_POINT_COLOR, 110, 116, 56),
        picker(IDC_SP_POINT_COLOR, 168, 116),

        label(IDL_DELTA_T, 248, 17, 84),
        edit(IDC_SP_DELTA_T, 334, 17, 64, ES_NUMBER),
        label(IDL_DELTA_T_TYPE, 248, 34, 84),
        list(IDC_SP_DELTA_T_TYPE, 334, 34, 64),
        label(IDL_INTERPOLATION_STYLE, 248, 50, 84),
        list(IDC_SP_INTERPOLATION_STYLE, 334, 50, 64),
        label(IDL_GOOD_QUALITY, 248, 66, 84),
        edit(IDC_SP_GOOD_QUALITY, 334, 66, 64, ES_NUMBER),
        label(IDL_BAD_LINE_STYLE, 248, 82, 84),
        list(IDC_SP_BAD_LINE_STYLE, 334, 82, 64),
        label(IDL_BAD_BAR_STYLE, 248, 98, 84),
        list(IDC_SP_BAD_BAR_STYLE, 334, 98, 64),
        label(IDL_BAD_COLOR, 248, 116, 84),
        picker(IDC_SP_BAD_COLOR, 334, 116),

        groupBox(u"", IDC_SP_AXIS_GROUP, 103, 140, 150, 158),
        check(IDC_SP_SHOW_X_AXIS, 110, 153, 136),
        label(IDL_DURATION_LEN, 110, 166, 60),
        edit(IDC_SP_DURATION_LEN, 172, 166, 74),
        label(IDL_DURATION_TYPE, 110, 183, 60),
        list(IDC_SP_DURATION_TYPE, 172, 183, 74),
        check(IDC_SP_SHOW_Y_AXIS, 110, 201, 136),
        check(IDC_SP_AUTO_Y_SCALE, 110, 214, 136),
        label(IDL_PLOT_MIN, 110, 228, 60),
        edit(IDC_SP_PLOT_MIN, 172, 228, 74),
        label(IDL_PLOT_MAX, 110, 245, 60),
        edit(IDC_SP_PLOT_MAX, 172, 245, 74),
        pushButton(u"", IDC_SP_AXIS_PROPS, 110, 276, 136, 14),

        groupBox(u"", IDC_SP_OPTIONS_GROUP, 259, 140, 144, 158),
        check(IDC_SP_SHOW_PEN, 266, 153, 130),
        check(IDC_SP_INTERPOLATE, 266, 166, 130),
        check(IDC_SP_USE_QUAL_SETS, 266, 179, 130),
        list(IDC_SP_QUAL_SET_LIST, 266, 192, 108),
        pushButton(u"...", IDC_SP_QUAL_SET_DLG, 378, 192, 18, 13),
        check(IDC_SP_USE_COLOR_RANGES, 266, 210, 130),
        pushButton(u"", IDC_SP_COLOR_RANGES, 266, 223, 130, 14),
        ltext(u"", IDL_DATA_SOURCE, 266, 242, 130, 8),
        edit(IDC_SP_DATA_SOURCE, 266, 252, 108, ES_READONLY),
        pushButton(u"...", IDC_SP_BROWSE_SOURCE, 378, 252, 18, 13),
        check(IDC_SP_FAILOVER, 266, 274, 130),
    }};
// Ties the template to the id that the constructor and CreateHidden use to create the page.
const DialogResource kPensPageResource(IDD_PROPPAGE_SERIES, kPensPage);

// Pairs a control with the module string that OnInitDialog puts into it. A control made with an
// empty text in the template stays blank unless it has an entry in the table below.
struct Text {
    int control;
    UINT string;
};
// Every text of the page by string id, so that the host product's store can translate it.
constexpr Text kTexts[] = {
    {IDC_SP_PEN_GROUP, 33650},
    {IDL_NAME, 33651},
    {IDL_LINE_COLOR, 33652},
    {IDL_PLOT_TYPE, 33653},
    {IDL_LINE_STYLE, 33654},
    {IDL_BAR_STYLE, 33655},
    {IDL_POINT_TYPE, 33656},
    {IDL_POINT_COLOR, 33657},
    {IDL_DELTA_T, 33658},
    {IDL_DELTA_T_TYPE, 33659},
    {IDL_INTERPOLATION_STYLE, 33662},
    {IDL_GOOD_QUALITY, 33696},
    {IDL_BAD_LINE_STYLE, 33660},
    {IDL_BAD_BAR_STYLE, 33661},
    {IDL_BAD_COLOR, 33663},
    {IDC_SP_AXIS_GROUP, 33665},
    {IDC_SP_SHOW_X_AXIS, 33666},
    {IDL_DURATION_LEN, 33667},
    {IDL_DURATION_TYPE, 33668},
    {IDC_SP_SHOW_Y_AXIS, 33669},
    {IDC_SP_AUTO_Y_SCALE, 33670},
    {IDL_PLOT_MIN, 33671},
    {IDL_PLOT_MAX, 33672},
    {IDC_SP_AXIS_PROPS, 33673},
    {IDC_SP_OPTIONS_GROUP, 33681},
    {IDC_SP_SHOW_PEN, 33674},
    {IDC_SP_INTERPOLATE, 33675},
    {IDC_SP_USE_QUAL_SETS, 33208},
    {IDC_SP_USE_COLOR_RANGES, 33677},
    {IDC_SP_COLOR_RANGES, 33678},
    {IDL_DATA_SOURCE, 33676},
    {IDC_SP_FAILOVER, 34017},
    {IDC_SP_IMPORT, 33679},
    {IDC_SP_EXPORT, 33680},
    {IDC_SP_ADD_PEN, 34150},
    {IDC_SP_COPY, 34012},
    {IDC_SP_DELETE, 34008},
    {IDC_SP_APPLY, 34005},
    {IDC_SP_CANCEL, 34004},
};

// The strings are appended in the order given, and DDX_CBIndex moves the chosen index to and from
// the members, so a new string belongs at the end: inserting one earlier shifts the codes behind
// it. The initializer_list merely refers to its array, which lives as long as the static table
// does.
struct ListItems {
    int control;
    std::initializer_list<UINT> strings;
};
// "Plot Type", "Point Type" and "Interpolation Style": positions are the pen's codes.
const ListItems kLists[] = {
    {IDC_SP_PLOT_TYPE, {33682, 33683}},
    {IDC_SP_POINT_TYPE, {33684, 33685, 33686, 33687, 33688, 33689}},
    {IDC_SP_INTERPOLATION_STYLE, {33690, 33691}},
};

// The change bit of each value control whose plain change (typing, choosing, ticking) marks it.
struct ControlBit {
    int control;
    int bit;
};
// The unit lists, the auto-scale box and the quality and colour-range controls are absent because
// their handlers mark their own bits. The four style lists must stay in the table: OnCommand uses
// their entry without testing for null.
constexpr ControlBit kControlBits[] = {
    {IDC_SP_NAME, Page::kBitName},
    {IDC_SP_PLOT_TYPE, Page::kBitPlotType},
    {IDC_SP_LINE_STYLE, Page::kBitLineStyle},
    {IDC_SP_BAR_STYLE, Page::kBitBarStyle},
    {IDC_SP_POINT_TYPE, Page::kBitPointType},
    {IDC_SP_DELTA_T, Page::kBitDeltaT},
    {IDC_SP_INTERPOLATION_STYLE, Page::kBitInterpolationStyle},
    {IDC_SP_GOOD_QUALITY, Page::kBitGoodQuality},
    {IDC_SP_BAD_LINE_STYLE, Page::kBitBadLineStyle},
    {IDC_SP_BAD_BAR_STYLE, Page::kBitBadBarStyle},
    {IDC_SP_SHOW_X_AXIS, Page::kBitShowXAxis},
    {IDC_SP_DURATION_LEN, Page::kBitDurationLen},
    {IDC_SP_SHOW_Y_AXIS, Page::kBitShowYAxis},
    {IDC_SP_PLOT_MIN, Page::kBitPlotMin},
    {IDC_SP_PLOT_MAX, Page::kBitPlotMax},
    {IDC_SP_SHOW_PEN, Page::kBitVisible},
    {IDC_SP_INTERPOLATE, Page::kBitInterpolate},
    {IDC_SP_FAILOVER, Page::kBitFailover},
};
// A picker tells of a change by a colour message instead of a click. OnCommand uses this table to
// leave its clicks out, and OnWndMsg uses it to find the bit for the control id in lParam.
constexpr ControlBit kPickerBits[] = {
    {IDC_SP_LINE_COLOR, Page::kBitLineColor},
    {IDC_SP_POINT_COLOR, Page::kBitPointColor},
    {IDC_SP_BAD_COLOR, Page::kBitBadColor},
};

// The value controls that follow the selection (pen list, Import, Copy, Apply, Cancel, Add Pen,
// "Good Quality Value" and "Can Trigger Failover" aside).
constexpr int kValueControls[] = {
    IDC_SP_NAME,
    IDC_SP_LINE_COLOR,
    IDC_SP_PLOT_TYPE,
    IDC_SP_LINE_STYLE,
    IDC_SP_BAR_STYLE,
    IDC_SP_POINT_TYPE,
    IDC_SP_POINT_COLOR,
    IDC_SP_DELTA_T,
    IDC_SP_DELTA_T_TYPE,
    IDC_SP_INTERPOLATION_STYLE,
    IDC_SP_BAD_LINE_STYLE,
    IDC_SP_BAD_BAR_STYLE,
    IDC_SP_BAD_COLOR,
    IDC_SP_SHOW_X_AXIS,
    IDC_SP_DURATION_LEN,
    IDC_SP_DURATION_TYPE,
    IDC_SP_SHOW_Y_AXIS,
    IDC_SP_AUTO_Y_SCALE,
    IDC_SP_PLOT_MIN,
    IDC_SP_PLOT_MAX,
    IDC_SP_AXIS_PROPS,
    IDC_SP_SHOW_PEN,
    IDC_SP_INTERPOLATE,
    IDC_SP_USE_QUAL_SETS,
    IDC_SP_QUAL_SET_LIST,
    IDC_SP_QUAL_SET_DLG,
    IDC_SP_USE_COLOR_RANGES,
    IDC_SP_COLOR_RANGES,
    IDC_SP_DATA_SOURCE,
    IDC_SP_BROWSE_SOURCE,
    IDC_SP_EXPORT,
    IDC_SP_DELETE,
};

// The rights groups: configuration, duration and range, pen definition, quality sets.
constexpr int kConfigGroup[] = {IDC_SP_NAME,
                                IDC_SP_LINE_COLOR,
                                IDC_SP_PLOT_TYPE,
                                IDC_SP_LINE_STYLE,
                                IDC_SP_BAR_STYLE,
                                IDC_SP_POINT_TYPE,
                                IDC_SP_POINT_COLOR,
                                IDC_SP_DELTA_T,
                                IDC_SP_DELTA_T_TYPE,
                                IDC_SP_INTERPOLATION_STYLE,
                                IDC_SP_BAD_LINE_STYLE,
                                IDC_SP_BAD_BAR_STYLE,
                                IDC_SP_BAD_COLOR,
                                IDC_SP_SHOW_X_AXIS,
                                IDC_SP_SHOW_Y_AXIS,
                                IDC_SP_AXIS_PROPS,
                                IDC_SP_SHOW_PEN,
                                IDC_SP_INTERPOLATE,
                                IDC_SP_USE_COLOR_RANGES,
                                IDC_SP_COLOR_RANGES,
                                IDC_SP_DATA_SOURCE,
                                IDC_SP_FAILOVER,
                                IDC_SP_COPY};
// Kept apart from the configuration group so that a user may be allowed to change the pens but not
// the time span and value range, which need TC_DURRANGE as well.
constexpr int kDurationGroup[] = {IDC_SP_DURATION_LEN, IDC_SP_DURATION_TYPE, IDC_SP_AUTO_Y_SCALE,
                                  IDC_SP_PLOT_MIN, IDC_SP_PLOT_MAX};
constexpr int kPenDefGroup[] = {IDC_SP_BROWSE_SOURCE, IDC_SP_IMPORT, IDC_SP_ADD_PEN, IDC_SP_DELETE};
constexpr int kQualityGroup[] = {IDC_SP_USE_QUAL_SETS, IDC_SP_QUAL_SET_LIST, IDC_SP_QUAL_SET_DLG};

// Null means that the control is not in the table. OnCommand also uses the result as a plain yes
// or no when it tests for a picker.
template <size_t N> const ControlBit* bitOf(const ControlBit (&table)[N], int id) {
    for (const ControlBit& c : table)
        if (c.control == id) return &c;
    return nullptr;
}

// Takes the colour messages as one closed range, so the ids between the two ends must remain
// colour messages.
bool isColourMessage(UINT msg) {
    return msg >= QCM_COLOURCHANGED && msg <= QCM_COLOURENDCANCEL;
}

} // namespace

// ---- the COM class -------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTRENDSeriesPropPage, COlePropertyPage)

const GUID CTRENDSeriesPropPage::guid = {
    0xC8020A1C, 0xEB74, 0x11D2, {0x87, 0x00, 0x00, 0x50, 0x04, 0x1B, 0x62, 0x72}};
CTRENDSeriesPropPage::CTRENDSeriesPropPageFactory
    CTRENDSeriesPropPage::factory(CTRENDSeriesPropPage::guid, RUNTIME_CLASS(CTRENDSeriesPropPage), TRUE,
                                  u"VODID.CTRENDSeriesPropPage");

BOOL CTRENDSeriesPropPage::CTRENDSeriesPropPageFactory::UpdateRegistry(BOOL bRegister) {
    if (bRegister) return AfxOleRegisterPropertyPageClass(nullptr, GetClassID(), IDS_PAGE_NAME);
    return vodid::ui::register_property_page_class(vodid::com::this_module_path(), GetClassID(), CString(), 0,
                                                   false);
}

HRESULT CTRENDSeriesPropPage::GetClassID(CLSID* pclsid) {
    if (!pclsid) return E_POINTER;
    *pclsid = guid;
    return S_OK;
}

CTRENDSeriesPropPage::CTRENDSeriesPropPage() : COlePropertyPage(IDD_PROPPAGE_SERIES, IDS_PAGE_CAPTION) {
    SetPageName(LoadModuleString(IDS_PAGE_CAPTION));
}

// With the control given here, OnInitDialog does not ask the host for its objects.
CTRENDSeriesPropPage::CTRENDSeriesPropPage(CTRENDCtrl* ctrl) : CTRENDSeriesPropPage() {
    m_pCtrl = ctrl;
}

CTRENDSeriesPropPage::~CTRENDSeriesPropPage() {
    // The window has to go while this object is still whole: OnDestroy uses m_selection and the
    // control, and a call from the base destructor would no longer reach the override in this
    // class.
    if (GetSafeHwnd()) DestroyWindow();
}

void CTRENDSeriesPropPage::OnSetPageSite() {
    COlePropertyPage::OnSetPageSite();
    // Set after the base call, so that the module string is the name that stands.
    SetPageName(LoadModuleString(IDS_PAGE_CAPTION));
}

BOOL CTRENDSeriesPropPage::CreateHidden(CWnd* parent) {
    // A second call is harmless: an existing window counts as success and is not created again.
    if (GetSafeHwnd()) return TRUE;
    return Create(IDD_PROPPAGE_SERIES, parent) && GetSafeHwnd() ? TRUE : FALSE;
}

// ---- opening ---------------------------------------------------------------------------------------------

BOOL CTRENDSeriesPropPage::OnInitDialog() {
    COlePropertyPage::OnInitDialog();
    for (const Text& t : kTexts)
        SetDlgItemText(t.control, LoadModuleString(t.string));
    // The members must be attached to their windows before the Fill calls below and before pens or
    // quality sets are listed.
    m_penList.SubclassDlgItem(IDC_SP_PEN_LIST, this);
    m_lineColorPicker.SubclassDlgItem(IDC_SP_LINE_COLOR, this);
    m_pointColorPicker.SubclassDlgItem(IDC_SP_POINT_COLOR, this);
    m_badColorPicker.SubclassDlgItem(IDC_SP_BAD_COLOR, this);
    m_qualSetList.SubclassDlgItem(IDC_SP_QUAL_SET_LIST, this);
    m_lineStyleList.SubclassDlgItem(IDC_SP_LINE_STYLE, this);
    m_badLineStyleList.SubclassDlgItem(IDC_SP_BAD_LINE_STYLE, this);
    m_barStyleList.SubclassDlgItem(IDC_SP_BAR_STYLE, this);
    m_badBarStyleList.SubclassDlgItem(IDC_SP_BAD_BAR_STYLE, this);
    m_durationTypeList.SubclassDlgItem(IDC_SP_DURATION_TYPE, this);
    m_deltaTTypeList.SubclassDlgItem(IDC_SP_DELTA_T_TYPE, this);
    m_lineStyleList.Fill();
    m_badLineStyleList.Fill();
    m_barStyleList.Fill();
    m_badBarStyleList.Fill();
    m_durationTypeList.Fill();
    m_deltaTTypeList.Fill();
    for (const ListItems& l : kLists) {
        // These lists have no member object, so they are filled by message through their id.
        CWnd* w = GetDlgItem(l.control);
        if (!w) continue;
        for (UINT s : l.strings) {
            const CString text = LoadModuleString(s);
            w->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
        }
    }

    // A page created by the host has no control yet and takes the first object in the host's
    // array. An object that is not a CTRENDCtrl gives null and leads to the inert page below.
    if (!m_pCtrl) {
        ULONG count = 0;
        LPDISPATCH* objects = GetObjectArray(&count);
        m_pCtrl = count ? dynamic_cast<CTRENDCtrl*>(CCmdTarget::FromIDispatch(objects[0])) : nullptr;
    }
    m_pGraph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr;
    m_pSeriesSet = m_pGraph ? dynamic_cast<CSeriesSet*>(m_pGraph->getSeriesSet()) : nullptr;
    if (!m_pCtrl || !m_pGraph || !m_pSeriesSet) {
        // Not our control: the page stays empty and inert.
        m_pCtrl = nullptr;
        // The three pointers become null together, so a handler may test whichever of them it
        // uses; OnCommand, for one, tests m_pSeriesSet and passes everything on to the base class.
        m_pGraph = nullptr;
        m_pSeriesSet = nullptr;
        for (const int id : kValueControls)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        // These five are not in kValueControls and have to be disabled separately.
        for (const int id :
             {IDC_SP_ADD_PEN, IDC_SP_COPY, IDC_SP_IMPORT, IDC_SP_GOOD_QUALITY, IDC_SP_FAILOVER})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        SetPageMode(kModeIdle);
        return TRUE;
    }
    FillPenList();
    // The set names must be in their list before OnSelectionChanged, which looks up the first
    // pen's set there.
    FillQualSetList();
    // An empty list needs no case of its own: OnSelectionChanged then finds no selection, clears
    // the values and disables their controls.
    if (m_penList.GetCount() > 0) m_penList.SetSel(0, TRUE);
    OnSelectionChanged();
    SetPageMode(kModeIdle);
    // The axis mode and the rights belong to the graph and the control and can change while the
    // page is open, so the controls that depend on them are brought up to date by polling.
    SetTimer(kAxisTimer, kAxisTimerPeriod, nullptr);
    m_timerRunning = true;
    return TRUE;
}

// Both FillPenList and PenAt must take the text from here, because PenAt recognises a pen by
// comparing its list text. An empty getName(false) is replaced by getName(true).
CString CTRENDSeriesPropPage::PenListText(CQCSeries* pen) {
    CString text = pen->getName(false);
    return text.IsEmpty() ? pen->getName(true) : text;
}

void CTRENDSeriesPropPage::FillPenList() {
    // Emptying the list also drops its selection, so a caller that wants one must select again
    // afterwards, as ApplyChanges does after a rename.
    m_penList.ResetContent();
    if (!m_pSeriesSet) return;
    for (int i = 0; i < m_pSeriesSet->getCount(); ++i)
        if (CQCSeries* pen = m_pSeriesSet->getAt(i)) m_penList.AddString(PenListText(pen));
}

void CTRENDSeriesPropPage::FillQualSetList() {
    if (!m_qualSetList.GetSafeHwnd()) return;
    m_qualSetList.ResetContent();
    // Entry 0 stands for no set. The named sets therefore start at 1, which OnQualSetSelected
    // relies on.
    m_qualSetList.AddString(u"");
    m_pQualSets = m_pCtrl ? m_pCtrl->GetQualSets() : nullptr;
    if (m_pQualSets)
        for (int i = 0; i < m_pQualSets->GetCount(); ++i)
            if (CQualSet* set = m_pQualSets->GetAt(i)) m_qualSetList.AddString(set->GetName());
    // A name that the store does not hold, such as that of a deleted set, shows as entry 0, while
    // m_qualSetName keeps it and the pens are not touched.
    const int at = m_qualSetName.IsEmpty() ? 0 : m_qualSetList.FindStringExact(-1, m_qualSetName);
    m_qualSetList.SetCurSel(at < 0 ? 0 : at);
}

// ---- selection -----------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::RefreshSelection() {
    m_selection.clear();
    if (!m_penList.GetSafeHwnd()) return;
    const int n = m_penList.GetSelCount();
    if (n <= 0) return;
    m_selection.resize(static_cast<size_t>(n));
    const int got = m_penList.GetSelItems(n, m_selection.data());
    // GetSelItems returns a negative value on failure; max turns that into an empty selection,
    // where the cast alone would ask for a huge size.
    m_selection.resize(static_cast<size_t>(std::max(got, 0)));
}

// Gives null for a position outside the list and for a pen that is not a CSeries. LoadPen and
// SavePen accept that null and do nothing.
CSeries* CTRENDSeriesPropPage::PenAt(int position) const {
    if (!m_pSeriesSet || !m_penList.GetSafeHwnd() || position < 0 || position >= m_penList.GetCount())
        return nullptr;
    CString text;
    m_penList.GetText(position, text);
    // A list position is a collection position; the text decides when the two disagree.
    if (CQCSeries* pen = m_pSeriesSet->getAt(position); pen && PenListText(pen) == text)
        return dynamic_cast<CSeries*>(pen);
    // Reached when positions have shifted, for example because FillPenList skipped a null pen.
    // With the collection A, null, B the list shows A and B: position 1 gives null from getAt, and
    // B is found by its text.
    return dynamic_cast<CSeries*>(m_pSeriesSet->find(text));
}

void CTRENDSeriesPropPage::OnSelectionChanged() {
    RefreshSelection();
    const bool any = !m_selection.empty();
    if (any) {
        // With several pens selected the page shows the values of the first. The others keep their
        // own, since a value is written only after its bit has been set.
        LoadPen(PenAt(m_selection.front()));
    } else {
        ClearValues();
    }
    // Filling the edit boxes raises change notifications; while m_loading is set, OnCommand does
    // not take them for the user's typing.
    m_loading = true;
    UpdateData(FALSE);
    m_loading = false;
    RefreshQualityControls();
    // The order matters: this step enables the controls, ApplyRights only disables, and
    // UpdateAxisControls enables just what the rights and the axis mode allow. Run last, this step
    // would undo both restrictions.
    EnableValueControls(any, m_selection.size() > 1);
    ApplyRights();
    UpdateAxisControls();
    // Bits still pending are dropped here, so a caller that wants them written must call
    // ApplyChanges first.
    m_changeMask = 0;
    SetPageMode(kModeIdle);
}

void CTRENDSeriesPropPage::SelectIndex(int index) {
    if (!m_penList.GetSafeHwnd()) return;
    // Pending changes belong to the pens selected so far, so they are written before the selection
    // changes.
    ApplyChanges(TRUE);
    const int count = m_penList.GetCount();
    // An index outside the list selects the first pen: in a list of 3, both -1 and 7 give position
    // 0.
    if (count > 0) m_penList.SetSel(index >= 0 && index < count ? index : 0, TRUE);
    OnSelectionChanged();
}

void CTRENDSeriesPropPage::SelectPen(LPCTSTR name) {
    if (!m_penList.GetSafeHwnd()) return;
    ApplyChanges(TRUE);
    const int count = m_penList.GetCount();
    if (count > 0) {
        const CString wanted(name ? name : u"");
        // Stays 0 when no text matches, so an unknown or null name selects the first pen. The
        // comparison ignores case, and the first match wins.
        int at = 0;
        for (int i = 0; i < count; ++i) {
            CString text;
            m_penList.GetText(i, text);
            if (text.CompareNoCase(wanted) == 0) {
                at = i;
                break;
            }
        }
        m_penList.SetSel(at, TRUE);
    }
    OnSelectionChanged();
}

void CTRENDSeriesPropPage::ClearValues() {
    m_name.Empty();
    m_dataSourceName.Empty();
    m_dataSourceId.Empty();
    m_qualSetName.Empty();
    m_lineColor = m_pointColor = m_badColor = 0;
    m_showPen = m_showXAxis = m_showYAxis = m_interpolate = m_autoYScale = m_useColorRanges = m_useQualSets =
        m_failover = 0;
    // An index of -1 means that nothing is chosen. SavePen tests for it: the plot type,
    // interpolation style and both units are then not written, while the point type is written as
    // 0.
    m_plotType = m_pointType = m_interpolationStyle = m_durationType = m_deltaTType = -1;
    m_acceptedDurationType = m_acceptedDeltaTType = -1;
    m_lineStyle = m_barStyle = m_badLineStyle = m_badBarStyle = 0;
    m_deltaT = 0;
    m_durationLen = 0;
    m_plotMin = m_plotMax = 0;
    m_goodQualValue = 0;
}

void CTRENDSeriesPropPage::EnableValueControls(bool anySelected, bool several) {
    for (const int id : kValueControls)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(anySelected ? TRUE : FALSE);
    // Adding a pen needs no selection, so this button is enabled even when the value controls are
    // not; ApplyRights may still disable it afterwards.
    if (CWnd* w = GetDlgItem(IDC_SP_ADD_PEN)) w->EnableWindow(TRUE);
    // One name cannot serve several pens, and OnColorRanges works on exactly one pen.
    if (several)
        for (const int id : {IDC_SP_NAME, IDC_SP_COLOR_RANGES})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

// ---- transfer ------------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::LoadPen(CSeries* pen) {
    if (!pen) return;
    // Taken without the fallback of PenListText: a pen with no name of its own shows an empty box
    // here, although the list shows a text for it.
    m_name = pen->getName(false);
    m_lineColor = pen->getColor();
    m_pointType = pen->getPointType() ? pen->getPointType()->getType() : 0;
    m_pointColor = pen->getPointColor();
    m_showPen = pen->getVisible() ? 1 : 0;
    m_showYAxis = pen->getShowYAxis() ? 1 : 0;
    m_showXAxis = pen->getShowXAxis() ? 1 : 0;
    m_interpolate = pen->getInterpolate() ? 1 : 0;
    m_interpolationStyle = pen->getInterpolationStyle();
    m_plotType = pen->GetPlotType();
    m_lineStyle = pen->GetLineStyle();
    m_barStyle = pen->GetBrushStyle();
    m_badBarStyle = pen->GetNoCalcBrushStyle();
    m_badLineStyle = pen->GetNoCalcLineStyle();
    m_plotMax = pen->getPlotMax();
    m_plotMin = pen->getPlotMin();
    m_autoYScale = pen->getAutoYScale() ? 1 : 0;
    m_useColorRanges = pen->getUseColorRanges() ? 1 : 0;
    m_durationLen = static_cast<LONG>(static_cast<uint32_t>(pen->getDuration().getCount()));
    m_durationType = pen->getDuration().getUnit();
    // The unit to go back to when OnDurationUnitSelected refuses a choice; m_acceptedDeltaTType
    // serves the other unit list in the same way.
    m_acceptedDurationType = m_durationType;
    m_badColor = static_cast<COLORREF>(pen->GetNoCalcLineColor());
    m_dataSourceId = pen->GetDataSourceId();
    m_dataSourceName = pen->GetDataSourceName();
    m_deltaT = static_cast<DWORD>(pen->GetDeltaTLen());
    m_deltaTType = pen->GetDeltaTType();
    m_acceptedDeltaTType = m_deltaTType;
    m_useQualSets = pen->GetUseQualSets() ? 1 : 0;
    m_qualSetName = pen->GetQualSetName();
    m_goodQualValue = static_cast<DWORD>(pen->GetGoodQualValue());
    m_failover = pen->GetFailover() ? 1 : 0;
}

// Called for each selected pen with the same member values. When only the line colour of three
// pens was changed, just setColor runs for them, and their different names, styles and ranges stay
// as they are.
void CTRENDSeriesPropPage::SavePen(CSeries* pen) {
    if (!pen) return;
    const DWORD m = m_changeMask;
    auto has = [m](int b) { return (m & bit(b)) != 0; };
    if (has(kBitName)) pen->setName(m_name, false);
    if (has(kBitLineColor)) pen->setColor(m_lineColor);
    // No choice in the list, -1, is written as type 0.
    if (has(kBitPointType)) pen->setPointType(CQCPointType(std::max(m_pointType, 0)));
    if (has(kBitPointColor)) pen->setPointColor(m_pointColor);
    if (has(kBitShowXAxis)) pen->SetShowXAxis(m_showXAxis);
    if (has(kBitShowYAxis)) pen->SetShowYAxis(m_showYAxis);
    if (has(kBitLineStyle)) pen->SetLineStyle(m_lineStyle);
    if (has(kBitBarStyle)) pen->SetBrushStyle(m_barStyle);
    if (has(kBitBadBarStyle)) pen->SetNoCalcBrushStyle(m_badBarStyle);
    if (has(kBitVisible)) pen->SetVisible(m_showPen);
    if (has(kBitInterpolate)) pen->SetInterpolate(m_interpolate);
    // With nothing chosen the pen keeps its present style; the plot type and the two units below
    // are guarded in the same way.
    if (has(kBitInterpolationStyle) && m_interpolationStyle >= 0)
        pen->SetInterpolationStyle(static_cast<short>(m_interpolationStyle));
    if (has(kBitPlotType) && m_plotType >= 0) pen->SetPlotTypeProp(static_cast<short>(m_plotType));
    if (has(kBitPlotMax)) pen->SetPlotMax(m_plotMax);
    if (has(kBitPlotMin)) pen->SetPlotMin(m_plotMin);
    if (has(kBitAutoYScale)) pen->SetAutoYScale(m_autoYScale);
    if (has(kBitUseColorRanges)) pen->SetUseColorRanges(m_useColorRanges);
    if (has(kBitDurationLen)) pen->getDuration().setCount(static_cast<int64_t>(m_durationLen));
    if (has(kBitDurationType) && m_durationType >= 0) pen->getDuration().setUnit(m_durationType);
    if (has(kBitBadLineStyle)) pen->SetNoCalcLineStyle(m_badLineStyle);
    if (has(kBitBadColor)) pen->SetNoCalcLineColor(static_cast<LONG>(m_badColor));
    // One bit covers both values, so that the id and the name of a source reach the pen together.
    if (has(kBitDataSource)) {
        pen->SetDataSourceId(m_dataSourceId);
        pen->AssignDataSourceName(m_dataSourceName);
    }
    if (has(kBitDeltaT)) pen->SetDeltaTLen(static_cast<LONG>(m_deltaT));
    if (has(kBitDeltaTType) && m_deltaTType >= 0) pen->SetDeltaTType(static_cast<short>(m_deltaTType));
    // The quality values by their own bits: several pens keep their own settings otherwise.
    if (has(kBitUseQualSets)) pen->SetUseQualSets(m_useQualSets != 0);
    if (has(kBitQualSetName)) pen->SetQualSetName(m_qualSetName);
    if (has(kBitGoodQuality)) pen->SetGoodQualValue(static_cast<LONG>(m_goodQualValue));
    if (has(kBitFailover)) pen->SetFailover(m_failover != 0);
}

void CTRENDSeriesPropPage::DoDataExchange(CDataExchange* dx) {
    const bool save = dx->m_bSaveAndValidate != FALSE;
    DDX_Text(dx, IDC_SP_NAME, m_name);
    DDX_ColourPicker(dx, IDC_SP_LINE_COLOR, m_lineColor);
    DDX_CBIndex(dx, IDC_SP_PLOT_TYPE, m_plotType);
    DDX_CBIndex(dx, IDC_SP_POINT_TYPE, m_pointType);
    DDX_ColourPicker(dx, IDC_SP_POINT_COLOR, m_pointColor);
    DDX_Text(dx, IDC_SP_DELTA_T, m_deltaT);
    DDX_CBIndex(dx, IDC_SP_DELTA_T_TYPE, m_deltaTType);
    DDX_CBIndex(dx, IDC_SP_INTERPOLATION_STYLE, m_interpolationStyle);
    DDX_Text(dx, IDC_SP_GOOD_QUALITY, m_goodQualValue);
    DDX_ColourPicker(dx, IDC_SP_BAD_COLOR, m_badColor);
    DDX_Check(dx, IDC_SP_SHOW_X_AXIS, m_showXAxis);
    DDX_Text(dx, IDC_SP_DURATION_LEN, m_durationLen);
    DDX_CBIndex(dx, IDC_SP_DURATION_TYPE, m_durationType);
    DDX_Check(dx, IDC_SP_SHOW_Y_AXIS, m_showYAxis);
    DDX_Check(dx, IDC_SP_AUTO_Y_SCALE, m_autoYScale);
    DDX_Text(dx, IDC_SP_PLOT_MIN, m_plotMin);
    DDX_Text(dx, IDC_SP_PLOT_MAX, m_plotMax);
    DDX_Check(dx, IDC_SP_SHOW_PEN, m_showPen);
    DDX_Check(dx, IDC_SP_INTERPOLATE, m_interpolate);
    DDX_Check(dx, IDC_SP_USE_QUAL_SETS, m_useQualSets);
    DDX_Check(dx, IDC_SP_USE_COLOR_RANGES, m_useColorRanges);
    DDX_Text(dx, IDC_SP_DATA_SOURCE, m_dataSourceName);
    DDX_Check(dx, IDC_SP_FAILOVER, m_failover);
    // The style lists hold their values; the quality-set list is kept by its own handler.
    if (save) {
        // OnCommand stored the value of the chosen row in m_value when the choice was made, so
        // there is no need to ask the lists here.
        m_lineStyle = static_cast<short>(m_lineStyleList.m_value);
        m_badLineStyle = static_cast<short>(m_badLineStyleList.m_value);
        m_barStyle = static_cast<short>(m_barStyleList.m_value);
        m_badBarStyle = static_cast<short>(m_badBarStyleList.m_value);
    } else {
        for (auto* l : {&m_lineStyleList, &m_badLineStyleList}) {
            const short v = l == &m_lineStyleList ? m_lineStyle : m_badLineStyle;
            if (l->GetSafeHwnd()) {
                // Removes the former pen's choice before SelectValue looks for the new value.
                l->SetCurSel(-1);
                l->SelectValue(v);
            }
            // Set even when the list has no window, so that a later save copies back the value
            // that was loaded.
            l->m_value = v;
        }
        for (auto* l : {&m_barStyleList, &m_badBarStyleList}) {
            const short v = l == &m_barStyleList ? m_barStyle : m_badBarStyle;
            if (l->GetSafeHwnd()) {
                l->SetCurSel(-1);
                l->SelectValue(v);
            }
            l->m_value = v;
        }
    }
    // The exchange may have changed the auto-scale box, which decides whether minimum and maximum
    // can be edited.
    UpdateAxisControls();
    // A save that comes from outside ApplyChanges applies the pending changes at once; FALSE
    // because the members have just been read. When ApplyChanges itself started the exchange, the
    // mode is kModeApplying and this line does not call it again.
    if (save && (m_pageMode == kModeAdded || m_pageMode == kModePending)) ApplyChanges(FALSE);
}

// ---- applying and marking ------------------------------------------------------------------------------

void CTRENDSeriesPropPage::ApplyChanges(BOOL exchange) {
    if (m_pageMode != kModeAdded && m_pageMode != kModePending) return;
    // While this mode lasts, MarkChanged ignores notifications and DoDataExchange does not call
    // back into this method.
    SetPageMode(kModeApplying);
    const DWORD mask = m_changeMask;
    bool failed = false;
    if (mask != 0) {
        // With exchange FALSE the members already hold the values of the controls. TRUE reads them
        // first, and a failure there stops the loop below before the first pen is written.
        if (exchange && !UpdateData(TRUE)) failed = true;
        for (size_t i = 0; !failed && i < m_selection.size(); ++i)
            SavePen(PenAt(m_selection[i]));
    }
    if (failed) {
        // A value that does not parse: nothing is applied and the changes stay pending.
        SetPageMode(kModePending);
        return;
    }
    // The list shows names, so it is rebuilt after a rename. That loses the selection, and the
    // same position is selected again; m_selection still holds it.
    if ((mask & bit(kBitName)) && m_selection.size() == 1) {
        const int at = m_selection.front();
        FillPenList();
        m_penList.SetSel(at, TRUE);
    }
    // Only these three bits concern the data the server delivers. A changed colour or name leaves
    // the server alone, and so does any change while it is not in real time.
    if ((mask & (bit(kBitDurationLen) | bit(kBitDurationType) | bit(kBitDataSource))) && m_pGraph &&
        m_pGraph->getVodidServer().isRealtime())
        m_pGraph->getVodidServer().startUpdates();
    // The page is idle again before the control signals the change, so code that comes back to the
    // page from there finds nothing left to apply.
    m_changeMask = 0;
    SetPageMode(kModeIdle);
    // The host hears of the run-time change once the pens hold it.
    if (mask != 0 && m_pCtrl) m_pCtrl->SignalRuntimeChanges();
    if (m_pGraph) m_pGraph->invalidate();
}

void CTRENDSeriesPropPage::MarkChanged(DWORD bits) {
    if (m_pageMode == kModeApplying) return;
    SetModifiedFlag(TRUE);
    if (m_pCtrl) m_pCtrl->SetModifiedFlag(TRUE);
    m_changeMask |= bits;
    // Zero bits leave mode and mask as they are: the axis and colour-range dialogs get their
    // objects directly, so SavePen has nothing to write for them. A page in kModeAdded also stays
    // there, because OnCancel must still know that the selected pens are new.
    if (m_pageMode == kModeIdle && bits != 0) SetPageMode(kModePending);
}

void CTRENDSeriesPropPage::SetPageMode(int mode) {
    m_pageMode = mode;
    // Applying is a passing state: the mode is recorded, but the buttons stay as they are until
    // the mode that follows it.
    if (mode == kModeApplying || !GetSafeHwnd()) return;
    const int idleShow = mode == kModeIdle ? SW_SHOW : SW_HIDE;
    const int busyShow = mode == kModeIdle ? SW_HIDE : SW_SHOW;
    for (const int id : {IDC_SP_ADD_PEN, IDC_SP_COPY, IDC_SP_DELETE})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(idleShow);
    for (const int id : {IDC_SP_APPLY, IDC_SP_CANCEL})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(busyShow);
}

void CTRENDSeriesPropPage::SetDataSourceName(const CString& name) {
    // Holds and shows the name but sets no change bit. SavePen writes the source only if the
    // caller also marks kBitDataSource.
    m_dataSourceName = name;
    if (GetSafeHwnd()) {
        m_loading = true;
        SetDlgItemText(IDC_SP_DATA_SOURCE, name);
        m_loading = false;
    }
}

void CTRENDSeriesPropPage::OnCancel() {
    // The bits go first, so that nothing below can still write the refused values to a pen.
    m_changeMask = 0;
    // Pens that were just added are not accepted yet, so cancelling removes them; in pending mode
    // the pens stay and only the typed values are dropped.
    if (m_pageMode == kModeAdded) {
        m_quietDelete = true;
        DeleteSelectedPens();
        m_quietDelete = false;
    }
    // Set directly, without touching the buttons: OnSelectionChanged reloads the values from the
    // pens and then calls SetPageMode, which brings the buttons back.
    m_pageMode = kModeIdle;
    OnSelectionChanged();
    SetModifiedFlag(FALSE);
}

// ---- rights and axis controls ------------------------------------------------------------------------

bool CTRENDSeriesPropPage::IsLocked() const {
    if (!m_pCtrl) return false;
    // The right asked for depends on the mode: in user mode TC_DESIGNCONF does not help, and in
    // design mode TC_RUNCONF does not. A page without a control counts as unlocked.
    const bool runMode = m_pCtrl->AmbientUserMode() != FALSE;
    return !m_pCtrl->HasRight(runMode ? u"TC_RUNCONF" : u"TC_DESIGNCONF");
}

void CTRENDSeriesPropPage::ApplyRights() {
    if (!m_pCtrl || !GetSafeHwnd()) return;
    const bool locked = IsLocked();
    auto disable = [&](const int* ids, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (CWnd* w = GetDlgItem(ids[i])) w->EnableWindow(FALSE);
    };
    // A locked page closes all four groups, whatever the other rights say. On an unlocked page the
    // last three depend on their own rights: without TC_DURRANGE, for example, just the five
    // duration and range controls are disabled.
    if (locked) disable(kConfigGroup, std::size(kConfigGroup));
    if (locked || !m_pCtrl->HasRight(u"TC_DURRANGE")) disable(kDurationGroup, std::size(kDurationGroup));
    if (locked || !m_pCtrl->HasRight(u"TC_PENDEF")) disable(kPenDefGroup, std::size(kPenDefGroup));
    if (locked || !m_pCtrl->HasRight(u"TC_QUALSETS")) disable(kQualityGroup, std::size(kQualityGroup));
}

void CTRENDSeriesPropPage::UpdateAxisControls() {
    if (!GetSafeHwnd()) return;
    // When the graph uses a single axis cache, the axis settings are not offered per pen and their
    // controls are disabled. Without a graph they are treated as per pen.
    const bool perPen = m_pGraph ? !m_pGraph->getSingleAxisCache() : true;
    const bool locked = IsLocked();
    const bool durRange = m_pCtrl ? m_pCtrl->HasRight(u"TC_DURRANGE") != FALSE : true;
    // Read from the box and not from m_autoYScale, because OnAutoYScale calls this method before
    // it updates the member.
    const bool autoY = IsDlgButtonChecked(IDC_SP_AUTO_Y_SCALE) == BST_CHECKED;
    // With no pen selected the step only disables: the selection step decides what is enabled.
    const bool any = !m_selection.empty();
    // Disabling works in every case, enabling just with a selection. Otherwise the timer would
    // reopen, a second later, controls that EnableValueControls had closed for an empty list.
    auto set = [&](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) {
            if (!on)
                w->EnableWindow(FALSE);
            else if (any)
                w->EnableWindow(TRUE);
        }
    };
    if (m_pGraph) {
        for (const int id : {IDC_SP_AXIS_PROPS, IDC_SP_SHOW_X_AXIS, IDC_SP_SHOW_Y_AXIS})
            set(id, perPen && !locked);
        for (const int id : {IDC_SP_AUTO_Y_SCALE, IDC_SP_DURATION_LEN, IDC_SP_DURATION_TYPE})
            set(id, perPen && durRange && !locked);
    }
    // Typed limits make sense only without auto scaling. Ticking the box closes both fields even
    // for a user with full rights; clearing it opens them again if a pen is selected and the other
    // conditions hold.
    for (const int id : {IDC_SP_PLOT_MIN, IDC_SP_PLOT_MAX})
        set(id, perPen && durRange && !locked && !autoY);
}

void CTRENDSeriesPropPage::OnTimer(UINT_PTR id) {
    if (id == kAxisTimer) {
        UpdateAxisControls();
        return;
    }
    COlePropertyPage::OnTimer(id);
}

// ---- the handlers --------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::OnDurationUnitSelected(int id) {
    auto& list = id == IDC_SP_DURATION_TYPE ? m_durationTypeList : m_deltaTTypeList;
    int& accepted = id == IDC_SP_DURATION_TYPE ? m_acceptedDurationType : m_acceptedDeltaTType;
    const int unit = list.GetCurSel();
    if (unit == CB_ERR || !m_pGraph) return;
    const bool timeBased = m_pGraph->getTimeBased();
    // A time-based chart refuses the samples unit, and another chart accepts nothing else. Index
    // 12 is thus refused in a time chart and index 3 taken; in an event chart it is the other way
    // round.
    if ((timeBased && unit == kSamples) || (!timeBased && unit != kSamples)) {
        ResMessageBox(this, timeBased ? IDS_TIME_CHART_SAMPLES : IDS_EVENT_CHART_UNITS, MB_ICONSTOP);
        // Goes back to the last accepted unit, or to no choice if that is -1. Setting the
        // selection from code sends no CBN_SELCHANGE, so the handler is not entered again.
        list.SetCurSel(accepted);
        return;
    }
    accepted = unit;
    if (id == IDC_SP_DURATION_TYPE) {
        m_durationType = unit;
        MarkChanged(bit(kBitDurationType));
    } else {
        m_deltaTType = unit;
        MarkChanged(bit(kBitDeltaTType));
    }
}

void CTRENDSeriesPropPage::RefreshQualityControls() {
    if (!GetSafeHwnd()) return;
    if (m_qualSetList.GetSafeHwnd()) {
        const int at = m_qualSetName.IsEmpty() ? 0 : m_qualSetList.FindStringExact(-1, m_qualSetName);
        m_qualSetList.SetCurSel(at < 0 ? 0 : at);
    }
    // The single good-quality value can be edited only while quality sets are off.
    if (CWnd* w = GetDlgItem(IDC_SP_GOOD_QUALITY)) w->EnableWindow(m_useQualSets ? FALSE : TRUE);
    // A pen may hold both flags; the page shows only the quality sets then.
    if (m_useQualSets && m_useColorRanges) {
        // Changes the member and the box but sets no bit, so merely looking at such a pen does not
        // alter it. Handlers that want the cleared flag written mark kBitUseColorRanges
        // themselves.
        m_useColorRanges = 0;
        CheckDlgButton(IDC_SP_USE_COLOR_RANGES, BST_UNCHECKED);
    }
    // The box follows the member, which OnUseColorRanges or OnQualSetDialog may have changed
    // without a click on it.
    CheckDlgButton(IDC_SP_USE_QUAL_SETS, m_useQualSets ? BST_CHECKED : BST_UNCHECKED);
}

void CTRENDSeriesPropPage::OnAutoYScale() {
    UpdateAxisControls();
    m_autoYScale = IsDlgButtonChecked(IDC_SP_AUTO_Y_SCALE) == BST_CHECKED ? 1 : 0;
    MarkChanged(bit(kBitAutoYScale));
}

void CTRENDSeriesPropPage::OnUseColorRanges() {
    m_useColorRanges = IsDlgButtonChecked(IDC_SP_USE_COLOR_RANGES) == BST_CHECKED ? 1 : 0;
    DWORD bits = bit(kBitUseColorRanges);
    // Colour ranges and quality sets exclude each other here. Switching one on clears the other,
    // and its bit must be marked too, or the pens would keep the old flag beside the new one.
    if (m_useColorRanges && m_useQualSets) {
        m_useQualSets = 0;
        bits |= bit(kBitUseQualSets);
    }
    MarkChanged(bits);
    RefreshQualityControls();
}

void CTRENDSeriesPropPage::OnUseQualSets() {
    m_useQualSets = IsDlgButtonChecked(IDC_SP_USE_QUAL_SETS) == BST_CHECKED ? 1 : 0;
    DWORD bits = bit(kBitUseQualSets);
    // Only the bit is marked here; RefreshQualityControls below clears the flag and its box. With
    // colour ranges on, ticking quality sets therefore leads SavePen to write 1 for the sets and 0
    // for the ranges.
    if (m_useQualSets && m_useColorRanges) bits |= bit(kBitUseColorRanges);
    MarkChanged(bits);
    RefreshQualityControls();
}

void CTRENDSeriesPropPage::OnQualSetSelected() {
    const int at = m_qualSetList.GetCurSel();
    CString text;
    // Entry 0 and no choice at all both leave the text empty, which means no set.
    if (at > 0) m_qualSetList.GetLBText(at, text);
    m_qualSetName = text;
    MarkChanged(bit(kBitQualSetName));
}

void CTRENDSeriesPropPage::OnQualSetDialog() {
    if (!m_pCtrl) return;
    m_pQualSets = m_pCtrl->GetQualSets();
    if (!m_pQualSets) return;
    CQualSetDlg dlg(this);
    dlg.setQualSets(m_pQualSets);
    dlg.setQualSetName(m_qualSetName);
    dlg.setUseQualSets(m_useQualSets);
    if (dlg.DoModal() == IDOK) {
        DWORD bits = 0;
        // Compared first, so that an OK without a difference marks nothing and the page stays
        // idle.
        if (dlg.getQualSetName() != m_qualSetName) {
            m_qualSetName = dlg.getQualSetName();
            bits |= bit(kBitQualSetName);
        }
        // Compared as yes or no: two different non-zero values mean the same and are no change.
        if ((dlg.getUseQualSets() != 0) != (m_useQualSets != 0)) {
            m_useQualSets = dlg.getUseQualSets() ? 1 : 0;
            bits |= bit(kBitUseQualSets);
        }
        // Tested after the new flag has been taken over, because sets switched on in the dialog
        // must push out the colour ranges as in OnUseQualSets.
        if (m_useQualSets && m_useColorRanges) bits |= bit(kBitUseColorRanges);
        if (bits) MarkChanged(bits);
    }
    // Done after Cancel as well: the dialog works on the control's own store, where sets may have
    // been deleted or renamed whatever the answer was.
    FillQualSetList();
    RefreshQualityControls();
}

void CTRENDSeriesPropPage::OnAxisProperties() {
    RefreshSelection();
    std::vector<CXAxis*> xs;
    std::vector<CYAxis*> ys;
    for (const int at : m_selection)
        if (CSeries* pen = PenAt(at)) {
            auto* x = dynamic_cast<CXAxis*>(pen->getXAxis());
            auto* y = dynamic_cast<CYAxis*>(pen->getYAxis());
            // The axes are collected separately, so a pen may add one without the other; the
            // dialog opens if there is at least one of each kind.
            if (x) xs.push_back(x);
            if (y) ys.push_back(y);
        }
    if (m_pCtrl && m_pGraph && !xs.empty() && !ys.empty()) {
        CAxisPropsDlg dlg(this);
        dlg.SetAxes(xs, ys);
        dlg.SetChartDirection(m_pGraph->getChartDirection());
        dlg.SetControl(m_pCtrl);
        dlg.DoModal();
    }
    MarkChanged(0);
    if (m_pGraph) m_pGraph->invalidate();
}

void CTRENDSeriesPropPage::OnColorRanges() {
    RefreshSelection();
    // The dialog edits the ranges of one pen, so several selected pens, or none, end the method
    // here.
    if (m_selection.size() != 1) return;
    if (CSeries* pen = PenAt(m_selection.front()))
        if (auto* ranges = dynamic_cast<CColorRanges*>(pen->getColorRanges())) {
            CColorRangesDlg dlg(this);
            dlg.setColorRanges(ranges);
            dlg.DoModal();
        }
    MarkChanged(0);
    if (m_pGraph) m_pGraph->invalidate();
}

BOOL CTRENDSeriesPropPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    // Goes on only for notifications from the page's own child windows while the user is at work.
    // Menu and accelerator commands carry no window handle, and notifications during
    // initialisation or loading come from the page's own filling.
    if (!control || ::GetParent(control) != m_hWnd || IsInitializing() || m_loading || !m_pSeriesSet)
        return COlePropertyPage::OnCommand(wParam, lParam);
    // A refused unit leaves the page as it was.
    if ((id == IDC_SP_DURATION_TYPE || id == IDC_SP_DELTA_T_TYPE) && code == CBN_SELCHANGE) {
        OnDurationUnitSelected(id);
        return TRUE;
    }
    if (id == IDC_SP_PEN_LIST) {
        if (code == LBN_SELCHANGE) {
            // Pending changes go to the pens that were selected before.
            ApplyChanges(TRUE);
            // Until this call m_selection still holds the former positions, although the list box
            // already shows the new ones. That is why the ApplyChanges call above reaches the
            // right pens; swapping the two would write the values to the newly selected ones.
            OnSelectionChanged();
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_SP_ADD_PEN:
            OnAddPen();
            return TRUE;
        case IDC_SP_COPY:
            OnCopyPens();
            return TRUE;
        case IDC_SP_DELETE:
            OnDeletePen();
            return TRUE;
        case IDC_SP_IMPORT:
            OnImport();
            return TRUE;
        case IDC_SP_EXPORT:
            OnExport();
            return TRUE;
        case IDC_SP_APPLY:
            ApplyChanges(TRUE);
            // A value that does not parse leaves the page pending, and then it must still count as
            // modified.
            if (m_pageMode == kModeIdle) SetModifiedFlag(FALSE);
            return TRUE;
        case IDC_SP_CANCEL:
            OnCancel();
            return TRUE;
        case IDC_SP_AXIS_PROPS:
            OnAxisProperties();
            return TRUE;
        case IDC_SP_COLOR_RANGES:
            OnColorRanges();
            return TRUE;
        case IDC_SP_QUAL_SET_DLG:
            OnQualSetDialog();
            return TRUE;
        case IDC_SP_BROWSE_SOURCE:
            OnBrowseDataSource();
            return TRUE;
        default:
            // Check boxes and colour pickers also send BN_CLICKED; they go on to the base class
            // and the change handling below.
            break;
        }
    }
    const BOOL handled = COlePropertyPage::OnCommand(wParam, lParam);
    // The push buttons with a case above have already returned, so the clicks that count here come
    // from check boxes. A picker's click alone changes no value.
    const bool isChange =
        code == EN_CHANGE || code == CBN_SELCHANGE || (code == BN_CLICKED && !bitOf(kPickerBits, id));
    if (!isChange) return handled;
    switch (id) {
    case IDC_SP_AUTO_Y_SCALE:
        OnAutoYScale();
        break;
    case IDC_SP_USE_COLOR_RANGES:
        OnUseColorRanges();
        break;
    case IDC_SP_USE_QUAL_SETS:
        OnUseQualSets();
        break;
    case IDC_SP_QUAL_SET_LIST:
        OnQualSetSelected();
        break;
    case IDC_SP_LINE_STYLE:
    case IDC_SP_BAD_LINE_STYLE:
    case IDC_SP_BAR_STYLE:
    case IDC_SP_BAD_BAR_STYLE: {
        auto* l = static_cast<CComboBox*>(GetDlgItem(id));
        const int at = l ? l->GetCurSel() : CB_ERR;
        // The value is in the item data, not in the row number. Reading it through short restores
        // the sign of a 16-bit value: 0xFFFF gives -1. Without a chosen row the value is 0.
        const int value = at >= 0 ? static_cast<int>(static_cast<short>(l->GetItemData(at))) : 0;
        if (id == IDC_SP_LINE_STYLE) m_lineStyleList.m_value = value;
        if (id == IDC_SP_BAD_LINE_STYLE) m_badLineStyleList.m_value = value;
        if (id == IDC_SP_BAR_STYLE) m_barStyleList.m_value = value;
        if (id == IDC_SP_BAD_BAR_STYLE) m_badBarStyleList.m_value = value;
        MarkChanged(bit(bitOf(kControlBits, id)->bit));
        break;
    }
    default:
        // A control without an entry marks nothing, for example the read-only box of the data
        // source.
        if (const ControlBit* c = bitOf(kControlBits, id)) MarkChanged(bit(c->bit));
        break;
    }
    return TRUE;
}

BOOL CTRENDSeriesPropPage::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (isColourMessage(msg) && GetSafeHwnd() && !IsInitializing() && !m_loading) {
        // lParam carries the id of the picker that sent the message. With an id that is not in the
        // table no bit changes, but the message still counts as handled.
        if (const ControlBit* c = bitOf(kPickerBits, static_cast<int>(lParam))) {
            if (msg == QCM_COLOURENDCANCEL) {
                // A cancelled colour choice takes back its own bit alone. If a name was typed
                // before, its bit remains and the page stays pending; when no bit is left, the
                // page can go back to idle.
                m_changeMask &= ~bit(c->bit);
                if (m_changeMask == 0) {
                    SetModifiedFlag(FALSE);
                    if (m_pCtrl) m_pCtrl->SetModifiedFlag(FALSE);
                    // New pens still wait for Apply or Cancel even when no value is changed, so
                    // that mode is kept.
                    if (m_pageMode != kModeAdded) SetPageMode(kModeIdle);
                }
            } else {
                MarkChanged(bit(c->bit));
            }
        }
        if (result) *result = 0;
        return TRUE;
    }
    return COlePropertyPage::OnWndMsg(msg, wParam, lParam, result);
}

// ---- shown, hidden, closed, destroyed --------------------------------------------------------------

void CTRENDSeriesPropPage::OnShowPage(BOOL bShow) {
    COlePropertyPage::OnShowPage(bShow);
    if (!m_pCtrl) return;
    if (bShow) {
        // Remembered for the call that hides the page: the popup comes back only if it was open at
        // this moment and the control is not in user mode.
        m_popupWasVisible = m_pCtrl->IsPensPopupVisible() != FALSE;
        if (m_popupWasVisible) m_pCtrl->ClosePensPopup();
    } else if (!m_pCtrl->AmbientUserMode() && m_popupWasVisible) {
        m_pCtrl->ShowPensPopup();
    }
}

void CTRENDSeriesPropPage::OnClose() {
    // OnDestroy does the same; the flag lets whichever comes first kill the timer and makes the
    // other skip it.
    if (m_timerRunning) KillTimer(kAxisTimer);
    m_timerRunning = false;
    COlePropertyPage::OnClose();
}

void CTRENDSeriesPropPage::OnDestroy() {
    if (m_timerRunning) KillTimer(kAxisTimer);
    m_timerRunning = false;
    // The positions refer to a list that is about to go; with none left, a late UpdateAxisControls
    // could only disable controls.
    m_selection.clear();
    if (m_pCtrl && m_pGraph) {
        // Outside user mode the server is released together with the page; in user mode the page
        // leaves it alone.
        if (!m_pCtrl->AmbientUserMode()) m_pGraph->getVodidServer().releaseVodidServer(false);
        m_pGraph->invalidate();
    }
    COlePropertyPage::OnDestroy();
}

BOOL CTRENDSeriesPropPage::PreTranslateMessage(MSG* msg) {
    // The Delete key released in the pen list or on an enabled "Delete" button deletes the selection.
    if (msg && msg->message == WM_KEYUP && msg->wParam == VK_DELETE && GetSafeHwnd()) {
        CWnd* del = GetDlgItem(IDC_SP_DELETE);
        const bool fromList = msg->hwnd == m_penList.GetSafeHwnd();
        const bool fromButton = del && msg->hwnd == del->GetSafeHwnd();
        // The key obeys the same conditions as the button: it is disabled without a selection or
        // without the TC_PENDEF right, and SetPageMode hides it while changes are pending. In
        // those cases the key goes on to the base class.
        if ((fromList || fromButton) && del && del->IsWindowEnabled() && del->IsWindowVisible()) {
            OnDeletePen();
            return TRUE;
        }
    }
    return COlePropertyPage::PreTranslateMessage(msg);
}
