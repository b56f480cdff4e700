// The data road end to end: a display host in this process (offscreen) with a chart of 8 pens fed by
// Dastrell, which the cluster manager starts on demand, from a plant table in SQLite. Each figure is set
// against the server-only path in the same run:
//  HistoryDrawn      1,000,000 history rows (125,000 a pen) from run mode on to every pen holding its
//                    rows and the chart drawn (samples/s), against 8 bare clients asking Dastrell for the
//                    same rows as one range each (GetRangeEx, concurrently);
//  HeldSampleBytes   the heap the chart holds per sample once the pens filled, against the engine data
//                    set's own (points made directly in a CQCTimeSeriesData);
//  LiveRate/<ms>     the plant writing a row per tag every <ms> for a while: rows/s, rows the pens lack
//                    once the plant stopped and the pens had time to catch up (0: none lost), and the
//                    same for 8 bare sinks on items of the same tags polled at the same period;
//  CommitToPixel     a row committed to the table until the first pen's line on the window changes
//                    (median and 99th percentile), against the commit reaching a bare sink.
//
// The world (registry, runtime folder, the manager's ini and program links) is the cluster tests' own;
// its set-up also registers the client faces of Dastrell's contract in this process, which the control
// module does not do itself yet. The plant and its definitions in TSConfig.mdb are the integration
// tests' plant fixture, the definitions keyed by their time column.
#include "bench/bench_smoke.h"
#include "bench/counted_heap.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "host/cluster_manager/tests/cluster_world.h"
#include "host/display_host.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"
#include "tests/integration/plant_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPens = 8;
constexpr int kWidth = 800, kHeight = 400;
// Pen colours (COLORREF 0x00BBGGRR): none of them is a colour the chart draws anything else in.
constexpr COLORREF kColors[kPens] = {0x00FF00FF, 0x0000C000, 0x00FF8000, 0x000080FF,
                                     0x00C0C000, 0x008000FF, 0x0080FF80, 0x00FF80C0};

QRgb rgbOf(COLORREF c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Now plus the given seconds as a client time value: a VT_R8 holding a UTC FILETIME's bits.
CComVariant timeBits(long long secondsFromNow) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    const uint64_t ft = (uint64_t(since1970) + uint64_t(secondsFromNow + 11644473600ll) * 1000000ull) * 10ull;
    double bits = 0;
    std::memcpy(&bits, &ft, sizeof bits);
    return CComVariant(bits);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Runs fn on a thread of its own in the multithreaded apartment (the bare clients, the world's set-up).
template <class F> void onMtaThread(F fn) {
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        fn();
        CoUninitialize();
    }).join();
}

// ---- automation ---------------------------------------------------------------------------------------

