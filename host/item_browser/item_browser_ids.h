// The item browser's own dialog, as a test script finds it: template and control ids.
#pragma once

inline constexpr unsigned IDD_ITEM_BROWSER = 26101;
inline constexpr int IDC_IB_SOURCE = 1001; // drop-down list of the data sources
inline constexpr int IDC_IB_ITEMS = 1002;  // list of the chosen source's items
