// GetDateFormatW and GetTimeFormatW: dates and times as the locale writes them, or by a picture.
//
// Date pictures: d dd (day), ddd dddd (weekday name), M MM (month), MMM MMMM (month name; the
// genitive form when the picture also shows the day), y (two digits, no leading zero), yy, yyyy,
// g gg (era, English locales only). Time pictures: h hh (12-hour), H HH (24-hour), m mm, s ss,
// t (first character of the time marker), tt. Text in single quotes is copied, '' gives one quote;
// every other character is copied. Date pictures leave time letters alone and time pictures date
// letters.
#pragma once

#include "platform/locale/locale_info.h"

inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD DATE_LONGDATE = 0x00000002;
inline constexpr DWORD DATE_USE_ALT_CALENDAR = 0x00000004; // one calendar only: no effect
inline constexpr DWORD DATE_YEARMONTH = 0x00000008;
inline constexpr DWORD DATE_LTRREADING = 0x00000010;
inline constexpr DWORD DATE_RTLREADING = 0x00000020;
inline constexpr DWORD DATE_AUTOLAYOUT = 0x00000040;
inline constexpr DWORD DATE_MONTHDAY = 0x00000080;

inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
inline constexpr DWORD TIME_NOSECONDS = 0x00000002;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;

// The text with its terminator, in characters (the size needed when cchDate is 0). A null date means
// the current local date. Without a picture the flags choose the locale's short (default), long,
// year-month or month-day form; a picture together with one of those flags is ERROR_INVALID_FLAGS.
// The date must be a valid Gregorian date from 1601 to 30827 (ERROR_INVALID_PARAMETER); its time
// fields and day of the week are ignored.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR dateStr,
                   int cchDate);

// As GetDateFormatW for the time of day (the locale's time format without a picture). TIME_NOSECONDS
// and TIME_NOMINUTESORSECONDS drop those fields with the separator before them, TIME_NOTIMEMARKER the
// marker with the blank before it; TIME_FORCE24HOURFORMAT prints h and hh as H and HH. The time
// fields must be in range; the date fields are ignored.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR timeStr,
                   int cchTime);
