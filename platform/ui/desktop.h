// The desktop: the work area and the message font (SystemParametersInfo), and the image of a window
// as the screen shows it, with its child windows.
#pragma once

#include "platform/base/geometry.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

class QImage;

constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETWORKAREA = 0x0030;

struct NONCLIENTMETRICS {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONT lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONT lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONT lfMenuFont;
    LOGFONT lfStatusFont;
    LOGFONT lfMessageFont;
};
using NONCLIENTMETRICSW = NONCLIENTMETRICS;

// SPI_GETWORKAREA: a RECT, the primary screen's available area. SPI_GETNONCLIENTMETRICS: a
// NONCLIENTMETRICS whose cbSize is set. FALSE for anything else.
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);
#define SystemParametersInfoW SystemParametersInfo

namespace vodid::ui {
// The window's client area with its child windows as they are shown now; null image for a dead
// window.
QImage windowImageWithChildren(HWND h);
} // namespace vodid::ui
