// The wire form of VARIANTs: round trips of every type the layer carries, and refusal of truncated,
// oversized and malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/rpc/table_record_info.h"
#include "platform/rpc/tests/helpers/test_types.h"
#include "platform/rpc/variant_marshal.h"

namespace {

using vodid::rpc::WireError;
using vodid::rpc::WireReader;
using vodid::rpc::WireWriter;

// Object references as a plain index into a list of pointers (one process).
class ListMarshaller : public vodid::rpc::ObjectMarshaller {
public:
    // A pointer's position in this list is its reference on the wire, so entries must stay in
    // place while encoded bytes are still to be read. The list holds no references of its own.
    std::vector<IUnknown*> objects;
    // The same pointer gets the same index each time it is written. Null is stored like any other
    // pointer: written first, it takes slot 0, and reading index 0 gives null back.
    void write_object(WireWriter& w, IUnknown* p, REFIID) override {
        auto it = std::find(objects.begin(), objects.end(), p);
        if (it == objects.end()) it = objects.insert(objects.end(), p);
        w.put_u32(static_cast<uint32_t>(it - objects.begin()));
    }
    IUnknown* read_object(WireReader& r, REFIID) override {
        uint32_t i = r.get_u32();
        // With an empty list, the index 5 of the "object that was never sent" case ends here
        // instead of reading past the vector.
        if (i >= objects.size()) throw WireError("no such object");
        // The caller receives a counted reference, which VariantClear on the receiving VARIANT
        // gives back later.
        if (objects[i]) objects[i]->AddRef();
        return objects[i];
    }
};

// Owns the contents of one VARIANT for a scope, so strings, arrays and records are freed even when
// an ASSERT leaves the test early. Copying is deleted because two copies would clear the same
// pointers.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// Builds a one-dimensional VT_I4 array whose first index is lbound. The caller owns the result;
// here it goes into a VARIANT that is cleared later.
SAFEARRAY* make_i4_array(LONG lbound, std::initializer_list<LONG> values) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, lbound, static_cast<ULONG>(values.size()));
    LONG* data = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&data));
    for (LONG v : values)
        *data++ = v;
    SafeArrayUnaccessData(psa);
    return psa;
}

