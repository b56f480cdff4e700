/*
 * Turns VARIANTs into bytes and back: a type word, then a value whose form depends on the type.
 * write_variant and read_variant lead to arrays and records, whose cells and fields may lead back
 * to variants, with a depth count that limits the nesting. Interfaces are left to the
 * ObjectMarshaller, and record layouts are looked up by GUID, so both ends need the same field
 * table. Problems are thrown as WireError. The reading side checks counts against the bytes left
 * before it allocates an array, and guards free partly built arrays and records.
 */
#include "platform/rpc/variant_marshal.h"

#include <memory>

#include "platform/com/dispatch.h"
#include "platform/com/record_info.h"
#include "platform/com/stream.h"
#include "platform/com/variant_types.h"
#include "platform/rpc/table_record_info.h"

namespace vodid::rpc {
namespace {

using vodid::com::RecordInfoData;

// A DECIMAL's scale is 0..28 and its sign 0 or DECIMAL_NEG.
bool decimal_ok(const DECIMAL& d) {
    return d.scale <= 28 && (d.sign == 0 || d.sign == DECIMAL_NEG);
}

// Writer and reader share this test, so an element type that write_array lets through is also
// accepted by read_array.
bool element_type_ok(VARTYPE vt) {
    return variantFixedSize(vt) || vt == VT_BSTR || vt == VT_VARIANT || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH || vt == VT_RECORD;
}

// Address of the value inside a by-value variant of type vt.
const void* value_address(const VARIANT& v, VARTYPE vt) {
    // A DECIMAL starts at the beginning of the VARIANT and covers vt. The other fixed-size values
    // share the union that llVal stands for.
    if (vt == VT_DECIMAL) return &v.decVal;
    return &v.llVal;
}

// Declared ahead because records contain arrays and arrays contain records.
void write_array(WireWriter& w, SAFEARRAY* psa, VARTYPE declared, ObjectMarshaller& m, int depth);
SAFEARRAY* read_array(WireReader& r, VARTYPE declared, ObjectMarshaller& m, int depth);

// Elements of a VARIANT array that all hold a value of one fixed-size type travel as one block:
// kPackedVariants (a type no single variant has on the wire), u16 type, the values back to back.
constexpr uint16_t kPackedVariants = 0xFFFF;

// The values of cells, N bytes each, back to back (a size known here, so each copy is a move).
template <size_t N> void gather(uint8_t* out, const VARIANT* cells, uint64_t total) {
    for (uint64_t i = 0; i < total; ++i, out += N)
        std::memcpy(out, &cells[i].llVal, N);
}
// Copies N bytes and leaves the rest of the union alone, so the cells must be zeroed beforehand.
// For N = 1 the other bytes of the value stay 0.
template <size_t N> void scatter(VARIANT* cells, const uint8_t* in, uint64_t total, VARTYPE vt) {
    for (uint64_t i = 0; i < total; ++i, in += N) {
        std::memcpy(&cells[i].llVal, in, N);
        cells[i].vt = vt;
    }
}

// Needs total of at least 1, since the first cell sets the type to compare with. It returns false
// before anything is written, so the caller can go on with the cell-by-cell form in the same
// buffer.
bool write_packed_variants(WireWriter& w, const VARIANT* cells, uint64_t total) {
    const VARTYPE vt = cells[0].vt;
    const size_t n = variantFixedSize(vt); // 0 for by-reference, array and pointer types
    if (!n) return false;
    for (uint64_t i = 1; i < total; ++i)
        if (cells[i].vt != vt) return false;
    w.put_u16(kPackedVariants);
    w.put_u16(vt);
    const size_t at = w.buf.size();
    // Grows the buffer once for the whole block: six VT_R8 cells add 48 bytes after the 4 of
    // marker and type.
    w.buf.resize(at + total * n);
    uint8_t* out = w.buf.data() + at;
    switch (n) {
    case 1:
        gather<1>(out, cells, total);
        break;
    case 2:
        gather<2>(out, cells, total);
        break;
    case 4:
        gather<4>(out, cells, total);
        break;
    case 8:
        gather<8>(out, cells, total);
        break;
    default: // DECIMAL: the whole VARIANT is its value
        for (uint64_t i = 0; i < total; ++i, out += n)
            std::memcpy(out, &cells[i].decVal, n);
        break;
    }
    return true;
}

// Reads the values after kPackedVariants into cells (zeroed VARIANTs).
void read_packed_variants(WireReader& r, VARIANT* cells, uint64_t total) {
    const VARTYPE vt = r.get_u16();
    const size_t n = variantFixedSize(vt);
    if (!n) throw WireError("packed variants of a type without fixed size");
    // Divides instead of multiplying, so a huge total cannot overflow. With 8 bytes left and n = 8
    // the limit is one value, and two cells are refused.
    if (total > r.left() / n) throw WireError("array larger than message");
    const uint8_t* in = r.take(total * n);
    switch (n) {
    case 1:
        return scatter<1>(cells, in, total, vt);
    case 2:
        return scatter<2>(cells, in, total, vt);
    case 4:
        return scatter<4>(cells, in, total, vt);
    case 8:
        return scatter<8>(cells, in, total, vt);
    default:
        break;
    }
    for (uint64_t i = 0; i < total; ++i, in += n) {
        // Checked in a local copy before the cell takes it. If a later value is bad, the cells
        // before it are complete and are destroyed with the array.
        DECIMAL d;
        std::memcpy(&d, in, n);
        if (!decimal_ok(d)) throw WireError("bad decimal");
        cells[i].decVal = d;
        cells[i].vt = vt; // after the value: a DECIMAL's first field overlaps vt
    }
}

// Fields go out in table order with no names or type words between them. A null data writes the
// same layout with null pointers, empty variants and zero bytes.
void write_record_fields(WireWriter& w, const RecordInfoData& rec, const void* data, ObjectMarshaller& m,
                         int depth) {
    for (const auto& f : rec.fields) {
        const BYTE* cell = static_cast<const BYTE*>(data) + f.offset;
        if (f.vt == VT_BSTR) {
            w.put_bstr(data ? *reinterpret_cast<const BSTR*>(cell) : nullptr);
        } else if (f.vt == VT_VARIANT) {
            VARIANT empty;
            VariantInit(&empty);
            // A variant inside a record counts as one level deeper, so records and variants nested
            // in each other reach the depth limit.
            write_variant(w, data ? *reinterpret_cast<const VARIANT*>(cell) : empty, m, depth + 1);
        } else if (f.vt == VT_LPWSTR) {
            const char16_t* text = data ? *reinterpret_cast<const char16_t* const*>(cell) : nullptr;
            // The flag keeps a null pointer apart from an empty text, which is sent as flag 1 and
            // a text of length zero.
            w.put_u8(text ? 1 : 0);
            if (text) w.put_text(text);
        } else if (f.vt == VT_UNKNOWN || f.vt == VT_DISPATCH) {
            m.write_object(w, data ? *reinterpret_cast<IUnknown* const*>(cell) : nullptr,
                           f.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
        } else if ((f.vt & VT_ARRAY) && !(f.vt & ~(VT_ARRAY | VT_TYPEMASK))) {
            // The field's type without the array bit is the declared element type; write_array
            // gives the array's own type precedence over it.
            write_array(w, data ? *reinterpret_cast<SAFEARRAY* const*>(cell) : nullptr, f.vt & VT_TYPEMASK, m,
                        depth + 1);
        } else if (size_t n = variantFixedSize(f.vt)) {
            if (data)
                w.put_bytes(cell, n);
            else
                w.buf.insert(w.buf.end(), n, 0);
        } else {
            throw WireError("record field type cannot be marshalled");
        }
    }
}

// Stores straight into the record without freeing what was there, so data must be a fresh, zeroed
// record. If a read throws, the fields filled so far stay in it and the owner of the record has to
// destroy them.
void read_record_fields(WireReader& r, const RecordInfoData& rec, void* data, ObjectMarshaller& m,
                        int depth) {
    for (const auto& f : rec.fields) {
        BYTE* cell = static_cast<BYTE*>(data) + f.offset;
        if (f.vt == VT_BSTR) {
            *reinterpret_cast<BSTR*>(cell) = r.get_bstr();
        } else if (f.vt == VT_VARIANT) {
            read_variant(r, *reinterpret_cast<VARIANT*>(cell), m, depth + 1);
        } else if (f.vt == VT_LPWSTR) {
            if (r.get_bool()) {
                std::u16string text = r.get_text();
                // One unit more than the text for the terminator: "ok" takes 3 units, 6 bytes. The
                // field then owns this memory.
                auto* p = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
                if (!p) throw WireError("out of memory");
                std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
                *reinterpret_cast<char16_t**>(cell) = p;
            }
        } else if (f.vt == VT_UNKNOWN || f.vt == VT_DISPATCH) {
            *reinterpret_cast<IUnknown**>(cell) =
                m.read_object(r, f.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
        } else if ((f.vt & VT_ARRAY) && !(f.vt & ~(VT_ARRAY | VT_TYPEMASK))) {
            *reinterpret_cast<SAFEARRAY**>(cell) = read_array(r, f.vt & VT_TYPEMASK, m, depth + 1);
        } else if (size_t n = variantFixedSize(f.vt)) {
            std::memcpy(cell, r.take(n), n);
        } else {
            throw WireError("record field type cannot be marshalled");
        }
    }
}

// Returns the table registered in this process for the record's GUID and hands the GUID back for
// the wire. The layout comes from that table and not from info itself.
const RecordInfoData& record_table_of(IRecordInfo* info, GUID& guid) {
    if (!info || FAILED(info->GetGuid(&guid))) throw WireError("record without record info");
    const RecordInfoData* rec = find_record_table(guid);
    if (!rec) throw WireError("record type not known in this process");
    return *rec;
}

void write_array(WireWriter& w, SAFEARRAY* psa, VARTYPE declared, ObjectMarshaller& m, int depth) {
    if (!psa) {
        // A null array is this one byte. An array without elements is different: it has flag 1 and
        // a full header.
        w.put_u8(0);
        return;
    }
    VARTYPE et = declared;
    VARTYPE real = VT_EMPTY;
    // The type stored in the array wins over the declared one, because the cells are laid out by
    // it.
    if (SUCCEEDED(SafeArrayGetVartype(psa, &real)) && real != VT_EMPTY) et = real;
    if (!element_type_ok(et) || psa->cDims == 0 || psa->cDims > kMaxArrayDims)
        throw WireError("array cannot be marshalled");
    w.put_u8(1);
    w.put_u16(psa->cDims);
    w.put_u16(et);
    uint64_t total = 1;
    // Bounds go out in the order rgsabound holds them, the reverse of the order SafeArrayCreate
    // takes. read_array turns them round again.
    for (USHORT d = 0; d < psa->cDims; ++d) {
        w.put_u32(psa->rgsabound[d].cElements);
        w.put_i32(psa->rgsabound[d].lLbound);
        total *= psa->rgsabound[d].cElements;
    }
    const RecordInfoData* rec = nullptr;
    if (et == VT_RECORD) {
        IRecordInfo* info = nullptr;
        SafeArrayGetRecordInfo(psa, &info);
        GUID g{};
        rec = &record_table_of(info, g);
        if (info) info->Release();
        // The GUID is sent once for the whole array, ahead of the cells, and not with each record.
        w.put_guid(g);
    }
    // An array with a dimension of 0 ends with its header, so pvData is not looked at.
    if (total == 0) return;
    const BYTE* data = static_cast<const BYTE*>(psa->pvData);
    if (!data) throw WireError("array without data");
    const ULONG size = psa->cbElements;
    if (size_t n = variantFixedSize(et)) {
        // The block copy below assumes cells of exactly n bytes with no gaps.
        if (n != size) throw WireError("array element size");
        w.put_bytes(data, total * n);
        return;
    }
    // Tried first; false means that the cells are of mixed or variable-size types and that nothing
    // has been written yet.
    if (et == VT_VARIANT && write_packed_variants(w, reinterpret_cast<const VARIANT*>(data), total)) return;
    for (uint64_t i = 0; i < total; ++i) {
        const BYTE* cell = data + i * size;
        switch (et) {
        case VT_BSTR:
            w.put_bstr(*reinterpret_cast<const BSTR*>(cell));
            break;
        case VT_VARIANT:
            write_variant(w, *reinterpret_cast<const VARIANT*>(cell), m, depth + 1);
            break;
        case VT_UNKNOWN:
            m.write_object(w, *reinterpret_cast<IUnknown* const*>(cell), IID_IUnknown);
            break;
        case VT_DISPATCH:
            m.write_object(w, *reinterpret_cast<IDispatch* const*>(cell), IID_IDispatch);
            break;
        case VT_RECORD:
            // Depth is passed on unchanged here, since the variants and arrays inside the record
            // add their own level.
            write_record_fields(w, *rec, cell, m, depth);
            break;
        default:
            throw WireError("array element type");
        }
    }
}

// Owns the array while it is being filled. A throw destroys it together with the cells read so
// far; on success std::exchange takes the pointer out and leaves null, so the destructor does
// nothing.
struct ArrayGuard {
    SAFEARRAY* p = nullptr;
    ~ArrayGuard() {
        if (p) SafeArrayDestroy(p);
    }
};

// Returns a new array that the caller owns, or null for flag 0. The header is checked in full
// before the array is created, so its size is bounded by the bytes really present.
SAFEARRAY* read_array(WireReader& r, VARTYPE declared, ObjectMarshaller& m, int depth) {
    if (!r.get_bool()) return nullptr;
    const USHORT dims = r.get_u16();
    const VARTYPE et = r.get_u16();
    if (dims == 0 || dims > kMaxArrayDims || !element_type_ok(et)) throw WireError("bad array header");
    // The declared type of a typed array must be its element type; VT_ARRAY|VT_VARIANT may hold any.
    if (declared != et) throw WireError("array element type differs from its variant type");
    SAFEARRAYBOUND bounds[kMaxArrayDims];
    uint64_t total = 1;
    for (USHORT d = 0; d < dims; ++d) {
        bounds[d].cElements = r.get_u32();
        bounds[d].lLbound = r.get_i32();
        // The test below runs after each dimension, so the product is held down before the next
        // factor comes in. Counts of 2 and 3 give 6, which needs at least 6 bytes left. A count of
        // 0 makes the total 0 and passes.
        total *= bounds[d].cElements;
        // Every element takes at least one byte on the wire: more than the bytes present is malformed.
        if (total > r.left() && total != 0) throw WireError("array larger than message");
    }
    const RecordInfoData* rec = nullptr;
    // Gives the record info back on each way out of the function, including the throws below.
    struct InfoRef {
        IRecordInfo* p = nullptr;
        ~InfoRef() {
            if (p) p->Release();
        }
    } infoRef;
    IRecordInfo*& info = infoRef.p;
    if (et == VT_RECORD) {
        GUID g = r.get_guid();
        rec = find_record_table(g);
        if (!rec) throw WireError("record type not known in this process");
        info = record_info_for(*rec);
        if (!info) throw WireError("record info cannot be made");
    }
    const size_t fixed = variantFixedSize(et);
    // The test in the loop assumed one byte per element; here the real width is known. Six doubles
    // need 48 bytes.
    if (fixed && total * fixed > r.left()) throw WireError("array larger than message");
    if (rec && total && rec->size && total > r.left()) throw WireError("array larger than message");
    // SafeArrayCreate takes the bounds first dimension first; the wire lists them as rgsabound does.
    SAFEARRAYBOUND firstFirst[kMaxArrayDims];
    for (USHORT d = 0; d < dims; ++d)
        firstFirst[d] = bounds[dims - 1 - d];
    ArrayGuard g;
    g.p = et == VT_RECORD ? SafeArrayCreateEx(et, dims, firstFirst, info)
                          : SafeArrayCreate(et, dims, firstFirst);
    if (!g.p) throw WireError("array cannot be created");
    // Puts the wire's bounds in as they came, so that writing this array again gives the same
    // header.
    for (USHORT d = 0; d < dims; ++d)
        g.p->rgsabound[d] = bounds[d];
    if (total == 0) return std::exchange(g.p, nullptr);
    BYTE* data = static_cast<BYTE*>(g.p->pvData);
    const ULONG size = g.p->cbElements;
    if (fixed) {
        // take moves the reader past the block, which was already found to fit.
        std::memcpy(data, r.take(total * fixed), total * fixed);
        if (et == VT_DECIMAL)
            for (uint64_t i = 0; i < total; ++i)
                if (!decimal_ok(reinterpret_cast<const DECIMAL*>(data)[i])) throw WireError("bad decimal");
        return std::exchange(g.p, nullptr);
    }
    uint16_t first = 0;
    // Peeks without consuming. The first word is either the packed marker or the type of the first
    // cell, and in that case read_variant below still has to read it.
    if (et == VT_VARIANT && r.peek_u16(first) && first == kPackedVariants) {
        r.take(sizeof first);
        read_packed_variants(r, reinterpret_cast<VARIANT*>(data), total);
        return std::exchange(g.p, nullptr);
    }
    for (uint64_t i = 0; i < total; ++i) {
        BYTE* cell = data + i * size;
        switch (et) {
        case VT_BSTR:
            *reinterpret_cast<BSTR*>(cell) = r.get_bstr();
            break;
        case VT_VARIANT:
            // The cell belongs to the array at once, so a throw in a later cell frees this one
            // through the guard.
            read_variant(r, *reinterpret_cast<VARIANT*>(cell), m, depth + 1);
            break;
        case VT_UNKNOWN:
            *reinterpret_cast<IUnknown**>(cell) = m.read_object(r, IID_IUnknown);
            break;
        case VT_DISPATCH:
            *reinterpret_cast<IDispatch**>(cell) =
                static_cast<IDispatch*>(static_cast<void*>(m.read_object(r, IID_IDispatch)));
            break;
        case VT_RECORD:
            read_record_fields(r, *rec, cell, m, depth);
            break;
        default:
            throw WireError("array element type");
        }
    }
    return std::exchange(g.p, nullptr);
}

} // namespace

// The type under which a variant's value travels: VT_BYREF | VT_I4 gives VT_I4, and a reference to
// another variant gives that variant's type. A null reference counts as VT_EMPTY here, while
// write_variant throws for it.
VARTYPE wire_type(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT)) return v.pvarVal ? wire_type(*v.pvarVal) : VARTYPE(VT_EMPTY);
    return v.vt & ~VT_BYREF;
}

// References are followed, so the reader gets plain values. A throw may come after part of the
// value is in w, and the buffer then must not be sent.
void write_variant(WireWriter& w, const VARIANT& v, ObjectMarshaller& m, int depth) {
    if (depth > kMaxVariantDepth) throw WireError("variant nested too deeply");
    if (v.vt == (VT_BYREF | VT_VARIANT)) {
        if (!v.pvarVal) throw WireError("null by-reference variant");
        // No type word is written for the reference itself; the inner variant takes its place. The
        // added level also stops a variant that refers to itself.
        write_variant(w, *v.pvarVal, m, depth + 1);
        return;
    }
    const bool byref = (v.vt & VT_BYREF) != 0;
    const VARTYPE vt = v.vt & ~VT_BYREF;
    if (byref && !v.byref) throw WireError("null by-reference pointer");
    if (vt & VT_ARRAY) {
        if (vt & VT_VECTOR) throw WireError("vectors cannot be marshalled");
        SAFEARRAY* psa = byref ? *v.pparray : v.parray;
        // Arrays travel by their real element type.
        VARTYPE et = vt & VT_TYPEMASK;
        VARTYPE real = VT_EMPTY;
        if (psa && SUCCEEDED(SafeArrayGetVartype(psa, &real)) && real != VT_EMPTY) et = real;
        // Uses the same element type as the header that write_array puts next, because read_array
        // refuses a message in which the two differ.
        w.put_u16(VT_ARRAY | et);
        write_array(w, psa, et, m, depth);
        return;
    }
    w.put_u16(vt);
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return;
    case VT_BSTR:
        w.put_bstr(byref ? *v.pbstrVal : v.bstrVal);
        return;
    case VT_UNKNOWN:
        m.write_object(w, byref ? *v.ppunkVal : v.punkVal, IID_IUnknown);
        return;
    case VT_DISPATCH:
        m.write_object(w, byref ? *v.ppdispVal : v.pdispVal, IID_IDispatch);
        return;
    case VT_RECORD: {
        if (byref) throw WireError("by-reference records cannot be marshalled");
        GUID g{};
        const RecordInfoData& rec = record_table_of(v.pRecInfo, g);
        w.put_guid(g);
        // Tells a null record from a present one. The GUID goes out either way, so the type is
        // kept.
        w.put_u8(v.pvRecord ? 1 : 0);
        if (v.pvRecord) write_record_fields(w, rec, v.pvRecord, m, depth);
        return;
    }
    default:
        if (size_t n = variantFixedSize(vt)) {
            w.put_bytes(byref ? v.byref : value_address(v, vt), n);
            return;
        }
        throw WireError("variant type cannot be marshalled");
    }
}

