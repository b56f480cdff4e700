/*
 * Provides a COM font object, the functions that create and measure such fonts, and CFontHolder,
 * which keeps one font for its owner. The font object holds a plain description and makes its GDI
 * font on demand for the current ratio of logical units to HIMETRIC; a changed property drops that
 * GDI font and tells the connected sinks. CFontHolder holds one counted reference, connects its
 * notification sink in SetFont and disconnects it in ReleaseFont. Handles it returns belong to the
 * font object, so they must be fetched again after a change of property or ratio.
 */
#include "platform/ui/font_holder.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/com/connection_point.h"
#include "platform/com/variant.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

namespace {

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kScreenDpi = 96;

// The value part of a font, without handle, ratio or connections. Comparing two of these decides
// whether a setter changed anything and whether two fonts are equal.
struct FontData {
    std::u16string name = u"MS Sans Serif";
    CY size{}; // points, fixed 4 decimals
    SHORT weight = 400;
    SHORT charset = 0;
    BOOL italic = FALSE, underline = FALSE, strike = FALSE;
    // The flags are compared through "!", so any nonzero BOOL counts as true; values read from
    // another IFont need not be exactly TRUE.
    bool operator==(const FontData& o) const {
        return name == o.name && size.int64 == o.size.int64 && weight == o.weight && charset == o.charset &&
               !italic == !o.italic && !underline == !o.underline && !strike == !o.strike;
    }
};

// The layer's font object: IFont and IFontDisp over one description, IPropertyNotifySink connections
// told of every change by DISPID.
class FontObject final : public IFont,
                         public IFontDisp,
                         public IConnectionPointContainer,
                         private vodid::com::ConnectionPointPart::Owner {
public:
    explicit FontObject(const FontData& d) : m_data(d), m_point(*this) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the IFont base each time. Several bases carry an IUnknown of
        // their own, and COM callers compare these pointers to tell whether two interfaces belong
        // to one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFont))
            *ppv = static_cast<IFont*>(this);
        else if (IsEqualIID(riid, IID_IFontDisp) || IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IFontDisp*>(this);
        else if (IsEqualIID(riid, IID_IConnectionPointContainer))
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        // The count is kept in a local because the member is gone after the delete.
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // ---- IFont
    HRESULT get_Name(BSTR* p) override {
        // The caller owns the returned BSTR and frees it with SysFreeString.
        if (!p) return E_POINTER;
        *p = SysAllocStringLen(m_data.name.data(), static_cast<UINT>(m_data.name.size()));
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override {
        if (!name) return E_INVALIDARG;
        return change(DISPID_FONT_NAME, [&] { m_data.name = name; });
    }
    HRESULT get_Size(CY* p) override {
        if (!p) return E_POINTER;
        *p = m_data.size;
        return S_OK;
    }
    HRESULT put_Size(CY size) override {
        if (size.int64 < 0) return E_INVALIDARG;
        return change(DISPID_FONT_SIZE, [&] { m_data.size = size; });
    }
    // Bold is not stored but derived from the weight: 600 and above reads as bold.
    HRESULT get_Bold(BOOL* p) override {
        if (!p) return E_POINTER;
        *p = m_data.weight >= FW_SEMIBOLD;
        return S_OK;
    }
    HRESULT put_Bold(BOOL bold) override {
        // Overwrites the exact weight: TRUE on a font of weight 600 makes it 700, and FALSE on one
        // of 300 makes it 400.
        return change(DISPID_FONT_BOLD, [&] { m_data.weight = bold ? FW_BOLD : FW_NORMAL; });
    }
    HRESULT get_Italic(BOOL* p) override { return getFlag(p, m_data.italic); }
    HRESULT put_Italic(BOOL v) override {
        return change(DISPID_FONT_ITALIC, [&] { m_data.italic = v != 0; });
    }
    HRESULT get_Underline(BOOL* p) override { return getFlag(p, m_data.underline); }
    HRESULT put_Underline(BOOL v) override {
        return change(DISPID_FONT_UNDER, [&] { m_data.underline = v != 0; });
    }
    HRESULT get_Strikethrough(BOOL* p) override { return getFlag(p, m_data.strike); }
    HRESULT put_Strikethrough(BOOL v) override {
        return change(DISPID_FONT_STRIKE, [&] { m_data.strike = v != 0; });
    }
    HRESULT get_Weight(SHORT* p) override {
        if (!p) return E_POINTER;
        *p = m_data.weight;
        return S_OK;
    }
    HRESULT put_Weight(SHORT w) override {
        if (w < 0 || w > 1000) return E_INVALIDARG;
        return change(DISPID_FONT_WEIGHT, [&] { m_data.weight = w; });
    }
    HRESULT get_Charset(SHORT* p) override {
        if (!p) return E_POINTER;
        *p = m_data.charset;
        return S_OK;
    }
    HRESULT put_Charset(SHORT c) override {
        if (c < 0 || c > 255) return E_INVALIDARG;
        return change(DISPID_FONT_CHARSET, [&] { m_data.charset = c; });
    }
    HRESULT get_hFont(HFONT* p) override {
        if (!p) return E_POINTER;
        // The GDI font is made on first request and reused until change or SetRatio deletes it.
        // The caller must not delete the handle, as m_font owns it.
        if (!m_font.GetSafeHandle()) {
            LOGFONT lf = logFont(m_cyLogical, m_cyHimetric);
            if (!m_font.CreateFontIndirect(&lf)) return E_OUTOFMEMORY;
        }
        *p = static_cast<HFONT>(m_font.GetSafeHandle());
        return S_OK;
    }
    // Copies the description and the ratio but neither the GDI font nor the connected sinks, so
    // the clone's changes notify nobody until someone connects. Its initial reference passes to
    // the caller.
    HRESULT Clone(IFont** pp) override {
        if (!pp) return E_POINTER;
        auto* c = new (std::nothrow) FontObject(m_data);
        if (!c) return E_OUTOFMEMORY;
        c->m_cyLogical = m_cyLogical;
        c->m_cyHimetric = m_cyHimetric;
        *pp = c;
        return S_OK;
    }
    HRESULT IsEqual(IFont* other) override {
        if (!other) return E_POINTER;
        // Reads the other font through its interface, so it need not be a FontObject. The ratio
        // takes no part in the comparison.
        FontData d;
        if (!describe(other, d)) return S_FALSE;
        return d == m_data ? S_OK : S_FALSE;
    }
    HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) override {
        // cyHimetric is a divisor in logFont, and a zero cyLogical would make every height zero.
        if (cyLogical == 0 || cyHimetric == 0) return E_INVALIDARG;
        if (cyLogical != m_cyLogical || cyHimetric != m_cyHimetric) {
            m_cyLogical = cyLogical;
            m_cyHimetric = cyHimetric;
            // The cached font was sized for the old ratio; get_hFont makes a new one when asked.
            m_font.DeleteObject();
        }
        return S_OK;
    }
    HRESULT QueryTextMetrics(TEXTMETRICOLE*) override { return E_NOTIMPL; }
    // Handles are not counted separately: their life is tied to m_font, so these calls succeed
    // without effect.
    HRESULT AddRefHfont(HFONT) override { return S_OK; }
    HRESULT ReleaseHfont(HFONT) override { return S_OK; }
    HRESULT SetHdc(HDC) override { return S_OK; }

    // ---- IFontDisp
    HRESULT GetTypeInfoCount(UINT* p) override {
        // Zero says that there is no type information; names and calls are resolved by hand in
        // GetIDsOfNames and Invoke.
        if (!p) return E_POINTER;
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return DISP_E_BADINDEX;
    }
    // Looks up only the first name, ignoring case. Further names would be those of arguments,
    // which these properties do not have, so they stay DISPID_UNKNOWN and the call reports
    // DISP_E_UNKNOWNNAME even when the first was found.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT c, LCID, DISPID* ids) override {
        static const struct {
            const char16_t* name;
            DISPID id;
        } table[] = {{u"Name", DISPID_FONT_NAME},       {u"Size", DISPID_FONT_SIZE},
                     {u"Bold", DISPID_FONT_BOLD},       {u"Italic", DISPID_FONT_ITALIC},
                     {u"Underline", DISPID_FONT_UNDER}, {u"Strikethrough", DISPID_FONT_STRIKE},
                     {u"Weight", DISPID_FONT_WEIGHT},   {u"Charset", DISPID_FONT_CHARSET}};
        if (!names || !ids || c == 0) return E_INVALIDARG;
        for (UINT i = 0; i < c; ++i)
            ids[i] = DISPID_UNKNOWN;
        for (const auto& e : table)
            if (names[0] && CString(names[0]).CompareNoCase(e.name) == 0) ids[0] = e.id;
        return ids[0] == DISPID_UNKNOWN || c > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* res, EXCEPINFO*,
                   UINT* argErr) override {
        // The property's type is settled first: it rejects unknown ids for both directions, is the
        // target of the conversion on a put and becomes the type of the result on a get.
        VARTYPE vt = VT_EMPTY;
        switch (id) {
        case DISPID_FONT_NAME:
            vt = VT_BSTR;
            break;
        case DISPID_FONT_SIZE:
            vt = VT_CY;
            break;
        case DISPID_FONT_BOLD:
        case DISPID_FONT_ITALIC:
        case DISPID_FONT_UNDER:
        case DISPID_FONT_STRIKE:
            vt = VT_BOOL;
            break;
        case DISPID_FONT_WEIGHT:
        case DISPID_FONT_CHARSET:
            vt = VT_I2;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (!dp || dp->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            VARIANT v;
            VariantInit(&v);
            // Converts whatever the caller passed, so a size may arrive as an integer or a numeric
            // string. With just one argument, the index reported on failure is 0.
            if (FAILED(VariantChangeType(&v, &dp->rgvarg[0], 0, vt))) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            HRESULT hr = E_FAIL;
            switch (id) {
            case DISPID_FONT_NAME:
                hr = put_Name(v.bstrVal);
                break;
            case DISPID_FONT_SIZE:
                hr = put_Size(v.cyVal);
                break;
            case DISPID_FONT_BOLD:
                // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE to get a
                // plain BOOL.
                hr = put_Bold(v.boolVal != VARIANT_FALSE);
                break;
            case DISPID_FONT_ITALIC:
                hr = put_Italic(v.boolVal != VARIANT_FALSE);
                break;
            case DISPID_FONT_UNDER:
                hr = put_Underline(v.boolVal != VARIANT_FALSE);
                break;
            case DISPID_FONT_STRIKE:
                hr = put_Strikethrough(v.boolVal != VARIANT_FALSE);
                break;
            case DISPID_FONT_WEIGHT:
                hr = put_Weight(v.iVal);
                break;
            case DISPID_FONT_CHARSET:
                hr = put_Charset(v.iVal);
                break;
            default:
                break;
            }
            // Frees the converted string; put_Name has already copied its text into m_data. This
            // must come after the setter and on its failure too.
            VariantClear(&v);
            return hr;
        }
        // A call made as a method is treated as a read of the property.
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
        // The caller has no use for the value, so there is nothing to fill in.
        if (!res) return S_OK;
        VariantInit(res);
        res->vt = vt;
        BOOL b = FALSE;
        switch (id) {
        case DISPID_FONT_NAME:
            return get_Name(&res->bstrVal);
        case DISPID_FONT_SIZE:
            return get_Size(&res->cyVal);
        case DISPID_FONT_BOLD:
            // The flag cases only set b and share the conversion to VARIANT_BOOL after the switch;
            // the others write their union member and return.
            get_Bold(&b);
            break;
        case DISPID_FONT_ITALIC:
            b = m_data.italic;
            break;
        case DISPID_FONT_UNDER:
            b = m_data.underline;
            break;
        case DISPID_FONT_STRIKE:
            b = m_data.strike;
            break;
        case DISPID_FONT_WEIGHT:
            res->iVal = m_data.weight;
            return S_OK;
        case DISPID_FONT_CHARSET:
            res->iVal = m_data.charset;
            return S_OK;
        default:
            break;
        }
        res->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // ---- IConnectionPointContainer (IPropertyNotifySink)
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        return vodid::com::CreateConnectionPointEnumerator({&m_point}, pp);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!IsEqualIID(riid, IID_IPropertyNotifySink)) return CONNECT_E_NOCONNECTION;
        *pp = &m_point;
        // The pointer handed out carries a reference that the caller releases.
        m_point.AddRef();
        return S_OK;
    }

    // Describes the font for a given ratio without using the object's own, so fontObjectLogFont
    // can ask for any size.
    LOGFONT logFont(LONG cyLogical, LONG cyHimetric) const {
        LOGFONT lf{};
        // Points to HIMETRIC (2540 per 72 points), then to logical units by the ratio.
        const double himetric = static_cast<double>(m_data.size.int64) / 10000.0 * kHimetricPerInch / 72.0;
        // Adding 0.5 before the cast rounds to the nearest unit. With 8 points and 96 units per
        // 2540 HIMETRIC: 282.2 HIMETRIC, then 10.67 units, so -11. The minus sign asks for
        // character height, not cell height.
        lf.lfHeight = -static_cast<LONG>(himetric * cyLogical / cyHimetric + 0.5);
        lf.lfWeight = m_data.weight;
        lf.lfItalic = m_data.italic ? 1 : 0;
        lf.lfUnderline = m_data.underline ? 1 : 0;
        lf.lfStrikeOut = m_data.strike ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(m_data.charset);
        // Cuts a long name to leave room for the terminating NUL.
        const size_t n = std::min<size_t>(m_data.name.size(), LF_FACESIZE - 1);
        std::copy(m_data.name.begin(), m_data.name.begin() + static_cast<std::ptrdiff_t>(n), lf.lfFaceName);
        lf.lfFaceName[n] = 0;
        return lf;
    }

    // Fills d through the public getters, so it works for any implementation of IFont. Only a
    // failed read of the name makes it answer false.
    static bool describe(IFont* f, FontData& d) {
        BSTR name = nullptr;
        if (FAILED(f->get_Name(&name))) return false;
        // In COM a null BSTR stands for an empty string, but a std::u16string cannot be built from
        // null.
        d.name = name ? std::u16string(name) : std::u16string();
        SysFreeString(name);
        f->get_Size(&d.size);
        f->get_Weight(&d.weight);
        f->get_Charset(&d.charset);
        f->get_Italic(&d.italic);
        f->get_Underline(&d.underline);
        f->get_Strikethrough(&d.strike);
        return true;
    }

    // Public because fontObjectLogFont keeps a FontObject on the stack; objects made with new are
    // deleted by Release.
    ~FontObject() override = default;

private:
    static HRESULT getFlag(BOOL* p, BOOL v) {
        if (!p) return E_POINTER;
        *p = v ? TRUE : FALSE;
        return S_OK;
    }
    // Shared path of the setters: takes a snapshot, applies the change and compares. Setting a
    // property to the value it has keeps the GDI font and sends no notification. The old font is
    // deleted before notify, so a sink that asks for the handle inside OnChanged gets the new one.
    template <class F> HRESULT change(DISPID id, F&& apply) {
        const FontData before = m_data;
        apply();
        if (m_data == before) return S_OK;
        m_font.DeleteObject();
        notify(id);
        return S_OK;
    }
    void notify(DISPID id) {
        const int n = m_sinks.GetSize();
        for (int i = 0; i < n; ++i) {
            IUnknown* p = m_sinks.GetAt(i);
            if (!p) continue;
            // Holds the sink during the callback, which may disconnect it and drop the list's
            // reference.
            p->AddRef();
            static_cast<IPropertyNotifySink*>(p)->OnChanged(id);
            p->Release();
        }
    }

    IUnknown* cp_container() override { return static_cast<IConnectionPointContainer*>(this); }
    // The sink list is used without a lock, so connecting, disconnecting and changing properties
    // belong on one thread.
    void cp_lock() override {}
    void cp_unlock() override {}
    CComDynamicUnkArray& cp_sinks() override { return m_sinks; }
    const IID& cp_iid() override { return IID_IPropertyNotifySink; }

    // Starts at 1: whoever creates the object owns that reference.
    std::atomic<LONG> m_refs{1};
    FontData m_data;
    LONG m_cyLogical = kScreenDpi;
    LONG m_cyHimetric = kHimetricPerInch;
    CFont m_font;
    CComDynamicUnkArray m_sinks;
    vodid::com::ConnectionPointPart m_point;
};

// A null description gives the default font at 8 points; a null name in a given description keeps
// the default face name.
FontData dataOf(const FONTDESC* d) {
    FontData out;
    // CY counts in ten-thousandths, so 8 points are stored as 80000.
    out.size.int64 = 8 * 10000;
    if (!d) return out;
    if (d->lpstrName) out.name = d->lpstrName;
    out.size = d->cySize;
    out.weight = d->sWeight;
    out.charset = d->sCharset;
    out.italic = d->fItalic;
    out.underline = d->fUnderline;
    out.strike = d->fStrikethrough;
    return out;
}

} // namespace

