// The control's class factory: installed in both engine factory slots before the trend graph is made,
// so that every scriptable part the engine creates (new, read from a tree, cloned, added by a script) is
// its automation wrapper, every pen a CSeries and every pen's subgroups the trend subgroups.
#pragma once

#include "engine/graph/time_series_class_factory.h"

// Reference counted like every engine object; each factory slot holds one reference. Each operation
// answers the engine part of a new object whose count is still 0 (the engine's first reference adopts
// it); a wrapper whose constructor throws is freed and the exception passes on. The toolbar, legend,
// cursor and groups of subgroups come from the engine's factory code.
class CQCTRENDGraphClassFactory : public CQCTimeSeriesClassFactory {
public:
    CQCTRENDGraphClassFactory() = default;
    ~CQCTRENDGraphClassFactory() override = default;

    CQCFootnote* createFootnote() override;
    CQCFootnotes* createFootnotes() override;
    CQCStatBox* createStatBox() override;
    CQCStatBoxEntry* createStatBoxEntry() override;
    CQCDataPoint* createDataPoint() override;
    CQCAnnotations* createAnnotations() override;
    // A proxy around the engine annotation of that type (0 text, 1 rectangle, 2 ellipse); null for
    // another type.
    CQCAnnotation* createAnnotation(LONG type) override;
    CQCColorRange* createColorRange() override;
    CQCColorRanges* createColorRanges() override;
    CQCSeriesSet* createSeriesSet() override;
    // A new CSeries on which initialize has run (status "Idle").
    CQCSeries* createSeries() override;
    CQCXAxis* createXAxis() override;
    CQCYAxis* createYAxis() override;
    // CQCTRENDSubgroups with subgroup size 1.
    CQCSubgroups* createSubgroups() override;
    // A CQCTRENDSubgroup for first point 1.
    CQCSubgroup* createSubgroup() override;
    CQCData* createData() override;
};
