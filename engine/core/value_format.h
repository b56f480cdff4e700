// Value/text conversions shared by the property readers and writers and the views.
// Numbers are written and read with "." as the decimal point whatever the process locale.
#pragma once

#include "platform/base/cstring.h"

// Fixed form with |decimals| decimals; unless keepZeros, trailing zeros and a trailing "." go.
// Switches to the general form with maxDigits + |decimals| significant digits when maxDigits > 0
// and the fixed text is longer than that, or when the value is 1e50 or more.
CString FormatDouble(double value, short decimals, bool keepZeros, short maxDigits);
// As FormatDouble, but the fixed form is always made first (no switch at 1e50).
CString FormatFloat(float value, short decimals, bool keepZeros, short maxDigits);
CString FormatLong(LONG value);
CString FormatInt(int value);
CString FormatShort(short value);

// Leading white space, optional sign, decimal digits up to the first other character; 0 when there
// are none. Values beyond the 32-bit range saturate.
LONG ParseLong(const char16_t* text);
COLORREF ParseColor(const char16_t* text);
int ParseInt(const char16_t* text);
short ParseShort(const char16_t* text);
// Leading white space, a decimal number with "." and an optional exponent, up to the first character
// that does not belong; 0 when nothing is read.
double ParseDouble(const char16_t* text);
float ParseFloat(const char16_t* text);
// True for "TRUE" in any case or exactly "-1"; false for everything else ("1" included).
bool ParseBool(const char16_t* text);
