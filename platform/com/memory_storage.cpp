// A storage in memory: named memory streams (names compared without regard to case) and the class id
// set on it. Every open of a stream is a clone with its own position over the same bytes.
#include <map>
#include <string>

#include "platform/base/cstring.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/simple_unknown.h"

namespace {

// Names that differ in case alone are "not less" both ways round, so the map takes "Data" and
// "DATA" as one key and keeps the spelling that was inserted.
struct NoCase {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return CString(a.c_str()).CompareNoCase(b.c_str()) < 0;
    }
};

// The map holds one reference on each stream: CreateStream hands it over, and replacing or
// destroying the stream, or the end of the storage, gives it back. The map has no lock of its own.
class MemoryStorage final : public vodid::com::SimpleUnknown<IStorage> {
public:
    ~MemoryStorage() override {
        for (auto& [name, stream] : m_streams)
            stream->Release();
    }

    HRESULT CreateStream(LPCOLESTR name, DWORD grfMode, DWORD, DWORD, IStream** pp) override {
        if (!pp) return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        if (!name || !*name) return STG_E_INVALIDNAME;
        auto it = m_streams.find(name);
        if (it != m_streams.end()) {
            // Without STGM_CREATE an existing stream is refused and stays untouched.
            if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            // Streams opened earlier share the old bytes and go on reading them, while the name
            // moves to a new, empty stream.
            it->second->Release();
            m_streams.erase(it);
        }
        IStream* s = nullptr;
        HRESULT hr = vodid::CreateMemoryStream(&s);
        if (FAILED(hr)) return hr;
        m_streams[name] = s;
        // The reference from CreateMemoryStream now belongs to the map; this second one is the
        // caller's. Both mean the same object, so the creator's writes move the stored position
        // too.
        s->AddRef();
        *pp = s;
        return S_OK;
    }
    HRESULT OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** pp) override {
        if (!pp) return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        if (!name) return STG_E_INVALIDNAME;
        auto it = m_streams.find(name);
        if (it == m_streams.end()) return STG_E_FILENOTFOUND;
        HRESULT hr = it->second->Clone(pp);
        if (FAILED(hr)) return hr;
        // A clone starts at the stored stream's position: after the creator wrote 10 bytes it
        // would begin at 10, so it is rewound to 0.
        LARGE_INTEGER zero{};
        return (*pp)->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    HRESULT CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage** pp) override { return none(pp); }
    HRESULT OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage** pp) override { return none(pp); }
    HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Commit(DWORD) override { return S_OK; } // direct mode: nothing pending
    HRESULT Revert() override { return S_OK; }
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** pp) override {
        if (pp) *pp = nullptr;
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT DestroyElement(LPCOLESTR name) override {
        // A null name becomes end(), so that the one test below covers it and an unknown name.
        auto it = name ? m_streams.find(name) : m_streams.end();
        if (it == m_streams.end()) return STG_E_FILENOTFOUND;
        it->second->Release();
        m_streams.erase(it);
        return S_OK;
    }
    HRESULT RenameElement(LPCOLESTR, LPCOLESTR) override { return STG_E_INVALIDFUNCTION; }
    HRESULT SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT SetClass(REFCLSID clsid) override {
        m_clsid = clsid;
        return S_OK;
    }
    HRESULT SetStateBits(DWORD, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* p, DWORD) override {
        if (!p) return STG_E_INVALIDPOINTER;
        *p = STATSTG{};
        // The cleared structure leaves the name null whatever the flags ask, so the caller has no
        // string to free.
        p->type = STGTY_STORAGE;
        p->clsid = m_clsid;
        p->grfMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        return S_OK;
    }

private:
    static HRESULT none(IStorage** pp) {
        // Cleared although the call fails, so that the caller is not left with a stale pointer.
        if (pp) *pp = nullptr;
        return STG_E_INVALIDFUNCTION;
    }
    std::map<std::u16string, IStream*, NoCase> m_streams;
    CLSID m_clsid = CLSID_NULL;
};

} // namespace

namespace vodid::com {
HRESULT CreateMemoryStorage(IStorage** ppStg) {
    if (!ppStg) return E_POINTER;
    *ppStg = new (std::nothrow) MemoryStorage;
    return *ppStg ? S_OK : E_OUTOFMEMORY;
}
} // namespace vodid::com

HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid) {
    if (!pStg || !pclsid) return E_INVALIDARG;
    STATSTG st{};
    // STATFLAG_NONAME spares freeing a name. A memory storage on which SetClass was not called
    // gives S_OK with CLSID_NULL.
    HRESULT hr = pStg->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *pclsid = st.clsid;
    return S_OK;
}

HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid) {
    if (!pStg) return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}
