// What the engine core creates through the installed class factories: data points (a data set read
// from a property tree) and colour ranges (a colour-range collection read from one).
//
// The core sees only these interfaces, never the graph library's factory classes, so it links no
// default of theirs. The graph library's factory slots (engine/graph/class_factory_slots.h) own the
// factories and point these slots at them.
#pragma once

class CQCColorRange;
class CQCDataPoint;

class CQCDataPointFactory {
public:
    // A new data point with reference count 0; null when memory runs out.
    virtual CQCDataPoint* createDataPoint() = 0;

protected:
    ~CQCDataPointFactory() = default;
};

class CQCColorRangeFactory {
public:
    // A new colour range with reference count 0; null when memory runs out.
    virtual CQCColorRange* createColorRange() = 0;

protected:
    ~CQCColorRangeFactory() = default;
};

namespace QCPartFactorySlots {
// Set by the graph library's slots together with the factory they own; null while none is installed.
inline CQCDataPointFactory* dataPoints = nullptr;
inline CQCColorRangeFactory* colorRanges = nullptr;
} // namespace QCPartFactorySlots

// The installed factories' faces for the core (use at once; store no pointer).
inline CQCDataPointFactory* QCGetDataPointFactory() {
    return QCPartFactorySlots::dataPoints;
}
inline CQCColorRangeFactory* QCGetColorRangeFactory() {
    return QCPartFactorySlots::colorRanges;
}