HRESULT OleCreateFontIndirect(LPFONTDESC lpFontDesc, REFIID riid, LPVOID* lplpvObj) {
    if (!lplpvObj) return E_POINTER;
    *lplpvObj = nullptr;
    // The same limits as in put_Size and put_Weight, repeated because the object is built from the
    // description without going through the setters.
    if (lpFontDesc && (lpFontDesc->cySize.int64 < 0 || lpFontDesc->sWeight < 0 || lpFontDesc->sWeight > 1000))
        return E_INVALIDARG;
    auto* f = new (std::nothrow) FontObject(dataOf(lpFontDesc));
    if (!f) return E_OUTOFMEMORY;
    // On success QueryInterface adds the caller's reference and Release drops the creation one,
    // leaving a count of 1. On failure the same Release brings the count to 0 and deletes the
    // object.
    HRESULT hr = static_cast<IFont*>(f)->QueryInterface(riid, lplpvObj);
    static_cast<IFont*>(f)->Release();
    return hr;
}

namespace vodid::ui {
bool fontObjectLogFont(IFont* font, LONG cyLogical, LONG cyHimetric, LOGFONT& out) {
    FontData d;
    // Every failure leaves out untouched.
    if (!font || cyLogical == 0 || cyHimetric == 0 || !FontObject::describe(font, d)) return false;
    // A temporary built from the description does the computing, so the ratio and cached handle of
    // the given font stay as they are.
    const FontObject probe(d);
    out = probe.logFont(cyLogical, cyHimetric);
    return true;
}
} // namespace vodid::ui