std::optional<CComVariant> call(IDispatch* object, const char16_t* name, WORD flags,
                                std::vector<CComVariant> args = {}) {
    if (!object) return std::nullopt;
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return std::nullopt;
    std::reverse(args.begin(), args.end()); // last argument first
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, UINT(args.size()),
                  flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    CComVariant result;
    if (FAILED(object->Invoke(id, IID_NULL, 0, flags, &dp, &result, nullptr, nullptr))) return std::nullopt;
    return result;
}
std::optional<CComVariant> getOf(IDispatch* o, const char16_t* name, std::vector<CComVariant> args = {}) {
    return call(o, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}
CComPtr<IDispatch> object(IDispatch* o, const char16_t* name, std::vector<CComVariant> args = {}) {
    CComPtr<IDispatch> out;
    if (auto v = getOf(o, name, std::move(args)); v && v->vt == VT_DISPATCH) out = v->pdispVal;
    return out;
}
LONG number(IDispatch* o, const char16_t* name) {
    auto v = getOf(o, name);
    return v && SUCCEEDED(v->ChangeType(VT_I4)) ? v->lVal : -1;
}

// ---- the chart ----------------------------------------------------------------------------------------

struct ChartPen {
    std::string name, dataSourceName, dataSourceId;
    COLORREF color;
};

// The demo's chart file made over for the benchmark: its first pen's keys copied for each pen (name,
// data source, colour, a window of the given length, a fixed scale of 0 to 100), polls every 100 ms, no
// legend and no data reduction (every row is a point).
std::string chartBag(const std::string& templateFile, const std::vector<ChartPen>& pens, LONG windowSeconds) {
    std::ifstream in(templateFile);
    std::vector<std::string> head, props;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("TProp["))
            head.push_back(line);
        else if (const size_t eq = line.find(" = "); eq != std::string::npos)
            props.push_back(line.substr(eq + 3));
    }
    const auto find = [&](const std::string& prefix, size_t from = 0) {
        for (size_t i = from; i < props.size(); ++i)
            if (props[i].starts_with("str:" + prefix + ",")) return i;
        return props.size();
    };
    const auto set = [&](std::vector<std::string>& v, size_t i, const std::string& key,
                         const std::string& value) {
        if (i < v.size()) v[i] = "str:" + key + "," + value;
    };
    const size_t set0 = find("SeriesSet"), first = find("Series1"), second = find("Series2");
    const size_t countAt = find("Count", set0);
    const int oldPens = std::atoi(props[countAt].substr(10).c_str());
    const size_t block = second - first;
    std::vector<std::string> pensText;
    for (size_t p = 0; p < pens.size(); ++p) {
        std::vector<std::string> b(props.begin() + long(first), props.begin() + long(second));
        const auto at = [&](const std::string& key) {
            for (size_t i = 0; i < b.size(); ++i)
                if (b[i].starts_with("str:" + key + ",")) return i;
            return b.size();
        };
        b[0] = "str:Series" + std::to_string(p + 1) + b[0].substr(b[0].find(','));
        set(b, 1, "Name", pens[p].name);
        std::string escaped;
        for (char c : pens[p].dataSourceName)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        set(b, at("DataSourceName"), "DataSourceName", escaped);
        set(b, at("DataSourceId"), "DataSourceId", pens[p].dataSourceId);
        set(b, at("DurationType"), "DurationType", "1");
        set(b, at("DurationLen"), "DurationLen", std::to_string(windowSeconds));
        set(b, at("AutoYScale"), "AutoYScale", "0");
        set(b, at("PlotMin"), "PlotMin", "0");
        set(b, at("PlotMax"), "PlotMax", "100");
        set(b, at("GoodQualValue"), "GoodQualValue", "192"); // the plant's good quality
        set(b, at("LineInfo") + 1, "Color", std::to_string(pens[p].color));
        pensText.insert(pensText.end(), b.begin(), b.end());
    }
    props.erase(props.begin() + long(first), props.begin() + long(first + block * size_t(oldPens)));
    props.insert(props.begin() + long(first), pensText.begin(), pensText.end());
    set(props, set0, "SeriesSet", "1," + std::to_string(pens.size() + 1));
    set(props, countAt, "Count", std::to_string(pens.size()));
    set(props, find("UpdateRateType"), "UpdateRateType", "0");
    set(props, find("UpdateRate"), "UpdateRate", "100");
    set(props, find("ClusterName"), "ClusterName", "Road");
    set(props, find("DataReduction"), "DataReduction", "0");
    set(props, find("ShowLegend"), "ShowLegend", "0");
    for (const char* key : {"DefaultDurationType", "DurationType"})
        set(props, find(key), key, "1");
    for (const char* key : {"DefaultDurationLen", "DurationLen"})
        set(props, find(key), key, std::to_string(windowSeconds));
    std::string out;
    for (const std::string& h : head)
        out += h + "\n";
    for (size_t i = 0; i < props.size(); ++i)
        out += "TProp[" + std::to_string(i) + "] = " + props[i] + "\n";
    return out;
}

// ---- the world ----------------------------------------------------------------------------------------

