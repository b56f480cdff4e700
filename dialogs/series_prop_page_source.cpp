// The Pens page's data-source choice: the host's editor lists the data sources and keeps the
// definitions, the selector dialog picks an item, and the definition of that item (found, added or
// edited) becomes the page's data source.
#include "dialogs/series_prop_page.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "dialogs/data_src_dlg.h"
#include "dialogs/pen_data_source_browse.h"
#include "platform/com/com_bstr.h"
#include "platform/com/stream.h"
#include "platform/ui/message_box.h"
#include "trend/iquillane.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <vector>

namespace {

constexpr UINT IDS_NO_TIME_COLUMN = 32871;

CString textOf(BSTR b) {
    return b ? CString(std::u16string(b, SysStringLen(b)).c_str()) : CString();
}

// A text the editor hands out; the caller's to free.
CString take(BSTR& b) {
    CString s = textOf(b);
    SysFreeString(b);
    b = nullptr;
    return s;
}

// The editor's data-source entries; its array and texts come from the task allocator.
std::vector<CString> listDataSources(IQuillane* editor) {
    std::vector<CString> out;
    LONG count = 0;
    BSTR* entries = nullptr;
    if (SUCCEEDED(editor->GetDataSourceList(&count, &entries)) && entries)
        for (LONG i = 0; i < count; ++i)
            out.push_back(entries[i] ? CString(entries[i]) : CString());
    if (entries) {
        for (LONG i = 0; i < count; ++i)
            CoTaskMemFree(entries[i]);
        CoTaskMemFree(entries);
    }
    return out;
}

} // namespace

void CTRENDSeriesPropPage::OnBrowseDataSource() {
    using vodid::dialogs::SplitPath;
    using vodid::dialogs::withSuffix;
    if (!m_pCtrl || !m_pGraph) return;
    CString start = m_dataSourceName;
    if (GetSafeHwnd()) GetDlgItemText(IDC_SP_DATA_SOURCE, start);

    CComPtr<IQuillane> editor;
    if (FAILED(vodid::trend::CreateQuillane(&editor)) || !editor) return;
    BSTR rawPath = nullptr;
    BOOL exists = FALSE;
    m_pCtrl->FindConfigDatabase(&rawPath, &exists);
    CComBSTR path;
    path.Attach(rawPath);
    if (!exists) {
        VARIANT_BOOL goOn = VARIANT_FALSE;
        if (FAILED(editor->OfferDatabase(path, &goOn)) || !goOn) return;
    }
    editor->OpenDatabase(path);

    CDataSrcDlg dlg(this);
    for (;;) {
        const std::vector<CString> entries = listDataSources(editor);
        bool define = entries.empty();
        if (!define) {
            dlg.m_arrDataSources = entries;
            const CString source = SplitPath(start).source;
            dlg.m_strDataSourceName = source;
            if (dlg.m_strItemName.IsEmpty()) {
                dlg.m_strItemName = start;
                if (!source.IsEmpty() && source.GetLength() < start.GetLength() &&
                    start.Left(source.GetLength()) == source)
                    dlg.m_strItemName = start.Mid(source.GetLength() + 1);
            }
            if (dlg.DoModal() != IDOK) return;
            define = dlg.m_bAddDataSource != FALSE;
        }
        if (!define) break;
        VARIANT_BOOL defined = VARIANT_FALSE;
        BSTR where = path.Detach();
        const HRESULT hr = editor->DefineDataSources(GetSafeHwnd(), &where, &defined);
        path.Attach(where);
        if (FAILED(hr)) return;
    }

    // Edits the page's definition (the last chosen one when the page has none).
    const auto editCurrent = [&] {
        VARIANT_BOOL edited = VARIANT_FALSE;
        const CString& id = m_dataSourceId.IsEmpty() ? m_lastChosenDataSourceId : m_dataSourceId;
        BSTR inOut = SysAllocString(id.GetString());
        editor->EditDefinition(GetSafeHwnd(), &inOut, &edited);
        SysFreeString(inOut);
        return edited != VARIANT_FALSE;
    };
    const auto select = [&](const CString& id) {
        VARIANT_BOOL found = VARIANT_FALSE;
        BSTR inOut = SysAllocString(id.GetString());
        editor->SelectDefinition(&inOut, &found);
        SysFreeString(inOut);
        return found != VARIANT_FALSE;
    };

    bool done = false;
    if (dlg.m_bCustomize) {
        done = editCurrent();
    } else {
        if (dlg.m_strItemName.IsEmpty() || dlg.m_strPathName.IsEmpty()) return;
        const vodid::dialogs::ItemPathParts parts = SplitPath(dlg.m_strPathName);
        if (dlg.m_strTableName.IsEmpty()) dlg.m_strTableName = parts.middle;
        const CString& table = dlg.m_strTableName;
        CString itemPath = parts.source + u"\\" + table + u"\\" + parts.base;
        if (table.IsEmpty() && parts.base.Find(u'\\') >= 0) itemPath = parts.source + u"\\" + parts.base;
        itemPath = withSuffix(itemPath, parts.suffix);

        BSTR found = nullptr;
        const HRESULT hr = editor->GetIdForName(CComBSTR(itemPath.GetString()), &found);
        const CString id = take(found);
        if (SUCCEEDED(hr) && !id.IsEmpty()) {
            m_dataSourceId = id;
            done = select(id);
        } else if (dlg.m_lSourceType != CDataSrcDlg::kTypedSourceType) {
            // A browsed item without a definition gets one.
            const CString newName = withSuffix(parts.base, parts.suffix);
            BSTR newId = nullptr;
            VARIANT_BOOL added = VARIANT_FALSE;
            CComBSTR d[5];
            for (int i = 0; i < 5; ++i)
                d[i] = dlg.m_strDescriptor[i].GetString();
            const HRESULT added_hr = editor->AddDefinition(
                CComBSTR(newName.GetString()), CComBSTR(dlg.m_strDataSourceName.GetString()),
                CComBSTR(table.GetString()), CComBSTR(parts.base.GetString()),
                CComBSTR(parts.suffix.GetString()), SHORT(dlg.m_lSourceType), d[0], d[1], d[2], d[3], d[4],
                &newId, &added);
            const CString made = take(newId);
            if (SUCCEEDED(added_hr) && added)
                done = select(made);
            else
                done = editCurrent();
        } else {
            // An item typed by hand is never defined here: the editor opens on the page's definition.
            done = editCurrent();
        }
    }
    if (!done) return;

    if (m_pGraph->getTimeBased()) {
        BSTR timeField = nullptr;
        editor->get_TimeField(&timeField);
        if (take(timeField).IsEmpty()) {
            ResMessageBox(this, IDS_NO_TIME_COLUMN, MB_ICONSTOP);
            return;
        }
    }
    BSTR unique = nullptr, alias = nullptr;
    editor->get_UniqueId(&unique);
    editor->get_AliasName(&alias);
    m_dataSourceId = take(unique);
    m_lastChosenDataSourceId = m_dataSourceId;
    CString name = take(alias);
    // A definition without an alias is known by its id.
    if (name.IsEmpty()) name = m_dataSourceId;
    SetDataSourceName(name);
    MarkChanged(bit(kBitDataSource));
}