// ---- CFontHolder ---------------------------------------------------------------------------------------
CFontHolder::CFontHolder(IPropertyNotifySink* pNotify) : m_pNotify(pNotify) {}

CFontHolder::~CFontHolder() {
    ReleaseFont();
}

// Prefers the ambient font, then the description, then the default font. The ambient font is
// cloned so that later changes to either one do not show in the other.
void CFontHolder::InitializeFont(const FONTDESC* pFontDesc, LPDISPATCH pFontDispAmbient) {
    IFont* font = nullptr;
    if (pFontDispAmbient) {
        IFont* ambient = nullptr;
        if (SUCCEEDED(pFontDispAmbient->QueryInterface(IID_IFont, reinterpret_cast<void**>(&ambient))) &&
            ambient) {
            ambient->Clone(&font);
            ambient->Release();
        }
    }
    if (!font) {
        // OleCreateFontIndirect takes a non-const pointer, hence the copy.
        FONTDESC copy{};
        if (pFontDesc) copy = *pFontDesc;
        OleCreateFontIndirect(pFontDesc ? &copy : nullptr, IID_IFont, reinterpret_cast<void**>(&font));
    }
    SetFont(font);
    // SetFont took its own reference, so the local one is given back.
    if (font) font->Release();
}

void CFontHolder::SetFont(LPFONT pNewFont) {
    // Comes before ReleaseFont because the new font may be the one already held, whose last
    // reference would otherwise go.
    if (pNewFont) pNewFont->AddRef();
    ReleaseFont();
    m_pFont = pNewFont;
    if (!m_pFont || !m_pNotify) return;
    IConnectionPointContainer* cpc = nullptr;
    if (FAILED(m_pFont->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) ||
        !cpc)
        return;
    IConnectionPoint* cp = nullptr;
    if (SUCCEEDED(cpc->FindConnectionPoint(IID_IPropertyNotifySink, &cp)) && cp) {
        // The cookie is kept because ReleaseFont needs it to end this connection. A font without
        // connection points is still held, just without notifications.
        cp->Advise(m_pNotify, &m_dwConnectCookie);
        cp->Release();
    }
    cpc->Release();
}

