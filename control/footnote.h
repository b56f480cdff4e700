// One footnote of the chart as scripts see it.
#pragma once

#include "control/automation_object.h"
#include "engine/graph/footnote.h"

// Footnote positions (VODIDPosition).
inline constexpr short TRENDLEFT = 0;
inline constexpr short TRENDRIGHT = 1;

class CFootnote : public CAutomationWrapper<CQCFootnote> {
    DECLARE_DYNCREATE(CFootnote)

public:
    CFootnote() = default;

    BSTR GetText();
    void SetText(LPCTSTR value);
    // The low 16 bits of the engine's position; a put is stored sign-extended, unchecked.
    short GetPosition();
    void SetPosition(short value);
    BSTR GetName();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    class CFootnoteFactory : public CAutomationObjectFactory {
    public:
        CFootnoteFactory();
    };
    static CFootnoteFactory factory;
};
