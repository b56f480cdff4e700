// The seven automation collections of the control as a script meets them, through IDispatch only, in one
// table: Count, Item and Remove by every kind of index, Add with a duplicate key, the Add argument order,
// errors, read-only puts, the enumerator's Next/Skip/Clone rules and For Each bodies that change the
// collection. Each row says how to reach its collection empty, how to fill it with three members and
// how a member is told apart.
#include "control/tests/control_fixture.h"

#include "control/automation_object.h"
#include "platform/com/tests/script_driver.h"
#include "trend/cursor_value.h"

#include <functional>
#include <string>
#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::Result;
using script_test::ScriptObject;
using script_test::text;

namespace {

// The control of one test and what its rows keep alive.
struct Chart {
    ControlHost host;
    ScriptObject ctl;
    ScriptObject pen;                      // the pen whose data and colour ranges two rows use
    CCursorValues* cursorValues = nullptr; // the list the cursor-value row hands to the script

    bool open() {
        if (!host.create() || FAILED(host.initNew())) return false;
        ctl = ScriptObject(host.dispatch);
        return true;
    }
    ScriptObject part(const char16_t* name) { return ctl.get(name).object(); }
    // A pen of its own for the rows of a pen's parts.
    ScriptObject hostPen() {
        if (!pen) {
            ScriptObject pens = part(u"SeriesSet");
            pens.call(u"RemoveAll");
            pen = pens.call(u"Add", {u"Host", 0xFF}).object();
        }
        return pen;
    }
};

// How Item and Remove read their Index.
enum class Index {
    ByKey,    // an object or a name where names are keys, else a number
    ByNumber, // every index converted to a number; one that does not convert finds nothing
    ByI4,     // the dispatch map's I4: an index that does not convert never reaches the collection
};

struct Row {
    const char* name;
    Index index;
    bool nullWhenMissing; // Item answers a null object where others raise 20003
    bool canRemove, canAdd;
    std::vector<std::string> added; // the tags of members 1 to 3, in the order Add made them
    std::vector<std::string> order; // their tags in collection order
    std::function<ScriptObject(Chart&)> empty;
    // Adds member n (1 to 4); the cursor values are filled by the trend graph's AddValue instead.
    std::function<Result(Chart&, const ScriptObject&, int n)> add;
    std::function<std::string(const ScriptObject& member)> tag;
    // Add of a member that equals member 1 (a name in other capitals, an equal range); none without keys.
    std::function<Result(const ScriptObject&)> addDuplicate;
    // Member n as Add made it: each argument in its own property.
    std::function<void(const ScriptObject& member, int n)> checkAdded;
    const char16_t* readOnlyMember = nullptr; // a property of the member that scripts cannot put
    // Add of member n with every argument named, in reverse order.
    std::function<Result(const ScriptObject&, int n)> addNamed = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const char16_t* const kDigits[] = {u"0", u"1", u"2", u"3", u"4"};
const char16_t* const kNames[] = {u"", u"Alpha", u"Beta", u"2", u"Delta"};

std::string nameTag(const ScriptObject& member) {
    return text(member.get(u"Name"));
}

std::vector<Row> rows() {
    std::vector<Row> r;
    r.push_back(
        {"Annotations",
         Index::ByKey,
         true,
         true,
         true,
         {"Alpha", "Beta", "2"},
         {"Alpha", "Beta", "2"},
         [](Chart& c) { return c.part(u"Annotations"); },
         [](Chart&, const ScriptObject& s, int n) {
             // sixth argument the height, seventh the width
             return s.call(u"Add", {kNames[n], 0x0000FF * n, 0, 10.0 * n, 5.0 * n, 50 + n, 30 + n, u"Note"});
         },
         nameTag,
         [](const ScriptObject& s) {
             return s.call(u"Add", {u"aLPHA", 0xFF, 1, 1.0, 1.0, 10, 10, u"dup"});
         },
         [](const ScriptObject& m, int n) {
             EXPECT_EQ(text(m.get(u"Text")), "Note");
             EXPECT_EQ(m.get(u"Color").asLong(), 0x0000FF * n);
             EXPECT_DOUBLE_EQ(m.get(u"XPercent").asDouble(), 10.0 * n);
             EXPECT_DOUBLE_EQ(m.get(u"YPercent").asDouble(), 5.0 * n);
             EXPECT_EQ(m.get(u"Height").asLong(), 50 + n);
             EXPECT_EQ(m.get(u"Width").asLong(), 30 + n);
         },
         u"Name"});
    r.push_back({"Footnotes",
                 Index::ByKey,
                 false,
                 true,
                 true,
                 {"Alpha", "Beta", "2"},
                 {"Alpha", "Beta", "2"},
                 [](Chart& c) { return c.part(u"Footnotes"); },
                 [](Chart&, const ScriptObject& s, int n) {
                     return s.call(u"Add", {kNames[n], n % 2, u"Footnote"});
                 },
                 nameTag,
                 [](const ScriptObject& s) {
                     return s.call(u"Add", {u"ALPHA", 1, u"dup"});
                 },
                 [](const ScriptObject& m, int n) {
                     EXPECT_EQ(m.get(u"Position").asLong(), n % 2);
                     EXPECT_EQ(text(m.get(u"Text")), "Footnote");
                 },
                 u"Name"});
    r.push_back({"StatBox",
                 Index::ByKey,
                 false,
                 true,
                 true,
                 {"Alpha", "Beta", "2"},
                 {"Alpha", "Beta", "2"},
                 [](Chart& c) { return c.part(u"StatBox"); },
                 [](Chart&, const ScriptObject& s, int n) {
                     return s.call(u"Add", {kNames[n], u"Mean", kDigits[n]});
                 },
                 nameTag,
                 [](const ScriptObject& s) {
                     return s.call(u"Add", {u"alpha", u"Max", u"1"});
                 },
                 [](const ScriptObject& m, int n) {
                     EXPECT_EQ(text(m.get(u"Text")), "Mean");
                     EXPECT_EQ(text(m.get(u"Data")), std::to_string(n));
                 },
                 u"Name"});
    r.push_back({"SeriesSet",
                 Index::ByKey,
                 false,
                 true,
                 true,
                 {"Alpha", "Beta", "2"},
                 {"Alpha", "Beta", "2"},
                 [](Chart& c) { return c.part(u"SeriesSet"); },
                 [](Chart&, const ScriptObject& s, int n) {
                     return s.call(u"Add", {kNames[n], 0x10 * n});
                 },
                 nameTag,
                 [](const ScriptObject& s) {
                     return s.call(u"Add", {u"ALPHA", 0xFF});
                 },
                 [](const ScriptObject& m, int n) { EXPECT_EQ(m.get(u"Color").asLong(), 0x10 * n); }});
    r.push_back({"Data",
                 Index::ByI4,
                 false,
                 true,
                 true,
                 {"10", "20", "30"},
                 {"10", "20", "30"},
                 [](Chart& c) { return c.hostPen().get(u"Data").object(); },
                 [](Chart&, const ScriptObject& s, int n) {
                     return s.call(u"Add", {10.0 * n, Arg::date(45000.5 + n), 100 + n, n == 2 ? 1 : 0});
                 },
                 [](const ScriptObject& m) { return text(m.get(u"Value")); },
                 nullptr,
                 [](const ScriptObject& m, int n) {
                     EXPECT_DOUBLE_EQ(m.get(u"Date").asDouble(), 45000.5 + n);
                     EXPECT_EQ(m.get(u"Identifier").asLong(), 100 + n);
                     EXPECT_EQ(m.get(u"Attributes").asLong(), n == 2 ? 1 : 0);
                 }});
    // Added as 20-30, 0-10, 10-20 (and 30-40): the collection keeps them sorted by Min.
    r.push_back({"ColorRanges",
                 Index::ByNumber,
                 false,
                 true,
                 true,
                 {"20", "0", "10"},
                 {"0", "10", "20"},
                 [](Chart& c) { return c.hostPen().get(u"ColorRanges").object(); },
                 [](Chart&, const ScriptObject& s, int n) {
                     const double min[] = {0, 20, 0, 10, 30};
                     return s.call(u"Add", {min[n], min[n] + 10, 0x0000FF * n});
                 },
                 [](const ScriptObject& m) { return text(m.get(u"Min")); },
                 // equal to the first added: same Max and line, another Min
                 [](const ScriptObject& s) {
                     return s.call(u"Add", {25.0, 30.0, 0x0000FF});
                 },
                 [](const ScriptObject& m, int n) {
                     EXPECT_DOUBLE_EQ(m.get(u"Max").asDouble(), m.get(u"Min").asDouble() + 10);
                     EXPECT_EQ(m.get(u"Color").asLong(), 0x0000FF * n);
                 }});
    r.push_back({"CursorValues",
                 Index::ByNumber,
                 true,
                 false,
                 false,
                 {"Alpha", "Beta", "2"},
                 {"Alpha", "Beta", "2"},
                 [](Chart& c) {
                     // The trend graph makes one list per cursor move and hands it to the host.
                     c.cursorValues =
                         static_cast<CCursorValues*>(RUNTIME_CLASS(CCursorValues)->CreateObject());
                     ScriptObject list(c.cursorValues->GetIDispatch(FALSE));
                     c.cursorValues->InternalRelease();
                     return list;
                 },
                 [](Chart& c, const ScriptObject&, int n) {
                     c.cursorValues->AddValue(n, 45000 + n, kNames[n], TRENDCURSOR_VALUE_GOOD);
                     return Result{S_OK, {}, 0, 0, {}};
                 },
                 [](const ScriptObject& m) { return text(m.get(u"SeriesName")); },
                 nullptr,
                 nullptr});
    // Named arguments bind by the type library's parameter names, in any order.
    auto named = [&r](const char* row, std::function<Result(const ScriptObject&, int)> f) {
        for (Row& each : r)
            if (std::string(each.name) == row) each.addNamed = std::move(f);
    };
    named("Annotations", [](const ScriptObject& s, int n) {
        return s.callNamed(u"Add", {},
                           {{u"Text", u"Note"},
                            {u"Width", 30 + n},
                            {u"Height", 50 + n},
                            {u"YPercent", 5.0 * n},
                            {u"XPercent", 10.0 * n},
                            {u"Type", 0},
                            {u"Color", 0x0000FF * n},
                            {u"Name", kNames[n]}});
    });
    named("Footnotes", [](const ScriptObject& s, int n) {
        return s.callNamed(u"Add", {}, {{u"Text", u"Footnote"}, {u"Position", n % 2}, {u"Name", kNames[n]}});
    });
    named("StatBox", [](const ScriptObject& s, int n) {
        return s.callNamed(u"Add", {}, {{u"Data", kDigits[n]}, {u"Text", u"Mean"}, {u"Name", kNames[n]}});
    });
    named("SeriesSet", [](const ScriptObject& s, int n) {
        return s.callNamed(u"Add", {}, {{u"Color", 0x10 * n}, {u"Name", kNames[n]}});
    });
    named("Data", [](const ScriptObject& s, int n) {
        return s.callNamed(u"Add", {},
                           {{u"Attributes", n == 2 ? 1 : 0},
                            {u"Identifier", 100 + n},
                            {u"Date", Arg::date(45000.5 + n)},
                            {u"Value", 10.0 * n}});
    });
    named("ColorRanges", [](const ScriptObject& s, int n) {
        const double min[] = {0, 20, 0, 10, 30};
        return s.callNamed(u"Add", {}, {{u"Color", 0x0000FF * n}, {u"Max", min[n] + 10}, {u"Min", min[n]}});
    });
    return r;
}

class Collections : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(chart.open());
        fresh();
    }
    void TearDown() override {
        set.reset();
        chart.pen.reset();
        chart.ctl.reset();
        chart.host.destroy();
    }

