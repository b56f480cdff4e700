// The editor's own writing side: the definitions that its dialogs will make are written here by
// programs that set a configuration folder up (tests, the demo). In process only.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/unknown.h"
#include "server/contract/dastrell_contract.h"

inline constexpr IID IID_IQuillaneStore = vodid::makeGuid("{21C876AE-46B3-4E12-9CF1-7F7F65738A15}");

class IQuillaneStore : public IUnknown {
public:
    // Adds the definition to the open database, or replaces the one with its UniqueId (compared
    // without regard to case). Every text is stored as given, the connection string too.
    STDMETHOD(SaveDefinition)(const SQuodra* definition) PURE;
    // Removes the definition with that id; HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when there is none.
    STDMETHOD(RemoveDefinition)(BSTR id) PURE;
    // Adds the data source name with its info text (the item browser's: an ODBC connection string), or
    // replaces the one of that name. The database must be open.
    STDMETHOD(SaveDataSource)(BSTR name, BSTR info) PURE;
};

VODID_INTERFACE_IID(IQuillaneStore, IID_IQuillaneStore)
