#include "engine/graph/annotations.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/text_annotation.h"
#include "platform/gdi/dc.h"

#include <cmath>

namespace {
// left/top of an annotation: the fraction is dropped after adding 0.5. A stored percentage can be
// anything (infinite, NaN, 1e300): the place is clamped to the coordinate range.
LONG placeAt(LONG origin, int extent, double percent) {
    return vodid::toCoordinate(origin + extent * percent / 100.0 + 0.5);
}
} // namespace

CQCAnnotations::CQCAnnotations(const CQCAnnotations& other)
    : CQCDrawable(), CQCPersistable(other), CQCRef(other) {
    for (const auto& annotation : other.m_annotations)
        if (CQCAnnotation* copy = annotation->clone()) add(copy);
}

CQCAnnotations::~CQCAnnotations() {
    removeAll();
}

void CQCAnnotations::add(CQCAnnotation* annotation) {
    if (annotation) m_annotations.emplace_back(annotation);
}

CQCAnnotation* CQCAnnotations::getAt(int index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return m_annotations[static_cast<size_t>(index)];
}

bool CQCAnnotations::removeAt(int index) {
    if (index < 0 || index >= getCount()) return false;
    m_annotations.erase(m_annotations.begin() + index);
    return true;
}

bool CQCAnnotations::remove(const CString& name) {
    for (size_t i = 0; i < m_annotations.size(); ++i)
        if (m_annotations[i]->getName().CompareNoCase(name) == 0) {
            m_annotations.erase(m_annotations.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

CQCAnnotation* CQCAnnotations::find(const CString& name) const {
    for (const auto& annotation : m_annotations)
        if (annotation->getName().CompareNoCase(name) == 0) return annotation;
    return nullptr;
}

void CQCAnnotations::removeAll() {
    // Released after the vector is empty, so that a destructor that looks at the collection sees it
    // consistent.
    std::vector<CQCRefPtr<CQCAnnotation>> old;
    old.swap(m_annotations);
}

int CQCAnnotations::hitTest(const CPoint& point) const {
    int found = -1;
    long long smallest = 0;
    for (int i = 0; i < getCount(); ++i) {
        const CRect& b = m_annotations[static_cast<size_t>(i)]->getBounds();
        if (!b.PtInRect(point)) continue;
        const long long area = static_cast<long long>(b.Width()) * b.Height();
        if (found < 0 || area < smallest) {
            found = i;
            smallest = area;
        }
    }
    return found;
}

void CQCAnnotations::layout(CDC* dc, const CRect& plot, const CRect& reference) {
    if (!dc) return;
    for (const auto& annotation : m_annotations) {
        CRect bounds;
        bounds.left = placeAt(plot.left, plot.Width(), annotation->getXPercent());
        bounds.top = placeAt(plot.top, plot.Height(), annotation->getYPercent());
        auto* text = dynamic_cast<CQCTextAnnotation*>(annotation.get());
        if (text) {
            CFont* oldFont = dc->SelectObject(&text->getFont());
            const CSize extent = dc->GetTextExtent(text->getText());
            if (oldFont) dc->SelectObject(oldFont);
            text->setSize(extent.cx, extent.cy);
        }
        const CSize size = annotation->getSize();
        // A shape printed is scaled from the reference (screen) rectangle to the printed plot; an empty
        // reference gives no scale, and the shape keeps its own size.
        // The far edges are clamped as the near ones: a stored size can reach the 32-bit limits.
        if (!text && dc->IsPrinting() && reference.Width() != 0 && reference.Height() != 0) {
            const double width = std::trunc(plot.Width() * (double(size.cx) / reference.Width()));
            const double height = std::trunc(plot.Height() * (double(size.cy) / reference.Height()));
            bounds.right = vodid::toCoordinate(bounds.left + width);
            bounds.bottom = vodid::toCoordinate(bounds.top + height);
        } else {
            bounds.right = vodid::toCoordinate(double(bounds.left) + size.cx);
            bounds.bottom = vodid::toCoordinate(double(bounds.top) + size.cy);
        }
        annotation->getBounds() = bounds;
    }
}

void CQCAnnotations::draw(CDC* dc) {
    if (!dc) return;
    for (const auto& annotation : m_annotations)
        annotation->draw(dc);
}

void CQCAnnotations::readProperties(CQCPropertyNode* node) {
    removeAll();
    QCReadNumberedChildren(node, u"Annotation", [this](CQCPropertyNode* child) {
        const CString type = child->getValue(u"Type");
        if (type.IsEmpty()) return false;
        // The installed factory makes the annotation, so that a host's own kind is read back as such; without
        // one the engine's own kinds are made.
        CQCGraphClassFactory* factory = QCGetGraphClassFactory();
        const LONG code = ParseLong(type);
        CQCAnnotation* annotation = factory ? factory->createAnnotation(code) : CQCAnnotation::create(code);
        if (!annotation) return false;
        add(annotation);
        annotation->readProperties(child);
        return true;
    });
}

void CQCAnnotations::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    QCWriteNumberedChildren(node, u"Annotation", getCount(), [this](int i, CQCPropertyNode* child) {
        m_annotations[static_cast<size_t>(i)]->writeProperties(child);
    });
}