    const Row& row() const { return GetParam(); }
    // The collection emptied.
    void fresh() {
        set = row().empty(chart);
        ASSERT_TRUE(set) << row().name << " is not reachable";
        if (row().canAdd) set.call(u"RemoveAll").expectOk();
        ASSERT_EQ(set.get(u"Count").asLong(), 0);
    }
    // The collection emptied and filled with its three members.
    void filled() {
        fresh();
        for (int n = 1; n <= 3; ++n)
            row().add(chart, set, n).expectOk();
        ASSERT_EQ(set.get(u"Count").asLong(), 3);
    }
    std::vector<std::string> tags() {
        std::vector<std::string> t;
        const LONG count = set.get(u"Count").asLong();
        for (LONG i = 1; i <= count; ++i)
            t.push_back(row().tag(set.get(u"Item", {i}).object()));
        return t;
    }
    std::vector<std::string> without(int position) const {
        std::vector<std::string> t = row().order;
        t.erase(t.begin() + position - 1);
        return t;
    }
    static void expectNotFound(const Result& r) {
        r.expectError(20003);
        EXPECT_EQ(vodid::toUtf8(r.description), "Item Not Found In Collection");
    }
    // What Item answers for an index that finds nothing; `converts` is false for an index that is no
    // number (a name where names are no keys, an object).
    void expectNoItem(const Result& r, bool converts = true) const {
        if (!converts && row().index == Index::ByI4) {
            EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
        } else if (row().nullWhenMissing) {
            EXPECT_EQ(r.hr, S_OK);
            EXPECT_EQ(r.value.vt, VT_DISPATCH);
            EXPECT_EQ(r.value.pdispVal, nullptr);
        } else {
            expectNotFound(r);
        }
    }
    void expectItem(const Result& r, int position) const {
        r.expectOk();
        ScriptObject member = r.object();
        ASSERT_TRUE(member);
        EXPECT_EQ(row().tag(member), row().order[position - 1]);
    }

