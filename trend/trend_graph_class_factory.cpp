/*
 * Builds the objects the engine asks its class factory for, so that the parts of a trend graph
 * come out as the control's wrappers and the trend's own pen and subgroup classes. Nearly all
 * methods go through one template that constructs the wrapper and gives up ownership; pens and
 * annotations take their own route. The factory keeps no pointer to what it made, so the caller
 * must take a reference or the object leaks.
 */
#include "trend/trend_graph_class_factory.h"

#include "control/annotation.h"
#include "control/annotations.h"
#include "control/color_range.h"
#include "control/color_ranges.h"
#include "control/data.h"
#include "control/data_point.h"
#include "control/footnote.h"
#include "control/footnotes.h"
#include "control/series_set.h"
#include "control/stat_box.h"
#include "control/stat_box_entry.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "engine/graph/graph_class_factory.h"
#include "trend/series.h"
#include "trend/trend_subgroup.h"

#include <memory>

namespace {

// A wrapper whose constructor throws is freed and the exception passes on (unique_ptr), and the
// object is handed over with count 0.
template <class T, class... Args> T* make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    // Returning the raw pointer lets each caller convert it to the engine base type it declares.
    return object.release();
}

} // namespace

// ---- footnotes

CQCFootnote* CQCTRENDGraphClassFactory::createFootnote() {
    return make<CFootnote>();
}

CQCFootnotes* CQCTRENDGraphClassFactory::createFootnotes() {
    return make<CFootnotes>();
}

// ---- statistics box

CQCStatBox* CQCTRENDGraphClassFactory::createStatBox() {
    return make<CStatBox>();
}

CQCStatBoxEntry* CQCTRENDGraphClassFactory::createStatBoxEntry() {
    return make<CStatBoxEntry>();
}

// ---- annotations

CQCAnnotations* CQCTRENDGraphClassFactory::createAnnotations() {
    return make<CAnnotations>();
}

// The type picks the class at run time, so the template cannot serve here; a null result for an
// unknown type passes straight to the caller.
CQCAnnotation* CQCTRENDGraphClassFactory::createAnnotation(LONG type) {
    return QCCreateAnnotationProxy(type);
}

// ---- colour ranges

CQCColorRange* CQCTRENDGraphClassFactory::createColorRange() {
    return make<CColorRange>();
}

CQCColorRanges* CQCTRENDGraphClassFactory::createColorRanges() {
    return make<CColorRanges>();
}

// ---- axes

CQCXAxis* CQCTRENDGraphClassFactory::createXAxis() {
    return make<CXAxis>();
}

CQCYAxis* CQCTRENDGraphClassFactory::createYAxis() {
    return make<CYAxis>();
}

// ---- pens, their data and subgroups

CQCSeriesSet* CQCTRENDGraphClassFactory::createSeriesSet() {
    return make<CSeriesSet>();
}

CQCSeries* CQCTRENDGraphClassFactory::createSeries() {
    // The pen stays owned until initialize has returned, so an exception there frees it too.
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

// The 1 is a subgroup size, unlike the 1 in createSubgroup, which is a first point number.
CQCSubgroups* CQCTRENDGraphClassFactory::createSubgroups() {
    return make<CQCTRENDSubgroups>(1);
}

CQCSubgroup* CQCTRENDGraphClassFactory::createSubgroup() {
    return make<CQCTRENDSubgroup>(1);
}
