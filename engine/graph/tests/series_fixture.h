// A time-series factory and graph stand-in for series tests: one subgroup per point, time-series
// data sets, the engine's own axes; the graph owns a multi-language table.
#pragma once

#include "engine/core/ml_strings.h"
#include "engine/core/ps_message.h"
#include "engine/core/subgroups.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_graph_services.h"

#include <algorithm>
#include <vector>

// Subgroups whose value extents follow the first point of each subgroup.
class FirstPointExtentsSubgroups : public CQCSubgroups {
public:
    explicit FirstPointExtentsSubgroups(int size) : CQCSubgroups(size) {}
    void recalcIfModified() override {
        CQCSubgroups::recalcIfModified();
        double lo = 0, hi = 0;
        for (int i = 0; i < getCount(); ++i) {
            const double v = getSubgroup(i)->getPoint(0)->getValue();
            lo = i == 0 ? v : std::min(lo, v);
            hi = i == 0 ? v : std::max(hi, v);
        }
        setMinValue(lo);
        setMaxValue(hi);
    }
};

// One subgroup per point; the value extents follow the points.
class OnePerPointSubgroups : public FirstPointExtentsSubgroups {
public:
    OnePerPointSubgroups() : FirstPointExtentsSubgroups(1) {}
    void buildSubgroups() override {
        removeAll();
        if (CQCData* data = getData()) {
            for (int i = 0; i < data->getCount(); ++i) {
                auto* subgroup = new CQCSubgroup(1);
                subgroup->addPoint(data->getPoint(i));
                subgroup->setTime(data->getPoint(i)->getDate());
                addSubgroup(subgroup);
            }
        }
        clearModified();
    }
};

// Counts the data changes it receives and its real-time trims.
class RecordingSeries : public CQCSeries {
public:
    void onEvent(CQCPsEvent* event, CQCPsMessage* message) override {
        if (auto* m = dynamic_cast<CQCDataChangedMessage*>(message)) kinds.push_back(m->getKind());
        CQCSeries::onEvent(event, message);
    }
    void render() override { ++renders; }
    void draw(CDC* /*dc*/) override { ++draws; }
    std::vector<int> kinds;
    int renders = 0;
    int draws = 0;
};

class TestSeriesFactory : public CQCTimeSeriesClassFactory {
public:
    CQCSeries* createSeries() override {
        auto* series = new RecordingSeries();
        series->initialize();
        return series;
    }
    CQCSubgroups* createSubgroups() override { return new OnePerPointSubgroups(); }
    CQCSubgroup* createSubgroup() override { return new CQCSubgroup(1); }
    CQCData* createData() override { return new CQCTimeSeriesData(); }
    CQCDataPoint* createDataPoint() override { return new CQCTimeSeriesPoint(); }
};

// The graph's side: its table, and whether it still has its series set and windows handler.
class TestGraph : public CQCTimeSeriesGraphServices {
public:
    CQCMLStrings* getMLStrings() override { return &strings; }
    CQCSeriesSet* getSeriesSet() override { return alive ? &set : nullptr; }
    CQCWindowsHandler* getWindowsHandler() override {
        return alive ? reinterpret_cast<CQCWindowsHandler*>(&handlerStandIn) : nullptr;
    }
    CQCMLStrings strings;
    CQCSeriesSet set; // never counted: lives as long as the test graph
    bool alive = true;
    int handlerStandIn = 0;
};

// Installs a test factory in both slots for the test's lifetime and switches multi-language
// strings off; restores both afterwards.
class SeriesFixtureScope {
public:
    SeriesFixtureScope() : m_factory(new TestSeriesFactory) {
        QCSetTimeSeriesClassFactory(m_factory);
        QCSetGraphClassFactory(m_factory);
        CQCMLStrings::setCurrentLocale(0);
        CQCMLStrings::setCurrentRole(0);
    }
    ~SeriesFixtureScope() {
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
        CQCMLStrings::setCurrentLocale(0);
    }
    SeriesFixtureScope(const SeriesFixtureScope&) = delete;
    SeriesFixtureScope& operator=(const SeriesFixtureScope&) = delete;

    // A new initialised series (count 0: the caller's smart pointer takes the first reference).
    static RecordingSeries* makeSeries() {
        return static_cast<RecordingSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
    }

private:
    CQCRefPtr<TestSeriesFactory> m_factory;
};
