// GDI constants, structures and handle types.
// Handles are opaque pointers to the layer's own objects: HDC to a device context, HPEN/HBRUSH/... to
// a GDI object record (reference counted, so that an object stays valid while a device context holds it).
#pragma once

#include "platform/base/win_types.h"

namespace vodid::gdi {
// Only declared here: HDC and BitmapData::selectedIn need just a pointer to it.
struct DcData;
// Both metafile handle types point to this one record, so they are the same C++ type and cannot
// tell overloads apart. Its enhanced flag keeps the difference.
struct MetaFileData;
} // namespace vodid::gdi

using HDC = vodid::gdi::DcData*;
using HMETAFILE = vodid::gdi::MetaFileData*;
using HENHMETAFILE = vodid::gdi::MetaFileData*;
using LPINT = INT*;

// The top byte is set, which RGB() never does, so this cannot be mistaken for a real colour, white
// (0x00FFFFFF) included.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
// Has the same value as CLR_INVALID; only the context of a call tells the two apart.
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
// The lower 24 bits are zero, so splitting it into components yields black. Compare with it before
// converting a colour.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;
#define GDI_ERROR 0xFFFFFFFFu
// Not null, so a plain null test lets it through. Compare with it before using the handle as a
// record pointer.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// ---- object types -----------------------------------------------------------------------------
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_METADC = 4, OBJ_PAL = 5, OBJ_FONT = 6,
                OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_METAFILE = 9, OBJ_MEMDC = 10, OBJ_EXTPEN = 11,
                OBJ_ENHMETADC = 12, OBJ_ENHMETAFILE = 13;

// ---- stock objects ----------------------------------------------------------------------------
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17,
              DC_BRUSH = 18, DC_PEN = 19;

// ---- pens -------------------------------------------------------------------------------------
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0x0F;

// Exchange form of a pen: CreatePenIndirect reads it and GetObject fills it from the record.
struct LOGPEN {
    // GetObject reports the effective style, so a PS_DASH pen created with width 3 reads back as
    // PS_SOLID.
    UINT lopnStyle;
    // y is ignored when a pen is created and set to 0 when one is read back.
    POINT lopnWidth; // x is the width
    COLORREF lopnColor;
};

// ---- brushes ----------------------------------------------------------------------------------
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_HATCHED = 2, BS_PATTERN = 3;
// These values have a meaning only with BS_HATCHED. HS_HORIZONTAL is 0, the same as an unset
// hatch, so look at the brush style first.
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;

// Exchange form of a brush; GetObject fills it from BrushData.
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized, as in Win32, where it can carry a handle; GetObject stores the record's int
    // hatch here, widened.
    ULONG_PTR lbHatch;
};

// ---- fonts ------------------------------------------------------------------------------------
constexpr int LF_FACESIZE = 32;
// Weights are ordered numbers rather than flags, so they can be compared: FW_SEMIBOLD (600) lies
// between FW_MEDIUM and FW_BOLD.
constexpr LONG FW_DONTCARE = 0, FW_THIN = 100, FW_EXTRALIGHT = 200, FW_LIGHT = 300, FW_NORMAL = 400,
               FW_REGULAR = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_EXTRABOLD = 800,
               FW_HEAVY = 900;
// ANSI_CHARSET is 0, so a zeroed LOGFONT asks for ANSI and not for DEFAULT_CHARSET, which has to
// be set explicitly.
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
// The defaults are all 0, so a zeroed LOGFONT already selects default precision, clipping and
// quality.
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0,
               DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4,
               CLEARTYPE_QUALITY = 5;
// Pitch sits in the low two bits and the family starts at bit 4, so one byte holds both:
// FIXED_PITCH | FF_MODERN is 0x01 | 0x30 = 0x31. Mask before comparing either part.
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0 << 4,
               FF_ROMAN = 1 << 4, FF_SWISS = 2 << 4, FF_MODERN = 3 << 4, FF_SCRIPT = 4 << 4,
               FF_DECORATIVE = 5 << 4;

