// CGdiObject: the C++ owner of one GDI handle, base of CPen, CBrush, CFont, CBitmap, CRgn, CPalette.
#pragma once

#include "platform/gdi/gdi_types.h"

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // The object that owns the handle, or a wrapper that lives as long as the handle's record.
    static CGdiObject* FromHandle(HGDIOBJ h);

    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);
    BOOL UnrealizeObject() { return m_hObject != nullptr; }
    int GetObject(int count, LPVOID buffer) const;
    UINT GetObjectType() const;

protected:
    friend struct vodid::gdi::GdiObjectData;
    bool m_borrowed = false; // a FromHandle wrapper: never deletes the handle
};

// ---- Win32 functions on handles ----------------------------------------------------------------
BOOL DeleteObject(HGDIOBJ h);
int GetObject(HGDIOBJ h, int count, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ h);
HGDIOBJ GetStockObject(int index);
