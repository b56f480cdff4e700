#include "trend/trend_graph_class_factory.h"

#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "trend/series.h"
#include "trend/trend_subgroup.h"

#include <memory>

namespace {

// A wrapper whose constructor throws is freed and the exception passes on (unique_ptr), and the
// object is handed over with count 0.
template <class T, class... Args> T* make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    return object.release();
}

} // namespace

CQCSeries* CQCTRENDGraphClassFactory::createSeries() {
    std::unique_ptr<CSeries> pen(new CSeries());
    pen->initialize();
    return pen.release();
}

CQCSubgroups* CQCTRENDGraphClassFactory::createSubgroups() {
    return make<CQCTRENDSubgroups>(1);
}

CQCSubgroup* CQCTRENDGraphClassFactory::createSubgroup() {
    return make<CQCTRENDSubgroup>(1);
}

CQCData* CQCTRENDGraphClassFactory::createData() {
    return make<CQCTimeSeriesData>();
}

CQCDataPoint* CQCTRENDGraphClassFactory::createDataPoint() {
    return make<CQCTimeSeriesPoint>();
}
