/*
 * Shows the editor's two modal dialogs and carries their texts to and from the caller's
 * structures. Each dialog is a static template registered under its id, and one dialog class
 * serves both through a list of control ids paired with strings. Strings go into the controls when
 * the dialog opens and come back only on OK, so a cancelled dialog changes nothing.
 */
#include "host/data_source_editor/quillane_dialogs.h"

#include "host/data_source_editor/quillane_dialog_ids.h"
#include "platform/ui/dialog_template.h"

namespace vodid::host {

namespace {

using namespace vodid::ui;

// Sizes are in dialog units. Rows are 20 apart, and each label sits 2 below the top of its edit to
// line up with the text in it.
const DialogTemplate kDefineDataSource{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                       0,
                                       0,
                                       0,
                                       260,
                                       70,
                                       u"Define DataSources",
                                       8,
                                       u"MS Sans Serif",
                                       {ltext(u"Name", IDC_STATIC, 7, 9, 60, 8),
                                        editText(IDC_DDS_NAME, 70, 7, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
                                        ltext(u"Connection", IDC_STATIC, 7, 29, 60, 8),
                                        editText(IDC_DDS_INFO, 70, 27, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
                                        defPushButton(u"OK", IDOK, 149, 49, 50, 14),
                                        pushButton(u"Cancel", IDCANCEL, 203, 49, 50, 14)}};
// Must stay below its template: statics in one file are initialized in the order they are written.
const DialogResource kDefineDataSourceResource(IDD_DEFINE_DATA_SOURCE, kDefineDataSource);

// Six rows of the same layout, with edits from y = 7 to y = 107 and the buttons at 129. A new row
// needs a taller dialog, lower buttons and an entry in both arrays of editDefinition.
const DialogTemplate kEditDefinition{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    260,
    150,
    u"Edit DataSource Definition",
    8,
    u"MS Sans Serif",
    {ltext(u"Name", IDC_STATIC, 7, 9, 60, 8),
     editText(IDC_ED_ALIAS, 70, 7, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     ltext(u"Connection", IDC_STATIC, 7, 29, 60, 8),
     editText(IDC_ED_CONNECTION, 70, 27, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     ltext(u"Table", IDC_STATIC, 7, 49, 60, 8),
     editText(IDC_ED_TABLE, 70, 47, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     ltext(u"Time column", IDC_STATIC, 7, 69, 60, 8),
     editText(IDC_ED_TIME_FIELD, 70, 67, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     ltext(u"Value column", IDC_STATIC, 7, 89, 60, 8),
     editText(IDC_ED_VALUE_FIELD, 70, 87, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     ltext(u"Tag name", IDC_STATIC, 7, 109, 60, 8),
     editText(IDC_ED_TAG_NAME, 70, 107, 183, 14, ES_AUTOHSCROLL | WS_TABSTOP),
     defPushButton(u"OK", IDOK, 149, 129, 50, 14), pushButton(u"Cancel", IDCANCEL, 203, 129, 50, 14)}};
const DialogResource kEditDefinitionResource(IDD_EDIT_DEFINITION, kEditDefinition);

// A dialog of edits, each bound to a text.
class CTextsDlg : public CDialog {
public:
    // The string is borrowed, so it must stay alive and in place until DoModal returns.
    struct Binding {
        int id;
        std::u16string* text;
    };
    CTextsDlg(UINT templateId, CWnd* owner, std::vector<Binding> bindings)
        : CDialog(templateId, owner), bindings_(std::move(bindings)) {}

    // Returning TRUE leaves the initial focus to the dialog manager.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const Binding& b : bindings_)
            SetDlgItemText(b.id, CString(b.text->c_str()));
        return TRUE;
    }
    // The only place that writes to the bound strings. It ends the dialog itself with IDOK, the
    // value both callers test for.
    void OnOK() override {
        for (const Binding& b : bindings_) {
            CString s;
            GetDlgItemText(b.id, s);
            *b.text = s.GetString();
        }
        EndDialog(IDOK);
    }

private:
    std::vector<Binding> bindings_;
};

} // namespace

// The edits are bound straight to the caller's structure, which is therefore changed only when the
// result is true.
bool askDataSource(CWnd* owner, DataSource& source) {
    CTextsDlg dlg(IDD_DEFINE_DATA_SOURCE, owner,
                  {{IDC_DDS_NAME, &source.name}, {IDC_DDS_INFO, &source.info}});
    return dlg.DoModal() == IDOK;
}

// Edits six of the texts; the id, the other columns, the filter and the scaling keep their values.
bool editDefinition(CWnd* owner, DataSourceDefinition& def) {
    DataSourceDefinition::Text* fields[] = {&def.AliasName, &def.ConnectionString, &def.TableName,
                                            &def.TimeField, &def.ValueField,       &def.TagName};
    // Runs parallel to fields: entry i of both arrays must name the same item.
    const int ids[] = {IDC_ED_ALIAS,      IDC_ED_CONNECTION,  IDC_ED_TABLE,
                       IDC_ED_TIME_FIELD, IDC_ED_VALUE_FIELD, IDC_ED_TAG_NAME};
    // A fixed array, because the bindings keep pointers to its elements; a growing vector could
    // move them.
    std::u16string texts[6];
    std::vector<CTextsDlg::Binding> bindings;
    for (int i = 0; i < 6; ++i) {
        texts[i] = fields[i]->value_or(u"");
        bindings.push_back({ids[i], &texts[i]});
    }
    CTextsDlg dlg(IDD_EDIT_DEFINITION, owner, std::move(bindings));
    if (dlg.DoModal() != IDOK) return false;
    // An absent text left blank stays absent and does not turn into an empty one. A null table
    // name becomes "T1" when that is typed, while a stored "T1" that is cleared becomes empty, not
    // null.
    for (int i = 0; i < 6; ++i)
        if (fields[i]->has_value() || !texts[i].empty()) *fields[i] = texts[i];
    return true;
}

} // namespace vodid::host
