/*
 * Stores a class id as raw bytes in a stream, and implements a property bag held in a vector.
 * Write finds or appends an entry and copies the value in; Read looks the entry up, converts a
 * local copy and hands that over. The contents function recognises this bag through a private
 * interface id and copies its entries out in order.
 */
#include "platform/com/persist.h"

#include <atomic>
#include <new>
#include <vector>

#include "platform/com/type_info.h"
#include "platform/com/simple_unknown.h"

HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) {
    if (!pStm) return E_INVALIDARG;
    ULONG written = 0;
    HRESULT hr = pStm->Write(&rclsid, sizeof(CLSID), &written);
    if (FAILED(hr)) return hr;
    // A short write can come with a success code, so the count is checked as well.
    return written == sizeof(CLSID) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) {
    if (!pStm || !pclsid) return E_INVALIDARG;
    ULONG read = 0;
    HRESULT hr = pStm->Read(pclsid, sizeof(CLSID), &read);
    if (FAILED(hr)) return hr;
    return read == sizeof(CLSID) ? S_OK : STG_E_READFAULT;
}

namespace {

// {5B1E2A10-7C3D-4E5F-8A9B-0C1D2E3F4A5B}: recognises the bag of this module.
constexpr IID IID_MemoryPropertyBag = {
    0x5B1E2A10, 0x7C3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

class MemoryPropertyBag final : public vodid::com::SimpleUnknown<IPropertyBag, IID_MemoryPropertyBag> {
public:
    HRESULT Read(LPCOLESTR name, VARIANT* pVar, IErrorLog*) override {
        if (!name || !pVar) return E_POINTER;
        const Entry* e = find(name);
        if (!e) return E_INVALIDARG;
        const VARTYPE want = pVar->vt;
        VARIANT copy;
        VariantInit(&copy);
        // Conversion works on a local copy, so a failed Read leaves pVar as the caller passed it
        // and the stored value keeps its type.
        HRESULT hr = VariantCopy(&copy, &e->value);
        if (FAILED(hr)) return hr;
        if (want != VT_EMPTY && copy.vt != want) {
            hr = VariantChangeType(&copy, &copy, 0, want);
            if (FAILED(hr)) {
                VariantClear(&copy);
                return hr;
            }
        }
        // The caller's variant is cleared here, so its value must be valid for the type it asks
        // for: VT_BSTR needs a null or real string pointer.
        VariantClear(pVar);
        *pVar = copy;
        return S_OK;
    }
    HRESULT Write(LPCOLESTR name, VARIANT* pVar) override {
        if (!name || !pVar) return E_POINTER;
        Entry* e = find(name);
        if (!e) {
            entries_.push_back(Entry{name, {}});
            // VariantCopyInd below clears its target first, so a new entry must already hold a
            // valid empty variant.
            VariantInit(&entries_.back().value);
            e = &entries_.back();
        }
        return VariantCopyInd(&e->value, pVar);
    }

    struct Entry {
        std::u16string name;
        VARIANT value;
    };
    std::vector<Entry> entries_;

private:
    ~MemoryPropertyBag() override {
        for (Entry& e : entries_)
            VariantClear(&e.value);
    }
    Entry* find(LPCOLESTR name) {
        for (Entry& e : entries_)
            if (vodid::com::names_equal_nocase(e.name.c_str(), name)) return &e;
        return nullptr;
    }
};

} // namespace

namespace vodid::com {

HRESULT CreateMemoryPropertyBag(IPropertyBag** pp) {
    if (!pp) return E_POINTER;
    *pp = new (std::nothrow) MemoryPropertyBag();
    return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoryPropertyBagContents(IPropertyBag* bag, std::vector<std::pair<std::u16string, VARIANT>>& out) {
    if (!bag) return E_POINTER;
    void* p = nullptr;
    if (FAILED(bag->QueryInterface(IID_MemoryPropertyBag, &p))) return E_INVALIDARG;
    auto* m = static_cast<MemoryPropertyBag*>(static_cast<IPropertyBag*>(p));
    // This only empties the vector; variants left in it by an earlier call must be cleared by the
    // caller beforehand.
    out.clear();
    for (const auto& e : m->entries_) {
        VARIANT v;
        VariantInit(&v);
        VariantCopy(&v, &e.value);
        out.emplace_back(e.name, v);
    }
    m->Release();
    return S_OK;
}

} // namespace vodid::com