    Chart chart;
    ScriptObject set;
};

TEST_P(Collections, ItemByEveryKindOfIndex) {
    filled();
    SCOPED_TRACE(row().name);
    const bool keyed = row().index == Index::ByKey;
    EXPECT_EQ(tags(), row().order);
    expectItem(set.get(u"Item", {1}), 1);
    expectItem(set.get(u"Item", {2.7}), 3);              // VariantChangeType rounds
    expectItem(set.get(u"Item", {2.5}), 2);              // half to even
    expectItem(set.get(u"Item", {u"2"}), keyed ? 3 : 2); // the member named "2", else the number
    CComVariant variable(2);                             // a script variable, passed by reference
    expectItem(set.get(u"Item", {Arg::ref(variable)}), 2);
    for (int missing : {0, 4, -1})
        expectNoItem(set.get(u"Item", {missing}));
    // A number that does not fit four bytes finds nothing.
    expectNoItem(set.get(u"Item", {1e10}), false);
    // The default member (DISPID 0), as Pens(3) calls it, is Item.
    {
        CComVariant index(3), result;
        DISPPARAMS params{&index, nullptr, 1, 0};
        ASSERT_EQ(set.dispatch()->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                         &params, &result, nullptr, nullptr),
                  S_OK);
        expectItem(Result{S_OK, result, 0, 0, {}}, 3);
    }

    ScriptObject second = set.get(u"Item", {2}).object();
    if (keyed) {
        expectItem(set.get(u"Item", {u"bETA"}), 2);
        CComVariant name(u"BETA");
        expectItem(set.get(u"Item", {Arg::ref(name)}), 2);
        EXPECT_EQ(set.get(u"Item", {second}).object().identity(), second.identity());
        // The object as IUnknown, and in a script variable.
        CComVariant unknown(static_cast<IUnknown*>(second.dispatch()));
        EXPECT_EQ(set.get(u"Item", {unknown}).object().identity(), second.identity());
        CComVariant held(second.dispatch());
        EXPECT_EQ(set.get(u"Item", {Arg::ref(held)}).object().identity(), second.identity());
        expectNoItem(set.get(u"Item", {u"Gamma"}));
        expectNoItem(set.get(u"Item", {set})); // an object of another class
        // A removed member passed back is still itself.
        set.call(u"Remove", {2}).expectOk();
        EXPECT_EQ(set.get(u"Item", {second}).object().identity(), second.identity());
        EXPECT_EQ(row().tag(second), row().order[1]);
    } else {
        expectNoItem(set.get(u"Item", {u"bETA"}), false);
        expectNoItem(set.get(u"Item", {second}), false);
    }
}