// v must be empty on entry, as nothing in it is freed. Its type is set after the value has been
// read in full, so v is still empty after a throw and can be cleared as usual.
void read_variant(WireReader& r, VARIANT& v, ObjectMarshaller& m, int depth) {
    if (depth > kMaxVariantDepth) throw WireError("variant nested too deeply");
    const VARTYPE vt = r.get_u16();
    // This also turns away 0xFFFF, which has the VT_BYREF bit set, so the packed marker cannot
    // pass as a type of its own.
    if (vt & VT_BYREF) throw WireError("by-reference type on the wire");
    if (vt & VT_ARRAY) {
        // Allows the array bit and the element type and nothing else; a VT_VECTOR bit, for
        // instance, is refused.
        if (vt & ~(VT_ARRAY | VT_TYPEMASK)) throw WireError("bad array type");
        SAFEARRAY* psa = read_array(r, vt & VT_TYPEMASK, m, depth);
        v.vt = vt;
        v.parray = psa;
        return;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        v.vt = vt;
        return;
    case VT_BSTR:
        v.bstrVal = r.get_bstr();
        v.vt = VT_BSTR;
        return;
    case VT_UNKNOWN:
        v.punkVal = m.read_object(r, IID_IUnknown);
        v.vt = VT_UNKNOWN;
        return;
    case VT_DISPATCH:
        // The pointer read for IID_IDispatch is taken to be an IDispatch already, so the casts
        // through void* keep the address unchanged.
        v.pdispVal = static_cast<IDispatch*>(static_cast<void*>(m.read_object(r, IID_IDispatch)));
        v.vt = VT_DISPATCH;
        return;
    case VT_RECORD: {
        const GUID g = r.get_guid();
        const RecordInfoData* rec = find_record_table(g);
        if (!rec) throw WireError("record type not known in this process");
        IRecordInfo* info = record_info_for(*rec);
        if (!info) throw WireError("record info cannot be made");
        PVOID data = nullptr;
        // Until the variant takes them over, the record and its info belong to this block. Fields
        // read before a failure are freed with the record, and the info is released after it
        // because RecordDestroy needs it.
        try {
            if (r.get_bool()) {
                data = info->RecordCreate();
                if (!data) throw WireError("out of memory");
                read_record_fields(r, *rec, data, m, depth);
            }
        } catch (...) {
            if (data) info->RecordDestroy(data);
            info->Release();
            throw;
        }
        // From here the variant owns both the record and the info reference. data is null when the
        // flag said that there is no record.
        v.vt = VT_RECORD;
        v.pvRecord = data;
        v.pRecInfo = info;
        return;
    }
    default:
        if (size_t n = variantFixedSize(vt)) {
            const uint8_t* p = r.take(n);
            if (vt == VT_DECIMAL) {
                // Checked in a local first: assigning decVal overwrites vt, and a bad value must
                // leave v empty.
                DECIMAL d;
                std::memcpy(&d, p, n);
                if (!decimal_ok(d)) throw WireError("bad decimal");
                v.decVal = d;
            } else {
                std::memcpy(&v.llVal, p, n);
            }
            v.vt = vt; // after the value: a DECIMAL's first field overlaps vt
            return;
        }
        throw WireError("variant type not accepted");
    }
}

} // namespace vodid::rpc
