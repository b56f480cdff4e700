#include "trend/trend_subgroup_links.h"

#include "platform/com/error_info.h"

namespace pen_links {

CString LoadModuleString(UINT id) {
    switch (id) {
    case 32807:
        return CString(u"Pen = %s");
    case 32808:
        return CString(u"Date/Time = %s");
    case 32809:
        return CString(u"Value = %.4f");
    case 32810:
        return CString(u"Quality = %s");
    case 32811:
        return CString(u"Good");
    case 32812:
        return CString(u"Bad");
    case 32813:
        return CString(u"Ln = %.4f");
    case 32814:
        return CString(u"Log10 = %.4f");
    case 32815:
        return CString(u"Id = %d");
    case 32816:
        return CString(u"Pen Max = %f");
    case 32817:
        return CString(u"Pen Min = %f");
    case 32818:
        return CString(u"Pen Mean = %f");
    case 32819:
        return CString(u"Pen Range = %f");
    case 32820:
        return CString(u"Pen StdDev = %f");
    case 34120:
        return CString(u"Idle");
    case 34121:
        return CString(u"%d points, all outside current range - check time format");
    case 34122:
        return CString(u"%d point(s), all outside current range");
    case 34123:
        return CString(u"OK, %d points");
    case 34124:
        return CString(u"%d points - Error:");
    case 34153:
        return CString(u" (reduced from %d)");
    default:
        return CString();
    }
}

void ThrowDispatchErrorText(const CString& text, WORD code) {
    AfxThrowOleDispatchException(code, static_cast<LPCTSTR>(text));
}

TrendGraphSettings trendGraphSettings(const CQCSeries* /*series*/) {
    return {};
}

CQualSet* penQualSet(CSeries& /*pen*/) {
    return nullptr;
}

CString qualSetText(CQualSet* /*set*/, LONG /*code*/, const CString& defaultText) {
    return defaultText;
}

} // namespace pen_links
