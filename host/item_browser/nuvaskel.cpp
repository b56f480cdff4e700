// The item browser component, an in-process server for its class. A data source's info text is the
// ODBC connection string of a plant database; its items are the tag names of the plant tables in it
// (tables with the columns TS, TAG, VAL, QUALITY and ID, as the plant writes them). An item "name" of
// the data source "source" is "source:name"; its path name is "source\table\name".
#include "dialogs/inuvaskel.h"
#include "host/item_browser/item_browser_ids.h"
#include "platform/base/text_convert.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_variant.h"
#include "platform/db/com_error.h"
#include "platform/db/connection.h"
#include "platform/db/fields.h"
#include "platform/db/recordset.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/list_box.h"

#include <string>
#include <vector>

namespace {

using namespace vodid::ui;

// The exported functions at the end forward to this one module object.
CComModule g_module;

// Uses the BSTR's stored length, so embedded null characters survive; a null BSTR becomes an empty
// string.
std::u16string text_of(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

// An empty string still gives a non-null BSTR, so null means out of memory. The receiver frees the
// result.
BSTR bstr(const std::u16string& s) {
    return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

// A name that reaches SQL unquoted: a letter or "_", then letters, digits and "_".
bool isPlainName(const std::u16string& name) {
    // Only ASCII letters count: "_T1" passes, "1T" fails on its first character and "T-1" on its
    // second.
    if (name.empty() || name.size() > 63) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

// One tag of one table. The same tag name may occur in several tables, so only the pair identifies
// an item.
struct PlantItem {
    std::u16string table, name;
};

// Gives the text of a column counted from 0. A NULL or a value that is not a string comes back as
// an empty string.
std::u16string fieldText(const vodid::db::Recordset& rs, LONG index) {
    CComVariant v;
    rs.GetFields().GetItem(index).GetValue(&v);
    if (v.vt != VT_BSTR) return {};
    return text_of(v.bstrVal);
}

// The plant items of the database, table by table; empty when it cannot be read. A connection string
// comes from the editor's configuration, so it is opened restricted.
std::vector<PlantItem> listItems(const std::u16string& info) {
    std::vector<PlantItem> items;
    if (info.empty()) return items;
    try {
        auto connection = vodid::db::Connection::Create();
        connection->PutRestricted(true);
        // The mode has to be set before Open, since it governs how the connection is opened;
        // reading is enough for the SELECTs here.
        connection->PutMode(vodid::db::adModeRead);
        connection->Open(info);
        std::vector<std::u16string> tables;
        // The last restriction is the table type, which keeps views and system tables out. Column
        // 2 of this rowset is the table's name.
        auto schema = connection->OpenSchema(vodid::db::adSchemaTables, {u"", u"", u"", u"TABLE"});
        for (; schema && schema->GetState() == vodid::db::adStateOpen && !schema->IsEOF(); schema->MoveNext())
            tables.push_back(fieldText(*schema, 2));
        // The names were collected first, so the schema rowset has been read to its end before the
        // first query runs on the same connection.
        for (const std::u16string& table : tables) {
            // A table name cannot be passed as a query parameter and is joined into the SQL text,
            // so tables with other characters in their names are skipped.
            if (!isPlainName(table)) continue;
            // The inner try keeps a failure to one table: a table without TAG, TS or VAL makes its
            // query throw, and the loop goes on with the next.
            try {
                // DISTINCT gives one entry per tag however many values the table holds, and a tag
                // without a single timed value is not offered.
                auto rs = connection->Execute(u"SELECT DISTINCT TAG FROM " + table +
                                              u" WHERE TS IS NOT NULL AND VAL IS NOT NULL ORDER BY TAG");
                for (; rs && rs->GetState() == vodid::db::adStateOpen && !rs->IsEOF(); rs->MoveNext())
                    items.push_back({table, fieldText(*rs, 0)});
            } catch (const vodid::db::ComError&) {
                // not a plant table
            }
        }
    } catch (const vodid::db::ComError&) {
        // Gets here when connecting or reading the schema failed. Callers see the same empty list
        // as for a database without plant items.
        items.clear();
    }
    return items;
}

// The data source's name and info of a "name:info" entry.
std::pair<std::u16string, std::u16string> splitEntry(const std::u16string& entry) {
    // Splits at the first colon only, so "Plant:DSN=a:b" gives "Plant" and "DSN=a:b". Without a
    // colon the info is empty and listItems returns nothing.
    const size_t colon = entry.find(u':');
    if (colon == std::u16string::npos) return {entry, {}};
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

// Neither list has a sort style, and that matters: the dialog uses a row's position directly as an
// index into entries_ and items_.
const DialogTemplate kItemBrowser{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    200,
    150,
    u"Browse Plant Items",
    8,
    u"MS Sans Serif",
    {ltext(u"Data source", IDC_STATIC, 7, 9, 50, 8),
     comboBox(IDC_IB_SOURCE, 60, 7, 133, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     listBox(IDC_IB_ITEMS, 7, 25, 186, 98, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
     defPushButton(u"OK", IDOK, 89, 129, 50, 14), pushButton(u"Cancel", IDCANCEL, 143, 129, 50, 14)}};
// Ties the template to its id; the dialog class names only the id.
const DialogResource kItemBrowserResource(IDD_ITEM_BROWSER, kItemBrowser);

// The browser's dialog: a data source and one of its items.
class CItemBrowserDlg : public CDialog {
public:
    CItemBrowserDlg(CWnd* parent, std::vector<std::u16string> entries, LONG current, std::u16string item)
        : CDialog(IDD_ITEM_BROWSER, parent), entries_(std::move(entries)), current_(current),
          item_(std::move(item)) {}

    // Results for the caller, set by OnOK only. source is an index into the entries and stays -1
    // when the dialog is cancelled.
    LONG source = -1;
    PlantItem chosen;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The list members must be attached to their controls before they are used below.
        sources_.SubclassDlgItem(IDC_IB_SOURCE, this);
        list_.SubclassDlgItem(IDC_IB_ITEMS, this);
        for (const std::u16string& e : entries_)
            sources_.AddString(splitEntry(e).first.c_str());
        // An index out of range falls back to the first source. Selecting in code sends no
        // CBN_SELCHANGE, so fillItems has to be called explicitly, and only after the selection it
        // reads is set.
        sources_.SetCurSel(current_ >= 0 && current_ < LONG(entries_.size()) ? current_ : 0);
        fillItems();
        // Needs the filled list. SelectString matches the beginning of a row without regard to
        // case, so "Tank" may select "Tank1" if that row comes first.
        if (!item_.empty()) list_.SelectString(-1, item_.c_str());
        return TRUE;
    }

    void OnOK() override {
        const int sel = list_.GetCurSel();
        if (sel == LB_ERR) return; // nothing chosen yet: the dialog stays
        source = sources_.GetCurSel();
        // Valid because fillItems refills items_ and the list box together and in the same order.
        chosen = items_.at(sel);
        EndDialog(IDOK);
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_IB_SOURCE && HIWORD(wParam) == CBN_SELCHANGE) {
            fillItems();
            return TRUE;
        }
        // A double click acts as OK and passes through the same check for a selection.
        if (LOWORD(wParam) == IDC_IB_ITEMS && HIWORD(wParam) == LBN_DBLCLK) {
            OnOK();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

private:
    // Opens the chosen source's database anew on each call, so the dialog waits while it is read.
    // With no source selected both the list and items_ end up empty.
    void fillItems() {
        list_.ResetContent();
        const int sel = sources_.GetCurSel();
        items_ = sel >= 0 && sel < int(entries_.size()) ? listItems(splitEntry(entries_[sel]).second)
                                                        : std::vector<PlantItem>{};
        for (const PlantItem& i : items_)
            list_.AddString(i.name.c_str());
    }

    std::vector<std::u16string> entries_;
    LONG current_;
    std::u16string item_;
    std::vector<PlantItem> items_;
    CComboBox sources_;
    CListBox list_;
};

} // namespace

// Source type of a plant item.
constexpr LONG kPlantItemType = 1;

// The COM class behind the browser. It keeps no state between calls: the methods get the
// connection text passed in and read the database afresh.
class CNuvaskel : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CNuvaskel, &CLSID_Nuvaskel>,
                  public INuvaskel {
public:
    // The CLSID in the script has to be that of CLSID_Nuvaskel, or clients would not find the
    // class. %MODULE% is replaced by the module's path at registration, and the Apartment model
    // fits the single-threaded base class. NoRemove keeps the shared CLSID key when the class is
    // unregistered.
    DECLARE_REGISTRY_SCRIPT(u"HKCR\n"
                            u"{\n"
                            u"  NoRemove CLSID\n"
                            u"  {\n"
                            u"    ForceRemove {33116102-21A3-4525-81F7-806F8C1535A4} = s 'Item browser'\n"
                            u"    {\n"
                            u"      InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"
                            u"    }\n"
                            u"  }\n"
                            u"}\n")

    BEGIN_COM_MAP(CNuvaskel)
    COM_INTERFACE_ENTRY(INuvaskel)
    END_COM_MAP()

    HRESULT ResolveItem(BSTR info, BSTR itemPath, BSTR* table) override {
        if (!table) return E_POINTER;
        *table = nullptr;
        const std::u16string path = text_of(itemPath);
        const size_t colon = path.find(u':');
        // "Plant:T1" gives "T1", and a path without a colon is taken whole. The source name is not
        // compared with anything; info alone decides which database is searched.
        const std::u16string name = colon == std::u16string::npos ? path : path.substr(colon + 1);
        if (name.empty()) return S_FALSE;
        // If several tables have the tag, the first in listItems' order wins. The comparison is
        // exact, including case.
        for (const PlantItem& item : listItems(text_of(info)))
            if (item.name == name) {
                *table = bstr(item.table);
                return *table ? S_OK : E_OUTOFMEMORY;
            }
        // Not found is no error: S_FALSE with a null *table, the same as for an empty name or an
        // unreadable database.
        return S_FALSE;
    }

    // Accepts a source only if at least one item can be listed, so it costs a full read of the
    // tags. A database that cannot be opened gives FALSE with S_OK.
    HRESULT CanBrowse(BSTR, BSTR info, BOOL* accepted) override {
        if (!accepted) return E_POINTER;
        *accepted = listItems(text_of(info)).empty() ? FALSE : TRUE;
        return S_OK;
    }

    HRESULT Browse(HWND owner, SAFEARRAY* entries, LONG current, BSTR base, BSTR suffix, LONG* sourceType,
                   BSTR* pathName, BSTR* tableName, BSTR* item, BSTR* d1, BSTR* d2, BSTR* d3, BSTR* d4,
                   BSTR* d5) override {
        BSTR* outs[] = {pathName, tableName, item, d1, d2, d3, d4, d5};
        // The text outputs are nulled before anything else can end the call, so a caller may free
        // them after a cancel as well.
        for (BSTR* o : outs) {
            if (!o) return E_POINTER;
            *o = nullptr;
        }
        if (!sourceType) return E_POINTER;
        std::vector<std::u16string> texts;
        // These starting bounds make an empty range, so a missing array leaves texts empty.
        LONG lower = 0, upper = -1;
        if (entries && SafeArrayGetLBound(entries, 1, &lower) == S_OK &&
            SafeArrayGetUBound(entries, 1, &upper) == S_OK)
            for (LONG i = lower; i <= upper; ++i) {
                BSTR e = nullptr;
                if (SafeArrayGetElement(entries, &i, &e) == S_OK) texts.push_back(text_of(e));
                // SafeArrayGetElement hands out a copy of the string, which must be freed here;
                // freeing null does nothing.
                SysFreeString(e);
            }
        std::u16string start = text_of(base);
        // Builds the item to preselect: base "FIC101" with suffix "PV" gives "FIC101.PV", without
        // a suffix just "FIC101".
        if (SysStringLen(suffix)) {
            start += u'.';
            start += text_of(suffix);
        }
        // current counts from the array's lower bound and the dialog from 0: with lower 1 and
        // current 3 the dialog gets 2.
        CItemBrowserDlg dlg(CWnd::FromHandle(owner), texts, current - lower, start);
        if (dlg.DoModal() != IDOK || dlg.source < 0) return S_FALSE;
        // Only the name part goes into the results, not the connection text. For source "Plant",
        // table "T1" and tag "FIC101" the path is "Plant\T1\FIC101" and the item "Plant:FIC101",
        // the form ResolveItem takes apart again.
        const std::u16string source = splitEntry(texts.at(dlg.source)).first;
        *sourceType = kPlantItemType;
        *pathName = bstr(source + u"\\" + dlg.chosen.table + u"\\" + dlg.chosen.name);
        *tableName = bstr(dlg.chosen.table);
        *item = bstr(source + u":" + dlg.chosen.name);
        // What a definition of the item needs: its time, value, quality, tag-name and key columns.
        const char16_t* columns[] = {u"TS", u"VAL", u"QUALITY", u"TAG", u"ID"};
        // The order must match columns above: d1 gets TS, d2 VAL, d3 QUALITY, d4 TAG and d5 ID.
        BSTR* descriptors[] = {d1, d2, d3, d4, d5};
        for (int i = 0; i < 5; ++i)
            *descriptors[i] = SysAllocString(columns[i]);
        return S_OK;
    }
};

// Enters the class in the module's object map, through which the exports below create and register
// it.
OBJECT_ENTRY_AUTO(CLSID_Nuvaskel, CNuvaskel)

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_module.GetClassObject(rclsid, riid, ppv);
}
extern "C" HRESULT DllCanUnloadNow() {
    return g_module.DllCanUnloadNow();
}
extern "C" HRESULT DllRegisterServer() {
    // FALSE leaves type library registration out; only the registry script is applied.
    return g_module.RegisterServer(FALSE);
}
extern "C" HRESULT DllUnregisterServer() {
    return g_module.UnregisterServer(FALSE);
}
