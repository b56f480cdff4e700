// Facts about VARTYPEs shared by the variant and safe-array code.
#pragma once

#include <cstddef>

#include "platform/com/variant.h"

namespace vodid {

// Size in bytes of a value of scalar type vt as stored in a variant or an array element; 0 for a type
// that has no fixed-size value (VT_EMPTY, VT_NULL, VT_RECORD, invalid types).
size_t variantScalarSize(VARTYPE vt);

// True for the integer types (I1, UI1, I2, UI2, I4, UI4, I8, UI8, INT, UINT).
bool isIntegerVarType(VARTYPE vt);
bool isUnsignedVarType(VARTYPE vt);

// True when vt may appear in a VARIANT (with VT_ARRAY and VT_BYREF modifiers as allowed).
bool isValidVariantType(VARTYPE vt);

} // namespace vodid
