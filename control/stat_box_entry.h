// One line of the statistics box as scripts see it: a key, a description and a value.
#pragma once

#include "control/automation_object.h"
#include "engine/graph/statistics_box_entry.h"

class CStatBoxEntry : public CAutomationWrapper<CQCStatBoxEntry> {
    DECLARE_DYNCREATE(CStatBoxEntry)

public:
    CStatBoxEntry() = default;

    // The key; only the box's Add sets it.
    BSTR GetName();
    BSTR GetText();
    void SetText(LPCTSTR value);
    BSTR GetData();
    void SetData(LPCTSTR value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    class CStatBoxEntryFactory : public CAutomationObjectFactory {
    public:
        CStatBoxEntryFactory();
    };
    static CStatBoxEntryFactory factory;
};