// The cluster tests' world, opened and closed outside a test: its set-up joins the multithreaded
// apartment, so it runs on a thread of its own and this program's thread stays free for the host.
class World : public cluster_test::ClusterWorld {
public:
    void TestBody() override {}
    bool open() {
        bool ok = false;
        std::thread([&] {
            SetUp(); // joins the apartment
            if (!HasFatalFailure()) {
                registerManager();
                configure("[Cluster Road]\n" + dastrellLine("Server1", "DASTRELL"));
                ok = !HasFatalFailure();
            }
            CoUninitialize(); // SetUp's; close() joins again for TearDown's
        }).join();
        return ok;
    }
    void close() {
        std::thread([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            TearDown(); // leaves the apartment
        }).join();
    }
    std::string config() const { return root_ + "/config"; }
    std::string file(const std::string& name) const { return root_ + "/" + name; }
};

std::vector<integ::PlantTag> tags(const char* prefix) {
    std::vector<integ::PlantTag> out;
    for (int i = 1; i <= kPens; ++i)
        out.push_back({prefix + std::to_string(i) + ".PV", 0, 100});
    return out;
}

// Tag i's definition for a time chart: the fixture's, keyed by its time column (a time chart positions
// its item by time, which a numeric key column would read as seconds since 1980; a time key is a key
// column that is the time column).
std::unique_ptr<integ::Definition> definitionOf(integ::Plant& plant, size_t i) {
    std::unique_ptr<integ::Definition> d = plant.definition(i);
    d->set(&SQuodra::KeyField, u"TS");
    return d;
}

// Writes each tag's definition into the folder's TSConfig.mdb through the editor, as the plant fixture
// does with its own (the editor is registered by then).
bool saveDefinitions(integ::Plant& plant, const std::string& folder) {
    CComPtr<IUnknown> unknown;
    CComPtr<IQuillane> editor;
    if (FAILED(CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                                reinterpret_cast<void**>(&unknown))) ||
        FAILED(OleRun(unknown)) ||
        FAILED(unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(&editor))))
        return false;
    CComBSTR path(vodid::fromUtf8(folder + "/").c_str());
    if (FAILED(editor->OpenDatabase(path))) return false;
    CComQIPtr<IQuillaneStore> store(editor.p);
    for (size_t i = 0; store && i < plant.tags().size(); ++i)
        if (FAILED(store->SaveDefinition(definitionOf(plant, i)->get()))) return false;
    return bool(store);
}

// A bare client of Dastrell: the server object and one item per definition, in the multithreaded
// apartment. Created and released on the calling thread.
struct BareClient {
    CComPtr<IVodidServer> server;
    std::vector<CComPtr<IVodidItem>> items;
    bool open(integ::Plant& plant) {
        CComPtr<IUnknown> unk;
        if (FAILED(CoCreateInstance(vodid::makeGuid(cluster_test::kDastrellClsid), nullptr,
                                    CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk))) ||
            FAILED(unk->QueryInterface(IID_IVodidServer, reinterpret_cast<void**>(&server))))
            return false;
        for (size_t i = 0; i < plant.tags().size(); ++i) {
            std::unique_ptr<integ::Definition> d = definitionOf(plant, i);
            CComPtr<IUnknown> u;
            CComPtr<IVodidItem> item;
            if (FAILED(server->GetVodidItem(d->get(), &u)) ||
                FAILED(u->QueryInterface(IID_IVodidItem, reinterpret_cast<void**>(&item))))
                return false;
            items.push_back(item);
        }
        return true;
    }
};

