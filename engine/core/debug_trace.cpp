#include "engine/core/debug_trace.h"

#include "platform/base/debug_trace.h"

void QCDebugTraceText(std::u16string text) {
    if (text.size() > size_t(kQCDebugTraceMaxLength)) {
        size_t cut = size_t(kQCDebugTraceMaxLength);
        // Never leave half of a surrogate pair at the end.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text.resize(cut);
    }
    OutputDebugStringW(text.c_str());
}
