// A world of its own for the tests of the whole data road: a temporary registry, runtime folder and trace
// file; private links of Dastrell, the cluster manager and the display host; the manager's ini naming a
// cluster of one Dastrell ("Single", endpoint "solo") and a cluster of two ("Pair": "PRIMARY" at endpoint
// "east" before "BACKUP" at "west"), each started on demand; the plant writing three tags into one table
// of the test database, with their definitions in the ConfigPath's "TSConfig.mdb"; the Vodid module
// registered; and the display host, started by the probe's activation, serving its control.
//
//   class MyRoad : public road::DataRoadWorld {};
//   TEST_P(MyRoad, ...) {
//       startPlant();
//       startHost(writeChart("Pair", {{u"Flow", RGB(255, 64, 64), 0}, ...}));
//       turnOn();
//       expectEveryPenWhole({{u"Flow", RGB(255, 64, 64), 0}, ...});
//   }
//   INSTANTIATE_TEST_SUITE_P(Dbms, MyRoad, testing::Values(integ::Dbms::SQLite, integ::Dbms::PostgreSQL),
//                            integ::dbmsParamName);
#pragma once

#include "host/host_probe.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/tests/script_driver.h"
#include "platform/gdi/gui_app.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/registry.h"
#include "tests/integration/dastrell_session_fixture.h"
#include "tests/integration/plant_fixture.h"
#include "tests/integration/road_inspector.h"
#include "trend/cluster_manager_interfaces.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace road {

using namespace std::chrono_literals;
using integ::Dbms;
using script_test::ScriptObject;

inline constexpr const char* kDastrellClsid = "{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}";

// Waits on cond, letting this apartment serve calls meanwhile; the last answer.
inline bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 90s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        vodid::com::wait_in_apartment([] { return false; }, 50);
    }
    return true;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// ---- the chart as the control persists it in a property bag: its tree's "TProp[k]" lines ---------------

// One node of the chart's property tree: "name,values,children", then its "key,value" lines, then its
// children.
struct ChartNode {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> values;
    std::vector<ChartNode> children;

    ChartNode* child(const std::u16string& n) {
        for (ChartNode& c : children)
            if (CString(c.name.c_str()).CompareNoCase(n.c_str()) == 0) return &c;
        return nullptr;
    }
    // Sets a value, appending it when the node has none of that name.
    ChartNode& set(const std::u16string& key, const std::u16string& value) {
        for (auto& [k, v] : values)
            if (CString(k.c_str()).CompareNoCase(key.c_str()) == 0) {
                v = value;
                return *this;
            }
        values.emplace_back(key, value);
        return *this;
    }
    ChartNode& set(const std::u16string& key, long long value) {
        return set(key, vodid::fromUtf8(std::to_string(value)));
    }
    void write(std::vector<std::u16string>& lines) const {
        lines.push_back(name + u"," + vodid::fromUtf8(std::to_string(values.size())) + u"," +
                        vodid::fromUtf8(std::to_string(children.size())));
        for (const auto& [k, v] : values)
            lines.push_back(k + u"," + v);
        for (const ChartNode& c : children)
            c.write(lines);
    }
    // Reads the node starting at lines[at]; false on a line that does not fit.
    static bool read(const std::vector<std::u16string>& lines, size_t& at, ChartNode& out) {
        if (at >= lines.size()) return false;
        const std::u16string& head = lines[at++];
        const size_t a = head.rfind(u','),
                     b = a == 0 || a == std::u16string::npos ? a : head.rfind(u',', a - 1);
        if (a == std::u16string::npos || b == std::u16string::npos) return false;
        out.name = head.substr(0, b);
        const size_t nValues = std::stoul(vodid::toUtf8(head.substr(b + 1, a - b - 1)));
        const size_t nChildren = std::stoul(vodid::toUtf8(head.substr(a + 1)));
        for (size_t i = 0; i < nValues; ++i) {
            if (at >= lines.size()) return false;
            const std::u16string& line = lines[at++];
            const size_t comma = line.find(u',');
            if (comma == std::u16string::npos) return false;
            out.values.emplace_back(line.substr(0, comma), line.substr(comma + 1));
        }
        for (size_t i = 0; i < nChildren; ++i) {
            out.children.emplace_back();
            if (!read(lines, at, out.children.back())) return false;
        }
        return true;
    }
};

