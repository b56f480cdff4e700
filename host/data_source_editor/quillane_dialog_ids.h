// The editor's own dialogs, as a test script finds them: template and control ids.
#pragma once

// "Define DataSources" (the editor's method 33): a data source's name and info text.
inline constexpr unsigned IDD_DEFINE_DATA_SOURCE = 26001;
inline constexpr int IDC_DDS_NAME = 1001;
inline constexpr int IDC_DDS_INFO = 1002;

// "Edit DataSource Definition" (method 7): the definition's name and where its samples come from.
inline constexpr unsigned IDD_EDIT_DEFINITION = 26002;
inline constexpr int IDC_ED_ALIAS = 1001;
inline constexpr int IDC_ED_CONNECTION = 1002;
inline constexpr int IDC_ED_TABLE = 1003;
inline constexpr int IDC_ED_TIME_FIELD = 1004;
inline constexpr int IDC_ED_VALUE_FIELD = 1005;
inline constexpr int IDC_ED_TAG_NAME = 1006;
