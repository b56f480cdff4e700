// The pen-statistics window: a modal property sheet with one page that shows, as a tree, what the
// graph's fillStatistics reports: one top-level item per group (a pen) and under it one line
// "name ---> value" per statistic. While the page is open it asks the graph again every second and
// replaces the texts in place; the tree's shape stays as it was built when the page opened.
//
//   CQCPropertySheet sheet(kQCStatsSheetCaptionId, parent);
//   CQCSeriesStatsPropPage page(kQCStatsPageCaptionId);
//   page.setGraph(graph);
//   sheet.AddPage(&page);
//   sheet.DoModal();
#pragma once

#include "engine/graph/tree_ctrl.h"
#include "platform/ui/property_sheet.h"

class CQCTimeSeriesGraph;
class CQCPropertyNode;

constexpr UINT kQCStatsPageTemplateId = 131;
constexpr UINT kQCStatsTreeId = 340;
constexpr UINT kQCStatsBitmapId = 338;
constexpr UINT kQCStatsPageCaptionId = 33450;  // "Pen Stats"
constexpr UINT kQCStatsSheetCaptionId = 33451; // "Stats"
constexpr UINT_PTR kQCStatsTimerId = 7890;

class CQCPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CQCPropertySheet)

public:
    explicit CQCPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CQCPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CQCPropertySheet() override;
};

class CQCSeriesStatsPropPage : public CPropertyPage {
    DECLARE_DYNCREATE(CQCSeriesStatsPropPage)

public:
    explicit CQCSeriesStatsPropPage(UINT captionId = 0);
    ~CQCSeriesStatsPropPage() override;

    // The graph whose statistics are shown; set before the sheet runs.
    void setGraph(CQCTimeSeriesGraph* graph) { m_graph = graph; }
    CQCTimeSeriesGraph* getGraph() const { return m_graph; }
    CQCTreeCtrl& getTree() { return m_tree; }

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;

    // Asks the graph again and replaces the texts of the existing items, group by group.
    void refresh();

private:
    // A node "stats" filled by the graph (empty without a graph).
    CQCPropertyNode* fetch() const;

    CQCTimeSeriesGraph* m_graph = nullptr;
    CQCTreeCtrl m_tree;
    UINT_PTR m_timerId = 0;
};