// A property-bag file as the display host writes it: its other lines kept, its chart tree editable.
class ChartBag {
public:
    bool load(const std::string& path) {
        std::istringstream in(readText(path));
        std::vector<std::u16string> tree;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("TProp[", 0) == 0) {
                const size_t colon = line.find("= str:");
                if (colon == std::string::npos) return false;
                tree.push_back(unescape(line.substr(colon + 6)));
            } else {
                other_.push_back(line);
            }
        }
        size_t at = 0;
        return ChartNode::read(tree, at, root_);
    }
    bool save(const std::string& path) const {
        std::vector<std::u16string> tree;
        root_.write(tree);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : other_)
            out << line << "\n";
        for (size_t k = 0; k < tree.size(); ++k)
            out << "TProp[" << k << "] = str:" << escape(vodid::toUtf8(tree[k])) << "\n";
        return bool(out);
    }
    ChartNode& root() { return root_; }

private:
    static std::u16string unescape(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        return vodid::fromUtf8(out);
    }
    static std::string escape(const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    }
    std::vector<std::string> other_;
    ChartNode root_;
};

// One pen of a test chart: a tag of the plant, drawn in a colour, over the last `windowSeconds`.
struct ChartPen {
    std::u16string name;
    COLORREF color = 0;
    size_t tag = 0;
    bool failover = false;
};

// A pen node as CSeries writes it, with the engine series' keys and children and the trend keys; no
// persisted definition, so that the pen loads its definition from the configuration database.
inline ChartNode penNode(int number, const ChartPen& pen, const std::u16string& sourceName,
                         const std::u16string& sourceId, long windowSeconds) {
    const auto node = [](const char16_t* name,
                         std::initializer_list<std::pair<const char16_t*, std::u16string>> v,
                         std::vector<ChartNode> children = {}) {
        ChartNode n;
        n.name = name;
        for (const auto& [key, value] : v)
            n.values.emplace_back(key, value);
        n.children = std::move(children);
        return n;
    };
    const auto num = [](long long v) { return vodid::fromUtf8(std::to_string(v)); };
    const auto font = [&] {
        return node(u"Font", {{u"Height", u"-11"},
                              {u"Width", u"0"},
                              {u"Escapement", u"0"},
                              {u"Orientation", u"0"},
                              {u"Weight", u"400"},
                              {u"Italic", u"0"},
                              {u"Underline", u"0"},
                              {u"StrikeOut", u"0"},
                              {u"CharSet", u"0"},
                              {u"OutPrecision", u"0"},
                              {u"ClipPrecision", u"0"},
                              {u"Quality", u"0"},
                              {u"PitchAndFamily", u"0"},
                              {u"FaceName", u"Courier New"}});
    };
    const auto line = [&](const char16_t* name, COLORREF c, int width = 1) {
        return node(name, {{u"Color", num(c)}, {u"Style", u"0"}, {u"Width", num(width)}});
    };
    const auto pointType = [&](const char16_t* name) {
        return node(name, {{u"Type", u"0"}}, // no markers: the line alone, in the pen's colour
                    {line(u"ColorInfo", 0), node(u"BrushInfo", {{u"Color", u"255"}, {u"Style", u"0"}})});
    };
    const auto axisCommon = std::vector<std::pair<const char16_t*, std::u16string>>{
        {u"Label", u""}, {u"ShowLabel", u"-1"}, {u"ShowMajorInterval", u"-1"}, {u"ShowMinorInterval", u"-1"}};
    ChartNode xAxis = node(u"XAxis", {});
    for (const auto& [k, v] : axisCommon)
        xAxis.values.emplace_back(k, v);
    for (const auto& [k, v] : std::initializer_list<std::pair<const char16_t*, std::u16string>>{
             {u"Position", u"3"},
             {u"UseHorizontalText", u"-1"},
             {u"MinorTickMarks", u"1"},
             {u"MajorTickMarks", u"3"},
             {u"DecimalPlaces", u"3"},
             {u"TrailingZeroes", u"0"},
             {u"End", u"100"},
             {u"Start", u"200"},
             {u"EndDate", u"0"},
             {u"StartDate", u"0"},
             {u"MajorInterval", u"1"},
             {u"MinorInterval", u"1"},
             {u"MajorIntervalDateType", u"1"},
             {u"MajorIntervalDateLen", u"120"},
             {u"MinorIntervalDateType", u"1"},
             {u"MinorIntervalDateLen", u"60"},
             {u"RealtimeDateIncrementType", u"1"},
             {u"RealtimeDateIncrementLen", u"1"},
             {u"RealtimeIncrement", u"1"},
             {u"ShowDatesInGMT", u"0"},
             {u"DisplayType", u"0"}})
        xAxis.values.emplace_back(k, v);
    xAxis.children = {font(), line(u"LineInfo", 255), node(u"DateFormat", {{u"Type", u"12"}})};
    ChartNode yAxis = node(u"YAxis", {});
    for (const auto& [k, v] : axisCommon)
        yAxis.values.emplace_back(k, v);
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char16_t*, std::u16string>>{{u"Position", u"0"},
                                                                           {u"UseHorizontalText", u"-1"},
                                                                           {u"MinorTickMarks", u"1"},
                                                                           {u"MajorTickMarks", u"3"},
                                                                           {u"DecimalPlaces", u"3"},
                                                                           {u"TrailingZeroes", u"0"},
                                                                           {u"AutoInterval", u"0"},
                                                                           {u"MajorInterval", u"1"},
                                                                           {u"MinorInterval", u"0.5"},
                                                                           {u"MaxValue", u"0"},
                                                                           {u"MinValue", u"0"}})
        yAxis.values.emplace_back(k, v);
    yAxis.children = {font(), line(u"LineInfo", 255)};

    ChartNode pen_ = node(u"",
                          {{u"Name", pen.name},
                           {u"PlotTo", u"0"},
                           {u"PlotFrom", u"0"},
                           {u"UseAllPoints", u"-1"},
                           {u"Visible", u"-1"},
                           {u"ShowXAxis", u"-1"},
                           {u"ShowYAxis", u"-1"},
                           {u"Realtime", u"-1"},
                           {u"SplitLimits", u"0"},
                           {u"EnableTests", u"0"},
                           {u"AutoYScale", u"-1"},
                           {u"InterpolationStyle", u"0"},
                           {u"PointSize", u"4"},
                           {u"FillPts", u"0"},
                           {u"Interpolate", u"0"},
                           {u"DurationLen", num(windowSeconds)},
                           {u"DurationType", u"1"},
                           {u"PlotMax", u"0"},
                           {u"PlotMin", u"0"},
                           {u"UseCurrentTimeForRealtime", u"-1"},
                           {u"UseColorRanges", u"0"},
                           {u"PlotType", u"0"},
                           {u"DataSourceName", sourceName},
                           {u"DataSourceId", sourceId},
                           {u"DeltaT_Type", u"1"},
                           {u"DeltaT_Len", u"0"},
                           {u"UseClientCompression", u"0"},
                           {u"GoodQualValue", u"192"},
                           {u"UseQualSets", u"0"},
                           {u"QualSetName", u""},
                           {u"Failover", pen.failover ? u"1" : u"0"}},
                          {line(u"LineInfo", pen.color, 2), node(u"ColorRanges", {{u"Count", u"0"}}),
                           pointType(u"PtType"), pointType(u"NoCalcPtType"), line(u"NoCalcPtInfo", 0),
                           node(u"Subgroups", {{u"SubgroupType", u"0"},
                                               {u"SubgroupSize", u"1"},
                                               {u"BoundingHeight", u"10"},
                                               {u"BoundingWidth", u"10"}}),
                           xAxis, yAxis, node(u"SubgroupInfo", {{u"Count", u"0"}}),
                           node(u"RealTimeInfo", {{u"KeepAllPoints", u"-1"},
                                                  {u"KeepPointCount", u"0"},
                                                  {u"RecalcCount", u"0"},
                                                  {u"RecalcFrequency", u"0"},
                                                  {u"ReplotCount", u"0"},
                                                  {u"ReplotFrequency", u"0"}})});
    pen_.name = u"Series" + num(number);
    return pen_;
}

