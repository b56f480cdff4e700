/*
 * Copies a list of VARIANTs once and hands the copies out through IEnumVARIANT.
 * CreateVariantEnumerator builds the snapshot, and clones share it through a shared_ptr while
 * keeping a position of their own. Nothing here changes the snapshot after creation, so advancing
 * one enumerator does not move another.
 */
#include "platform/com/enum_variant.h"
#include "platform/com/simple_unknown.h"

#include <atomic>
#include <memory>
#include <new>

namespace {

// Owns the copied VARIANTs and clears them when the last enumerator lets go, or when creation
// fails halfway.
struct Snapshot {
    std::vector<VARIANT> items;
    ~Snapshot() {
        for (VARIANT& v : items)
            VariantClear(&v);
    }
};

class VariantEnumerator final : public vodid::com::SimpleUnknown<IEnumVARIANT> {
public:
    VariantEnumerator(std::shared_ptr<Snapshot> s, size_t pos) : snap_(std::move(s)), pos_(pos) {}

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (fetched)
            *fetched = 0;
        else if (celt > 1)
            return E_INVALIDARG;
        if (celt && !rgVar) return E_POINTER;
        // Slots start as VT_EMPTY because VariantCopy clears its destination first, and slots past
        // the end stay empty. With 5 items at position 3, Next(4) copies 2, sets fetched to 2 and
        // returns S_FALSE.
        for (ULONG i = 0; i < celt; ++i)
            VariantInit(&rgVar[i]);
        ULONG n = 0;
        while (n < celt && pos_ < snap_->items.size()) {
            HRESULT hr = VariantCopy(&rgVar[n], &snap_->items[pos_]);
            if (FAILED(hr)) return hr;
            ++pos_;
            ++n;
            if (fetched) *fetched = n;
        }
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        // Comparing with what is left avoids overflow in pos_ + celt. From position 3 of 5,
        // Skip(3) stops at 5 with S_FALSE.
        const size_t left = snap_->items.size() - std::min(pos_, snap_->items.size());
        if (celt > left) {
            pos_ = snap_->items.size();
            return S_FALSE;
        }
        pos_ += celt;
        return S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** pp) override {
        if (!pp) return E_POINTER;
        *pp = new (std::nothrow) VariantEnumerator(snap_, pos_);
        return *pp ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~VariantEnumerator() = default;
    std::shared_ptr<Snapshot> snap_;
    size_t pos_;
};

} // namespace

namespace vodid::com {

HRESULT CreateVariantEnumerator(const std::vector<VARIANT>& items, IEnumVARIANT** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto snap = std::make_shared<Snapshot>();
    snap->items.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        VariantInit(&snap->items[i]);
        HRESULT hr = VariantCopy(&snap->items[i], &items[i]);
        if (FAILED(hr)) return hr;
    }
    *pp = new (std::nothrow) VariantEnumerator(std::move(snap), 0);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace vodid::com
