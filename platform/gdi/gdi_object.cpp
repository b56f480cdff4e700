/*
 * Counts references to GDI records, pairs each handle with its C++ object and implements the
 * handle calls common to all object kinds. A record starts with one reference, its creator's;
 * DeleteObject marks it deleted and drops that one, so the memory goes when the last holder
 * releases it. CGdiObject::DeleteObject detaches first and then takes the same path. FromHandle
 * goes the other way, from handle to object, and makes a borrowed wrapper when no owner is
 * registered.
 */
#include "platform/gdi/gdi_object.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/region.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace vodid::gdi {

GdiObjectData::~GdiObjectData() = default;

void addRef(GdiObjectData* obj) {
    if (obj) ++obj->refs;
}

void release(GdiObjectData* obj) {
    // Stock records ignore releases, so their count may grow but never frees them.
    if (!obj || obj->stock) return;
    if (--obj->refs == 0) delete obj;
}

void keepOrphanForAWhile(GdiObjectData* obj) {
    // A deleted object that a DC just let go of: callers may still hold the wrapper that the
    // selection returned (to select it back), so it is freed only after later orphans.
    if (!obj || !obj->deleted || obj->stock) return;
    thread_local struct Orphans {
        std::deque<GdiObjectData*> list;
        ~Orphans() {
            for (auto* o : list)
                release(o);
        }
    } orphans;
    // The list takes its own reference, so the record outlives the DC's release. With 64 already
    // queued, the next one pushes out the oldest; the rest are released when the thread ends.
    addRef(obj);
    orphans.list.push_back(obj);
    if (orphans.list.size() > 64) {
        release(orphans.list.front());
        orphans.list.pop_front();
    }
}

QString toQString(LPCTSTR text, int count) {
    if (!text) return QString();
    if (count < 0) return QString::fromUtf16(text);
    return QString::fromUtf16(text, count);
}

} // namespace vodid::gdi

using namespace vodid::gdi;

CGdiObject::~CGdiObject() {
    // A borrowed wrapper is destroyed by its own record's destructor, so calling DeleteObject here
    // would re-enter a record that is already going away.
    if (m_borrowed)
        m_hObject = nullptr;
    else
        DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    if (!h) return nullptr;
    if (h->wrapper) return h->wrapper;
    if (!h->tempWrapper) {
        std::unique_ptr<CGdiObject> w;
        // The wrapper must have the real derived type, because callers such as
        // CPalette::FromHandle downcast the result with static_cast.
        switch (h->objType) {
        case OBJ_PEN:
            w = std::make_unique<CPen>();
            break;
        case OBJ_BRUSH:
            w = std::make_unique<CBrush>();
            break;
        case OBJ_FONT:
            w = std::make_unique<CFont>();
            break;
        case OBJ_BITMAP:
            w = std::make_unique<CBitmap>();
            break;
        case OBJ_REGION:
            w = std::make_unique<CRgn>();
            break;
        case OBJ_PAL:
            w = std::make_unique<CPalette>();
            break;
        default:
            w = std::make_unique<CGdiObject>();
            break;
        }
        w->m_hObject = h;
        w->m_borrowed = true;
        h->tempWrapper = std::move(w);
    }
    return h->tempWrapper.get();
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h) return FALSE;
    // Creating into an object that already owns a handle replaces (and deletes) the old one.
    if (m_hObject && m_hObject != h) DeleteObject();
    m_hObject = h;
    m_borrowed = false;
    // The first owner stays registered. Stock records are shared by many objects, so none of them
    // is registered.
    if (!h->wrapper && !h->stock) h->wrapper = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h && h->wrapper == this) h->wrapper = nullptr;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject || m_borrowed) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(::GetStockObject(index));
}

int CGdiObject::GetObject(int count, LPVOID buffer) const {
    return ::GetObject(m_hObject, count, buffer);
}

UINT CGdiObject::GetObjectType() const {
    return ::GetObjectType(m_hObject);
}

BOOL DeleteObject(HGDIOBJ h) {
    if (!h) return FALSE;
    if (h->stock) return TRUE;
    if (h->deleted) return FALSE;
    h->deleted = true;
    // Clears the owner's pointer, so its destructor does not delete the handle a second time.
    if (h->wrapper) {
        h->wrapper->m_hObject = nullptr;
        h->wrapper = nullptr;
    }
    release(h);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    return h ? h->objType : 0;
}

namespace {
template <class T> int copyOut(const T& value, int count, LPVOID buffer) {
    // A null buffer asks for the size needed; a short one receives only the first count bytes.
    if (!buffer) return static_cast<int>(sizeof(T));
    int n = std::min<int>(count, static_cast<int>(sizeof(T)));
    if (n <= 0) return 0;
    std::memcpy(buffer, &value, static_cast<size_t>(n));
    return n;
}
} // namespace

int GetObject(HGDIOBJ h, int count, LPVOID buffer) {
    if (!h) return 0;
    switch (h->objType) {
    case OBJ_PEN: {
        auto* p = static_cast<PenData*>(h);
        LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
        return copyOut(lp, count, buffer);
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<BrushData*>(h);
        LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
        return copyOut(lb, count, buffer);
    }
    case OBJ_FONT:
        return copyOut(static_cast<FontData*>(h)->lf, count, buffer);
    case OBJ_BITMAP: {
        auto* b = static_cast<BitmapData*>(h);
        BITMAP bm{};
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->mono ? 1 : 32;
        // Monochrome rows are padded to 16 bits: width 17 gives (17 + 15) / 16 * 2 = 4 bytes,
        // width 16 gives 2.
        bm.bmWidthBytes = b->mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        return copyOut(bm, count, buffer);
    }
    case OBJ_PAL: {
        WORD n = static_cast<WORD>(static_cast<PaletteData*>(h)->entries.size());
        return copyOut(n, count, buffer);
    }
    default:
        return 0;
    }
}