// ---- a point of a pen, as the automation model hands it out --------------------------------------------

struct PenPoint {
    LONG key = 0;
    DATE date = 0;
    double value = 0;
};

// The pen's points through pen.Data's enumerator, each point's Identifier, Date and Value by their DISPIDs.
inline std::vector<PenPoint> pointsOf(const ScriptObject& pen) {
    std::vector<PenPoint> out;
    const ScriptObject data = pen.get(u"Data").object();
    IEnumVARIANT* walk = data.newEnum();
    if (!walk) {
        ADD_FAILURE() << "the pen's data has no enumerator";
        return out;
    }
    const auto property = [](IDispatch* point, DISPID id, VARTYPE vt) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        CComVariant v;
        if (FAILED(point->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)) ||
            FAILED(v.ChangeType(vt)))
            return CComVariant();
        return v;
    };
    // One Next for the whole set: the host serves it in one go, so that no update tick trims or appends
    // points between batches (which would shift the positions under the enumerator).
    const ULONG want = ULONG(std::max<LONG>(data.get(u"Count").asLong(), 0)) + 1024;
    std::vector<VARIANT> batch(want);
    for (VARIANT& v : batch)
        VariantInit(&v);
    ULONG got = 0;
    walk->Next(want, batch.data(), &got);
    for (ULONG i = 0; i < got && i < want; ++i) {
        if (batch[i].vt == VT_DISPATCH && batch[i].pdispVal) {
            PenPoint p;
            p.key = property(batch[i].pdispVal, 3, VT_I4).lVal;
            p.date = property(batch[i].pdispVal, 2, VT_R8).dblVal;
            p.value = property(batch[i].pdispVal, 1, VT_R8).dblVal;
            out.push_back(p);
        }
        VariantClear(&batch[i]);
    }
    walk->Release();
    return out;
}

