// Extension loading off for every SQLite connection of the process.
//
// The SQLite ODBC driver turns extension loading on for each connection it opens, so that
// "SELECT load_extension('/any/library.so')" would load and run a library; ODBC offers no attribute to
// turn it off again. The SQLite library of the process (the one the driver uses) gets an automatic
// extension instead: every connection opened from then on has an authorizer that refuses the
// load_extension function in SQL. (A library named by the driver's LoadExt key is loaded through the C
// interface, which the authorizer does not see: such keys are refused in connection strings.)
#pragma once

namespace vodid::db {

// Registers the guard once; later calls do nothing. Before that it turns off the library's page
// memory taken in advance for each connection (sqlite_guard.cpp), so that many idle connections stay
// small. False when the SQLite library cannot be loaded
// (then no SQLite driver can work either).
bool denySqliteExtensionLoading();

} // namespace vodid::db
