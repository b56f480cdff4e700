// The chart's footnotes as scripts see them: the engine collection, keyed by footnote name, with the
// colour all footnotes are drawn in.
#pragma once

#include "control/automation_collection.h"
#include "control/footnote.h"
#include "engine/graph/footnotes.h"

class CFootnotes : public CAutomationWrapper<CQCFootnotes> {
    DECLARE_DYNCREATE(CFootnotes)

public:
    CFootnotes() = default;
    ~CFootnotes() override;

    LONG GetCount();
    LONG GetColor();
    void SetColor(LONG value);
    // By object (the first footnote of that object's name), name or position; none raises 20003.
    void Remove(const VARIANT* index);
    void RemoveAll();
    // A name that exists raises 20000 and nothing is made.
    LPDISPATCH Add(LPCTSTR name, short position, LPCTSTR text);
    // By object (itself, wherever it lives), name or position; none raises 20003.
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    class CFootnotesFactory : public CAutomationObjectFactory {
    public:
        CFootnotesFactory();
    };
    static CFootnotesFactory factory;
};

struct FootnotesEnumTraits {
    using Collection = CFootnotes;
    static LONG count(CFootnotes& notes) { return notes.getCount(); }
    static CCmdTarget* at(CFootnotes& notes, LONG index) {
        return QCWrapperFromEngine<CFootnote>(notes.getAt(index));
    }
};
class CEnumFootnotes : public CQCCollectionEnum<CEnumFootnotes, FootnotesEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
