// VARIANTs, SAFEARRAYs and records in their wire form.
//
//   variant   u16 vt (never VT_BYREF: by-reference values travel as the value they point to), then
//             the value: fixed-size types raw; BSTR as u32 length (UINT32_MAX: null) and UTF-16 units;
//             VT_UNKNOWN / VT_DISPATCH as an object reference (ObjectMarshaller); VT_RECORD as the
//             record's GUID and its fields in table order; VT_ARRAY | t as an array.
//   array     u8 present (0: a null array), u16 dimensions, u16 element type (the array's real one),
//             per dimension (last first, as rgsabound) u32 count and i32 lower bound, [record GUID],
//             then the elements, first dimension fastest. Elements of a fixed-size type are one block
//             of their bytes; VARIANT elements that all hold one fixed-size type are u16 0xFFFF, u16
//             that type and one block of the values (the receiver rebuilds each VARIANT).
//
// Reading validates every type, length and count against the bytes present before allocating.
#pragma once

#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/rpc/wire.h"

namespace vodid::rpc {

// Writes and reads interface pointers; the connection supplies it (object references, reference counts).
class ObjectMarshaller {
public:
    virtual ~ObjectMarshaller() = default;
    // Writes p (may be null) as a reference to its object for interface iid.
    virtual void write_object(WireWriter& w, IUnknown* p, REFIID iid) = 0;
    // Reads a reference and returns a new reference to interface iid (null for a null reference);
    // throws WireError for a reference that names nothing.
    virtual IUnknown* read_object(WireReader& r, REFIID iid) = 0;
};

// Appends v. Throws WireError (E_INVALIDARG-like) for a type that cannot cross processes.
void write_variant(WireWriter& w, const VARIANT& v, ObjectMarshaller& m, int depth = 0);
// Reads into v, which must be empty (VariantInit'ed); on a throw v is left empty.
void read_variant(WireReader& r, VARIANT& v, ObjectMarshaller& m, int depth = 0);

// The wire type of a variant: its vt without VT_BYREF (by-reference VARIANTs give the inner type).
VARTYPE wire_type(const VARIANT& v);

} // namespace vodid::rpc
