// The data-source selector ("Vodid DataSource Selector"): a pen's data source and item, resolved and
// browsed through the host's item browser. The caller fills the entries ("name:info" texts from the
// data-source editor), presets the data-source name and the item name, runs DoModal and reads back the
// names, the table, the path, the source type, the descriptor texts and the two requests. One object
// may be shown several times.
#pragma once

#include "dialogs/inuvaskel.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"

#include <vector>

inline constexpr UINT IDD_DATA_SRC_DLG = 102;
inline constexpr int IDC_DS_ITEM_NAME = 203;
inline constexpr int IDC_DS_LIST = 1006;
inline constexpr int IDC_DS_BROWSE = 204;
inline constexpr int IDC_DS_CUSTOMIZE = 208;
inline constexpr int IDC_DS_ADD = 206;
inline constexpr int IDC_DS_VERIFIED = 495;
inline constexpr int IDC_DS_MORE = 452;
inline constexpr int IDC_DS_TABLE_NAME = 205;
inline constexpr int IDC_DS_PATH_NAME = 207;
inline constexpr int IDC_DS_SOURCE_TYPE = 210;

namespace vodid::dialogs {

// An item path split into source, middle, base and suffix (each empty when absent): the source ends
// at the first ":" (or else the first "\"), the middle at the next "\", the suffix follows the last ".".
struct ItemPathParts {
    CString source, middle, base, suffix;
};
ItemPathParts SplitPath(const CString& text);

// base with the suffix appended: "(suffix)", or ".suffix" when the suffix holds "(" itself; base alone
// without a suffix.
CString withSuffix(const CString& base, const CString& suffix);

} // namespace vodid::dialogs

class CDataSrcDlg : public CDialog {
public:
    // The type of an item typed by hand (no browse has chosen it).
    static constexpr LONG kTypedSourceType = 3;
    // The lower part's height in pixels, hidden while "More" is unticked.
    static constexpr int kMoreHeight = 180;

    explicit CDataSrcDlg(CWnd* parent = nullptr);
    ~CDataSrcDlg() override;

    std::vector<CString> m_arrDataSources; // "name:info"
    CString m_strDataSourceName;
    BOOL m_bCustomize = FALSE;
    BOOL m_bAddDataSource = FALSE;
    LONG m_lSourceType = kTypedSourceType;
    CString m_strDescriptor[5];
    CString m_strItemName;
    CString m_strTableName;
    CString m_strPathName;
    CString m_strSourceType;
    int m_bMore = FALSE;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool createBrowser();
    void releaseBrowser();
    CString infoOf(const CString& name) const;
    void verify(const CString& name);
    void OnChangeItemName();
    void OnSelChangeList();
    void OnBrowse();
    void endWithRequest(bool customize);
    void OnMore();
    void setVerified(bool enabled, bool checked);
    void showValues();
    CString listText() const;

    CComboBox m_list;
    IUnknown* m_pUnknown = nullptr;
    INuvaskel* m_pBrowser = nullptr;
    int m_fullHeight = 0;
    bool m_shortened = false; // the lower part is hidden
    bool m_filling = false;   // fields set by program: the item-name step does not run
    bool m_comJoined = false; // this dialog's CoInitialize, balanced when it ends
};