// Two dates closer than this are one.
inline constexpr double kSameTime = 0.5e-3 / 86400.0;

// A UTC date as "hh:mm:ss.mmm" for a failure message.
inline std::string describeTime(DATE date) {
    const double ms = std::round((date - std::floor(date)) * 86400000.0);
    const long long t = static_cast<long long>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", t / 3600000, t / 60000 % 60,
                  t / 1000 % 60, t % 1000);
    return text;
}

// "n points, a..b" for a failure message.
inline std::string describe(const std::vector<PenPoint>& points) {
    if (points.empty()) return "no points";
    DATE lo = points.front().date, hi = lo;
    for (const PenPoint& p : points) {
        lo = std::min(lo, p.date);
        hi = std::max(hi, p.date);
    }
    return std::to_string(points.size()) + " points, " + describeTime(lo) + ".." + describeTime(hi);
}

inline DATE nowUtcDate() {
    return double(std::time(nullptr)) / 86400.0 + 25569.0;
}

// ---- the world ------------------------------------------------------------------------------------------

class DataRoadWorld : public ::testing::TestWithParam<Dbms> {
protected:
    static constexpr long kWindowSeconds = 600; // each pen's window
    static constexpr const char* kReason0 = "The current server could not be contacted and a new server has "
                                            "been selected.";
    static constexpr const char* kReason1 = "A new higher priority server has been selected.";
    static constexpr const char* kReason3 = "The old server failed and a new lower priority server has been "
                                            "selected.";

