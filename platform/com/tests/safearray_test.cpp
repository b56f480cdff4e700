/*
 * Drives the SAFEARRAY functions through shape, element access, copying, resizing and teardown,
 * and checks who owns what a cell holds. Tracked objects live on the stack and expose their
 * reference count, so a test can tell after each step how many cells or variants hold them, while
 * elementText reads a string cell and frees the copy it was given. The tests share no state: each
 * builds its own arrays and destroys them. Array order matters in several places, since a locked
 * array refuses to be resized or destroyed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/com/com_bstr.h"
#include "platform/com/com_variant.h"
#include "platform/com/safearray.h"

namespace {

// Counts references but never deletes itself, so it can live on the stack. refs starts at 1 for
// the test that declares it and must be back at 1 when everything else has let go.
class Tracked : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown ? this : nullptr;
        if (*ppv) AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

// Get hands out a copy of the string, which is freed here. A null cell reads as "<null>" so that
// it cannot be confused with an empty string.
std::u16string elementText(SAFEARRAY* sa, LONG index) {
    BSTR b = nullptr;
    EXPECT_EQ(SafeArrayGetElement(sa, &index, &b), S_OK);
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"<null>";
    SysFreeString(b);
    return s;
}

TEST(SafeArray, TwoDimensionsBoundsAndLayout) {
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 0}}; // first dimension 1..3, second 0..1
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(sa), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(sa), 4u);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(SafeArrayGetUBound(sa, 2, &hi), S_OK);
    EXPECT_EQ(hi, 1);
    // Dimensions are numbered from 1, so for two of them both 3 and 0 are bad indexes.
    EXPECT_EQ(SafeArrayGetUBound(sa, 3, &hi), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(sa, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(sa->rgsabound[0].cElements, 2u) << "the descriptor lists the last dimension first";

    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = 0; j <= 1; ++j) {
            LONG idx[2] = {i, j};
            // The value spells out its own indexes, for example {2, 1} holds 21, so the raw memory
            // below shows which cell lies where.
            LONG value = i * 10 + j;
            ASSERT_EQ(SafeArrayPutElement(sa, idx, &value), S_OK);
        }
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
    // A cell lies at (i - 1) + 3 * j: data[1] is {2, 0} with 20, and data[3] is {1, 1} with 11.
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[1], 20) << "the first dimension varies fastest";
    EXPECT_EQ(data[3], 11);
    // SafeArrayAccessData holds a lock, and the refused destroy must leave the array usable for
    // the steps that follow.
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(sa), S_OK);
    // Unaccess already returned the only lock, so one more unlock has nothing to undo.
    EXPECT_EQ(SafeArrayUnlock(sa), E_UNEXPECTED);

    // One above the upper bound 3 of the first dimension; the pair below tries one under the lower
    // bound 0 of the second.
    LONG outside[2] = {4, 0};
    LONG value = 0;
    void* p = nullptr;
    EXPECT_EQ(SafeArrayGetElement(sa, outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(sa, outside, &p), DISP_E_BADINDEX);
    LONG below[2] = {1, -1};
    EXPECT_EQ(SafeArrayPutElement(sa, below, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArray, StringsAndVariantsAreCopiedAndReleased) {
    Tracked obj;
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 3);
    ASSERT_NE(strings, nullptr);
    LONG i = 1;
    CComBSTR first(u"one");
    ASSERT_EQ(SafeArrayPutElement(strings, &i, first.m_str), S_OK);
    // The temporary string dies at the end of the statement, so the array must have taken a copy
    // of its own.
    ASSERT_EQ(SafeArrayPutElement(strings, &i, CComBSTR(u"uno").m_str), S_OK); // replaces and frees "one"
    i = 3;
    // A null string is a valid element. Index 2 is never written and reads the same way.
    ASSERT_EQ(SafeArrayPutElement(strings, &i, nullptr), S_OK);
    EXPECT_EQ(elementText(strings, 1), u"uno");
    EXPECT_EQ(elementText(strings, 2), u"<null>");

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(variants, nullptr);
    CComVariant text(u"v"), unk(static_cast<IUnknown*>(&obj)), nested;
    // nested owns the copied array and frees it in its destructor; strings stays separate and is
    // destroyed on its own.
    nested.vt = VT_ARRAY | VT_BSTR;
    ASSERT_EQ(SafeArrayCopy(strings, &nested.parray), S_OK);
    i = 0;
    ASSERT_EQ(SafeArrayPutElement(variants, &i, &text), S_OK);
    i = 1;
    ASSERT_EQ(SafeArrayPutElement(variants, &i, &unk), S_OK);
    i = 2;
    ASSERT_EQ(SafeArrayPutElement(variants, &i, &nested), S_OK);
    EXPECT_EQ(obj.refs, 3u); // obj itself, unk, the element

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants, &copy), S_OK);
    // Copying the outer array copies each VARIANT in full, so the object cell adds a reference.
    EXPECT_EQ(obj.refs, 4u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    VARIANT got;
    i = 2;
    // got needs no VariantInit, because its contents are overwritten and not released. It receives
    // a deep copy, nested array included, that VariantClear has to free.
    ASSERT_EQ(SafeArrayGetElement(copy, &i, &got), S_OK);
    EXPECT_EQ(got.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(elementText(got.parray, 1), u"uno");
    VariantClear(&got);

    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    // Destroying the two variant arrays gave back one reference each, 4 to 2, leaving obj itself
    // and unk.
    EXPECT_EQ(obj.refs, 2u);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    unk.Clear();
    EXPECT_EQ(obj.refs, 1u);
}

TEST(SafeArray, InterfacesAreAddRefedAndReleased) {
    Tracked obj;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    ASSERT_NE(sa, nullptr);
    LONG i = 0;
    // Interface pointers, like strings, are passed to Put directly, whereas Get below wants the
    // address of a pointer. The cell takes a reference of its own.
    ASSERT_EQ(SafeArrayPutElement(sa, &i, static_cast<IUnknown*>(&obj)), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(sa, &i, &out), S_OK);
    EXPECT_EQ(out, &obj);
    EXPECT_EQ(obj.refs, 3u);
    // Returns the reference that Get added for its caller; the cell still has its own until the
    // array is destroyed.
    out->Release();
    GUID iid{};
    EXPECT_EQ(SafeArrayGetIID(sa, &iid), S_OK);
    EXPECT_TRUE(iid == IID_IUnknown);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    EXPECT_EQ(obj.refs, 1u);
}

TEST(SafeArray, RedimChangesTheLastDimensionOnly) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_NE(sa, nullptr);
    for (LONG i = 0; i < 3; ++i)
        SafeArrayPutElement(sa, &i, CComBSTR(std::u16string(1, u'a' + i)).m_str);
    // Growing from 3 to 5 keeps cells 0 to 2 and leaves the new cells 3 and 4 null.
    SAFEARRAYBOUND grow{5, 0};
    ASSERT_EQ(SafeArrayRedim(sa, &grow), S_OK);
    EXPECT_EQ(elementText(sa, 2), u"c");
    EXPECT_EQ(elementText(sa, 4), u"<null>");
    // One cell with lower bound 10: cells are kept by position, so "a" moves from index 0 to index
    // 10.
    SAFEARRAYBOUND shrink{1, 10}; // dropped strings are freed (ASan would report them)
    ASSERT_EQ(SafeArrayRedim(sa, &shrink), S_OK);
    EXPECT_EQ(elementText(sa, 10), u"a");
    LONG hi = 0;
    SafeArrayGetUBound(sa, 1, &hi);
    EXPECT_EQ(hi, 10);

    SafeArrayLock(sa);
    EXPECT_EQ(SafeArrayRedim(sa, &grow), DISP_E_ARRAYISLOCKED);
    SafeArrayUnlock(sa);
    // With pointer-sized cells this asks for many gigabytes; the old data must stay in place until
    // new memory is certain.
    SAFEARRAYBOUND huge{0x7FFFFFFFu, 0};
    EXPECT_EQ(SafeArrayRedim(sa, &huge), E_OUTOFMEMORY);
    EXPECT_EQ(elementText(sa, 10), u"a") << "a failed redim leaves the array";
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);

    // The cell {1, 1} lies at 1 + 2 * 1 = 3. Adding to the last dimension only appends memory, so
    // that position, and the 7 in it, stays valid.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(grid, nullptr);
    LONG idx[2] = {1, 1};
    SHORT v = 7;
    SafeArrayPutElement(grid, idx, &v);
    SAFEARRAYBOUND more{3, 0};
    ASSERT_EQ(SafeArrayRedim(grid, &more), S_OK);
    SHORT got = 0;
    ASSERT_EQ(SafeArrayGetElement(grid, idx, &got), S_OK);
    EXPECT_EQ(got, 7);
    LONG hi2 = 0, hi1 = 0;
    SafeArrayGetUBound(grid, 2, &hi2);
    SafeArrayGetUBound(grid, 1, &hi1);
    EXPECT_EQ(hi2, 2);
    EXPECT_EQ(hi1, 1);
    SafeArrayDestroy(grid);
}

TEST(SafeArray, RejectsHugeAndInvalidShapes) {
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 0xFFFFFFFFu), nullptr);
    // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits; a wrapped size would give a far too
    // small block.
    SAFEARRAYBOUND square[2] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, square), nullptr);
    SAFEARRAYBOUND many[4] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 4, many), nullptr) << "the element count would wrap";
    // The last index would be INT_MAX + 2 - 1, one more than a LONG can hold, although the array
    // itself is tiny.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, INT_MAX, 2), nullptr) << "the upper bound would not fit a LONG";
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    // square is a valid list of bounds here; the zero dimension count alone is what gets refused.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, square), nullptr);

    // Zero elements are allowed, but then no index is valid, not even the lower bound.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    LONG i = 0, v = 0;
    EXPECT_EQ(SafeArrayGetElement(empty, &i, &v), DISP_E_BADINDEX);
    SafeArrayDestroy(empty);
}

TEST(SafeArray, DescriptorStepsAndCopyData) {
    SAFEARRAY* sa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_BSTR, 1, &sa), S_OK);
    // The bounds must be filled in before SafeArrayAllocData, which takes the size of the block
    // from them.
    sa->rgsabound[0] = {2, 0};
    ASSERT_EQ(SafeArrayAllocData(sa), S_OK);
    LONG i = 0;
    SafeArrayPutElement(sa, &i, CComBSTR(u"old").m_str);

    SAFEARRAY* source = SafeArrayCreateVector(VT_BSTR, 5, 2);
    // The assignment yields i itself, so its address can be passed on; source starts at index 5.
    SafeArrayPutElement(source, &(i = 5), CComBSTR(u"new").m_str);
    // Cells are matched by position and not by index, so source's 5 lands in sa's 0. The element
    // counts must agree: 2 fits 2, while the array of 3 is refused.
    ASSERT_EQ(SafeArrayCopyData(source, sa), S_OK); // "old" is freed
    EXPECT_EQ(elementText(sa, 0), u"new");
    SAFEARRAY* other = SafeArrayCreateVector(VT_BSTR, 0, 3);
    EXPECT_EQ(SafeArrayCopyData(source, other), E_INVALIDARG);

    // Data goes before the descriptor, which records the type needed to free the strings.
    // Afterwards pvData is null, so the descriptor can be destroyed alone.
    ASSERT_EQ(SafeArrayDestroyData(sa), S_OK);
    EXPECT_EQ(sa->pvData, nullptr);
    ASSERT_EQ(SafeArrayDestroyDescriptor(sa), S_OK);
    SafeArrayDestroy(source);
    SafeArrayDestroy(other);

    SAFEARRAY* bare = nullptr;
    // Unlike the Ex call above, this one is given no element type, so there is none to report.
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &bare), S_OK);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(bare, &vt), E_INVALIDARG);
    SafeArrayDestroyDescriptor(bare);
}

// Variant arrays whose cells own nothing are copied and cleared as one block; a cell that owns something
// (wherever it is) is copied deeply and released, and a cell of an invalid type fails the copy.
TEST(SafeArray, VariantArraysCopyAndReleaseByWhatTheirCellsHold) {
    // What the last cell holds. The special cell comes after 63 that own nothing, so a scan that
    // stopped early would treat the array as plain data.
    enum Last { kDouble, kByRef, kString, kObject, kInvalid };
    struct Case {
        const char* name;
        Last last;
        HRESULT copyHr;
    };
    const Case cases[] = {{"numbers only", kDouble, S_OK},
                          {"a by-reference cell", kByRef, S_OK},
                          {"a string last", kString, S_OK},
                          {"an object last", kObject, S_OK},
                          {"an invalid type last", kInvalid, DISP_E_BADVARTYPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracked obj;
        LONG target = 7;
        constexpr LONG kCells = 64;
        SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, kCells);
        ASSERT_NE(sa, nullptr);
        // Writes straight into the array's memory, so whatever a cell is given belongs to the
        // array from then on.
        VARIANT* cells = static_cast<VARIANT*>(sa->pvData);
        // Stops before the last cell, which the switch fills. The pattern repeats every four
        // cells: 0 is the double 0.0, 1 the integer 1, 2 empty, 3 null, 4 the double 2.0.
        for (LONG i = 0; i + 1 < kCells; ++i) {
            // Assorted types that own nothing, VT_EMPTY and VT_NULL among them.
            cells[i].vt = i % 4 == 0 ? VT_R8 : i % 4 == 1 ? VT_I4 : i % 4 == 2 ? VT_EMPTY : VT_NULL;
            // Clears all eight payload bytes first, because VT_I4 sets only four of them and the
            // comparison of llVal below covers the whole field.
            cells[i].llVal = 0;
            if (cells[i].vt == VT_R8) cells[i].dblVal = i * 0.5;
            if (cells[i].vt == VT_I4) cells[i].lVal = i;
        }
        VARIANT& last = cells[kCells - 1];
        switch (c.last) {
        case kDouble:
            last.vt = VT_R8;
            last.dblVal = -1.25;
            break;
        case kByRef:
            last.vt = VT_BYREF | VT_I4;
            // Points at the test's own variable. A copy keeps the same address, and releasing must
            // not touch target, which is checked at the end.
            last.plVal = &target;
            break;
        case kString:
            last.vt = VT_BSTR;
            last.bstrVal = SysAllocString(u"last");
            break;
        case kObject:
            last.vt = VT_UNKNOWN;
            last.punkVal = &obj;
            // Storing the pointer adds no reference, so the one the cell will release is taken
            // here; refs is now 2.
            obj.AddRef();
            break;
        case kInvalid:
            last.vt = 0x7FF0;
            break;
        }

        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(sa, &copy), c.copyHr);
        if (SUCCEEDED(c.copyHr)) {
            const VARIANT* out = static_cast<const VARIANT*>(copy->pvData);
            for (LONG i = 0; i + 1 < kCells; ++i) {
                ASSERT_EQ(out[i].vt, cells[i].vt);
                EXPECT_EQ(out[i].llVal, cells[i].llVal);
            }
            const VARIANT& got = out[kCells - 1];
            ASSERT_EQ(got.vt, last.vt);
            if (c.last == kDouble) {
                EXPECT_EQ(got.dblVal, -1.25);
            }
            if (c.last == kByRef) {
                EXPECT_EQ(got.plVal, &target);
            }
            if (c.last == kString) {
                EXPECT_NE(got.bstrVal, last.bstrVal); // a copy of its own
                EXPECT_EQ(std::u16string(got.bstrVal, SysStringLen(got.bstrVal)), u"last");
            }
            if (c.last == kObject) {
                // obj itself, the cell in sa and the cell in copy.
                EXPECT_EQ(obj.refs, 3u);
            }
            EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
            if (c.last == kObject) {
                EXPECT_EQ(obj.refs, 2u);
            }
        } else {
            // The earlier cells were fine, yet a failed copy must hand back nothing half built.
            EXPECT_EQ(copy, nullptr);
        }

        // Shrinking releases the cells cut off; destroying releases the rest (the sanitizers see a leak).
        SAFEARRAYBOUND keep{kCells / 2, 0};
        // The new bound keeps cells 0 to 31, so the special cell 63 is among those cut off. For
        // the object, refs goes from 3 back to 2 in the resize itself, before again is destroyed.
        SAFEARRAY* again = nullptr;
        if (c.last != kInvalid) {
            ASSERT_EQ(SafeArrayCopy(sa, &again), S_OK);
            ASSERT_EQ(SafeArrayRedim(again, &keep), S_OK);
            if (c.last == kObject) {
                EXPECT_EQ(obj.refs, 2u);
            }
            EXPECT_EQ(SafeArrayDestroy(again), S_OK);
        }
        if (c.last == kInvalid) last.vt = VT_EMPTY; // nothing to release; a bad type would be left alone
        EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
        // sa held the last outside reference, so only the test's own is left.
        EXPECT_EQ(obj.refs, 1u);
        EXPECT_EQ(target, 7);
    }
}

} // namespace
