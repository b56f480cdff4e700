// The factory through which the engine creates the replaceable parts that every graph has.
#pragma once

#include "engine/core/data_point.h"
#include "engine/core/part_factories.h"
#include "engine/core/ref.h"
#include "platform/base/win_types.h"

#include <new>

class CQCAnnotation;
class CQCAnnotations;
class CQCCursor;
class CQCFootnote;
class CQCFootnotes;
class CQCLegend;
class CQCStatBox;
class CQCStatBoxEntry;
class CQCToolbar;

// The engine's own objects, made in the graph library (graph_class_factory.cpp).
namespace QCGraphDefaults {
CQCFootnote* createFootnote();
CQCFootnotes* createFootnotes();
CQCToolbar* createToolbar();
CQCStatBox* createStatBox();
CQCStatBoxEntry* createStatBoxEntry();
CQCAnnotations* createAnnotations();
CQCAnnotation* createAnnotation(LONG type);
CQCCursor* createCursor();
} // namespace QCGraphDefaults

// A host installs its own subclass (class_factory_slots.h) to receive its own objects everywhere,
// also for objects restored from a property-node tree. Every create operation answers a new object
// with reference count 0 (null when memory runs out); the caller owns it from then on. The legend
// is not reference counted: the graph that receives it deletes it.
//
// The engine core reaches the data-point operation only through CQCDataPointFactory.
class CQCGraphClassFactory : public CQCRef, public CQCDataPointFactory {
public:
    ~CQCGraphClassFactory() override = default;

    virtual CQCFootnote* createFootnote() { return QCGraphDefaults::createFootnote(); }
    virtual CQCFootnotes* createFootnotes() { return QCGraphDefaults::createFootnotes(); }
    // A toolbar object whose window is not created here.
    virtual CQCToolbar* createToolbar() { return QCGraphDefaults::createToolbar(); }
    virtual CQCStatBox* createStatBox() { return QCGraphDefaults::createStatBox(); }
    virtual CQCStatBoxEntry* createStatBoxEntry() { return QCGraphDefaults::createStatBoxEntry(); }
    // A default data point (value 0, default date-time, identifier 0).
    CQCDataPoint* createDataPoint() override { return new (std::nothrow) CQCDataPoint(); }
    // The time-series factory makes the time-series legend; a plain graph factory answers null.
    virtual CQCLegend* createLegend() { return nullptr; }
    virtual CQCAnnotations* createAnnotations() { return QCGraphDefaults::createAnnotations(); }
    // 0 text, 1 rectangle, 2 ellipse annotation; null for any other type.
    virtual CQCAnnotation* createAnnotation(LONG type) { return QCGraphDefaults::createAnnotation(type); }
    virtual CQCCursor* createCursor() { return QCGraphDefaults::createCursor(); }
};
