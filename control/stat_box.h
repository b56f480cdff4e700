// The statistics box as scripts see it: the box's settings, and at the same time the collection of its
// lines, keyed by line name.
#pragma once

#include "control/automation_collection.h"
#include "control/stat_box_entry.h"
#include "engine/graph/statistics_box.h"

class CStatBox : public CAutomationWrapper<CQCStatBox> {
    DECLARE_DYNCREATE(CStatBox)

public:
    CStatBox() = default;
    ~CStatBox() override;

    BSTR GetHeading();
    void SetHeading(LPCTSTR value);
    // The low 16 bits of the engine's position; a put is stored sign-extended, unchecked.
    short GetPosition();
    void SetPosition(short value);
    // Both colours are stored as given (no colour translation).
    LONG GetHeadingColor();
    void SetHeadingColor(LONG value);
    LONG GetTextColor();
    void SetTextColor(LONG value);
    LONG GetCount();
    BOOL GetShowHeading();
    // True only for the framework's true value 1.
    void SetShowHeading(BOOL value);
    // By object (the first line of that object's name), name or position; none raises 20003.
    void Remove(const VARIANT* index);
    void RemoveAll();
    // A name that exists raises 20000 and nothing is made.
    LPDISPATCH Add(LPCTSTR name, LPCTSTR text, LPCTSTR data);
    // By object (itself, wherever it lives), name or position; none raises 20003. A position outside
    // 1..Count finds nothing before the engine, which takes 16-bit positions, is asked.
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    class CStatBoxFactory : public CAutomationObjectFactory {
    public:
        CStatBoxFactory();
    };
    static CStatBoxFactory factory;
};

struct StatBoxEntriesEnumTraits {
    using Collection = CStatBox;
    static LONG count(CStatBox& box) { return box.getEntryCount(); }
    static CCmdTarget* at(CStatBox& box, LONG index) {
        return QCWrapperFromEngine<CStatBoxEntry>(box.getAt(static_cast<int16_t>(index)));
    }
};
class CEnumStatBoxEntries : public CQCCollectionEnum<CEnumStatBoxEntries, StatBoxEntriesEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