// The values a round trip must keep: one case per kind the layer carries.
std::vector<std::vector<uint8_t>> encode_cases(ListMarshaller& m) {
    // The order of the cases matters: RoundTripsKeepTypesValuesAndNulls picks the empty string at
    // 2, the null string at 3, the array at 4 and the record at 7. A new case belongs at the end.
    std::vector<std::vector<uint8_t>> out;
    auto add = [&](const VARIANT& v) {
        // Each case gets its own buffer but shares m, so the object indices inside the bytes can
        // be read back only with the same marshaller.
        WireWriter w;
        vodid::rpc::write_variant(w, v, m);
        out.push_back(w.buf);
    };
    Var a;
    a.v.vt = VT_I4;
    a.v.lVal = -7;
    add(a.v);
    Var dec;
    VarDecFromR8(-12.375, &dec.v.decVal);
    // The type is set after the value because a DECIMAL overlays the whole VARIANT and its first
    // field lies over vt.
    dec.v.vt = VT_DECIMAL;
    add(dec.v);
    Var empty;
    empty.v.vt = VT_BSTR;
    empty.v.bstrVal = SysAllocString(u"");
    add(empty.v);
    Var null;
    // No string is allocated, so this case is a null BSTR, kept apart from the zero-length one
    // before it.
    null.v.vt = VT_BSTR;
    add(null.v);
    Var arr;
    arr.v.vt = VT_ARRAY | VT_I4;
    // The lower bound is 1 rather than 0, so a bound dropped on the way shows up in the check of
    // case 4.
    arr.v.parray = make_i4_array(1, {3, 1, 4});
    add(arr.v);
    Var nullArr;
    // parray stays null: the type says array of strings, but there is no array behind it. On the
    // wire this is the type word and a zero flag.
    nullArr.v.vt = VT_ARRAY | VT_BSTR;
    add(nullArr.v);
    Var nested;
    nested.v.vt = VT_ARRAY | VT_VARIANT;
    // Two elements from index 0 by two from index 5 make four cells. Three are filled below and
    // the fourth stays VT_EMPTY, so the array mixes a string, an inner array, a double and an
    // empty cell.
    SAFEARRAYBOUND b[2] = {{2, 0}, {2, 5}};
    nested.v.parray = SafeArrayCreate(VT_VARIANT, 2, b);
    VARIANT* cells = nullptr;
    SafeArrayAccessData(nested.v.parray, reinterpret_cast<void**>(&cells));
    cells[0].vt = VT_BSTR;
    cells[0].bstrVal = SysAllocString(u"x");
    cells[1].vt = VT_ARRAY | VT_I4;
    cells[1].parray = make_i4_array(0, {9});
    cells[2].vt = VT_R8;
    cells[2].dblVal = 2.5;
    SafeArrayUnaccessData(nested.v.parray);
    add(nested.v);
    Var rec;
    rec.v.vt = VT_RECORD;
    // The variant keeps this reference and the record made from it, and both go when the Var is
    // cleared.
    rec.v.pRecInfo = vodid::rpc::record_info_for(rpc_point_record());
    auto* pt = static_cast<RpcPoint*>(rec.v.pRecInfo->RecordCreate());
    pt->x = 7;
    pt->y = 0.5;
    pt->name = SysAllocString(u"pt");
    pt->samples = SafeArrayCreateVector(VT_R8, 0, 2);
    // Three units hold 'o', 'k' and the terminator. The reading side allocates such text with
    // CoTaskMemAlloc too, so a record is freed the same way whichever side made it.
    pt->note = static_cast<LPWSTR>(CoTaskMemAlloc(3 * sizeof(char16_t)));
    std::memcpy(pt->note, u"ok", 3 * sizeof(char16_t));
    rec.v.pvRecord = pt;
    add(rec.v);
    Var unk;
    unk.v.vt = VT_UNKNOWN; // null interface
    add(unk.v);
    // Cells of one fixed-size type: one block of values.
    Var packed;
    packed.v.vt = VT_ARRAY | VT_VARIANT;
    // Two elements from -1 by three from 4 give the six cells the loop fills. All are VT_R8, so
    // write_array takes the packed form.
    SAFEARRAYBOUND pb[2] = {{2, -1}, {3, 4}};
    packed.v.parray = SafeArrayCreate(VT_VARIANT, 2, pb);
    SafeArrayAccessData(packed.v.parray, reinterpret_cast<void**>(&cells));
    for (int i = 0; i < 6; ++i) {
        cells[i].vt = VT_R8;
        cells[i].dblVal = i * 1.5;
    }
    SafeArrayUnaccessData(packed.v.parray);
    add(packed.v);
    Var packedDec;
    packedDec.v.vt = VT_ARRAY | VT_VARIANT;
    packedDec.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SafeArrayAccessData(packedDec.v.parray, reinterpret_cast<void**>(&cells));
    // The cells are 0 and -2.25. As with the single DECIMAL, the type has to follow the value in
    // each cell.
    for (int i = 0; i < 2; ++i) {
        VarDecFromR8(-2.25 * i, &cells[i].decVal);
        cells[i].vt = VT_DECIMAL;
    }
    SafeArrayUnaccessData(packedDec.v.parray);
    add(packedDec.v);
    return out;
}

class RpcWire : public ::testing::Test {
protected:
    // gtest runs this before each test of the fixture. The record cases need the test types
    // registered, since both directions look a record's table up by its GUID.
    void SetUp() override { register_rpc_test_types(); }
};