namespace vodid::dialogs {

namespace {

// The page's choice on a page that is never shown, starting from the pen's data source: true when a
// source was chosen; name and id are then the chosen ones, else the pen's own.
bool ChooseForPen(CTRENDCtrl& ctrl, CSeries& pen, CString& name, CString& id) {
    name = pen.GetDataSourceName();
    id = pen.GetDataSourceId();
    CTRENDSeriesPropPage page(&ctrl);
    if (!page.CreateHidden()) return false;
    page.SetDataSourceId(id);
    page.SetDataSourceName(name);
    page.OnBrowseDataSource();
    const bool chosen =
        (page.GetChangeMask() & CTRENDSeriesPropPage::bit(CTRENDSeriesPropPage::kBitDataSource)) != 0;
    if (chosen) {
        name = page.GetDataSourceName();
        id = page.GetDataSourceId();
    }
    page.DestroyWindow();
    return chosen;
}

// A pen's own browse (the pens popup's "...") asks the page's choice through the pen.
[[maybe_unused]] const bool kPenBrowseInstalled = [] {
    CSeries::BrowseDataSourceProcedure() = [](CTRENDCtrl& ctrl, CSeries& pen, CString* id) {
        CString name, chosenId;
        ChooseForPen(ctrl, pen, name, chosenId);
        if (id) *id = chosenId;
        return name;
    };
    return true;
}();

} // namespace

bool BrowsePenDataSource(CTRENDCtrl* ctrl, CSeries* pen) {
    if (!ctrl || !pen) return false;
    CString name, id;
    if (!ChooseForPen(*ctrl, *pen, name, id)) return false;
    pen->SetDataSourceId(id);
    pen->AssignDataSourceName(name);
    return true;
}

} // namespace vodid::dialogs
