// The ordered annotations of a graph: laid out in percent of the plot, drawn, hit-tested, persisted.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/annotation.h"

#include <vector>

// The order is drawing order (later ones cover earlier ones) and persistence order. The collection
// holds one reference of each annotation.
class CQCAnnotations : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCAnnotations() = default;
    // Holds a clone of each of the other's annotations.
    CQCAnnotations(const CQCAnnotations& other);
    CQCAnnotations& operator=(const CQCAnnotations&) = delete;
    ~CQCAnnotations() override;

    void add(CQCAnnotation* annotation);
    int getCount() const { return static_cast<int>(m_annotations.size()); }
    // Null for an index outside [0, count).
    CQCAnnotation* getAt(int index) const;
    // False for an index outside [0, count); else releases that annotation.
    bool removeAt(int index);
    // The first annotation of that name, ignoring case.
    bool remove(const CString& name);
    bool contains(const CString& name) const { return find(name) != nullptr; }
    CQCAnnotation* find(const CString& name) const;
    void removeAll();

    // The index of the smallest annotation whose bounds hold the point (the first of equal areas),
    // -1 when none does.
    int hitTest(const CPoint& point) const;

    // Sets every annotation's bounds from its percentages of the plot rectangle. On a printing
    // context shapes are scaled by the plot's size relative to the reference rectangle.
    void layout(CDC* dc, const CRect& plot, const CRect& reference);
    void draw(CDC* dc) override;

    // "Count" and the children "Annotation1", "Annotation2", ...; reading rebuilds each child by its
    // "Type" through the graph class factory (the engine's own kinds when none is installed) and stops
    // quietly at the first missing child, empty or unknown type.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCAnnotation>> m_annotations;
};