// Comparing bytes with bytes avoids a comparison routine per type, but an error made alike by
// writer and reader would pass. The spot checks after the loop therefore look at decoded values
// directly.
TEST_F(RpcWire, RoundTripsKeepTypesValuesAndNulls) {
    ListMarshaller m;
    auto cases = encode_cases(m);
    // Decoding and encoding again gives the same bytes: nothing is lost or changed on the way.
    for (size_t i = 0; i < cases.size(); ++i) {
        Var back;
        WireReader r(cases[i].data(), cases[i].size());
        vodid::rpc::read_variant(r, back.v, m);
        // Bytes left over would mean that the reader took fewer than the writer produced, which
        // the comparison of the encodings alone may not show.
        EXPECT_EQ(r.left(), 0u) << "case " << i;
        WireWriter again;
        vodid::rpc::write_variant(again, back.v, m);
        EXPECT_EQ(again.buf, cases[i]) << "case " << i;
    }
    // Spot checks of what the bytes mean.
    Var s;
    // Index 3 is the null string and index 2 the empty one; they differ on the wire, and the two
    // checks make sure that they are not merged.
    WireReader r3(cases[3].data(), cases[3].size());
    vodid::rpc::read_variant(r3, s.v, m);
    EXPECT_EQ(s.v.vt, VT_BSTR);
    EXPECT_EQ(s.v.bstrVal, nullptr); // null stays null
    Var e;
    WireReader r2(cases[2].data(), cases[2].size());
    vodid::rpc::read_variant(r2, e.v, m);
    ASSERT_NE(e.v.bstrVal, nullptr); // empty stays empty
    EXPECT_EQ(SysStringLen(e.v.bstrVal), 0u);
    Var arr;
    WireReader r4(cases[4].data(), cases[4].size());
    vodid::rpc::read_variant(r4, arr.v, m);
    VARTYPE et = VT_EMPTY;
    SafeArrayGetVartype(arr.v.parray, &et);
    EXPECT_EQ(et, VT_I4);
    // The bound 1 comes from make_i4_array(1, ...); a default of 0 would fail here.
    EXPECT_EQ(arr.v.parray->rgsabound[0].lLbound, 1);
    Var rec;
    WireReader r7(cases[7].data(), cases[7].size());
    vodid::rpc::read_variant(r7, rec.v, m);
    // ASSERT rather than EXPECT, because the cast below reads pvRecord, which means nothing for
    // another type.
    ASSERT_EQ(rec.v.vt, VT_RECORD);
    auto* pt = static_cast<RpcPoint*>(rec.v.pvRecord);
    EXPECT_EQ(pt->x, 7);
    EXPECT_EQ(std::u16string(pt->name), u"pt");
    ASSERT_NE(pt->samples, nullptr);
    EXPECT_EQ(pt->samples->rgsabound[0].cElements, 2u);
    ASSERT_NE(pt->note, nullptr);
    EXPECT_EQ(std::u16string(pt->note), u"ok");
}

// Cuts each encoding at each length short of its full size. A VT_I4 takes 2 bytes of type and 4 of
// value, so its prefixes of 0 to 5 bytes are tried. No encoding may be the beginning of a longer
// one, or its prefix would be accepted.
TEST_F(RpcWire, EveryTruncationIsRefused) {
    ListMarshaller m;
    for (const auto& bytes : encode_cases(m)) {
        for (size_t n = 0; n < bytes.size(); ++n) {
            Var v;
            WireReader r(bytes.data(), n);
            EXPECT_THROW(vodid::rpc::read_variant(r, v.v, m), WireError) << "prefix " << n;
            // read_variant sets the type once the value is complete, so a refused read leaves the
            // variant as VariantInit made it.
            EXPECT_EQ(v.v.vt, VT_EMPTY);
        }
    }
}

