// The client-side faces of the contract's dual and custom interfaces for objects in the other
// process: each method becomes an Invoke message by its DISPID.
#pragma once

namespace dastrell {

// Registers the faces of IVodidServer, IVodidItem, IVodidDataReduction and IStatusInfo (idempotent).
void registerProxyFaces();

} // namespace dastrell
