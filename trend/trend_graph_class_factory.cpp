#include "trend/trend_graph_class_factory.h"

#include "control/data.h"
#include "control/data_point.h"
#include "control/series_set.h"
#include "engine/graph/graph_class_factory.h"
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

// ---- footnotes

CQCFootnote* CQCTRENDGraphClassFactory::createFootnote() {
    return QCGraphDefaults::createFootnote();
}

CQCFootnotes* CQCTRENDGraphClassFactory::createFootnotes() {
    return QCGraphDefaults::createFootnotes();
}

// ---- statistics box

CQCStatBox* CQCTRENDGraphClassFactory::createStatBox() {
    return QCGraphDefaults::createStatBox();
}

CQCStatBoxEntry* CQCTRENDGraphClassFactory::createStatBoxEntry() {
    return QCGraphDefaults::createStatBoxEntry();
}

// ---- annotations

CQCAnnotations* CQCTRENDGraphClassFactory::createAnnotations() {
    return QCGraphDefaults::createAnnotations();
}

CQCAnnotation* CQCTRENDGraphClassFactory::createAnnotation(LONG type) {
    return QCGraphDefaults::createAnnotation(type);
}

// ---- colour ranges

CQCColorRange* CQCTRENDGraphClassFactory::createColorRange() {
    return QCTimeSeriesDefaults::createColorRange();
}

CQCColorRanges* CQCTRENDGraphClassFactory::createColorRanges() {
    return QCTimeSeriesDefaults::createColorRanges();
}

// ---- axes

CQCXAxis* CQCTRENDGraphClassFactory::createXAxis() {
    return QCTimeSeriesDefaults::createXAxis();
}

CQCYAxis* CQCTRENDGraphClassFactory::createYAxis() {
    return QCTimeSeriesDefaults::createYAxis();
}

// ---- pens, their data and subgroups

CQCSeriesSet* CQCTRENDGraphClassFactory::createSeriesSet() {
    return make<CSeriesSet>();
}

CQCSeries* CQCTRENDGraphClassFactory::createSeries() {
    std::unique_ptr<CSeries> pen(new CSeries());
    pen->initialize();
    return pen.release();
}

CQCData* CQCTRENDGraphClassFactory::createData() {
    return make<CData>();
}

CQCDataPoint* CQCTRENDGraphClassFactory::createDataPoint() {
    return make<CDataPoint>();
}

CQCSubgroups* CQCTRENDGraphClassFactory::createSubgroups() {
    return make<CQCTRENDSubgroups>(1);
}

CQCSubgroup* CQCTRENDGraphClassFactory::createSubgroup() {
    return make<CQCTRENDSubgroup>(1);
}
