/*
 * Exposes the engine's annotation collection to scripts, with lookup by object, name or 1-based
 * position. Remove and Item both turn the script's index into a QCCollectionIndex and search with
 * keyOf, so they agree on what a name means. Add builds a complete proxy before the collection
 * sees it, and raises its errors before anything is stored.
 */
#include "control/annotations.h"

#include "control/vodid_ids.h"
#include "engine/graph/text_annotation.h"
#include "platform/ui/color_translate.h"

IMPLEMENT_DYNCREATE(CAnnotations, CAutomationObject)

namespace {
CString keyOf(CAnnotation& annotation) {
    return annotation.getName();
}
} // namespace

CAnnotations::~CAnnotations() {
    removeAll();
}

LONG CAnnotations::GetCount() {
    return getCount();
}

void CAnnotations::Remove(const VARIANT* index) {
    // Script positions start at 1 and engine positions at 0, so Remove(3) ends in removeAt(2).
    const LONG position = QCFindPosition<CAnnotation>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
    if (position < 0) QCThrowItemNotFound();
    removeAt(position);
}

void CAnnotations::RemoveAll() {
    removeAll();
}

// The key is tested before the type, so a duplicate name with a bad type raises the duplicate
// error. The collection and the returned dispatch pointer each need their own reference, as the
// local one ends here.
LPDISPATCH CAnnotations::Add(LPCTSTR name, LONG color, short type, double xPercent, double yPercent,
                             LONG height, LONG width, LPCTSTR text) {
    const CString key(name);
    if (contains(key)) QCThrowNonUniqueKey();
    CQCRefPtr<CAnnotation> annotation(QCCreateAnnotationProxy(type));
    if (!annotation) QCThrowInvalidValue();
    annotation->setText(CString(text));
    annotation->setName(key);
    // SetColor rather than setColor, so that system colour codes from the script are translated.
    annotation->SetColor(color);
    annotation->setXPercent(xPercent);
    annotation->setYPercent(yPercent);
    annotation->SetHeight(height);
    annotation->SetWidth(width);
    // Only text annotations carry a font; for the other kinds the cast gives null.
    if (auto* textAnnotation = dynamic_cast<CQCTextAnnotation*>(annotation->GetAnnotation()))
        textAnnotation->setFont(m_textFont);
    add(annotation);
    return annotation->GetIDispatch(TRUE);
}

// Unlike Remove, an index that finds nothing raises no error here, and the script receives a null
// object.
LPDISPATCH CAnnotations::Item(const VARIANT* index) {
    CAnnotation* annotation = QCItemOf<CAnnotation>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
    return annotation ? annotation->GetIDispatch(TRUE) : nullptr;
}

LPUNKNOWN CAnnotations::GetNewEnum() {
    return CEnumAnnotations::Create(this);
}

// For Each looks for the enumerator under DISPID_NEWENUM, and Item as the default member allows
// the short form annotations("High").
BEGIN_DISPATCH_MAP(CAnnotations, CAutomationObject)
DISP_PROPERTY_EX(CAnnotations, "Count", GetCount, SetNotSupported, VT_I4)
DISP_FUNCTION_NAMED(CAnnotations, "Remove", Remove, VT_EMPTY, VTS_VARIANT, "Index")
DISP_FUNCTION(CAnnotations, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CAnnotations, "Add", Add, VT_DISPATCH,
                    VTS_BSTR VTS_I4 VTS_I2 VTS_R8 VTS_R8 VTS_I4 VTS_I4 VTS_BSTR,
                    "Name,Color,Type,XPercent,YPercent,Height,Width,Text")
DISP_FUNCTION_NAMED(CAnnotations, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CAnnotations, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CAnnotations, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CAnnotations, CAutomationObject)
INTERFACE_PART(CAnnotations, IID_ITRENDAnnotations, Dispatch)
END_INTERFACE_MAP()

CAnnotations::CAnnotationsFactory CAnnotations::factory;

CAnnotations::CAnnotationsFactory::CAnnotationsFactory()
    : CAutomationObjectFactory(CLSID_VODIDAnnotations, RUNTIME_CLASS(CAnnotations),
                               u"VODID.VODIDAnnotations") {}