// FontData stores this by value and GetObject copies its bytes out, so it must stay trivially
// copyable and be defined before gdi_records.h is included below.
struct LOGFONT {
    LONG lfHeight; // < 0: character height, > 0: cell height, 0: default
    // 0 leaves the width to follow from the height.
    LONG lfWidth;
    // 900 makes the text run straight up.
    LONG lfEscapement;  // tenths of a degree, counter-clockwise
    LONG lfOrientation; // tenths of a degree
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Has room for 31 characters and the terminating null.
    WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONTW = LOGFONT;
using LPLOGFONT = LOGFONT*;

// Measurements of a font as realised on a device, whereas LOGFONT holds what was asked for.
struct TEXTMETRIC {
    // The cell height, tmAscent + tmDescent.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Part of tmHeight. Subtracting it gives the character height: with tmHeight 16 and internal
    // leading 3, the matching lfHeight is -13.
    LONG tmInternalLeading;
    // Not part of tmHeight; add it to get the distance between lines.
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // The low four bits hold TMPF_ flags here, not the pitch values LOGFONT uses; the family bits
    // are in the same place in both.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRIC = TEXTMETRIC*;
// TMPF_FIXED_PITCH works against its name, as in Win32: the bit is set for a variable-pitch font
// and clear for a fixed-pitch one.
constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04;

// ---- bitmaps ----------------------------------------------------------------------------------
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes per row including padding, so step from row to row with this and not with a value
    // worked out from bmWidth.
    LONG bmWidthBytes;
    WORD bmPlanes;
    // GetObject reports 1 for a monochrome bitmap and 32 for others, although both are stored as
    // RGB32 images.
    WORD bmBitsPixel;
    // GetObject leaves this null, because the pixels live in the record's QImage.
    LPVOID bmBits;
};

// ---- palettes ---------------------------------------------------------------------------------
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    // Stored and returned unchanged by the palette functions.
    BYTE peFlags;
};
// Header of a variable-length block: palNumEntries entries follow, of which only the first is
// declared.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // Allocate sizeof(LOGPALETTE) plus room for the other entries. For 256 colours that is 8 + 255
    // * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
};
// Marks an RGB value with 2 in the top byte: PALETTERGB(255, 0, 0) is 0x020000FF. The low 24 bits
// remain an ordinary colour.
constexpr COLORREF PALETTERGB(int r, int g, int b) {
    return 0x02000000u | RGB(r, g, b);
}
// The low 16 bits are a palette position, not colour components: PALETTEINDEX(5) is 0x01000005,
// which would read as a very dark red if split like an RGB value.
constexpr COLORREF PALETTEINDEX(WORD i) {
    return 0x01000000u | i;
}

// ---- regions ----------------------------------------------------------------------------------
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = ERROR;
// Modes for combining two regions. RGN_DIFF depends on operand order, and RGN_COPY uses the first
// operand alone.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// Polygon fill rules: at the centre of a five-pointed star drawn in one stroke, ALTERNATE leaves a
// hole and WINDING fills it.
constexpr int ALTERNATE = 1, WINDING = 2;

// ---- device context modes ----------------------------------------------------------------------
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// Each code minus 1 is a truth table; from bit 3 down it gives the result for pen/destination 11,
// 10, 01 and 00. R2_COPYPEN is 13, so 12 = 1100: the result follows the pen. R2_XORPEN is 7, so 6
// = 0110: set where the two differ.
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
// In MM_TEXT a unit is one pixel and y grows downwards; in the fixed metric, English and twips
// modes y grows upwards. The last two take their scale from the window and viewport extents.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
              MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
