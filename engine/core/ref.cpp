/*
 * Drops one reference; fetch_sub returns the old count, so an old count of 1 means delete.
 */
#include "engine/core/ref.h"

void CQCRef::release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) delete this;
}
