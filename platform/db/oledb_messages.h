// The OLE DB error texts, as the message module "oledb32r.dll" (platform/base/format_message.h): a
// program that holds this library reads them with LoadLibraryExW(u"oledb32r.dll", nullptr,
// LOAD_LIBRARY_AS_DATAFILE) and FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, ...).
#pragma once

namespace vodid::db {

// Registers the module; done when the library is loaded, and again (harmlessly) by each call.
void registerOleDbMessages();

} // namespace vodid::db
