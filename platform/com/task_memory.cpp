/*
 * Serves task memory from the C heap.
 */
#include <cstdlib>

#include "platform/com/stream.h"

void* CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

void* CoTaskMemRealloc(void* pv, SIZE_T cb) {
    // At least one byte, since realloc(pv, 0) may free pv.
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void* pv) {
    std::free(pv);
}
