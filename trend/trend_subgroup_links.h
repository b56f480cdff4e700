// What the pen and its subgroups read of the control and of the trend graph, in one place: the
// module's strings and errors, the trend graph's display settings and the pen's quality set.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

class CQCSeries;
class CQualSet;
class CSeries;

namespace pen_links {

// A text of the module's string table for the current language.
CString LoadModuleString(UINT id);
// Raises an automation error with the text and code; never returns.
[[noreturn]] void ThrowDispatchErrorText(const CString& text, WORD code);

// The trend graph's settings as the pen reads them; the defaults of a new trend graph when the series
// has no trend graph.
struct TrendGraphSettings {
    int displayType = 0;     // 0 values, 1 log10, 2 ln
    int leadingEdgeRule = 0; // 0 leave a gap, 1 extrapolate, 2 horizontal line
    LONG tooltipMask = 2083; // fields of the data tip
};
TrendGraphSettings trendGraphSettings(const CQCSeries* series);

// The pen's quality set in its control's store (null when there is none).
CQualSet* penQualSet(CSeries& pen);

} // namespace pen_links
