// Facts about VARTYPEs shared by the variant and safe-array code.
#pragma once

#include <cstddef>

#include "platform/com/variant.h"

namespace vodid {

// Size in bytes of a value of type vt that is a plain run of bytes owning nothing (the numbers, VT_BOOL,
// VT_ERROR, VT_DATE, VT_CY, VT_DECIMAL); 0 for every other type.
size_t variantFixedSize(VARTYPE vt);

// Size in bytes of a value of scalar type vt as stored in a variant or an array element; 0 for a type
// that has no fixed-size value. The fixed-size types, plus BSTR and interface pointers and VT_VARIANT:
// (VT_EMPTY, VT_NULL, VT_RECORD, invalid types).
size_t variantScalarSize(VARTYPE vt);

// True for the integer types (I1, UI1, I2, UI2, I4, UI4, I8, UI8, INT, UINT).
bool isIntegerVarType(VARTYPE vt);
bool isUnsignedVarType(VARTYPE vt);

// True when vt may appear in a VARIANT (with VT_ARRAY and VT_BYREF modifiers as allowed).
bool isValidVariantType(VARTYPE vt);

} // namespace vodid
