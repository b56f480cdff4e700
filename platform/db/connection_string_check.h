// Connection strings that come from outside the program (a data-source definition): they may pick a
// registered driver or data source and set its options, but never load code, run statements or write
// files when the connection is made.
#pragma once

#include "platform/base/connection_string.h"

#include <string>
#include <string_view>
#include <vector>

namespace vodid::db {

// Which driver a connection string reaches, as far as the rules below depend on it.
enum class DriverFamily { Unknown, SQLite, PostgreSQL };

// From the Driver attribute (a name registered with the driver manager, else the text as a library
// file) or, without one, the driver of the DSN attribute's data source.
DriverFamily driverFamily(const std::vector<ConnectionAttribute>& attributes);

struct CheckedConnectionString {
    // What to open, composed anew (composeConnectionString) so that the driver manager and the driver
    // read exactly the pairs checked; the Driver value is the registered name.
    std::vector<ConnectionAttribute> attributes;
    DriverFamily family = DriverFamily::Unknown;
    std::u16string refusal; // empty when accepted; names the key, never a value
};

// Accepted only when the text follows the ODBC rules and
// - names a driver by a name registered with the driver manager (never a library file) or a data
//   source registered with it, and no key appears twice (the driver manager reads the last of two,
//   the SQLite driver the first);
// - has none of the keys that load a library (FILEDSN, setup and translation libraries, SQLite's
//   LoadExt), run statements or change the database at connect (psqlODBC's ConnSettings and pqopt,
//   SQLite's JournalMode), set driver-manager attributes (DMConnAttr, DMStmtAttr) or write files
//   (SAVEFILE, SQLite's Tracefile, psqlODBC's Debug, CommLog and the CX flags that hold them), in any
//   case and with psqlODBC's short names;
// - has no ";" inside a braced value unless the driver reads braces (psqlODBC does, the SQLite driver
//   does not: it would find a key hidden there).
CheckedConnectionString checkConnectionString(std::u16string_view text);

} // namespace vodid::db
