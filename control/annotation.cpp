/*
 * Lets scripts and the engine use one annotation through a proxy that forwards to the wrapped
 * engine object. The lowercase overrides serve the engine and pass calls on to m_annotation, while
 * the capitalised methods serve the dispatch map and mostly go through those overrides after
 * converting types. SetAnnotation has to run before the proxy is of use: until then getters answer
 * neutral defaults and setters do nothing. Bounds are the exception to plain forwarding, since
 * they sit in the proxy and draw copies them inward.
 */
#include "control/annotation.h"

#include "control/vodid_ids.h"
#include "engine/graph/text_annotation.h"
#include "platform/gdi/dc.h"
#include "platform/ui/color_translate.h"

#include <memory>

IMPLEMENT_DYNCREATE(CAnnotation, CAutomationObject)

CAnnotation::~CAnnotation() {
    m_annotation = nullptr;
}

void CAnnotation::SetAnnotation(CQCAnnotation* annotation) {
    m_annotation = annotation;
}

// While the proxy is being built, held and the proxy each count a reference on the engine
// annotation. When held goes out of scope the proxy's reference remains, so the returned proxy
// keeps its annotation alive.
CAnnotation* QCCreateAnnotationProxy(LONG type) {
    CQCAnnotation* annotation = CQCAnnotation::create(static_cast<int>(type));
    if (!annotation) return nullptr;
    CQCRefPtr<CQCAnnotation> held(annotation); // freed if the proxy cannot be made
    auto proxy = std::make_unique<CAnnotation>();
    proxy->SetAnnotation(annotation);
    return proxy.release();
}

// ---- the engine annotation, forwarded

void CAnnotation::draw(CDC* dc) {
    if (!dc || !m_annotation) return;
    // This is a copy, so the text branch can adjust it before it is written back to the proxy and
    // to the wrapped annotation.
    CRect bounds = getBounds();
    if (auto* text = dynamic_cast<CQCTextAnnotation*>(m_annotation.get())) {
        // The layout took the proxy for a shape; a text annotation is as large as its text.
        CFont* oldFont = text->getFont().GetSafeHandle() ? dc->SelectObject(&text->getFont()) : nullptr;
        // The extent depends on the font selected in the DC, so the annotation's own font must be
        // in place first. With left 10 and a text 40 wide, right becomes 50, whatever width the
        // layout had given.
        const CSize extent = dc->GetTextExtent(text->getText());
        // The DC belongs to the caller and gets its earlier font back before the annotation draws.
        if (oldFont) dc->SelectObject(oldFont);
        text->setSize(extent.cx, extent.cy);
        bounds.right = bounds.left + extent.cx;
        bounds.bottom = bounds.top + extent.cy;
        getBounds() = bounds; // hit tests read the proxy's bounds
    }
    // The wrapped annotation draws from its own bounds, which the layout never touches, so they
    // are refreshed on each draw.
    m_annotation->getBounds() = bounds;
    m_annotation->draw(dc);
}

// Copies the wrapped annotation and puts the copy in a fresh proxy, so changes to one do not reach
// the other. A proxy without an annotation, or a failed engine copy, gives null. As in
// QCCreateAnnotationProxy, held frees the copy if making the proxy throws.
CQCAnnotation* CAnnotation::clone() const {
    if (!m_annotation) return nullptr;
    CQCAnnotation* copy = m_annotation->clone();
    if (!copy) return nullptr;
    CQCRefPtr<CQCAnnotation> held(copy);
    auto proxy = std::make_unique<CAnnotation>();
    proxy->SetAnnotation(copy);
    return proxy.release();
}

bool CAnnotation::hasText() const {
    return m_annotation && m_annotation->hasText();
}
int CAnnotation::getType() const {
    // An empty proxy reports Text, so callers that switch on the type still get a valid code.
    return m_annotation ? m_annotation->getType() : Text;
}
CString CAnnotation::getName() const {
    return m_annotation ? m_annotation->getName() : CString();
}
COLORREF CAnnotation::getColor() const {
    return m_annotation ? m_annotation->getColor() : 0;
}
CSize CAnnotation::getSize() const {
    return m_annotation ? m_annotation->getSize() : CSize(0, 0);
}
double CAnnotation::getXPercent() const {
    return m_annotation ? m_annotation->getXPercent() : 0.0;
}
double CAnnotation::getYPercent() const {
    return m_annotation ? m_annotation->getYPercent() : 0.0;
}
CString CAnnotation::getText() const {
    return m_annotation && m_annotation->getType() == Text ? m_annotation->getText() : CString();
}
void CAnnotation::setText(const CString& text) {
    if (m_annotation && m_annotation->getType() == Text) m_annotation->setText(text);
}
void CAnnotation::setName(const CString& name) {
    if (m_annotation) m_annotation->setName(name);
}
void CAnnotation::setColor(COLORREF color) {
    if (m_annotation) m_annotation->setColor(color);
}
void CAnnotation::setSize(int width, int height) {
    if (m_annotation) m_annotation->setSize(width, height);
}
void CAnnotation::setXPercent(double percent) {
    if (m_annotation) m_annotation->setXPercent(percent);
}
void CAnnotation::setYPercent(double percent) {
    if (m_annotation) m_annotation->setYPercent(percent);
}
void CAnnotation::readProperties(CQCPropertyNode* node) {
    if (m_annotation) m_annotation->readProperties(node);
}
void CAnnotation::writeProperties(CQCPropertyNode* node) {
    if (m_annotation) m_annotation->writeProperties(node);
}

