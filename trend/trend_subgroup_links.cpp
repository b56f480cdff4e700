/*
 * Walks from a pen to its trend graph and control, answering with defaults or null where a link is
 * missing, and forwards strings and errors to global helpers.
 */
#include "trend/trend_subgroup_links.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "trend/qual_sets.h"
#include "trend/series.h"
#include "trend/tooltip_config.h"
#include "trend/trend_graph.h"

namespace pen_links {

CString LoadModuleString(UINT id) {
    // The leading :: reaches the global helper; without it the call would resolve to this very
    // function and recurse without end.
    return ::LoadModuleString(id);
}

void ThrowDispatchErrorText(const CString& text, WORD code) {
    ::ThrowDispatchErrorText(text, code);
}

TrendGraphSettings trendGraphSettings(const CQCSeries* series) {
    TrendGraphSettings settings;
    // The cast also yields null for a graph of another type, which then gets the defaults too.
    auto* graph = series ? dynamic_cast<CQCTRENDGraph*>(series->getGraph()) : nullptr;
    if (!graph) return settings;
    settings.displayType = graph->getDisplayType();
    settings.leadingEdgeRule = graph->getLeadingEdgeRule();
    settings.tooltipMask = graph->getTooltipConfig().getMask();
    return settings;
}

CQualSet* penQualSet(CSeries& pen) {
    if (!pen.GetUseQualSets() || pen.GetQualSetName().IsEmpty()) return nullptr;
    auto* graph = dynamic_cast<CQCTRENDGraph*>(pen.getGraph());
    CTRENDCtrl* control = graph ? graph->getControl() : nullptr;
    CQualSets* store = control ? control->GetQualSets() : nullptr;
    return store ? store->FindSet(pen.GetQualSetName()) : nullptr;
}

} // namespace pen_links
