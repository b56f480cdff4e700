// The factory through which the engine creates the replaceable parts that every graph has.
#pragma once

#include "engine/core/data_point.h"
#include "engine/core/ref.h"

#include <new>

// A host installs its own subclass (class_factory_slots.h) to receive its own objects everywhere,
// also for objects restored from a property-node tree. Every create operation answers a new object
// with reference count 0 (null when memory runs out); the caller owns it from then on.
class CQCGraphClassFactory : public CQCRef {
public:
    ~CQCGraphClassFactory() override = default;

    // A default data point (value 0, default date-time, identifier 0).
    virtual CQCDataPoint* createDataPoint() { return new (std::nothrow) CQCDataPoint(); }
};
