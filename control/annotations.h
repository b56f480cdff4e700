// The chart's annotations as scripts see them: the engine collection, keyed by annotation name, with a
// text font of its own that every text annotation Add makes starts with.
#pragma once

#include "control/annotation.h"
#include "control/automation_collection.h"
#include "engine/graph/annotations.h"
#include "engine/graph/font.h"

class CAnnotations : public CAutomationWrapper<CQCAnnotations> {
    DECLARE_DYNCREATE(CAnnotations)

public:
    CAnnotations() = default;
    ~CAnnotations() override;

    // The control copies its text font here whenever it applies its TextFont; existing annotations keep
    // their own.
    void SetTextFont(const CFont& font) { m_textFont.copyFrom(font); }
    CQCFont& GetTextFont() { return m_textFont; }

    // ---- ITRENDAnnotations
    LONG GetCount();
    // By object (the first annotation of that object's name), name or position; none raises 20003.
    void Remove(const VARIANT* index);
    void RemoveAll();
    // The sixth argument is the height, the seventh the width. A name that exists raises 20000, a type
    // other than 0, 1 or 2 raises 20002; either way nothing is made.
    LPDISPATCH Add(LPCTSTR name, LONG color, short type, double xPercent, double yPercent, LONG height,
                   LONG width, LPCTSTR text);
    // By object (itself, wherever it lives), name or position; null when nothing is found.
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    class CAnnotationsFactory : public CAutomationObjectFactory {
    public:
        CAnnotationsFactory();
    };
    static CAnnotationsFactory factory;

private:
    CQCFont m_textFont;
};

struct AnnotationsEnumTraits {
    using Collection = CAnnotations;
    static LONG count(CAnnotations& annotations) { return annotations.getCount(); }
    static CCmdTarget* at(CAnnotations& annotations, LONG index) {
        return QCWrapperFromEngine<CAnnotation>(annotations.getAt(index));
    }
};
class CEnumAnnotations : public CQCCollectionEnum<CEnumAnnotations, AnnotationsEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