// A sink that keeps the moment each delivered sample arrived.
class TimedSink : public TestEventSink {
public:
    TimedSink() : TestEventSink({DIID__IVodidItemEventsEx}) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        const auto now = Clock::now();
        if (id != DISPID_OnNewDataEx || dp->cArgs != 6 || dp->rgvarg[2].vt != (VT_ARRAY | VT_I4)) return S_OK;
        const LONG n = integ::elementCount(dp->rgvarg[2].parray);
        std::lock_guard g(lock_);
        arrivals_.insert(arrivals_.end(), size_t(n), now);
        return S_OK;
    }
    long samples() const {
        std::lock_guard g(lock_);
        return long(arrivals_.size());
    }
    // When the sink held n samples.
    std::optional<Clock::time_point> arrival(long n) const {
        std::lock_guard g(lock_);
        if (n <= 0 || size_t(n) > arrivals_.size()) return std::nullopt;
        return arrivals_[size_t(n) - 1];
    }

private:
    mutable std::mutex lock_;
    std::vector<Clock::time_point> arrivals_;
};

// Bare sinks on items of every tag, polling from now on with the given period, on a thread of their own
// until stopped.
class BareSinks {
public:
    BareSinks(integ::Plant& plant, LONG periodMs) {
        thread_ = std::thread([this, &plant, periodMs] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                BareClient client;
                std::vector<std::pair<CComPtr<IConnectionPoint>, DWORD>> advised;
                bool ok = client.open(plant);
                for (CComPtr<IVodidItem>& item : client.items) {
                    auto* sink = new TimedSink;
                    sinks_.push_back(sink);
                    CComQIPtr<IConnectionPointContainer> cpc(item.p);
                    CComPtr<IConnectionPoint> cp;
                    DWORD cookie = 0;
                    ok = ok && cpc && SUCCEEDED(cpc->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp)) &&
                         SUCCEEDED(cp->Advise(sink, &cookie)) && SUCCEEDED(item->SetMin(timeBits(0), 1, 0)) &&
                         SUCCEEDED(item->put_UpdateRate(periodMs)) && SUCCEEDED(item->Start());
                    advised.emplace_back(cp, cookie);
                }
                {
                    std::unique_lock g(lock_);
                    ok_ = ok;
                    ready_ = true;
                    changed_.notify_all();
                    changed_.wait(g, [&] { return stop_; });
                }
                for (CComPtr<IVodidItem>& item : client.items)
                    item->Stop();
                for (auto& [cp, cookie] : advised)
                    if (cp && cookie) cp->Unadvise(cookie);
            }
            CoUninitialize();
        });
        std::unique_lock g(lock_);
        changed_.wait(g, [&] { return ready_; });
    }
    ~BareSinks() {
        {
            std::lock_guard g(lock_);
            stop_ = true;
            changed_.notify_all();
        }
        thread_.join();
        for (TimedSink* s : sinks_)
            s->Release();
    }
    bool ok() const { return ok_; }
    const TimedSink& sink(size_t i) const { return *sinks_.at(i); }
    long samples() const {
        long n = 0;
        for (TimedSink* s : sinks_)
            n += s->samples();
        return n;
    }

private:
    std::thread thread_;
    std::vector<TimedSink*> sinks_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool ready_ = false, stop_ = false, ok_ = false;
};