constexpr int GM_COMPATIBLE = 1, GM_ADVANCED = 2;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Not independent bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24) contains
// TA_BOTTOM (8). Compare the masked value, as in (align & TA_CENTER) == TA_CENTER.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
               TA_BOTTOM = 8, TA_BASELINE = 24, TA_RTLREADING = 256;

// ---- text output ------------------------------------------------------------------------------
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
// DT_TOP and DT_LEFT are 0, so they can be recognised only by the absence of the other alignment
// bits. DT_VCENTER and DT_BOTTOM take effect only together with DT_SINGLELINE.
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
               DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
               DT_TABSTOP = 0x80, DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400,
               DT_NOPREFIX = 0x800, DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
               DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000,
               DT_WORD_ELLIPSIS = 0x40000, DT_NOFULLWIDTHCHARBREAK = 0x80000, DT_HIDEPREFIX = 0x100000,
               DT_PREFIXONLY = 0x200000;

// ---- raster operations ------------------------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;
// Moves the background operation's code from bits 16-23 to the top byte and keeps the foreground
// operation whole: MAKEROP4(SRCCOPY, PATCOPY) is 0xF0000000 | 0x00CC0020 = 0xF0CC0020.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) {
    return ((back << 8) & 0xFF000000u) | fore;
}

// ---- edges ------------------------------------------------------------------------------------
constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
               BDR_OUTER = 0x3, BDR_INNER = 0xC, EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
               EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
               EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
// The low four bits choose sides and combine freely, BF_RECT being all four; the bits from
// BF_MIDDLE up change how the edge is drawn.
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_TOPLEFT = BF_TOP | BF_LEFT,
               BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT, BF_RECT = 0xF, BF_MIDDLE = 0x800, BF_SOFT = 0x1000,
               BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;

// ---- device capabilities ----------------------------------------------------------------------
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMFONTS = 22, NUMCOLORS = 24,
              CURVECAPS = 28, LINECAPS = 30, POLYGONALCAPS = 32, TEXTCAPS = 34, CLIPCAPS = 36,
              RASTERCAPS = 38, ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90,
              SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
              PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113, SCALINGFACTORX = 114, SCALINGFACTORY = 115,
              VREFRESH = 116, DESKTOPVERTRES = 117, DESKTOPHORZRES = 118;
// Values for the TECHNOLOGY capability. They share the DT_ prefix with the text flags but are a
// separate set: DT_RASDISPLAY and DT_CENTER are both 1.
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5;
// Bits of the RASTERCAPS value; test them with a mask.
constexpr int RC_BITBLT = 1, RC_BANDING = 2, RC_SCALING = 4, RC_BITMAP64 = 8, RC_DI_BITMAP = 0x80,
              RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000;

// ---- system colours ---------------------------------------------------------------------------
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_DESKTOP = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
              COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
              COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16,
              COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19,
              COLOR_BTNHIGHLIGHT = 20, COLOR_3DHIGHLIGHT = 20, COLOR_3DHILIGHT = 20, COLOR_BTNHILIGHT = 20,
              COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
              COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
              COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30;

// ---- printing ---------------------------------------------------------------------------------
struct DOCINFO {
    int cbSize;
    LPCTSTR lpszDocName;
    LPCTSTR lpszOutput; // file to print to (a PDF here), or null
    LPCTSTR lpszDatatype;
    DWORD fwType;
};
using LPDOCINFO = DOCINFO*;
using ABORTPROC = BOOL (*)(HDC, int);
constexpr int SP_ERROR = -1;

// ---- object handles -----------------------------------------------------------------------------
#include "platform/gdi/gdi_records.h"

using HGDIOBJ = vodid::gdi::GdiObjectData*;
using HPEN = vodid::gdi::PenData*;
using HBRUSH = vodid::gdi::BrushData*;
using HFONT = vodid::gdi::FontData*;
using HBITMAP = vodid::gdi::BitmapData*;
using HRGN = vodid::gdi::RegionData*;
using HPALETTE = vodid::gdi::PaletteData*;