// Mutates valid encodings instead of using pure noise, so that most of the structure stays intact
// and the changes reach counts, flags and inner types. There is no check on a read that succeeds,
// since a changed byte may well be another valid value.
TEST_F(RpcWire, CorruptedBytesAreReadOrRefusedNeverTrusted) {
    // Random byte changes in valid encodings: each read either succeeds or throws; the sanitizers see
    // every out-of-bounds access or leak.
    ListMarshaller m;
    auto cases = encode_cases(m);
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        // A linear congruential step whose unsigned arithmetic wraps on purpose. The lowest eight
        // bits are dropped because they repeat with a short period.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        // A copy, so that changes do not pile up in the cases from round to round.
        std::vector<uint8_t> bytes = cases[next() % cases.size()];
        // Changes one to three bytes: a remainder of 2 gives three. The same position may be hit
        // twice.
        for (int k = 0, n = 1 + next() % 3; k < n; ++k)
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        Var v;
        WireReader r(bytes.data(), bytes.size());
        try {
            vodid::rpc::read_variant(r, v.v, m);
        } catch (const WireError&) {
            EXPECT_EQ(v.v.vt, VT_EMPTY);
        }
    }
}

// Builds messages by hand with one defect each, so the refusal can be tied to the check it is
// meant for.
TEST_F(RpcWire, CountsAndTypesBeyondTheMessageAreRefused) {
    ListMarshaller m;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Low byte first, as on the wire: VT_ARRAY | VT_VARIANT is 0x200C and becomes 0C 20.
    auto u16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Reads as 0x7FFFFFF0, a count just below 2^31 that is positive even as a signed number. No
    // allocation may be made on the strength of it.
    const std::vector<uint8_t> huge = {0xF0, 0xFF, 0xFF, 0x7F};
    const std::vector<uint8_t> zero4 = {0, 0, 0, 0};
    // Array cases follow the wire order: type, present flag, dimension count, element type, then
    // count and lower bound per dimension. In the two-dimensional case the first count already
    // exceeds the 8 bytes left, so reading stops there. In the decimal case the third byte of the
    // value is the scale, 29.
    const Case cases[] = {
        {"string longer than the message", cat({u16(VT_BSTR), huge, {'a', 0}})},
        {"array of 2^31 elements", cat({u16(VT_ARRAY | VT_I4), {1}, u16(1), u16(VT_I4), huge, zero4})},
        {"array dimensions multiply past the message",
         cat({u16(VT_ARRAY | VT_VARIANT), {1}, u16(2), u16(VT_VARIANT), huge, zero4, huge, zero4})},
        {"no dimensions", cat({u16(VT_ARRAY | VT_I4), {1}, u16(0), u16(VT_I4)})},
        {"element type differs", cat({u16(VT_ARRAY | VT_I4), {1}, u16(1), u16(VT_BSTR), zero4, zero4})},
        {"unknown type", cat({u16(0x7F)})},
        {"by-reference type", cat({u16(VT_BYREF | VT_I4), zero4})},
        {"record of an unknown type", cat({u16(VT_RECORD), std::vector<uint8_t>(16, 0xAB), {0}})},
        {"object that was never sent", cat({u16(VT_UNKNOWN), {5, 0, 0, 0}})},
        {"bad flag", cat({u16(VT_ARRAY | VT_I4), {2}})},
        {"decimal scale beyond 28", cat({u16(VT_DECIMAL), {0, 0, 29, 0}, std::vector<uint8_t>(12, 0)})},
    };
    for (const Case& c : cases) {
        Var v;
        WireReader r(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(vodid::rpc::read_variant(r, v.v, m), WireError) << c.what;
        EXPECT_EQ(v.v.vt, VT_EMPTY) << c.what;
    }
    // Nesting deeper than the limit is refused as well.
    std::vector<uint8_t> deep;
    // Each round appends a 15-byte header of an array with one VARIANT cell, and the next header
    // is that cell. Reading therefore goes one read_variant deeper per header.
    for (int i = 0; i < 40; ++i) {
        auto h = cat({u16(VT_ARRAY | VT_VARIANT), {1}, u16(1), u16(VT_VARIANT), {1, 0, 0, 0}, zero4});
        deep.insert(deep.end(), h.begin(), h.end());
    }
    Var v;
    WireReader r(deep.data(), deep.size());
    EXPECT_THROW(vodid::rpc::read_variant(r, v.v, m), WireError);
}

// A SAFEARRAY of VARIANT whose cells are all set to values of one type by fill(i, cell).
SAFEARRAY* make_variant_array(std::initializer_list<SAFEARRAYBOUND> bounds,
                              const std::function<void(ULONG, VARIANT&)>& fill) {
    std::vector<SAFEARRAYBOUND> b(bounds);
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(b.size()), b.data());
    // The product of the element counts: bounds of 3 and 4 give 12 cells.
    ULONG total = 1;
    for (const auto& d : b)
        total *= d.cElements;
    VARIANT* cells = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&cells));
    // Cells are visited in memory order, so i is a flat index and not a pair of subscripts. A fill
    // that does nothing leaves the cell VT_EMPTY.
    for (ULONG i = 0; i < total; ++i)
        fill(i, cells[i]);
    SafeArrayUnaccessData(psa);
    return psa;
}

