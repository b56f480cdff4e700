// Persistence of the control: its own properties, then the whole chart as one property-node tree
// "GRAPH_CONTENTS" (the pens' samples never travel). Binary persistence carries the tree as one blob (a
// 4-byte count and the object stream's bytes); property bags carry its text form as "TProp[k]" lines.
#include "control/trend_ctrl.h"

#include "engine/core/debug_trace.h"
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "platform/com/stream.h"
#include "platform/ui/cursor.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr LONG kControlVersion = 0x00070000;
constexpr const char16_t* kGraphContents = u"GRAPH_CONTENTS";

CString textPropertyName(int k) {
    CString name;
    name.Format(u"TProp[%d]", k);
    return name;
}

// The bytes of a chart blob (count, then bytes), locked while the view lives; no bytes for a blob that
// does not hold as many bytes as its count says.
class BlobView {
public:
    explicit BlobView(HGLOBAL blob) : m_blob(blob) {
        if (!blob) return;
        const SIZE_T total = GlobalSize(blob);
        const auto* p = static_cast<const BYTE*>(GlobalLock(blob));
        if (!p) return;
        m_locked = true;
        ULONG size = 0;
        if (total >= 4) std::memcpy(&size, p, 4);
        if (total < 4 || size == 0 || size > total - 4) return;
        m_bytes = p + 4;
        m_size = size;
    }
    ~BlobView() {
        if (m_locked) GlobalUnlock(m_blob);
    }
    BlobView(const BlobView&) = delete;
    BlobView& operator=(const BlobView&) = delete;

    const BYTE* bytes() const { return m_bytes; }
    ULONG size() const { return m_size; }

private:
    HGLOBAL m_blob;
    bool m_locked = false;
    const BYTE* m_bytes = nullptr;
    ULONG m_size = 0;
};

HGLOBAL allocBlob(const void* bytes, ULONG size) {
    HGLOBAL blob = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size) + 4);
    auto* p = blob ? static_cast<BYTE*>(GlobalLock(blob)) : nullptr;
    if (!p) {
        if (blob) GlobalFree(blob);
        return nullptr;
    }
    std::memcpy(p, &size, 4);
    if (size) std::memcpy(p + 4, bytes, size);
    GlobalUnlock(blob);
    return blob;
}

// The tree as the object stream in the current mode, into a new chart blob.
HRESULT writeTree(const CQCPropertyNode& root, HGLOBAL& blob) {
    blob = nullptr;
    CComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    if (FAILED(hr)) return hr;
    hr = root.write(stream);
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    hr = stream->Seek(zero, STREAM_SEEK_CUR, &end);
    if (FAILED(hr)) return hr;
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    if (end.QuadPart == 0 || end.QuadPart > 0x7FFFFFF0) return E_FAIL;
    const auto size = static_cast<ULONG>(end.QuadPart);
    std::vector<BYTE> bytes(size);
    ULONG read = 0;
    hr = stream->Read(bytes.data(), size, &read);
    if (FAILED(hr)) return hr;
    if (read != size) return STG_E_READFAULT;
    blob = allocBlob(bytes.data(), size);
    return blob ? S_OK : E_OUTOFMEMORY;
}

// The tree from a chart blob; a count that the bytes do not back is refused.
HRESULT readTree(HGLOBAL blob, CQCPropertyNode& root) {
    BlobView view(blob);
    const BYTE* bytes = view.bytes();
    const ULONG size = view.size();
    if (!bytes) return E_INVALIDARG;
    CComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    hr = stream->Write(bytes, size, &written);
    if (FAILED(hr)) return hr;
    if (written != size) return STG_E_MEDIUMFULL;
    LARGE_INTEGER zero{};
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    return root.read(stream);
}

// The wait cursor for the span of a property-bag exchange.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

} // namespace

const FONTDESC& CTRENDCtrl::TextFontDesc() {
    static FONTDESC d{
        sizeof(FONTDESC), const_cast<LPOLESTR>(u"Courier New"), CY{}, FW_NORMAL, 0, FALSE, FALSE, FALSE};
    d.cySize.int64 = 80000;
    return d;
}

const FONTDESC& CTRENDCtrl::CaptionFontDesc() {
    static FONTDESC d{
        sizeof(FONTDESC), const_cast<LPOLESTR>(u"Courier New"), CY{}, FW_NORMAL, 0, FALSE, FALSE, FALSE};
    d.cySize.int64 = 100000;
    return d;
}

void CTRENDCtrl::FreeChartBlob() {
    if (m_hChartBlob) GlobalFree(m_hChartBlob);
    m_hChartBlob = nullptr;
}

// A failed exchange throws: the framework then puts the defaults back and answers the HRESULT.
void CTRENDCtrl::DoPropExchange(CPropExchange* pPX) {
    WaitCursor wait;
    const bool lock = pPX->IsLoading() && GetSafeHwnd();
    if (lock) SetRedraw(FALSE);
    const HRESULT hr = ExchangeProperties(pPX, true);
    if (lock) SetRedraw(TRUE);
    if (FAILED(hr)) AfxThrowArchiveException(CArchiveException::badSchema, hr);
}