// ---- ITRENDAnnotation

BSTR CAnnotation::GetText() {
    // The caller owns the returned string and must free it. Rectangles and ellipses yield an empty
    // one.
    return getText().AllocSysString();
}
void CAnnotation::SetText(LPCTSTR value) {
    setText(CString(value));
}
double CAnnotation::GetXPercent() {
    return getXPercent();
}
void CAnnotation::SetXPercent(double value) {
    setXPercent(value);
}
double CAnnotation::GetYPercent() {
    return getYPercent();
}
void CAnnotation::SetYPercent(double value) {
    setYPercent(value);
}
LONG CAnnotation::GetColor() {
    return static_cast<LONG>(getColor());
}
// Accepts system colour codes as well as plain RGB: 0x80000005 becomes the current window
// background colour. The translated value is what gets stored, so GetColor does not give the
// system code back. A value that cannot be translated becomes 0, black.
void CAnnotation::SetColor(LONG value) {
    COLORREF color = 0;
    if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(value), nullptr, &color))) color = 0;
    setColor(color);
}
BSTR CAnnotation::GetName() {
    return getName().AllocSysString();
}
LONG CAnnotation::GetHeight() {
    return static_cast<LONG>(getSize().cy);
}
// The engine sets both dimensions at once, so the current width is read and passed back unchanged.
// A size of 30 by 20 given height 50 becomes 30 by 50.
void CAnnotation::SetHeight(LONG value) {
    setSize(static_cast<int>(getSize().cx), static_cast<int>(value));
}
LONG CAnnotation::GetWidth() {
    return static_cast<LONG>(getSize().cx);
}
void CAnnotation::SetWidth(LONG value) {
    setSize(static_cast<int>(value), static_cast<int>(getSize().cy));
}

// Name has no setter for scripts, because it is the key under which the collection finds the
// annotation and a rename here would bypass the uniqueness check in Add.
BEGIN_DISPATCH_MAP(CAnnotation, CAutomationObject)
DISP_PROPERTY_EX(CAnnotation, "Text", GetText, SetText, VT_BSTR)
DISP_PROPERTY_EX(CAnnotation, "XPercent", GetXPercent, SetXPercent, VT_R8)
DISP_PROPERTY_EX(CAnnotation, "YPercent", GetYPercent, SetYPercent, VT_R8)
DISP_PROPERTY_EX(CAnnotation, "Color", GetColor, SetColor, VT_I4)
DISP_PROPERTY_EX(CAnnotation, "Name", GetName, SetNotSupported, VT_BSTR)
DISP_PROPERTY_EX(CAnnotation, "Height", GetHeight, SetHeight, VT_I4)
DISP_PROPERTY_EX(CAnnotation, "Width", GetWidth, SetWidth, VT_I4)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CAnnotation, CAutomationObject)
INTERFACE_PART(CAnnotation, IID_ITRENDAnnotation, Dispatch)
END_INTERFACE_MAP()

CAnnotation::CAnnotationFactory CAnnotation::factory;

CAnnotation::CAnnotationFactory::CAnnotationFactory()
    : CAutomationObjectFactory(CLSID_VODIDAnnotation, RUNTIME_CLASS(CAnnotation), u"VODID.VODIDAnnotation") {}

// Gives a client-created object its annotation straight away, so its properties work from the
// first call. The local reference ends with this function and the proxy's own remains.
void CAnnotation::CAnnotationFactory::OnCreated(CCmdTarget* object) {
    CQCRefPtr<CQCAnnotation> annotation(CQCAnnotation::create(CQCAnnotation::Text));
    static_cast<CAnnotation*>(object)->SetAnnotation(annotation);
}