// Writes v, reads it back into out, and returns the bytes it took.
size_t round_trip(const VARIANT& v, VARIANT& out, ListMarshaller& m) {
    // out must be empty on entry, because read_variant stores over it without clearing. The caller
    // keeps ownership of both variants.
    WireWriter w;
    vodid::rpc::write_variant(w, v, m);
    WireReader r(w.buf.data(), w.buf.size());
    vodid::rpc::read_variant(r, out, m);
    EXPECT_EQ(r.left(), 0u);
    return w.buf.size();
}

// Proves the packed form by its size: a cell-by-cell encoding would repeat the type word twelve
// times and miss the expected byte count.
TEST_F(RpcWire, VariantArraysOfOneFixedTypeCrossAsOneBlockOfValues) {
    ListMarshaller m;
    struct Case {
        const char* what;
        VARTYPE vt;
        size_t size;
        std::function<void(ULONG, VARIANT&)> fill;
    };
    // The sizes in this table are given here and not asked from the marshalling code, so a wrong
    // size there shows up as a wrong byte count.
    const Case cases[] = {
        {"I1", VT_I1, 1, [](ULONG i, VARIANT& c) { c.vt = VT_I1, c.cVal = static_cast<CHAR>(-i); }},
        {"BOOL", VT_BOOL, 2,
         [](ULONG i, VARIANT& c) { c.vt = VT_BOOL, c.boolVal = i % 2 ? VARIANT_TRUE : 0; }},
        {"I4", VT_I4, 4, [](ULONG i, VARIANT& c) { c.vt = VT_I4, c.lVal = -static_cast<LONG>(i) * 7; }},
        {"R4", VT_R4, 4, [](ULONG i, VARIANT& c) { c.vt = VT_R4, c.fltVal = i * 0.25f; }},
        {"ERROR", VT_ERROR, 4,
         [](ULONG i, VARIANT& c) { c.vt = VT_ERROR, c.scode = static_cast<SCODE>(0x80020004 + i); }},
        {"R8", VT_R8, 8, [](ULONG i, VARIANT& c) { c.vt = VT_R8, c.dblVal = i * 0.5 - 3; }},
        {"DATE", VT_DATE, 8, [](ULONG i, VARIANT& c) { c.vt = VT_DATE, c.date = 45000.25 + i; }},
        {"CY", VT_CY, 8,
         [](ULONG i, VARIANT& c) { c.vt = VT_CY, c.cyVal.int64 = -12345 * static_cast<LONGLONG>(i); }},
        {"UI8", VT_UI8, 8, [](ULONG i, VARIANT& c) { c.vt = VT_UI8, c.ullVal = ~0ull - i; }},
        {"DECIMAL", VT_DECIMAL, sizeof(DECIMAL),
         [](ULONG i, VARIANT& c) {
             // Value first, type second: the type word lies inside the DECIMAL.
             VarDecFromR8(i * -1.125, &c.decVal);
             c.vt = VT_DECIMAL;
         }},
    };
    for (const Case& c : cases) {
        Var v;
        v.v.vt = VT_ARRAY | VT_VARIANT;
        // Three elements from -2 by four from 1, twelve cells in all. Unequal counts and bounds
        // make swapped dimensions visible.
        v.v.parray = make_variant_array({{3, -2}, {4, 1}}, c.fill);
        Var back;
        const size_t bytes = round_trip(v.v, back.v, m);
        // Header (type, present, dimensions, element type, two bounds), the marker and type, the values.
        EXPECT_EQ(bytes, 2 + 1 + 2 + 2 + 2 * 8 + 2 + 2 + 12 * c.size) << c.what;
        ASSERT_EQ(back.v.vt, VT_ARRAY | VT_VARIANT) << c.what;
        SAFEARRAY* psa = back.v.parray;
        VARTYPE et = VT_EMPTY;
        SafeArrayGetVartype(psa, &et);
        EXPECT_EQ(et, VT_VARIANT) << c.what;
        ASSERT_EQ(psa->cDims, 2u) << c.what;
        for (int d = 0; d < 2; ++d) {
            // Both arrays are compared in the order rgsabound stores them, so a reversal on the
            // reading side fails here.
            EXPECT_EQ(psa->rgsabound[d].cElements, v.v.parray->rgsabound[d].cElements) << c.what;
            EXPECT_EQ(psa->rgsabound[d].lLbound, v.v.parray->rgsabound[d].lLbound) << c.what;
        }
        const auto* sent = static_cast<const VARIANT*>(v.v.parray->pvData);
        const auto* got = static_cast<const VARIANT*>(psa->pvData);
        for (ULONG i = 0; i < 12; ++i) {
            ASSERT_EQ(got[i].vt, c.vt) << c.what << " cell " << i;
            // The value's bytes (a DECIMAL's include its type word).
            const void* a = c.vt == VT_DECIMAL ? static_cast<const void*>(&got[i].decVal) : &got[i].llVal;
            const void* b = c.vt == VT_DECIMAL ? static_cast<const void*>(&sent[i].decVal) : &sent[i].llVal;
            // Compares as many bytes as the type is wide; for an I1 that is one byte of the union.
            EXPECT_EQ(std::memcmp(a, b, c.size), 0) << c.what << " cell " << i;
        }
    }
}