void CTRENDCtrl::Serialize(CArchive& ar) {
    CArchivePropExchange px(ar);
    const HRESULT hr = ExchangeProperties(&px, false);
    if (FAILED(hr)) AfxThrowArchiveException(CArchiveException::badSchema, hr);
    if (ar.IsLoading()) {
        BoundPropertyChanged(DISPID_UNKNOWN);
        InvalidateControl();
    }
}

HRESULT CTRENDCtrl::ExchangeProperties(CPropExchange* pPX, bool textMode) {
    SetObjectStreamTextMode(textMode);
    ExchangeVersion(pPX, kControlVersion);
    COleControl::DoPropExchange(pPX);

    CTRENDServer* server = GetServer();
    server->setDesignMode(!AmbientUserMode());
    server->setPenCollection(m_pGraph->getSeriesSet());

    PX_Font(pPX, u"TextFont", m_fontText, &TextFontDesc());
    PX_Font(pPX, u"CaptionFont", m_fontCaption, &CaptionFontDesc());
    PX_Bool(pPX, u"AllowRuntimeConfig", m_bAllowRuntimeConfig, TRUE);
    PX_String(pPX, u"ServerFileName", m_strServerFileName, CString());
    ApplyFonts();

    const bool loading = pPX->IsLoading() != FALSE;
    FreeChartBlob();
    if (!loading) {
        CQCPropertyNode root(kGraphContents);
        m_pGraph->writeProperties(&root);
        root.removeChild(u"DataPoints");
        // A tree the object stream refuses (a text line too long to read back) fails the save rather than
        // storing what could not be loaded.
        HRESULT hr = writeTree(root, m_hChartBlob);
        if (FAILED(hr)) return hr;
        if (textMode) {
            BlobView view(m_hChartBlob);
            const auto* chars = reinterpret_cast<const char16_t*>(view.bytes());
            const size_t count = view.size() / 2;
            int k = 0;
            size_t start = 0;
            for (size_t i = 0; i <= count; ++i) {
                if (i < count && chars[i] != u'\n') continue;
                if (i == count && i == start) break; // nothing after the last line feed
                CString line(std::u16string(chars + start, chars + i).c_str());
                if (!PX_String(pPX, textPropertyName(k++), line, CString())) return STG_E_WRITEFAULT;
                start = i + 1;
            }
        } else if (!PX_Blob(pPX, kGraphContents, m_hChartBlob)) {
            QCDebugTrace(u"Blob Storage Failed\n");
            return STG_E_WRITEFAULT;
        }
    } else {
        if (textMode) {
            std::u16string text;
            for (int k = 0;; ++k) {
                CString line;
                if (!PX_String(pPX, textPropertyName(k), line, CString()) || line.IsEmpty()) break;
                text.append(line.GetString(), size_t(line.GetLength()));
                text.push_back(u'\n');
            }
            if (!text.empty()) m_hChartBlob = allocBlob(text.data(), static_cast<ULONG>(text.size() * 2));
        } else if (!PX_Blob(pPX, kGraphContents, m_hChartBlob)) {
            QCDebugTrace(u"Blob Read Failed\n");
            FreeChartBlob();
        }
        if (m_hChartBlob) {
            CQCPropertyNode root;
            const HRESULT hr = readTree(m_hChartBlob, root);
            if (FAILED(hr)) return hr;
            m_pGraph->readProperties(&root);
            FillDesignTimeData();
        }
    }

    UpdateStatusFootnotes(FALSE);
    if (loading) {
        m_bPropertiesLoaded = TRUE;
        PostInitialize();
    }
    return S_OK;
}

void CTRENDCtrl::FillDesignTimeData() {
    if (AmbientUserMode()) return;
    CQCSeriesSet* pens = m_pGraph->getSeriesSet();
    if (!pens || pens->getCount() == 0) return;
    CQCSeries* first = pens->getAt(0);
    if (!first || !first->getData() || first->getData()->getCount() > 0) return;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CQCGraphClassFactory* factory = QCGetGraphClassFactory();
    for (int i = 0; i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        CQCData* data = pen ? pen->getData() : nullptr;
        if (!data || !factory) continue;
        // The points are spread over the pen's window, the tenth at the chart's start date: pens place
        // their samples by time, and points without one would lie outside every window.
        const CQCDateTime& end =
            m_pGraph->getUseSingleAxis() ? m_pGraph->getStartDate() : pen->getStartDate();
        for (LONG id = 1; id <= 10; ++id) {
            CQCDataPoint* point = factory->createDataPoint();
            if (!point) continue;
            // 15 random bits keep the values below 100 whatever the C library's RAND_MAX.
            point->setValue((std::rand() & 0x7FFF) / 33000.0 * 100.0);
            point->setIdentifier(id);
            point->setDate(CQCDateTime::subtractScaled(end, pen->getDuration(), (10 - id) / 9.0));
            data->addPoint(point, id == 10);
        }
    }
}
