// Font objects and their holder. A font object (OleCreateFontIndirect) is one COM object answering IFont,
// IFontDisp (the DISPID_FONT_* properties), IPersistStream and IConnectionPointContainer (its
// IPropertyNotifySink connections hear every change by DISPID). `CFontHolder` keeps one font object for a
// control's font property: it connects the control's notification sink to the font, hands out the font's
// handle for a device ratio and selects it into a CDC.
//
//   CFontHolder m_TextFont{&m_xFontNotification};
//   PX_Font(pPX, u"TextFont", m_TextFont, &kDefaultTextFont);
//   CFont* old = m_TextFont.Select(pDC, rcBounds.Height(), HIMETRIC height);
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/ole_interfaces.h"
#include "platform/gdi/gdi_object.h"

class CDC;
class CFont;

// A new font object for the description (the system's default sans 8 pt when lpFontDesc is null).
HRESULT OleCreateFontIndirect(LPFONTDESC lpFontDesc, REFIID riid, LPVOID* lplpvObj);

namespace vodid::ui {
// The LOGFONT a font object stands for at the given ratio (logical units per HIMETRIC height); false
// for an object that is not the layer's font object.
bool fontObjectLogFont(IFont* font, LONG cyLogical, LONG cyHimetric, LOGFONT& out);
} // namespace vodid::ui

class CFontHolder {
public:
    // pNotify: the sink connected to every font the holder takes (may be null).
    explicit CFontHolder(IPropertyNotifySink* pNotify);
    ~CFontHolder();
    CFontHolder(const CFontHolder&) = delete;
    CFontHolder& operator=(const CFontHolder&) = delete;

    // A new font object: a clone of the ambient font when given, else from pFontDesc (null: the default
    // description), replacing the one held.
    void InitializeFont(const FONTDESC* pFontDesc = nullptr, LPDISPATCH pFontDispAmbient = nullptr);
    // Takes pNewFont (with a reference of the holder's own; null releases) and connects the sink to it.
    void SetFont(LPFONT pNewFont);
    // Disconnects and releases the font.
    void ReleaseFont();

    // The font's handle at the screen's ratio (96 dpi) / at the given ratio; null without a font. The
    // handle belongs to the font object.
    HFONT GetFontHandle();
    HFONT GetFontHandle(LONG cyLogical, LONG cyHimetric);
    // Selects the font into pDC at the ratio; answers the previous font (null without a font).
    CFont* Select(CDC* pDC, LONG cyLogical, LONG cyHimetric);
    // "Name, size" as a property browser shows the font.
    BOOL GetDisplayString(CString& strValue);
    // The font's IFontDisp with a reference for the caller; null without a font.
    LPFONTDISP GetFontDispatch();
    void QueryTextMetrics(TEXTMETRIC* lptm);

    LPFONT m_pFont = nullptr;
    DWORD m_dwConnectCookie = 0;
    IPropertyNotifySink* m_pNotify = nullptr;
};