TEST_F(RpcWire, VariantArraysOfMixedCellsKeepEachCell) {
    // Anything but one fixed-size type in every cell goes cell by cell, as before: types, BSTR null
    // apart from empty, by-reference cells as their value.
    ListMarshaller m;
    // The by-reference cell points at this local and does not own it, so it has to outlive the
    // arrays built in the loop below.
    LONG referenced = 99;
    struct Case {
        const char* what;
        std::function<void(ULONG, VARIANT&)> fill;
        std::function<void(ULONG, const VARIANT&)> check;
    };
    const Case cases[] = {
        {"one cell of another type",
         [](ULONG i, VARIANT& c) {
             c.vt = i == 2 ? VT_I4 : VT_R8;
             if (i == 2)
                 c.lVal = 5;
             else
                 c.dblVal = i;
         },
         [](ULONG i, const VARIANT& c) {
             // Cell 2 differs from cell 0, which is where the search for a common type gives up
             // and the array goes cell by cell.
             EXPECT_EQ(c.vt, i == 2 ? VT_I4 : VT_R8);
             EXPECT_EQ(i == 2 ? c.lVal : c.dblVal, i == 2 ? 5 : static_cast<double>(i));
         }},
        {"strings null and empty",
         [](ULONG i, VARIANT& c) {
             c.vt = VT_BSTR;
             // Odd cells hold an empty string and even cells none at all, so both kinds stand side
             // by side in one array.
             c.bstrVal = i % 2 ? SysAllocString(u"") : nullptr;
         },
         [](ULONG i, const VARIANT& c) {
             EXPECT_EQ(c.vt, VT_BSTR);
             EXPECT_EQ(c.bstrVal == nullptr, i % 2 == 0);
         }},
        {"empty cells", [](ULONG, VARIANT&) {}, [](ULONG, const VARIANT& c) { EXPECT_EQ(c.vt, VT_EMPTY); }},
        {"a by-reference cell",
         [&](ULONG i, VARIANT& c) {
             if (i == 0) {
                 // Cell 0 comes back as a plain VT_I4 of 99: the reference is followed when
                 // written and does not survive the trip.
                 c.vt = VT_BYREF | VT_I4;
                 c.plVal = &referenced;
             } else {
                 c.vt = VT_I4;
                 c.lVal = static_cast<LONG>(i);
             }
         },
         [](ULONG i, const VARIANT& c) {
             EXPECT_EQ(c.vt, VT_I4);
             EXPECT_EQ(c.lVal, i == 0 ? 99 : static_cast<LONG>(i));
         }},
    };
    for (const Case& c : cases) {
        Var v;
        v.v.vt = VT_ARRAY | VT_VARIANT;
        v.v.parray = make_variant_array({{4, 0}}, c.fill);
        Var back;
        round_trip(v.v, back.v, m);
        ASSERT_EQ(back.v.vt, VT_ARRAY | VT_VARIANT) << c.what;
        const auto* got = static_cast<const VARIANT*>(back.v.parray->pvData);
        for (ULONG i = 0; i < 4; ++i) {
            // The checks inside the lambdas carry no text of their own, so this names the case and
            // cell in their failure messages.
            SCOPED_TRACE(std::string(c.what) + " cell " + std::to_string(i));
            c.check(i, got[i]);
        }
    }
}