// The display host with the Vodid control, in this process.
class Road {
public:
    // Made at the first use, closed by main once the benchmarks ran (the world's processes go with it).
    static Road& get() {
        if (!instance_) instance_ = new Road;
        return *instance_;
    }
    static void close() {
        delete instance_;
        instance_ = nullptr;
    }
    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; }
    integ::Plant& history() { return *history_; }
    integ::Plant& live() { return *live_; }
    integ::SqliteDatabase& database() { return *db_; }
    LONG historyRowsPerPen() const { return historyRows_; }

    // Delivers what is pending for a while: the control's timers, the server's events, painting.
    void pump(std::chrono::milliseconds time = 0ms) {
        const auto end = Clock::now() + time;
        do {
            MSG msg{};
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (time > 0ms) std::this_thread::sleep_for(1ms);
        } while (Clock::now() < end);
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return done();
            pump(2ms);
        }
        return true;
    }

    // The chart of a pen for each of the plant's tags (its definition by id and name), each over a window
    // of the given length with a fixed scale of 0 to 100, opened from its file as a user has it.
    bool build(integ::Plant& plant, LONG windowSeconds) {
        std::vector<ChartPen> pens;
        for (size_t i = 0; i < plant.tags().size(); ++i)
            pens.push_back({plant.tags()[i].name, vodid::toUtf8(plant.table()) + "\\" + plant.tags()[i].name,
                            vodid::toUtf8(plant.id(i)), kColors[i]});
        const std::string file = world_.file("chart.bag");
        std::ofstream(file) << chartBag(VODID_SOURCE_DIR "/host/demo/four_live_pens.bag", pens,
                                        windowSeconds);
        control_.Release();
        host_->destroy();
        if (FAILED(host_->create("VODID.VODIDCtrl", file))) return fail("the chart cannot be opened");
        host_->control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control_));
        pump(100ms);
        return true;
    }
    bool run(bool on) { return SUCCEEDED(host_->setUserMode(on)); }

    std::vector<LONG> points() {
        std::vector<LONG> out;
        CComPtr<IDispatch> pens = object(control_, u"SeriesSet");
        const LONG n = number(pens, u"Count");
        for (LONG i = 1; i <= n; ++i)
            out.push_back(number(object(object(pens, u"Item", {CComVariant(int(i))}), u"Data"), u"Count"));
        return out;
    }
    long totalPoints() {
        long n = 0;
        for (LONG p : points())
            n += std::max<LONG>(p, 0);
        return n;
    }
    // The window as it shows now (painted first), as the frame's grab makes it.
    QImage grab() {
        QWidget* widget = host_->frame() ? vodid::ui::widgetOf(host_->frame()->GetSafeHwnd()) : nullptr;
        if (!widget) return {};
        vodid::ui::pumpPendingMessages();
        return widget->grab().toImage();
    }
    // The newest key of the plant's table (0 when it cannot be read).
    LONG newestKey(integ::Plant& plant) {
        try {
            if (!reader_) {
                reader_ = vodid::db::Connection::Create();
                reader_->Open(db_->connection());
            }
            auto rs = reader_->Execute(u"SELECT MAX(ID) AS N FROM " + plant.table());
            CComVariant v;
            if (rs->GetState() == vodid::db::adStateOpen && !rs->IsEOF())
                rs->GetFields().GetItem(0).GetValue(&v);
            return SUCCEEDED(v.ChangeType(VT_I4)) ? v.lVal : 0;
        } catch (const vodid::db::ComError&) {
            reader_.reset();
            return 0;
        }
    }
    bool refresh() { return getOf(control_, u"Refresh").has_value(); }

