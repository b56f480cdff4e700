// IEnumVARIANT and a ready enumerator over a snapshot of VARIANTs (for-each loops of scripts).
#pragma once

#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class IEnumVARIANT : public IUnknown {
public:
    // Hands out up to celt items (each a copy the caller clears). S_OK when celt were returned, S_FALSE
    // when the end came first. Without pCeltFetched only celt 1 is allowed (E_INVALIDARG otherwise).
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};
VODID_INTERFACE_IID(IEnumVARIANT, IID_IEnumVARIANT)

namespace vodid::com {

// An enumerator over copies of `items` (the caller keeps its own). Clones share the snapshot and start at
// the clone's position.
HRESULT CreateVariantEnumerator(const std::vector<VARIANT>& items, IEnumVARIANT** ppEnum);

} // namespace vodid::com
