// CMetaFileDC: records drawing into a metafile (a QPicture) that can be played into any DC.
// Metafiles are kept in memory; a file name given to Create is written when the metafile is closed,
// in Qt's picture format.
#pragma once

#include "platform/gdi/dc.h"

class QPicture;

class CMetaFileDC : public CDC {
public:
    CMetaFileDC() = default;
    ~CMetaFileDC() override;

    BOOL Create(LPCTSTR fileName = nullptr);
    // The frame (in 0.01 mm, or null) is kept with the metafile; refDC is the reference device.
    BOOL CreateEnhanced(CDC* refDC, LPCTSTR fileName, LPCRECT frame, LPCTSTR description);
    HMETAFILE Close();
    HENHMETAFILE CloseEnhanced();

private:
    CString m_fileName;
};

BOOL DeleteMetaFile(HMETAFILE metafile);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, LPCRECT bounds);

namespace vodid::gdi {
// The recording of a closed metafile.
const QPicture* pictureOf(HMETAFILE metafile);
} // namespace vodid::gdi
