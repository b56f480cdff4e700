/*
 * Runs the data-source selector: it lists the entries by name, resolves a typed item against the
 * chosen entry, and lets the host's browser pick one instead. Both routes end in the same member
 * strings, which showValues puts on screen with m_filling set so that the edit notifications it
 * causes are ignored. A change of source goes through verify, which enables Browse, and then
 * through OnChangeItemName, which resolves the item. The browser object is created when first
 * needed and released by whichever handler ends the dialog, with the destructor as backstop.
 */
#include "dialogs/data_src_dlg.h"

#include "control/module_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_bstr.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"

namespace {

using namespace vodid::ui;

// String-table ids. OnInitDialog loads these texts over the English ones in the template below.
constexpr UINT IDS_ITEM_NAME = 210, IDS_SELECT_DATA_SOURCE = 211, IDS_RESULTANT_PATH = 212,
               IDS_RESULTANT_TABLE = 213, IDS_OK = 34003, IDS_CANCEL = 34004, IDS_BROWSE = 34013,
               IDS_ADD_DATA_SOURCE = 34015, IDS_MORE = 34016, IDS_CUSTOMIZE = 34018, IDS_VERIFIED = 34143;
// Ids given to the group boxes so that their captions can be replaced. The source-type group has
// no entry in that replacement list and keeps its template text.
constexpr int IDC_DS_ITEM_GROUP = 1101, IDC_DS_SELECT_GROUP = 1102, IDC_DS_PATH_GROUP = 1103,
              IDC_DS_TABLE_GROUP = 1104, IDC_DS_TYPE_GROUP = 1105;

// The upper part holds everything the choice needs; the result fields below it are what "More" hides.
const DialogTemplate kDataSrcDlg{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    270,
    210,
    u"Vodid DataSource Selector",
    8,
    u"MS Sans Serif",
    {groupBox(u"Item Name", IDC_DS_ITEM_GROUP, 7, 4, 196, 30),
     editText(IDC_DS_ITEM_NAME, 14, 15, 182, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     defPushButton(u"OK", IDOK, 210, 8, 53, 14), pushButton(u"Cancel", IDCANCEL, 210, 26, 53, 14),
     groupBox(u"Select DataSource", IDC_DS_SELECT_GROUP, 7, 38, 196, 50),
     comboBox(IDC_DS_LIST, 14, 50, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     pushButton(u"Browse...", IDC_DS_BROWSE, 140, 49, 56, 14),
     pushButton(u"Customize...", IDC_DS_CUSTOMIZE, 14, 68, 86, 14),
     pushButton(u"Add DataSource", IDC_DS_ADD, 106, 68, 90, 14),
     autoCheckBox(u"Verified", IDC_DS_VERIFIED, 210, 52, 53, 10),
     autoCheckBox(u"More", IDC_DS_MORE, 210, 70, 53, 10),
     groupBox(u"(Resultant path name)", IDC_DS_PATH_GROUP, 7, 100, 256, 30),
     editText(IDC_DS_PATH_NAME, 14, 111, 242, 14, ES_AUTOHSCROLL | ES_READONLY),
     groupBox(u"(Resultant table name)", IDC_DS_TABLE_GROUP, 7, 136, 256, 30),
     editText(IDC_DS_TABLE_NAME, 14, 147, 242, 14, ES_AUTOHSCROLL | ES_READONLY),
     groupBox(u"Source-Type", IDC_DS_TYPE_GROUP, 7, 172, 256, 30),
     editText(IDC_DS_SOURCE_TYPE, 14, 183, 242, 14, ES_AUTOHSCROLL | ES_READONLY)}};
// Must follow kDataSrcDlg: objects in one source file are constructed in the order they are
// written, and this one is built from the template.
const DialogResource kDataSrcResource(IDD_DATA_SRC_DLG, kDataSrcDlg);

// The part of an entry before its first ":" (the whole entry without one), and the part after it.
CString entryName(const CString& entry) {
    // Splitting at the first colon leaves later ones in the info: "plant:host:80" gives the name
    // "plant" and the info "host:80".
    const int colon = entry.Find(u':');
    return colon < 0 ? entry : entry.Left(colon);
}
// An entry without a colon has an empty info, which is different from an unknown name; see infoOf.
CString entryInfo(const CString& entry) {
    const int colon = entry.Find(u':');
    return colon < 0 ? CString() : entry.Mid(colon + 1);
}

// A null BSTR becomes an empty text. The caller still owns the BSTR and must free it.
CString textOf(BSTR b) {
    return b ? CString(std::u16string(b, SysStringLen(b)).c_str()) : CString();
}

CString sourceTypeText(LONG type) {
    switch (type) {
    case 1:
        return u"VELDRA";
    case 2:
        return u"MORSKETT";
    // Also covers kTypedSourceType (3), the value m_lSourceType starts with.
    default:
        return u"UNKNOWN";
    }
}

} // namespace

namespace vodid::dialogs {

// Cuts the text from the left, then splits what remains at its last dot. "Plant:Area\Pump.PV"
// gives source "Plant", middle "Area", base "Pump" and suffix "PV". Without a colon or backslash
// the whole text goes to base and suffix.
ItemPathParts SplitPath(const CString& text) {
    ItemPathParts parts;
    CString rest = text;
    int at = text.Find(u':');
    // The backslash counts as the source's end only if there is no colon anywhere, so "a\b:c" has
    // the source "a\b".
    if (at < 0) at = text.Find(u'\\');
    if (at >= 0) {
        parts.source = text.Left(at);
        rest = text.Mid(at + 1);
        // Just one further backslash is consumed; deeper ones stay in the base, as in "s:a\b\c",
        // where the middle is "a" and the base "b\c".
        if (const int slash = rest.Find(u'\\'); slash >= 0) {
            parts.middle = rest.Left(slash);
            rest = rest.Mid(slash + 1);
        }
    }
    // The search runs from the end, so "x.y.z" keeps "x.y" as its base and "z" as its suffix.
    if (const int dot = rest.ReverseFind(u'.'); dot >= 0) {
        parts.base = rest.Left(dot);
        parts.suffix = rest.Mid(dot + 1);
    } else {
        parts.base = rest;
    }
    return parts;
}

// Base "Pump" with suffix "PV" gives "Pump(PV)"; with suffix "F(1)" it gives "Pump.F(1)", which
// avoids nested parentheses.
CString withSuffix(const CString& base, const CString& suffix) {
    if (suffix.IsEmpty()) return base;
    if (suffix.Find(u'(') >= 0) return base + u"." + suffix;
    return base + u"(" + suffix + u")";
}

} // namespace vodid::dialogs

CDataSrcDlg::CDataSrcDlg(CWnd* parent) : CDialog(IDD_DATA_SRC_DLG, parent) {}

CDataSrcDlg::~CDataSrcDlg() {
    // The interfaces have to go before CoUninitialize, which may unload the server their code
    // lives in.
    releaseBrowser();
    if (m_comJoined) CoUninitialize();
}

// Fills the controls from the caller's presets, then asks the browser about the selected source.
// The whole filling runs with m_filling set, because setting the item name sends EN_CHANGE and
// would otherwise start a resolve on a half-filled dialog.
BOOL CDataSrcDlg::OnInitDialog() {
    m_filling = true;
    CDialog::OnInitDialog();
    const std::pair<int, UINT> labels[] = {{IDC_DS_ITEM_GROUP, IDS_ITEM_NAME},
                                           {IDC_DS_SELECT_GROUP, IDS_SELECT_DATA_SOURCE},
                                           {IDC_DS_PATH_GROUP, IDS_RESULTANT_PATH},
                                           {IDC_DS_TABLE_GROUP, IDS_RESULTANT_TABLE},
                                           {IDC_DS_BROWSE, IDS_BROWSE},
                                           {IDC_DS_CUSTOMIZE, IDS_CUSTOMIZE},
                                           {IDC_DS_ADD, IDS_ADD_DATA_SOURCE},
                                           {IDC_DS_VERIFIED, IDS_VERIFIED},
                                           {IDC_DS_MORE, IDS_MORE},
                                           {IDOK, IDS_OK},
                                           {IDCANCEL, IDS_CANCEL}};
    for (const auto& [id, text] : labels)
        SetDlgItemText(id, LoadModuleString(text));
    // The requests belong to one showing, so leftovers from an earlier DoModal are cleared.
    m_bCustomize = FALSE;
    m_bAddDataSource = FALSE;
    m_list.SubclassDlgItem(IDC_DS_LIST, this);
    for (const CString& entry : m_arrDataSources)
        m_list.AddString(entryName(entry).GetString());
    // No preset name selects the first entry; a name that is not in the list leaves the list
    // without a selection.
    int sel = m_strDataSourceName.IsEmpty() ? 0 : m_list.FindStringExact(-1, m_strDataSourceName.GetString());
    if (sel == CB_ERR) sel = -1;
    m_list.SetCurSel(sel);
    // One initialisation per showing, balanced when the dialog object goes; a thread already in another
    // apartment keeps it and balances nothing.
    if (!m_comJoined) m_comJoined = SUCCEEDED(CoInitialize(nullptr));
    setVerified(false, false);
    // The members must reach the controls before verify, whose UpdateData(TRUE) would otherwise
    // overwrite the presets with the empty fields.
    UpdateData(FALSE);
    const CString ds = listText();
    verify(ds);
    // From here the name is what the list really shows, so an unknown preset becomes empty.
    m_strDataSourceName = ds;
    m_filling = false;
    OnMore();
    return TRUE;
}

// The source list and the Verified box are not exchanged here: listText reads the one, setVerified
// sets the other.
void CDataSrcDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DS_ITEM_NAME, m_strItemName);
    DDX_Text(dx, IDC_DS_TABLE_NAME, m_strTableName);
    DDX_Text(dx, IDC_DS_PATH_NAME, m_strPathName);
    DDX_Text(dx, IDC_DS_SOURCE_TYPE, m_strSourceType);
    DDX_Check(dx, IDC_DS_MORE, m_bMore);
}

