// The two process-wide factory slots: one for the parts of every graph, one for the parts of
// time-series graphs. The same factory may sit in both.
//
// The slots are defined here, inline, so that every module of the program shares them. The engine
// core reads the installed factories through its own slots (engine/core/part_factories.h), which
// these keep pointing at the factories they own.
#pragma once

#include "engine/graph/graph_class_factory.h"
#include "engine/graph/time_series_class_factory.h"

namespace QCClassFactorySlots {

// Each slot owns one reference of its factory; both are released at module exit.
struct Slots {
    CQCGraphClassFactory* graph = nullptr;
    CQCTimeSeriesClassFactory* timeSeries = nullptr;

    ~Slots() {
        CQCGraphClassFactory* g = graph;
        CQCTimeSeriesClassFactory* t = timeSeries;
        graph = nullptr;
        timeSeries = nullptr;
        QCPartFactorySlots::dataPoints = nullptr;
        QCPartFactorySlots::colorRanges = nullptr;
        if (g) g->release();
        if (t) t->release();
    }
};

inline Slots g_slots;

// Installs the factory: a different one releases the installed factory and takes a reference of the
// new one (null empties the slot); the installed one again changes nothing.
template <class T> void install(T*& slot, T* factory) {
    if (factory == slot) return;
    T* old = slot;
    slot = factory;
    if (factory) factory->addRef();
    if (old) old->release();
}

} // namespace QCClassFactorySlots

// The installed factory, without adding a reference (use it at once; store no pointer to it).
inline CQCGraphClassFactory* QCGetGraphClassFactory() {
    return QCClassFactorySlots::g_slots.graph;
}
inline CQCTimeSeriesClassFactory* QCGetTimeSeriesClassFactory() {
    return QCClassFactorySlots::g_slots.timeSeries;
}
inline void QCSetGraphClassFactory(CQCGraphClassFactory* factory) {
    QCClassFactorySlots::install(QCClassFactorySlots::g_slots.graph, factory);
    QCPartFactorySlots::dataPoints = factory;
}
inline void QCSetTimeSeriesClassFactory(CQCTimeSeriesClassFactory* factory) {
    QCClassFactorySlots::install(QCClassFactorySlots::g_slots.timeSeries, factory);
    QCPartFactorySlots::colorRanges = factory;
}