void CFontHolder::ReleaseFont() {
    if (!m_pFont) return;
    // A nonzero cookie means that SetFont connected the sink. Others may hold the same font and
    // keep it alive, so it is disconnected here, or the font would go on calling m_pNotify.
    if (m_dwConnectCookie) {
        IConnectionPointContainer* cpc = nullptr;
        if (SUCCEEDED(
                m_pFont->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) &&
            cpc) {
            IConnectionPoint* cp = nullptr;
            if (SUCCEEDED(cpc->FindConnectionPoint(IID_IPropertyNotifySink, &cp)) && cp) {
                cp->Unadvise(m_dwConnectCookie);
                cp->Release();
            }
            cpc->Release();
        }
        m_dwConnectCookie = 0;
    }
    m_pFont->Release();
    m_pFont = nullptr;
}

HFONT CFontHolder::GetFontHandle() {
    // Sets the font's ratio to 96 units per inch; if it had another ratio, a FontObject deletes
    // the handle made for it.
    return GetFontHandle(kScreenDpi, kHimetricPerInch);
}

HFONT CFontHolder::GetFontHandle(LONG cyLogical, LONG cyHimetric) {
    if (!m_pFont) return nullptr;
    HFONT h = nullptr;
    // The ratio goes first, since get_hFont builds or reuses the GDI font for whatever ratio is
    // set.
    if (FAILED(m_pFont->SetRatio(cyLogical, cyHimetric)) || FAILED(m_pFont->get_hFont(&h))) return nullptr;
    return h;
}