// Gives an empty text when the list has no window or no selection; callers take that as "no source
// chosen".
CString CDataSrcDlg::listText() const {
    CString text;
    if (m_list.GetSafeHwnd()) {
        const int sel = m_list.GetCurSel();
        if (sel != CB_ERR) m_list.GetLBText(sel, text);
    }
    return text;
}

// Setting the fields sends EN_CHANGE at once, and without the flag OnCommand would resolve again
// and call back into here. The flag is simply cleared at the end and does not nest, so this must
// not be called inside OnInitDialog's filling.
void CDataSrcDlg::showValues() {
    m_filling = true;
    UpdateData(FALSE);
    m_filling = false;
}

// Writes straight to the control, as no member mirrors the state.
void CDataSrcDlg::setVerified(bool enabled, bool checked) {
    CheckDlgButton(IDC_DS_VERIFIED, checked ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_DS_VERIFIED)->EnableWindow(enabled ? TRUE : FALSE);
}

// Returns true with m_pBrowser usable, creating the object on the first call and reusing it
// afterwards. On failure the user has been told and both pointers are null, so a later call starts
// afresh.
bool CDataSrcDlg::createBrowser() {
    if (m_pBrowser) return true;
    if (FAILED(CoCreateInstance(CLSID_Nuvaskel, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&m_pUnknown))) ||
        !m_pUnknown) {
        m_pUnknown = nullptr;
        AfxMessageBox(u"CoCreateInstance failed to create Nuvaskel.", MB_ICONEXCLAMATION);
        return false;
    }
    // A success code with a null pointer counts as failure too. The first reference is then given
    // back, so that no half-built pair remains.
    if (FAILED(m_pUnknown->QueryInterface(IID_INuvaskel, reinterpret_cast<void**>(&m_pBrowser))) ||
        !m_pBrowser) {
        m_pBrowser = nullptr;
        m_pUnknown->Release();
        m_pUnknown = nullptr;
        AfxMessageBox(u"Failed to get INuvaskel interface.", MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// May be called repeatedly, since the pointers are nulled: OnOK releases and the destructor calls
// again.
void CDataSrcDlg::releaseBrowser() {
    if (m_pBrowser) m_pBrowser->Release();
    if (m_pUnknown) m_pUnknown->Release();
    m_pBrowser = nullptr;
    m_pUnknown = nullptr;
}

// The first entry with this name wins. A name that matches no entry stands in for its own info,
// whereas a matching entry without a colon gives an empty one.
CString CDataSrcDlg::infoOf(const CString& name) const {
    for (const CString& entry : m_arrDataSources)
        if (entryName(entry) == name) return entryInfo(entry);
    return name;
}

// Decides whether Browse is enabled for this source; the Verified box is not touched. The button
// is disabled when the browser cannot be created, when the call fails, and when the call succeeds
// but declines.
void CDataSrcDlg::verify(const CString& name) {
    CWaitCursor wait;
    UpdateData(TRUE);
    const CString info = infoOf(name);
    BOOL accepted = FALSE;
    bool ok = false;
    if (createBrowser()) {
        CComBSTR bName(name.GetString()), bInfo(info.GetString());
        ok = SUCCEEDED(m_pBrowser->CanBrowse(bName, bInfo, &accepted)) && accepted;
    }
    GetDlgItem(IDC_DS_BROWSE)->EnableWindow(ok ? TRUE : FALSE);
}

// Resolves the item now in the field against the selected source. Verified is cleared first, so
// every early return leaves it unticked and disabled.
void CDataSrcDlg::OnChangeItemName() {
    CWaitCursor wait;
    UpdateData(TRUE);
    setVerified(false, false);
    const CString ds = listText();
    if (ds.IsEmpty()) return;
    // For source "Plant" and item "Pump.PV" the browser is asked about "Plant:Pump.PV".
    const CString path = ds + u":" + m_strItemName;
    if (!createBrowser()) return;
    CComBSTR bInfo(infoOf(ds).GetString()), bPath(path.GetString());
    BSTR table = nullptr;
    const HRESULT hr = m_pBrowser->ResolveItem(bInfo, bPath, &table);
    m_strPathName = path;
    // Other success codes do not count as resolved. An S_OK with an empty table name leaves
    // Verified off as well.
    if (hr == S_OK) {
        m_strTableName = textOf(table);
        const bool found = !m_strTableName.IsEmpty();
        setVerified(found, found);
    }
    SysFreeString(table);
    showValues();
}

// Browse is settled for the new source first, then the unchanged item name is resolved under it.
void CDataSrcDlg::OnSelChangeList() {
    UpdateData(TRUE);
    verify(listText());
    OnChangeItemName();
}

// Hands the browser all entries, the current one and the split item name, and takes over its
// choice. Any result but S_OK keeps the previous names and leaves Verified cleared.
void CDataSrcDlg::OnBrowse() {
    setVerified(false, false);
    if (!createBrowser()) return;
    UpdateData(TRUE);
    const vodid::dialogs::ItemPathParts start = vodid::dialogs::SplitPath(m_strItemName);
    SAFEARRAY* entries = SafeArrayCreateVector(VT_BSTR, 0, ULONG(m_arrDataSources.size()));
    if (!entries) {
        AfxMessageBox(u"Failed to allocate DataSources.", MB_ICONEXCLAMATION);
        return;
    }
    for (LONG i = 0; i < LONG(m_arrDataSources.size()); ++i) {
        BSTR entry = SysAllocString(m_arrDataSources[i].GetString());
        SafeArrayPutElement(entries, &i, entry); // the array keeps a copy
        SysFreeString(entry);
    }
    // Index of the selected source among the entries; it stays 0 when nothing is selected.
    LONG current = 0;
    const CString ds = listText();
    for (LONG i = 0; i < LONG(m_arrDataSources.size()); ++i)
        if (entryName(m_arrDataSources[i]) == ds) {
            current = i;
            break;
        }
    LONG type = 0;
    BSTR path = nullptr, table = nullptr, item = nullptr, d[5] = {};
    CComBSTR bBase(start.base.GetString()), bSuffix(start.suffix.GetString());
    // The strings come back as BSTRs owned by this function. They start as null, so they can be
    // freed whatever the call returns.
    const HRESULT hr = m_pBrowser->Browse(GetSafeHwnd(), entries, current, bBase, bSuffix, &type, &path,
                                          &table, &item, &d[0], &d[1], &d[2], &d[3], &d[4]);
    if (hr == S_OK) {
        setVerified(true, false);
        const vodid::dialogs::ItemPathParts chosen = vodid::dialogs::SplitPath(textOf(item));
        // An item without a suffix is its base alone.
        m_strItemName = chosen.suffix.IsEmpty() ? chosen.base : chosen.base + u"." + chosen.suffix;
        // A source not in the list gives CB_ERR (-1), which clears the selection. Setting it by
        // program sends no CBN_SELCHANGE, so OnSelChangeList does not run.
        m_list.SetCurSel(m_list.FindStringExact(-1, chosen.source.GetString()));
        m_strTableName = textOf(table);
        m_strPathName = textOf(path);
        for (int i = 0; i < 5; ++i)
            m_strDescriptor[i] = textOf(d[i]);
        m_strDataSourceName = chosen.source;
        m_lSourceType = type;
        m_strSourceType = sourceTypeText(type);
        // A table name marks the choice as resolved: Verified is ticked and the focus moves to OK,
        // so Enter accepts it.
        if (!m_strTableName.IsEmpty()) {
            setVerified(true, true);
            GotoDlgCtrl(GetDlgItem(IDOK));
        }
    }
    showValues();
    // SysFreeString accepts null, so strings the browser did not set need no test.
    for (BSTR b : {path, table, item, d[0], d[1], d[2], d[3], d[4]})
        SysFreeString(b);
    SafeArrayDestroy(entries);
}

// Closes with IDOK as the OK button does; the caller tells the cases apart by the two flags, of
// which exactly one is set here.
void CDataSrcDlg::endWithRequest(bool customize) {
    setVerified(false, false);
    releaseBrowser();
    m_bCustomize = customize ? TRUE : FALSE;
    m_bAddDataSource = customize ? FALSE : TRUE;
    UpdateData(TRUE);
    m_strDataSourceName = listText();
    EndDialog(IDOK);
}

// Resizes by kMoreHeight according to the tick; the controls themselves are neither moved nor
// hidden.
void CDataSrcDlg::OnMore() {
    UpdateData(TRUE);
    RECT r{};
    GetWindowRect(&r);
    const int current = r.bottom - r.top;
    if (m_fullHeight == 0) {
        m_fullHeight = current;
        m_shortened = false;
    }
    const bool shorten = !m_bMore;
    // Without this test a repeated call would add or take off the height again.
    if (shorten == m_shortened) return;
    // From the height the window has now: the window layer may add its frame once the window shows.
    const int height = shorten ? current - kMoreHeight : current + kMoreHeight;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(nullptr, 0, 0, r.right - r.left, height, flags);
    GetWindowRect(&r);
    // If the window came out larger or smaller than asked, the difference is taken off a second
    // request: asked 240 and got 246, it asks for 2 * 240 - 246 = 234.
    if (r.bottom - r.top != height)
        SetWindowPos(nullptr, 0, 0, r.right - r.left, 2 * height - (r.bottom - r.top), flags);
    m_shortened = shorten;
}

// The browser goes first; should UpdateData fail, the dialog stays open and createBrowser makes a
// new one on demand. Without a selection the previous source name is kept.
void CDataSrcDlg::OnOK() {
    releaseBrowser();
    if (!UpdateData(TRUE)) return;
    const CString ds = listText();
    if (!ds.IsEmpty()) m_strDataSourceName = ds;
    EndDialog(IDOK);
}

// The members are not restored: edits and browses made before cancelling stay in them, so the
// results count only after IDOK.
void CDataSrcDlg::OnCancel() {
    releaseBrowser();
    EndDialog(IDCANCEL);
}

// The control id is in the low word of wParam and the notification code in the high word. What is
// not handled here, OK and Cancel among it, goes to CDialog.
BOOL CDataSrcDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    switch (id) {
    case IDC_DS_ITEM_NAME:
        if (code == EN_CHANGE && !m_filling) OnChangeItemName();
        // EN_CHANGE is used up even while filling; just the resolve is left out.
        return code == EN_CHANGE ? TRUE : CDialog::OnCommand(wParam, lParam);
    case IDC_DS_LIST:
        if (code == CBN_SELCHANGE && !m_filling) {
            OnSelChangeList();
            return TRUE;
        }
        if (code == CBN_DBLCLK) {
            MessageBox(u"This would launch Sorvik\nto modify an existing datasource.", u"Define DataSource",
                       MB_OK);
            return TRUE;
        }
        break;
    case IDC_DS_BROWSE:
        if (code == BN_CLICKED) {
            OnBrowse();
            return TRUE;
        }
        break;
    case IDC_DS_CUSTOMIZE:
    case IDC_DS_ADD:
        if (code == BN_CLICKED) {
            endWithRequest(id == IDC_DS_CUSTOMIZE);
            return TRUE;
        }
        break;
    case IDC_DS_MORE:
        if (code == BN_CLICKED) {
            OnMore();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CDialog::OnCommand(wParam, lParam);
}