TEST_P(Collections, RemoveByEveryKindOfIndex) {
    SCOPED_TRACE(row().name);
    if (!row().canRemove) {
        // No Remove for scripts at all.
        fresh();
        EXPECT_EQ(set.call(u"Remove", {1}).hr, DISP_E_UNKNOWNNAME);
        return;
    }
    const bool keyed = row().index == Index::ByKey;
    auto removes = [&](Arg index, int position) {
        filled();
        set.call(u"Remove", {index}).expectOk();
        EXPECT_EQ(tags(), without(position));
    };
    auto findsNothing = [&](Arg index, bool converts = true) {
        filled();
        const Result r = set.call(u"Remove", {index});
        if (!converts && row().index == Index::ByI4)
            EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
        else
            expectNotFound(r);
        EXPECT_EQ(tags(), row().order);
    };
    removes(2, 2);
    removes(2.7, 3);
    removes(2.5, 2);
    removes(u"2", keyed ? 3 : 2);
    CComVariant variable(1);
    removes(Arg::ref(variable), 1);
    for (int missing : {0, 4, -1})
        findsNothing(missing);
    if (keyed) {
        removes(u"bETA", 2);
        CComVariant name(u"ALPHA");
        removes(Arg::ref(name), 1);
        filled();
        ScriptObject second = set.get(u"Item", {2}).object();
        set.call(u"Remove", {second}).expectOk();
        EXPECT_EQ(tags(), without(2));
        expectNotFound(set.call(u"Remove", {second})); // its key is gone
        // A removed object removes whichever member has its key now.
        row().add(chart, set, 2).expectOk();
        EXPECT_EQ(set.get(u"Count").asLong(), 3);
        set.call(u"Remove", {second}).expectOk();
        EXPECT_EQ(tags(), without(2));
        findsNothing(u"Gamma");
        findsNothing(set); // an object of another class
    } else {
        findsNothing(u"bETA", false);
        filled();
        ScriptObject second = set.get(u"Item", {2}).object();
        findsNothing(second, false);
    }
    // RemoveAll, also of an empty collection.
    filled();
    set.call(u"RemoveAll").expectOk();
    EXPECT_EQ(set.get(u"Count").asLong(), 0);
    set.call(u"RemoveAll").expectOk();
}

