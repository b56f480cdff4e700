// Until the chart files are part of the graph library, the two commands that load and save them
// report that nothing was read or written. Weak, so the real functions replace these when linked.
#include "platform/base/cstring.h"

class CQCGraph;

__attribute__((weak)) int loadChartFile(CQCGraph*, const CString&, const CString&, bool) {
    return 0;
}

__attribute__((weak)) int saveChartFile(CQCGraph*, const CString&, const CString&, bool) {
    return 0;
}