CFont* CFontHolder::Select(CDC* pDC, LONG cyLogical, LONG cyHimetric) {
    if (!pDC) return nullptr;
    HFONT h = GetFontHandle(cyLogical, cyHimetric);
    if (!h) return nullptr;
    // Returns the font selected before, which the caller selects back when done. A null from the
    // checks above means that the DC was not changed.
    return pDC->SelectObject(CFont::FromHandle(h));
}

// The display string is the face name alone; on FALSE strValue keeps its old text.
BOOL CFontHolder::GetDisplayString(CString& strValue) {
    if (!m_pFont) return FALSE;
    BSTR name = nullptr;
    if (FAILED(m_pFont->get_Name(&name))) return FALSE;
    strValue = name ? CString(name) : CString();
    SysFreeString(name);
    return TRUE;
}

LPFONTDISP CFontHolder::GetFontDispatch() {
    if (!m_pFont) return nullptr;
    LPFONTDISP d = nullptr;
    // QueryInterface adds a reference, so the caller must release the result.
    m_pFont->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&d));
    return d;
}

void CFontHolder::QueryTextMetrics(TEXTMETRIC* lptm) {
    if (!lptm) return;
    // Cleared first, so a missing font or a failed DC leaves zeros and not stale values.
    std::memset(lptm, 0, sizeof(*lptm));
    HFONT h = GetFontHandle();
    if (!h) return;
    CDC dc;
    // A memory DC compatible with the screen is enough for measuring, so no window is needed.
    if (!dc.CreateCompatibleDC(nullptr)) return;
    CFont* old = dc.SelectObject(CFont::FromHandle(h));
    dc.GetTextMetrics(lptm);
    // The old font goes back before the DC is deleted, so the font object's handle is no longer
    // selected anywhere here.
    dc.SelectObject(old);
    dc.DeleteDC();
}
