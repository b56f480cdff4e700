// The unixODBC headers, included after our Windows-style types: without ALREADY_HAVE_WINDOWS_TYPE they
// declare their own DWORD, ULONG, WCHAR and TCHAR, which differ from ours. The few names they then
// still need are given here. Include ODBC only through this header.
#pragma once

#include "platform/base/win_types.h"

#ifndef ALREADY_HAVE_WINDOWS_TYPE
#define ALREADY_HAVE_WINDOWS_TYPE 1
#endif
#ifndef SQL_API
#define SQL_API
#endif
using SQLSCHAR = signed char;
using SQLHWND = void*;
using RETCODE = short;

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