private:
    Road() {
        if (!world_.open()) {
            fail("the cluster world cannot be set up");
            return;
        }
        OleInitialize(nullptr);
        vodid::gdi::ensureGuiApp();
        vodid::ui::installApartmentLoopHooks();
        db_ = std::make_unique<integ::SqliteDatabase>(world_.file("road.db"));
        if (!db_->unavailable().empty()) {
            fail(db_->unavailable());
            return;
        }
        // History: a row per tag per second before now, then (a period of an hour) no live rows.
        historyRows_ = LONG(vodid::bench::size(125'000, 250));
        history_ = std::make_unique<integ::Plant>(*db_, u"ROAD_HIST", tags("H"));
        live_ = std::make_unique<integ::Plant>(*db_, u"ROAD_LIVE", tags("L"));
        if (!history_->start(3'600'000, historyRows_) || !history_->registerDefinitions(world_.config()) ||
            !saveDefinitions(*history_, world_.config()) || !saveDefinitions(*live_, world_.config())) {
            fail("the plant cannot be set up");
            return;
        }
        history_->stop();
        // The live table with a first row per tag (the plant writes one at start).
        if (!live_->start(3'600'000, 0)) {
            fail("the live plant cannot start");
            return;
        }
        live_->stop();
        options_.width = kWidth;
        options_.height = kHeight;
        log_.open(world_.file("host.log"));
        host_ = std::make_unique<vodid::host::DisplayHost>(options_, log_);
        if (FAILED(host_->registerModule(VODID_CONTROL_MODULE, true))) {
            fail("the control module cannot be registered");
            return;
        }
        ready_ = true;
    }
    ~Road() {
        control_.Release();
        host_.reset();
        if (reader_) reader_->Close();
        reader_.reset();
        live_.reset();
        history_.reset();
        db_.reset();
        OleUninitialize();
        world_.close();
    }
    bool fail(const std::string& problem) {
        problem_ = problem;
        return false;
    }

    static inline Road* instance_ = nullptr;
    World world_;
    std::unique_ptr<integ::SqliteDatabase> db_;
    vodid::db::ConnectionPtr reader_;
    std::unique_ptr<integ::Plant> history_, live_;
    LONG historyRows_ = 0;
    vodid::host::HostOptions options_;
    std::ofstream log_;
    std::unique_ptr<vodid::host::DisplayHost> host_;
    CComPtr<IDispatch> control_;
    bool ready_ = false;
    std::string problem_;
};

// "what: 12, 0, ... points": the pens' counts for a failure's message.
std::string withPoints(const std::string& what, Road& road) {
    std::string counts;
    for (LONG n : road.points())
        counts += (counts.empty() ? "" : ", ") + std::to_string(n);
    return what + " (" + counts + " points)";
}

bool skipUnlessReady(benchmark::State& state, Road& road) {
    if (road.ready()) return false;
    state.SkipWithError(road.problem().c_str());
    return true;
}

// ---- (a) history, (d) heap per held sample --------------------------------------------------------------

void HistoryDrawn(benchmark::State& state) {
    Road& road = Road::get();
    if (skipUnlessReady(state, road)) return;
    const LONG perPen = road.historyRowsPerPen();
    const long total = long(perPen) * kPens;
    // The window reaches a little before the oldest row.
    if (!road.build(road.history(), perPen + 600)) return state.SkipWithError(road.problem().c_str());
    double chart = 0, bare = 0;
    for (auto _ : state) {
        road.run(false);
        road.pump(50ms);
        const auto t0 = Clock::now();
        road.run(true);
        const bool filled =
            road.pumpUntil([&] { return road.totalPoints() >= total; }, vodid::bench::smoke() ? 60s : 300s);
        road.refresh();
        const QImage frame = road.grab();
        chart = seconds(Clock::now() - t0);
        if (!filled || frame.isNull())
            return state.SkipWithError(withPoints("the pens did not fill", road).c_str());

        // The same rows as one range per tag from bare clients, all at once.
        std::atomic<long> got{0};
        std::atomic<bool> failed{false};
        const auto t1 = Clock::now();
        onMtaThread([&] {
            BareClient client;
            if (!client.open(road.history())) {
                failed = true;
                return;
            }
            std::vector<std::thread> threads;
            for (CComPtr<IVodidItem>& item : client.items)
                threads.emplace_back([&, item = item.p] {
                    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                    SAFEARRAY *values = nullptr, *times = nullptr, *quals = nullptr, *seqs = nullptr;
                    if (FAILED(item->GetRangeEx(timeBits(-(perPen + 600)), timeBits(60), &values, &times,
                                                &quals, &seqs, 1, 0, 0)))
                        failed = true;
                    got += integ::elementCount(values);
                    for (SAFEARRAY* a : {values, times, quals, seqs})
                        if (a) SafeArrayDestroy(a);
                    CoUninitialize();
                });
            for (std::thread& t : threads)
                t.join();
        });
        bare = seconds(Clock::now() - t1);
        if (failed || got < total) return state.SkipWithError("the bare ranges failed");
        state.SetIterationTime(chart);
    }
    state.counters["rows"] = double(total);
    state.counters["chart_samples_per_s"] = double(total) / chart;
    state.counters["bare_range_samples_per_s"] = double(total) / bare;
    state.counters["chart_s"] = chart;
    state.counters["bare_range_s"] = bare;
}

void HeldSampleBytes(benchmark::State& state) {
    Road& road = Road::get();
    if (skipUnlessReady(state, road)) return;
    const LONG perPen = road.historyRowsPerPen();
    const long total = long(perPen) * kPens;
    double chartBytes = 0, engineBytes = 0;
    for (auto _ : state) {
        // The last chart's points go with its run mode; then a new chart in design mode.
        road.run(false);
        road.pump(500ms);
        if (!road.build(road.history(), perPen + 600)) return state.SkipWithError(road.problem().c_str());
        road.pump(1000ms); // the chart before it goes with its posted messages
        const vodid::bench::Held before;
        road.run(true);
        if (!road.pumpUntil([&] { return road.totalPoints() >= total; }, vodid::bench::smoke() ? 60s : 300s))
            return state.SkipWithError("the pens did not fill");
        road.pump(200ms);
        const vodid::bench::Held filled;
        chartBytes = double(filled.bytes - before.bytes) / double(road.totalPoints());
        road.run(false);

        // The engine's own: the same number of points in a data set.
        const vodid::bench::Held empty;
        {
            CQCTimeSeriesData data;
            data.reserve(perPen);
            CQCDateTime t(2026, 1, 1, 0, 0, 0, 0);
            for (LONG i = 0; i < perPen; ++i) {
                auto* p = new CQCTimeSeriesPoint();
                p->setValue(double(i % 100));
                p->setDate(t + CQCDuration(i, QCDurationSeconds));
                data.addPoint(p, i + 1 == perPen);
            }
            const vodid::bench::Held full;
            engineBytes = double(full.bytes - empty.bytes) / double(perPen);
        }
    }
    state.counters["chart_bytes_per_sample"] = chartBytes;
    state.counters["engine_bytes_per_sample"] = engineBytes;
}

// ---- (b) live rate --------------------------------------------------------------------------------------

void LiveRate(benchmark::State& state) {
    Road& road = Road::get();
    if (skipUnlessReady(state, road)) return;
    const LONG periodMs = LONG(state.range(0));
    const auto writing = vodid::bench::smoke() ? 1s : 8s;
    integ::Plant& plant = road.live();
    // A day's window: nothing the plant writes leaves it during the run.
    if (!road.build(plant, 86400) || !road.run(true)) return state.SkipWithError(road.problem().c_str());
    const auto tableRows = [&] { return long(plant.rowCount() < 0 ? 0 : plant.rowCount()); };
    if (!road.pumpUntil([&] { return road.totalPoints() >= tableRows(); }, 120s))
        return state.SkipWithError("the pens did not take the table's rows");
    double rate = 0, chartLag = 0, bareLag = 0;
    long chartLost = 0, bareLost = 0;
    for (auto _ : state) {
        const long before = tableRows();
        BareSinks sinks(plant, periodMs < 100 ? 100 : periodMs);
        if (!sinks.ok()) return state.SkipWithError("the bare sinks cannot start");
        const auto t0 = Clock::now();
        if (!plant.start(periodMs, 0)) return state.SkipWithError("the plant does not start");
        road.pump(std::chrono::duration_cast<std::chrono::milliseconds>(writing));
        plant.stop();
        const auto stopped = Clock::now();
        const long written = tableRows() - before;
        rate = double(written) / seconds(stopped - t0);
        // Caught up: every row the table holds is a point of its pen, and every new row reached a sink.
        std::optional<Clock::time_point> chartDone, bareDone;
        road.pumpUntil(
            [&] {
                if (!chartDone && road.totalPoints() >= before + written) chartDone = Clock::now();
                if (!bareDone && sinks.samples() >= written) bareDone = Clock::now();
                return chartDone && bareDone;
            },
            20s);
        chartLost = std::max(0L, before + written - road.totalPoints());
        bareLost = std::max(0L, written - sinks.samples());
        chartLag = chartDone ? seconds(*chartDone - stopped) : -1;
        bareLag = bareDone ? seconds(*bareDone - stopped) : -1;
    }
    road.run(false);
    state.counters["rows_per_s"] = rate;
    state.counters["chart_lost"] = double(chartLost);
    state.counters["bare_lost"] = double(bareLost);
    state.counters["chart_catch_up_s"] = chartLag;
    state.counters["bare_catch_up_s"] = bareLag;
}

// ---- (c) commit to pixel ---------------------------------------------------------------------------------

// The first pen's line on the window: a hash of where its pixels are (0 when it shows nowhere).
uint64_t penPixels(const QImage& shown) {
    const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
    const QRgb pen = rgbOf(kColors[0]);
    uint64_t hash = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000) == pen) hash = (hash ^ uint64_t(y * 65536 + x + 1)) * 1099511628211ull;
    }
    return hash;
}