TEST_P(Collections, AddSetsItsArgumentsAndRefusesADuplicateKey) {
    SCOPED_TRACE(row().name);
    if (!row().canAdd) {
        fresh();
        EXPECT_EQ(set.call(u"Add", {1}).hr, DISP_E_UNKNOWNNAME);
        return;
    }
    fresh();
    for (int n = 1; n <= 3; ++n) {
        const Result added = row().add(chart, set, n);
        added.expectOk();
        ScriptObject member = added.object();
        ASSERT_TRUE(member);
        EXPECT_EQ(row().tag(member), row().added[n - 1]);
        if (row().checkAdded) row().checkAdded(member, n);
    }
    EXPECT_EQ(tags(), row().order);
    if (!row().addDuplicate) return;
    const LONG locks = QCModuleLockCount();
    const Result dup = row().addDuplicate(set);
    dup.expectError(20000);
    EXPECT_EQ(vodid::toUtf8(dup.description), "Non-Unique Key");
    EXPECT_EQ(set.get(u"Count").asLong(), 3);
    EXPECT_EQ(tags(), row().order);
    EXPECT_EQ(QCModuleLockCount(), locks) << "the refused member lives on";
}

TEST_P(Collections, NamedArguments) {
    SCOPED_TRACE(row().name);
    filled();
    const Result byName = set.callNamed(u"Item", {}, {{u"Index", 2}});
    expectItem(byName, 2);
    if (row().canRemove) {
        set.callNamed(u"Remove", {}, {{u"Index", 1}}).expectOk();
        EXPECT_EQ(tags(), without(1));
    }
    if (!row().canAdd) return;
    fresh();
    for (int n = 1; n <= 3; ++n) {
        const Result added = row().addNamed(set, n);
        added.expectOk();
        ScriptObject member = added.object();
        ASSERT_TRUE(member);
        EXPECT_EQ(row().tag(member), row().added[n - 1]);
        if (row().checkAdded) row().checkAdded(member, n);
    }
    EXPECT_EQ(tags(), row().order);
    // An unknown name runs nothing.
    const LONG locks = QCModuleLockCount();
    EXPECT_EQ(set.callNamed(u"Add", {}, {{u"Bogus", 1}}).hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(set.callNamed(u"Item", {}, {{u"Position", 1}}).hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(set.get(u"Count").asLong(), 3);
    EXPECT_EQ(QCModuleLockCount(), locks);
}

TEST_P(Collections, ReadOnlyPutsAreRefused) {
    SCOPED_TRACE(row().name);
    filled();
    const Result count = set.put(u"Count", 7);
    EXPECT_EQ(count.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(count.scode, CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(set.get(u"Count").asLong(), 3);
    if (!row().readOnlyMember) return;
    ScriptObject first = set.get(u"Item", {1}).object();
    const Result name = first.put(row().readOnlyMember, u"Other");
    EXPECT_EQ(name.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(name.scode, CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(row().tag(first), row().order[0]);
}

// The enumerator's rules: Next with and without a fetched count, Skip, Clone, Reset; each VARIANT holds its
// own reference.
TEST_P(Collections, EnumeratorNextSkipClone) {
    SCOPED_TRACE(row().name);
    auto tagOf = [&](const VARIANT& v) {
        return v.vt == VT_DISPATCH ? row().tag(ScriptObject(v.pdispVal)) : std::string("<not an object>");
    };
    {
        IEnumVARIANT* e = set.newEnum();
        ASSERT_NE(e, nullptr);
        CComVariant v;
        ULONG fetched = 9;
        EXPECT_EQ(e->Next(1, &v, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(v.vt, VT_EMPTY);
        e->Release();
    }
    filled();
    IEnumVARIANT* e = set.newEnum();
    ASSERT_NE(e, nullptr);
    {
        VARIANT v[5];
        ULONG fetched = 0;
        EXPECT_EQ(e->Next(5, v, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 3u);
        for (ULONG i = 0; i < 3; ++i) {
            EXPECT_EQ(tagOf(v[i]), row().order[i]);
            VariantClear(&v[i]);
        }
        EXPECT_EQ(v[3].vt, VT_EMPTY);
        EXPECT_EQ(v[4].vt, VT_EMPTY);
    }
    EXPECT_EQ(e->Reset(), S_OK);
    {
        VARIANT v[2];
        EXPECT_EQ(e->Next(2, v, nullptr), E_INVALIDARG);
        CComVariant one;
        EXPECT_EQ(e->Next(1, &one, nullptr), S_OK);
        EXPECT_EQ(tagOf(one), row().order[0]);
    }
    e->Reset();
    EXPECT_EQ(e->Skip(0), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    {
        VARIANT v[2];
        ULONG fetched = 0;
        EXPECT_EQ(e->Next(2, v, &fetched), S_OK);
        ASSERT_EQ(fetched, 2u);
        EXPECT_EQ(tagOf(v[0]), row().order[1]);
        EXPECT_EQ(tagOf(v[1]), row().order[2]);
        VariantClear(&v[0]);
        VariantClear(&v[1]);
    }
    e->Reset();
    EXPECT_EQ(e->Skip(5), S_FALSE);
    {
        CComVariant v;
        ULONG fetched = 9;
        EXPECT_EQ(e->Next(1, &v, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
    }
    // A clone continues where its original stands; both then go on by themselves.
    e->Reset();
    CComVariant first;
    ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ASSERT_NE(clone, nullptr);
    CComVariant a, b, c;
    EXPECT_EQ(clone->Next(1, &a, nullptr), S_OK);
    EXPECT_EQ(tagOf(a), row().order[1]);
    EXPECT_EQ(clone->Next(1, &b, nullptr), S_OK);
    EXPECT_EQ(tagOf(b), row().order[2]);
    EXPECT_EQ(e->Next(1, &c, nullptr), S_OK);
    EXPECT_EQ(tagOf(c), row().order[1]);
    clone->Release();

    // A handed-out member outlives the collection's hold on it, and goes when its VARIANT is cleared.
    set.call(u"RemoveAll").expectOk();
    EXPECT_EQ(tagOf(first), row().order[0]);
    const LONG locks = QCModuleLockCount();
    first.Clear();
    EXPECT_LT(QCModuleLockCount(), locks) << "the member was not freed with its last VARIANT";
    CComVariant v;
    EXPECT_EQ(e->Next(1, &v, nullptr), S_FALSE) << "a position beyond a shrunk collection is its end";
    e->Release();
}

// For Each bodies that change the collection: each member is handed out at most once and the loop ends.
TEST_P(Collections, ForEachBodiesThatChangeTheCollection) {
    SCOPED_TRACE(row().name);
    auto loop = [&](const std::function<void(int k, const ScriptObject& member)>& body) {
        std::vector<std::string> seen;
        IEnumVARIANT* e = set.newEnum();
        if (!e) {
            ADD_FAILURE() << "no enumerator";
            return seen;
        }
        for (int k = 1; k <= 10; ++k) {
            CComVariant v;
            if (e->Next(1, &v, nullptr) != S_OK) break;
            ScriptObject member(v.pdispVal);
            seen.push_back(row().tag(member));
            body(k, member);
        }
        e->Release();
        return seen;
    };
    const std::vector<std::string>& o = row().order;
    if (row().canRemove) {
        // Removing the current member moves the next one to its place: every second member is seen.
        filled();
        EXPECT_EQ(loop([&](int k, const ScriptObject&) { set.call(u"Remove", {k}).expectOk(); }),
                  (std::vector<std::string>{o[0], o[2]}));
        EXPECT_EQ(tags(), (std::vector<std::string>{o[1]}));
    }
    filled();
    EXPECT_EQ(loop([&](int, const ScriptObject&) { set.call(u"RemoveAll").expectOk(); }),
              (std::vector<std::string>{o[0]}));
    EXPECT_EQ(set.get(u"Count").asLong(), 0);
    if (row().canAdd) {
        // A member added behind the position is handed out.
        filled();
        const std::vector<std::string> seen = loop([&](int k, const ScriptObject&) {
            if (k == 1) row().add(chart, set, 4).expectOk();
        });
        EXPECT_EQ(seen.size(), 4u);
        EXPECT_EQ(set.get(u"Count").asLong(), 4);
    }
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Seven, Collections, ::testing::ValuesIn(rows()), rowName);

} // namespace