// The array header is valid in each case and passes its own checks, so the refusal has to come
// from the part after the 0xFFFF marker.
TEST_F(RpcWire, MalformedPackedVariantsAreRefused) {
    ListMarshaller m;
    auto u16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // One dimension of two cells at lower bound 0.
    const std::vector<uint8_t> head =
        cat({u16(VT_ARRAY | VT_VARIANT), {1}, u16(1), u16(VT_VARIANT), {2, 0, 0, 0}, {0, 0, 0, 0}});
    // Sixteen bytes with 29 in the scale field, one more than a DECIMAL allows.
    const std::vector<uint8_t> badDecimal = cat({{0, 0, 29, 0}, std::vector<uint8_t>(12, 0)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Two R8 cells need 16 bytes and the short case brings 8. In the last case the first decimal
    // is good and the second is not, so the read fails with one cell already filled.
    const Case cases[] = {
        {"strings packed", cat({head, u16(0xFFFF), u16(VT_BSTR), std::vector<uint8_t>(16, 0)})},
        {"empty cells packed", cat({head, u16(0xFFFF), u16(VT_EMPTY)})},
        {"by-reference cells packed",
         cat({head, u16(0xFFFF), u16(VT_BYREF | VT_I4), std::vector<uint8_t>(8, 0)})},
        {"fewer values than cells", cat({head, u16(0xFFFF), u16(VT_R8), std::vector<uint8_t>(8, 0)})},
        {"a decimal of scale 29",
         cat({head, u16(0xFFFF), u16(VT_DECIMAL), std::vector<uint8_t>(16, 0), badDecimal})},
    };
    for (const Case& c : cases) {
        Var v;
        WireReader r(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(vodid::rpc::read_variant(r, v.v, m), WireError) << c.what;
        // The half-filled array never reaches v, because read_array throws before read_variant
        // stores its result.
        EXPECT_EQ(v.v.vt, VT_EMPTY) << c.what;
    }
}

} // namespace
