// The records behind the GDI handles. Only the layer's own sources include this header.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>

namespace vodid::gdi {

// Intrusive reference to a GDI record, used by device-context state.
template <class T> class GdiRef {
public:
    GdiRef() = default;
    GdiRef(T* p) : m_p(p) { addRef(m_p); }
    GdiRef(const GdiRef& o) : m_p(o.m_p) { addRef(m_p); }
    GdiRef& operator=(const GdiRef& o) {
        if (o.m_p != m_p) {
            addRef(o.m_p);
            release(m_p);
            m_p = o.m_p;
        }
        return *this;
    }
    ~GdiRef() { release(m_p); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// ---- helpers shared by the layer's sources -----------------------------------------------------
inline QColor toQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline QRgb toQRgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF fromQRgb(QRgb c) {
    return RGB(qRed(c), qGreen(c), qBlue(c));
}
// The colour a monochrome surface shows for c: the nearer of black and white.
inline COLORREF monoColor(COLORREF c) {
    return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 383 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}
inline QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QString toQString(LPCTSTR text, int count = -1);
// Keeps a deleted object that a DC is letting go of alive a while longer (see gdi_object.cpp).
void keepOrphanForAWhile(GdiObjectData* obj);
// 8x8 monochrome pattern of a hatch style: bit set = line pixel.
const QImage& hatchPattern(int style);
// The font's family, style and weight, made on first use.
const QFont& baseFont(FontData* font);
bool dcIsMonochrome(HDC dc);
// A copy of the surface of a memory DC (null for other DCs).
QImage dcImage(HDC dc);

} // namespace vodid::gdi
