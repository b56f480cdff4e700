/*
 * Creates trend items and keeps one counted reference to each in a map keyed by the item's
 * IUnknown. That reference is given back either singly through _ReleaseInternalVodidItem or for
 * all remaining items in FinalRelease. The map lock covers only the map itself; references are
 * released after it is dropped. Apart from the items, the status call opens the connections listed
 * in an ini file one by one and stops at the first that fails.
 */
#include "server/vodid_server.h"

#include "platform/base/guid.h"
#include "platform/base/text_convert.h"
#include "platform/db/connection.h"
#include "server/server_state.h"
#include "server/vodid_item.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace vodid::db;

CVodidServer::CVodidServer() {
    GUID guid{};
    CoCreateGuid(&guid);
    OLECHAR text[50];
    StringFromGUID2(guid, text, 50);
    m_serverId = text;
}

// The map is emptied under the lock and the items released outside it: a release that came back
// into _ReleaseInternalVodidItem would deadlock on the non-recursive mutex.
void CVodidServer::FinalRelease() {
    std::map<IUnknown*, IUnknown*> items;
    {
        std::lock_guard<std::mutex> g(m_mapLock);
        items.swap(m_items);
    }
    for (auto& [key, item] : items)
        item->Release();
}

HRESULT CVodidServer::GetVodidItem(SQuodra* pItemDef, IUnknown** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    CComObject<CVodidItem>* item = nullptr;
    HRESULT hr = CComObject<CVodidItem>::CreateInstance(&item);
    if (FAILED(hr)) return hr;
    item->AddRef();
    hr = item->Initialize(pItemDef);
    if (FAILED(hr)) {
        item->Release();
        return hr;
    }
    item->SetConnectionId(m_serverId);
    IUnknown* unk = item->GetUnknown();
    bool inserted = false;
    {
        std::lock_guard<std::mutex> g(m_mapLock);
        if (!m_items.count(unk)) {
            unk->AddRef();
            m_items[unk] = unk;
            inserted = true;
        }
    }
    if (inserted) item->putref_Owner(static_cast<IVodidServer*>(this));
    unk->AddRef();
    *ppUnk = unk;
    // Gives back the reference taken after creation. Of the three taken here (1 own, 2 map, 3
    // caller) the map's and the caller's remain.
    item->Release();
    return S_OK;
}

// A pointer not in the map, such as one released before, is ignored with S_OK, so a repeated call
// cannot release the map's reference twice.
HRESULT CVodidServer::_ReleaseInternalVodidItem(IUnknown* pUnk) {
    IUnknown* released = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mapLock);
        auto it = m_items.find(pUnk);
        if (it != m_items.end()) {
            released = it->second;
            m_items.erase(it);
        }
    }
    if (released) released->Release();
    return S_OK;
}

HRESULT CVodidServer::GetCurrentItemCount(LONG* lCount) {
    if (!lCount) return E_POINTER;
    std::lock_guard<std::mutex> g(m_mapLock);
    *lCount = static_cast<LONG>(m_items.size());
    return S_OK;
}

HRESULT CVodidServer::GetServerGUID(BSTR* a_pbstrGUID) {
    if (!a_pbstrGUID) return E_POINTER;
    *a_pbstrGUID = SysAllocString(m_serverId);
    return *a_pbstrGUID ? S_OK : E_OUTOFMEMORY;
}

HRESULT CVodidServer::GetStatusEx(LONG) {
    if (!testConfiguredConnections(configuredConnectionsFile())) return E_FAIL;
    // Reset only after the check has passed; a failed check leaves the counter running.
    dastrell::idleCounter() = 0;
    return S_OK;
}

HRESULT CVodidServer::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_IVodidServer) ? S_OK : S_FALSE;
}

std::string CVodidServer::configuredConnectionsFile() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path() / "Dastrell.ini").string();
}

bool CVodidServer::testConfiguredConnections(const std::string& iniPath) {
    FILE* f = std::fopen(iniPath.c_str(), "r");
    if (!f) return true;
    bool passed = true;
    char line[256];
    while (passed && std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        // A line end of a file written on Windows counts as one character, as a text-mode read gives it.
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            line[n - 2] = '\n';
            line[--n] = '\0';
        }
        if (n <= 2 || line[0] == ';') continue;
        // Drops the line end: "DSN=x\n" goes from 6 to 5 characters, while a last line without one
        // stays whole. The cast keeps UTF-8 bytes above 127 from comparing as negative and being
        // cut.
        if (static_cast<unsigned char>(line[n - 1]) < '!') line[--n] = '\0';
        passed = DoTestQuery(CString::FromUtf8(std::string_view(line, n)));
    }
    std::fclose(f);
    return passed;
}

bool CVodidServer::DoTestQuery(const CString& connectionString) {
    try {
        ConnectionPtr connection = Connection::Create();
        connection->PutMode(adModeRead); // a check never creates or changes a database
        connection->Open(connectionString.view(), u"", u"", adConnectUnspecified);
        // Opening alone is not enough to pass: the table list must be readable too.
        RecordsetPtr tables = connection->OpenSchema(adSchemaTables);
        if (tables && tables->GetState() == adStateOpen) tables->Close();
        connection->Close();
        return true;
    } catch (...) {
        return false;
    }
}