void CommitToPixel(benchmark::State& state) {
    Road& road = Road::get();
    if (skipUnlessReady(state, road)) return;
    const int commits = int(vodid::bench::size(60, 2));
    integ::Plant& plant = road.live();
    const std::string tag = plant.tags()[0].name;
    if (!road.build(plant, 30) || !road.run(true)) return state.SkipWithError(road.problem().c_str());
    const auto commit = [&](double value) {
        const LONG key = road.newestKey(plant) + 1;
        road.database().exec(vodid::fromUtf8("INSERT INTO " + vodid::toUtf8(plant.table()) +
                                             " (ID, TS, TAG, VAL, QUALITY) VALUES (" + std::to_string(key) +
                                             ", strftime('%Y-%m-%d %H:%M:%f', 'now'), '" + tag + "', " +
                                             std::to_string(value) + ", 192)"));
    };
    // The line as it stays while no row comes (it moves only with new points), or nullopt.
    const auto settled = [&]() -> std::optional<uint64_t> {
        uint64_t last = penPixels(road.grab());
        for (int i = 0; i < 100; ++i) {
            road.pump(50ms);
            const uint64_t now = penPixels(road.grab());
            if (now == last) return now;
            last = now;
        }
        return std::nullopt;
    };
    std::vector<double> pixel, bare;
    for (auto _ : state) {
        BareSinks sinks(plant, 100);
        if (!sinks.ok()) return state.SkipWithError("the bare sink cannot start");
        for (int i = 0; i < commits; ++i) {
            const std::optional<uint64_t> before = settled();
            if (!before) return state.SkipWithError("the pen's line does not settle");
            const long held = sinks.sink(0).samples();
            const auto t0 = Clock::now();
            commit(i % 2 == 0 ? 90 : 10); // up and down, so that each row changes the line
            std::optional<Clock::time_point> shown;
            road.pumpUntil(
                [&] {
                    if (!shown && penPixels(road.grab()) != *before) shown = Clock::now();
                    return shown && sinks.sink(0).arrival(held + 1);
                },
                20s);
            const auto arrived = sinks.sink(0).arrival(held + 1);
            if (!shown || !arrived) {
                const std::string what = "commit " + std::to_string(i + 1) +
                                         (shown ? "" : " did not show on the window") +
                                         (arrived ? "" : " did not reach the bare sink");
                return state.SkipWithError(what.c_str());
            }
            pixel.push_back(seconds(*shown - t0) * 1000);
            bare.push_back(seconds(*arrived - t0) * 1000);
        }
    }
    road.run(false);
    state.counters["pixel_median_ms"] = percentile(pixel, 0.5);
    state.counters["pixel_p99_ms"] = percentile(pixel, 0.99);
    state.counters["bare_sink_median_ms"] = percentile(bare, 0.5);
    state.counters["bare_sink_p99_ms"] = percentile(bare, 0.99);
    state.counters["commits"] = double(pixel.size());
}

} // namespace

BENCHMARK(HistoryDrawn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HeldSampleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveRate)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {100, 20, 5, 2, 1});
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CommitToPixel)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Road::close();
    return 0;
}