    void SetUp() override {
        env_ = std::make_unique<integ::ServerEnvironment>();
        root_ = env_->root();
        trace_ = root_ + "/trace.txt";
        // Every process of the world appends its trace here, this one included.
        setenv("VODID_TRACE", trace_.c_str(), 1);
        std::filesystem::create_directories(root_ + "/config");
        std::filesystem::create_directories(artifacts());
        db_ = integ::openDatabase(GetParam(), root_);
        if (std::string why = db_->unavailable(); !why.empty()) {
            auto* pg = dynamic_cast<integ::PostgresDatabase*>(db_.get());
            if (!pg || pg->absent()) GTEST_SKIP() << "skipped: " << why;
            FAIL() << why;
        }
        manager_ = link(CLUSTER_MANAGER_PROGRAM, "ClusterManager");
        host_ = link(ROAD_HOST_PROGRAM, "road_host");
        ASSERT_EQ(env_->run("-RegServer"), 0);
        ASSERT_EQ(runProgram({manager_, "-RegServer"}), 0);
        ASSERT_EQ(runProgram({host_, "-platform", "offscreen", "--register", VODID_CONTROL_MODULE}), 0);
        configure();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        joined_ = true;
        static int serial = 0;
        table_ = vodid::fromUtf8("plant_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        plant_ = std::make_unique<integ::Plant>(*db_, table_);
    }

    void TearDown() override {
        managers_.clear();
        stopHost();
        // A failed test leaves its trace and host log in the artifacts folder.
        if (HasFailure() && !root_.empty()) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '_');
            std::error_code ec;
            std::filesystem::copy_file(trace_, artifacts() + "/" + name + "-trace.txt",
                                       std::filesystem::copy_options::overwrite_existing, ec);
            for (int i = 1; i <= hostRuns_; ++i)
                std::filesystem::copy_file(root_ + "/host-" + std::to_string(i) + ".log",
                                           artifacts() + "/" + name + "-host-" + std::to_string(i) + ".log",
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
        inspector_.reset();
        if (plant_) plant_->stop();
        if (db_ && db_->unavailable().empty() && downSince_) db_->comeBack();
        plant_.reset();
        if (joined_) CoUninitialize();
        joined_ = false;
        if (env_) {
            env_->stopServers();
            for (pid_t pid : integ::processesOf(manager_))
                kill(pid, SIGKILL);
            integ::waitUntil([&] { return integ::processesOf(manager_).empty(); }, 10s);
        }
        db_.reset();
        env_.reset();
        unsetenv("VODID_TRACE");
    }

    // ---- the pieces ------------------------------------------------------------------------------------

    std::string link(const char* program, const std::string& name) const {
        const std::string to = root_ + "/bin/" + name;
        std::error_code ec;
        std::filesystem::create_hard_link(program, to, ec);
        if (ec) std::filesystem::copy_file(program, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    static std::string dastrellLine(const std::string& key, const std::string& name,
                                    const std::string& endpoint) {
        return key + "=" + name + ";" + endpoint + ";" + kDastrellClsid + ";dastrell\n";
    }
    // The manager's ini beside its program: "Single" (one Dastrell) and "Pair" (two), checked each second.
    void configure(const std::string& extraClusters = "") {
        std::ofstream ini(root_ + "/bin/ClusterManager.ini");
        ini << "[Manager]\nConfigPath=" << root_ << "/config\n"
            << "[Cluster Single]\n"
            << dastrellLine("Server1", "SOLO", "solo") << "[Cluster Pair]\n"
            << dastrellLine("Server1", "PRIMARY", "east") << dastrellLine("Server2", "BACKUP", "west")
            << extraClusters;
    }

    // The plant writes an hour of history at 1 s, then a row per tag every 100 ms; its definitions, keyed
    // on the time column as a time chart's are, go into the ConfigPath's TSConfig.mdb.
    void startPlant() {
        plant_->keyOnTime();
        ASSERT_TRUE(plant_->start(100));
        ASSERT_TRUE(plant_->registerDefinitions(root_ + "/config"));
    }

    // The default chart of the control, as the host saves it, with the test's cluster, update rate,
    // window and pens; edit may change the graph's node further.
    std::string writeChart(const std::string& cluster, const std::vector<ChartPen>& pens,
                           const std::string& name = "chart.bag",
                           const std::function<void(ChartNode& graph)>& edit = {}) {
        const std::string base = root_ + "/default.bag";
        if (!std::filesystem::exists(base)) {
            EXPECT_EQ(runProgram({host_, "-platform", "offscreen", "--progid", "VODID.VODIDCtrl",
                                  "--save-bag", base, "--quit"}),
                      0);
        }
        ChartBag bag;
        EXPECT_TRUE(bag.load(base)) << "the host's bag does not parse";
        ChartNode& graph = bag.root();
        graph.set(u"UpdateRateType", 0)
            .set(u"DataReduction", 0)
            .set(u"LeadingEdgeRule", 1)
            .set(u"ShowLegend", 0)
            .set(u"ShowStatBox", 0)
            .set(u"TimeBased", -1)
            .set(u"DurationType", 1)
            .set(u"DurationLen", kWindowSeconds)
            .set(u"Caption", u"Data road");
        if (ChartNode* server = graph.child(u"VodidServerInfo")) {
            server->set(u"ClusterName", vodid::fromUtf8(cluster));
            server->set(u"UpdateRate", 200);
        } else {
            ADD_FAILURE() << "no VodidServerInfo node in the host's bag";
        }
        ChartNode* set = graph.child(u"SeriesSet");
        if (!set) {
            ADD_FAILURE() << "no SeriesSet node in the host's bag";
            return {};
        }
        set->children.erase(
            std::remove_if(set->children.begin(), set->children.end(),
                           [](const ChartNode& n) { return n.name.rfind(u"Series", 0) == 0; }),
            set->children.end());
        set->set(u"Count", static_cast<long long>(pens.size()));
        for (size_t i = 0; i < pens.size(); ++i) {
            const std::u16string tag = vodid::fromUtf8(plant_->tags().at(pens[i].tag).name);
            set->children.push_back(
                penNode(int(i + 1), pens[i], table_ + u"\\" + tag, plant_->id(pens[i].tag), kWindowSeconds));
        }
        if (edit) edit(graph);
        const std::string path = root_ + "/" + name;
        EXPECT_TRUE(bag.save(path));
        return path;
    }

    // Starts the display host on the chart (run mode, offscreen, serving its control; its standard output
    // and error into hostLog()) as this process's child, so that its exit code and any sanitizer report are
    // seen; then gets the control from its probe and the pen inspector. The classes' LocalServer32 name the
    // same command, so that a client reaches the running host.
    void startHost(const std::string& chart) {
        const std::vector<std::string> args = {host_,      "-platform",       "offscreen", "--run",
                                               "--progid", "VODID.VODIDCtrl", "--load",    chart,
                                               "--size",   "900x600",         "--serve"};
        std::string command;
        for (const std::string& a : args)
            command += (command.empty() ? "" : " ") + a;
        for (const CLSID& clsid : {vodid::host::CLSID_VodidHostProbe, CLSID_RoadInspector}) {
            const std::u16string key = u"CLSID\\" + vodid::guidToString(clsid) + u"\\LocalServer32";
            ASSERT_EQ(
                vodid::registry::SetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, vodid::fromUtf8(command)),
                ERROR_SUCCESS);
        }
        vodid::registry::dropCachedHives();
        hostLog_ = root_ + "/host-" + std::to_string(++hostRuns_) + ".log";
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, hostLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&hostPid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << "cannot start " << host_;
        ASSERT_TRUE(integ::waitUntil(
            [&] {
                return readText(hostLog_).find("serving the control to other processes") !=
                           std::string::npos ||
                       hostExited();
            },
            60s))
            << readText(hostLog_);
        ASSERT_FALSE(hostExited()) << "the host ended with " << hostExit_ << ":\n" << readText(hostLog_);
        IDispatch* probe = nullptr;
        ASSERT_EQ(CoCreateInstance(vodid::host::CLSID_VodidHostProbe, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, reinterpret_cast<void**>(&probe)),
                  S_OK);
        probe_ = ScriptObject(probe);
        probe->Release();
        ASSERT_EQ(probe_.get(u"Pid").asLong(), LONG(hostPid_)) << "the probe of another host answered";
        control_ = probe_.get(u"Control").object();
        ASSERT_TRUE(control_);
        IDispatch* inspector = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_RoadInspector, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&inspector)),
                  S_OK);
        inspector_ = ScriptObject(inspector);
        inspector->Release();
    }
    // Whether the host has ended (its exit code, or 128 + signal, in hostExit_).
    bool hostExited() {
        if (hostPid_ <= 0) return true;
        int status = 0;
        if (waitpid(hostPid_, &status, WNOHANG) != hostPid_) return false;
        hostExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        hostPid_ = 0;
        return true;
    }
    // Ends the host as when its window is closed; its exit code (-1 when it did not end in time).
    int closeHost(std::chrono::milliseconds timeout = 60s) {
        control_.reset();
        probe_.reset();
        const script_test::Result quit = inspector_.call(u"Quit");
        inspector_.reset();
        EXPECT_TRUE(quit.ok()) << script_test::hex(quit.hr);
        return integ::waitUntil([&] { return hostExited(); }, timeout) ? hostExit_ : -1;
    }
    void stopHost() {
        control_.reset();
        probe_.reset();
        inspector_.reset();
        if (hostPid_ > 0) {
            kill(hostPid_, SIGKILL);
            waitpid(hostPid_, nullptr, 0);
        }
        hostPid_ = 0;
    }
    std::string hostLog() const { return readText(hostLog_); }
    // A report of the sanitizers in the host's output (empty when none).
    std::string sanitizerReport() const {
        const std::string log = hostLog();
        for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            if (const size_t at = log.find(mark); at != std::string::npos) return log.substr(at, 4000);
        return {};
    }

    // Real-time on, as a script turns it on.
    void turnOn() { control_.call(u"TurnOnRealtime").expectOk(); }

    ScriptObject pen(const char16_t* name) const {
        return control_.get(u"SeriesSet").object().get(u"Item", {name}).object();
    }
    std::string status(const ScriptObject& pen) const {
        return vodid::toUtf8(inspector_.get(u"Status", {pen}).asText().str());
    }
    std::string linkState(const ScriptObject& pen) const {
        return vodid::toUtf8(inspector_.get(u"Link", {pen}).asText().str());
    }
    std::string trace() const { return readText(trace_); }

    // A row's time as the automation model gives a point's Date: to the second (milliseconds dropped).
    static DATE toSecond(DATE t) { return std::floor(t * 86400.0 + 1e-4) / 86400.0; }
    // Whether a point is that row: its second and its value.
    static bool isRow(const PenPoint& p, const integ::PlantRow& r) {
        return std::abs(p.date - toSecond(r.time)) < kSameTime &&
               std::abs(p.value - r.value) <= 1e-9 * std::max(1.0, std::abs(r.value));
    }

    // The points and rows around position i, for a failure message.
    static std::string neighbourhood(const std::vector<PenPoint>& points,
                                     std::vector<integ::PlantRow>::const_iterator first,
                                     std::vector<integ::PlantRow>::const_iterator end, size_t i) {
        std::string out = "\n  point / row around it:";
        for (size_t k = i > 3 ? i - 3 : 0; k < i + 4 && k < points.size(); ++k) {
            out += "\n  " + describeTime(points[k].date) + " " + std::to_string(points[k].value) + " / ";
            out += first + ptrdiff_t(k) < end ? describeTime(first[ptrdiff_t(k)].time) + " " +
                                                    std::to_string(first[ptrdiff_t(k)].value) + " key " +
                                                    std::to_string(first[ptrdiff_t(k)].key)
                                              : std::string("-");
        }
        return out;
    }

    // The newest row of a tag now.
    std::optional<integ::PlantRow> newestRow(size_t tag) {
        const std::vector<integ::PlantRow> rows = plant_->rows(plant_->tags().at(tag).name);
        if (rows.empty()) return std::nullopt;
        return rows.back();
    }
    // Waits until the pen holds the newest row its tag had when the wait began (or a later one) and
    // answers the points it held then. One snapshot serves the checks after it: a fail-back between two
    // reads repositions the pen, which empties it for a moment and refills it.
    std::optional<std::vector<PenPoint>> waitForNewest(const ScriptObject& pen, size_t tag,
                                                       std::chrono::milliseconds timeout = 120s) {
        const std::optional<integ::PlantRow> newest = newestRow(tag);
        if (!newest) return std::nullopt;
        std::vector<PenPoint> points;
        const bool reached = waitFor(
            [&] {
                points = pointsOf(pen);
                return std::any_of(points.begin(), points.end(), [&](const PenPoint& p) {
                    return isRow(p, *newest) || p.date > toSecond(newest->time) + kSameTime;
                });
            },
            timeout);
        if (!reached) return std::nullopt;
        return points;
    }

    // The pen's points, in the order the automation model hands them out, are a gap-free run of its tag's
    // rows, each row once, from the row at or before the window's start to the newest row the pen has
    // seen. The pens' items are keyed on the time column, and the model gives a point's Date to the
    // second: a row is known by its second and its value.
    void expectGapFreeRun(const std::vector<PenPoint>& points, size_t tag) {
        const DATE windowStart = nowUtcDate() - double(kWindowSeconds) / 86400.0;
        const std::vector<integ::PlantRow> rows = plant_->rows(plant_->tags().at(tag).name);
        ASSERT_FALSE(points.empty()) << "the pen holds no points";
        auto first = std::find_if(rows.begin(), rows.end(),
                                  [&](const integ::PlantRow& r) { return isRow(points.front(), r); });
        ASSERT_NE(first, rows.end()) << "the first point (" << describeTime(points.front().date) << ", "
                                     << points.front().value << ") is no row of the pen's tag";
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_GE(points[i].date, points[i - 1].date)
                << "point " << i << " of " << points.size() << " (" << describeTime(points[i].date)
                << ") is older than the one before (" << describeTime(points[i - 1].date) << ")";
        ASSERT_GE(size_t(rows.end() - first), points.size()) << "the pen holds rows its tag has not";
        for (size_t i = 0; i < points.size(); ++i) {
            const integ::PlantRow& r = first[ptrdiff_t(i)];
            const bool twice = i > 0 && isRow(points[i], first[ptrdiff_t(i) - 1]);
            ASSERT_TRUE(isRow(points[i], r))
                << "point " << i << " of " << points.size() << " (" << describeTime(points[i].date) << ", "
                << points[i].value << ")"
                << (twice ? " is the row before again" : " is not the tag's next row") << " (of "
                << describeTime(r.time) << ", key " << r.key << ")"
                << neighbourhood(points, first, rows.end(), i);
        }
        // The run reaches back to the window's start: its first row is at or before it (give or take the
        // seconds since the pen was positioned).
        EXPECT_LE(first->time, windowStart + 30.0 / 86400.0)
            << "the first row held is " << (first->time - windowStart) * 86400.0
            << " s after the window's start";
        if (first + 1 != rows.end()) {
            EXPECT_GT(first[1].time, windowStart - 120.0 / 86400.0)
                << "the pen holds rows far before its window";
        }
    }

    // Each pen reaches its tag's newest row and holds its tag's rows without a gap (what a user sees once
    // the road is whole again).
    void expectEveryPenWhole(const std::vector<ChartPen>& pens) {
        for (const ChartPen& p : pens) {
            const ScriptObject pen = this->pen(p.name.c_str());
            ASSERT_TRUE(pen) << vodid::toUtf8(p.name);
            const std::optional<std::vector<PenPoint>> points = waitForNewest(pen, p.tag);
            ASSERT_TRUE(points) << vodid::toUtf8(p.name) << ": " << status(pen) << "; " << linkState(pen)
                                << "; " << describe(pointsOf(pen)) << "; the tag's newest row of "
                                << describeTime(newestRow(p.tag) ? newestRow(p.tag)->time : 0);
            expectGapFreeRun(*points, p.tag);
        }
    }
    // Waits until the trace holds text at least n times.
    bool waitForTrace(const std::string& text, size_t n = 1, std::chrono::milliseconds timeout = 90s) {
        return waitFor([&] { return countOf(trace(), text) >= n; }, timeout);
    }

    // A PNG of the host's window into the artifacts folder; some pixel of the pen's colour lies in the
    // right end of the plot (the newest samples).
    void expectNewestDrawn(const std::string& png, const std::vector<ChartPen>& pens) {
        const std::string path = artifacts() + "/" + png;
        probe_.call(u"Grab", {vodid::fromUtf8(path).c_str()}).expectOk();
        vodid::gdi::ensureGuiApp();
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        for (const ChartPen& p : pens) {
            const QRgb want = qRgb(GetRValue(p.color), GetGValue(p.color), GetBValue(p.color));
            int found = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = image.width() * 85 / 100; x < image.width(); ++x)
                    found += image.pixel(x, y) == want;
            EXPECT_GT(found, 0) << vodid::toUtf8(p.name) << " is not drawn at the right end of the plot ("
                                << path << ")";
        }
    }

    // The Dastrell serving an endpoint (0 when none runs).
    pid_t serverAt(const std::string& endpoint) const {
        for (pid_t pid : env_->servers()) {
            const std::string environ_ = readText("/proc/" + std::to_string(pid) + "/environ");
            std::string entry;
            std::istringstream in(environ_);
            while (std::getline(in, entry, '\0'))
                if (entry == "VODID_SERVER_NAME=" + endpoint) return pid;
        }
        return 0;
    }

    // The name the cluster manager gives a cluster's active server, asked as the control asks it (empty
    // when it names none). The client is kept until the test ends, as a control keeps its manager: the
    // manager quits when its last client lets go.
    std::u16string activeServerName(const std::u16string& cluster) {
        vodid::trend::registerClusterManagerTypes();
        CComPtr<IClusterManager>& manager = managers_[cluster];
        if (manager) {
            CComBSTR active;
            return SUCCEEDED(manager->get_ActiveServerName(&active)) && active ? std::u16string(active)
                                                                               : std::u16string();
        }
        if (FAILED(CoCreateInstance(CLSID_ClusterManager, nullptr, kClusterManagerClsCtx, IID_IClusterManager,
                                    reinterpret_cast<void**>(&manager.p))))
            return {};
        IUnknown* raw = nullptr;
        if (FAILED(manager->get_Namespace(reinterpret_cast<INSNamespace**>(&raw))) || !raw) return {};
        CComPtr<INSNamespace> ns;
        raw->QueryInterface(IID_INSNamespace, reinterpret_cast<void**>(&ns.p));
        raw->Release();
        if (!ns || FAILED(ns->put_ServerType(2))) return {};
        CComBSTR name(cluster.c_str());
        if (FAILED(ns->put_ClusterName(name))) return {};
        CComBSTR active;
        if (FAILED(manager->get_ActiveServerName(&active)) || !active) return {};
        return std::u16string(active);
    }

    // The database goes away (SQLite: the file removed; PostgreSQL: the cluster stopped) and comes back as
    // it was. On SQLite the plant pauses meanwhile: it would make the file anew and write rows that the
    // file put back then drops, rows the pens have already seen.
    void databaseAway() {
        if (GetParam() == Dbms::SQLite) plant_->stop();
        db_->goAway();
        downSince_ = true;
    }
    void databaseBack() {
        db_->comeBack();
        downSince_ = false;
        if (GetParam() == Dbms::SQLite) {
            ASSERT_TRUE(plant_->start(100));
        }
    }

    std::string artifacts() const { return std::string(VODID_ARTIFACTS_DIR) + "/data_road"; }

    std::unique_ptr<integ::ServerEnvironment> env_;
    std::unique_ptr<integ::TestDatabase> db_;
    std::unique_ptr<integ::Plant> plant_;
    std::u16string table_;
    std::string root_, trace_, manager_, host_;
    ScriptObject probe_, control_, inspector_;
    std::map<std::u16string, CComPtr<IClusterManager>> managers_;
    pid_t hostPid_ = 0;
    int hostExit_ = -1;
    int hostRuns_ = 0;
    std::string hostLog_;
    bool joined_ = false;
    bool downSince_ = false;
};

} // namespace road
