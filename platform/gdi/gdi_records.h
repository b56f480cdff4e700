// The records behind the GDI object handles: HPEN, HBRUSH, ... point to these (HGDIOBJ to their
// common base). Code outside the layer treats them as opaque and goes through the GDI calls.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>

#include <atomic>
#include <memory>
#include <vector>

class CGdiObject;

namespace vodid::gdi {

// A GDI object record. It lives while its creator has not deleted it or while a device context holds
// it selected (each selection is one reference), so deleting a selected object never leaves the
// device context with a dangling object. Stock objects are never freed.
struct GdiObjectData {
    explicit GdiObjectData(DWORD type) : objType(type) {}
    virtual ~GdiObjectData();
    GdiObjectData(const GdiObjectData&) = delete;
    GdiObjectData& operator=(const GdiObjectData&) = delete;

    DWORD objType;
    int refs = 1;
    bool stock = false;
    bool deleted = false;
    CGdiObject* wrapper = nullptr;           // the C++ object that owns the handle, if any
    std::unique_ptr<CGdiObject> tempWrapper; // made by FromHandle when there is no owner
};

void addRef(GdiObjectData* obj);
void release(GdiObjectData* obj);

struct PenData : GdiObjectData {
    PenData() : GdiObjectData(OBJ_PEN) {}
    int style = PS_SOLID; // effective style: styled pens wider than 1 are solid
    int width = 0;
    COLORREF color = 0;
};

struct BrushData : GdiObjectData {
    BrushData() : GdiObjectData(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    QImage pattern; // BS_PATTERN: copy of the bitmap (RGB32)
    bool patternMono = false;
};

inline uint64_t nextSerial() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

struct FontData : GdiObjectData {
    FontData() : GdiObjectData(OBJ_FONT) {}
    LOGFONT lf{};
    uint64_t serial = nextSerial();
    // Family, style and weight (the size is set per device context), made on first use because Qt
    // fonts need the application object.
    bool baseReady = false;
    QFont base;
    double cellPerEm = 1.15; // cell height (ascent + descent) per pixel of character height
};

struct BitmapData : GdiObjectData {
    BitmapData() : GdiObjectData(OBJ_BITMAP) {}
    QImage image; // always Format_RGB32; a monochrome bitmap holds only black and white
    bool mono = false;
    DcData* selectedIn = nullptr; // a bitmap can be selected into one memory DC at a time
};

struct RegionData : GdiObjectData {
    RegionData() : GdiObjectData(OBJ_REGION) {}
    QRegion region;
};

struct PaletteData : GdiObjectData {
    PaletteData() : GdiObjectData(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

} // namespace vodid::gdi
