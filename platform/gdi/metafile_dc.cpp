/*
 * Records drawing calls into a QPicture and replays them into other DCs. Create and CreateEnhanced
 * attach a fresh metafile DC, the inherited CDC calls draw into it, and Close or CloseEnhanced
 * ends the recording and hands the metafile to the caller, who frees it with DeleteMetaFile. Each
 * object records one metafile at a time.
 */
#include "platform/gdi/metafile_dc.h"

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"

using namespace vodid::gdi;

namespace {
HDC newMetafileDC(bool enhanced, LPCRECT frame) {
    ensureGuiApp();
    // Starts with the stock pen, brush, font and palette selected, so drawing works before the
    // caller selects anything.
    auto* d = new DcData(DcKind::Metafile);
    d->st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    d->st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    d->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    d->st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    d->technology = DT_RASDISPLAY;
    d->metafile = std::make_unique<MetaFileData>();
    d->metafile->enhanced = enhanced;
    if (frame) d->metafile->frame = *frame;
    d->rasterOps = false;
    return d;
}

HMETAFILE closeMetafile(CMetaFileDC* self, const CString& fileName) {
    // Detaching first leaves the CMetaFileDC empty, so it can record again and a second Close
    // returns null.
    HDC dc = self->Detach();
    if (!dc || dc->kind != DcKind::Metafile) {
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    dc->endPaint();
    // Ownership leaves the DC before DeleteDC, otherwise the recording would be destroyed with it.
    HMETAFILE mf = dc->metafile.release();
    DeleteDC(dc);
    if (!fileName.IsEmpty()) mf->picture.save(toQString(fileName.GetString()));
    return mf;
}
} // namespace

CMetaFileDC::~CMetaFileDC() {
    // A recording never closed is discarded; the empty name keeps it from being written to
    // m_fileName.
    if (m_hDC && m_hDC->kind == DcKind::Metafile) DeleteMetaFile(closeMetafile(this, CString()));
}

BOOL CMetaFileDC::Create(LPCTSTR fileName) {
    if (m_hDC) return FALSE;
    m_fileName = fileName ? CString(fileName) : CString();
    return Attach(newMetafileDC(false, nullptr));
}

BOOL CMetaFileDC::CreateEnhanced(CDC*, LPCTSTR fileName, LPCRECT frame, LPCTSTR) {
    if (m_hDC) return FALSE;
    m_fileName = fileName ? CString(fileName) : CString();
    return Attach(newMetafileDC(true, frame));
}

HMETAFILE CMetaFileDC::Close() {
    return closeMetafile(this, m_fileName);
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
    return closeMetafile(this, m_fileName);
}

BOOL DeleteMetaFile(HMETAFILE mf) {
    delete mf;
    return mf != nullptr;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE mf) {
    return DeleteMetaFile(mf);
}

BOOL CDC::PlayMetaFile(HMETAFILE mf) {
    if (!m_hDC || !mf) return FALSE;
    QPainter* p = m_hDC->preparePlain();
    if (!p) return FALSE;
    p->save();
    // Puts the picture's origin at logical (0, 0); nothing is scaled.
    p->translate(m_hDC->toDev(0, 0));
    p->drawPicture(0, 0, mf->picture);
    p->restore();
    return TRUE;
}

BOOL CDC::PlayMetaFile(HENHMETAFILE mf, LPCRECT bounds) {
    if (!m_hDC || !mf) return FALSE;
    if (!bounds) return PlayMetaFile(mf);
    QPainter* p = m_hDC->preparePlain();
    if (!p) return FALSE;
    QRect target = m_hDC->toDevRect(bounds->left, bounds->top, bounds->right, bounds->bottom);
    QRect src = mf->picture.boundingRect();
    p->save();
    p->translate(target.topLeft());
    // An empty picture has no size to divide by, so it is only moved.
    if (src.width() > 0 && src.height() > 0) {
        // Fits the picture's bounding box to the target. A 100x50 picture at (10, 20) played into
        // 200x100 at (30, 40) is scaled by 2, and its corner (10, 20) lands on (30, 40).
        p->scale(double(target.width()) / src.width(), double(target.height()) / src.height());
        p->translate(-src.topLeft());
    }
    p->drawPicture(0, 0, mf->picture);
    p->restore();
    return TRUE;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE mf) {
    return dc ? CDC::FromHandle(dc)->PlayMetaFile(mf) : FALSE;
}
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, LPCRECT bounds) {
    return dc ? CDC::FromHandle(dc)->PlayMetaFile(mf, bounds) : FALSE;
}

namespace vodid::gdi {
// The picture still belongs to the metafile, so the pointer is valid only until DeleteMetaFile.
const QPicture* pictureOf(HMETAFILE mf) {
    return mf ? &mf->picture : nullptr;
}
} // namespace vodid::gdi
