/*
 * Makes the engine's stock graph parts for the factory class, whose virtual create operations
 * forward here unless a host overrides them. The bodies need the complete part classes, which the
 * factory's header only forward-declares. Allocation uses the non-throwing new, so running out of
 * memory gives null instead of an exception.
 */
#include "engine/graph/graph_class_factory.h"

#include "engine/graph/annotation.h"
#include "engine/graph/annotations.h"
#include "engine/graph/cursor.h"
#include "engine/graph/footnote.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/toolbar.h"

#include <new>

namespace QCGraphDefaults {

CQCFootnote* createFootnote() {
    return new (std::nothrow) CQCFootnote();
}

CQCFootnotes* createFootnotes() {
    return new (std::nothrow) CQCFootnotes();
}

// The toolbar's window is made later, once the control's window exists (CQCGraph::createToolbar).
CQCToolbar* createToolbar() {
    return new (std::nothrow) CQCToolbar();
}

CQCStatBox* createStatBox() {
    return new (std::nothrow) CQCStatBox();
}

CQCStatBoxEntry* createStatBoxEntry() {
    return new (std::nothrow) CQCStatBoxEntry();
}

CQCAnnotations* createAnnotations() {
    return new (std::nothrow) CQCAnnotations();
}

CQCAnnotation* createAnnotation(LONG type) {
    // The annotation class itself picks the object to make from the type number.
    return CQCAnnotation::create(type);
}

CQCCursor* createCursor() {
    return new (std::nothrow) CQCCursor();
}

} // namespace QCGraphDefaults
