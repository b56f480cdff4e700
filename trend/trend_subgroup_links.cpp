#include "trend/trend_subgroup_links.h"

#include "control/module_helpers.h"

namespace pen_links {

CString LoadModuleString(UINT id) {
    return ::LoadModuleString(id);
}

void ThrowDispatchErrorText(const CString& text, WORD code) {
    ::ThrowDispatchErrorText(text, code);
}

TrendGraphSettings trendGraphSettings(const CQCSeries* /*series*/) {
    return {};
}

CQualSet* penQualSet(CSeries& /*pen*/) {
    return nullptr;
}

} // namespace pen_links
