// Handing an interface from one thread to another (CoMarshalInterThreadInterfaceInStream and
// CoGetInterfaceAndReleaseStream). Unmarshalled in the apartment it came from, or when the object is
// agile (IAgileObject, free-threaded), the caller gets the object itself; otherwise a proxy whose calls run
// on the object's apartment thread. Proxies exist for IUnknown, IDispatch (also answering the object's
// dispinterfaces; interface arguments and results are proxied in turn), IConnectionPointContainer and
// IConnectionPoint (sinks advised from a single-threaded apartment receive their events on its thread), and
// for every interface whose proxy factory is registered (register_apartment_proxy). Vtable interfaces
// without a factory are not answered across apartments (E_NOINTERFACE).
//
// Calls into objects of the multithreaded apartment are made directly from any thread.
#pragma once

#include <functional>

#include "platform/com/apartment.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

// {94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}: objects that may be called from any apartment.
inline constexpr IID IID_IAgileObject = {
    0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
class IAgileObject : public IUnknown {};
VODID_INTERFACE_IID(IAgileObject, IID_IAgileObject)

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm);
// Reads the stream written by CoMarshalInterThreadInterfaceInStream, releases it and returns the
// interface (object or proxy) for the calling thread's apartment. The stream can be unmarshalled once.
HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv);

namespace vodid::com {

// Makes a proxy for one interface of an object living in apartment `home`: the proxy's methods must run
// the real calls through call_in_apartment(home, ...). `outer` is the proxy's identity: the proxy part
// forwards QueryInterface, AddRef and Release to it. Returns the interface pointer in *ppv and how to
// delete the part (when the proxy goes) in *destroy.
using ApartmentProxyFactory = HRESULT (*)(IUnknown* outer, IUnknown* target, const ApartmentPtr& home,
                                          void** ppv, void (**destroy)(void*));
void register_apartment_proxy(REFIID iid, ApartmentProxyFactory factory);

// The proxy object for `target` (its IUnknown) living in `home`, as CoGetInterfaceAndReleaseStream makes.
HRESULT create_apartment_proxy(IUnknown* target, const ApartmentPtr& home, REFIID riid, void** ppv);

} // namespace vodid::com
