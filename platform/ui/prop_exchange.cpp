/*
 * Moves property values between variables and a property bag, an archive or their defaults. The
 * PX_ functions for plain values reduce the C++ type to a VARTYPE and untyped pointers and call
 * the exchange object they are given, so one run of PX_ calls serves loading, saving and
 * resetting, steered by m_bLoading. The bag finds values by name and falls back to the default on
 * a failed read. The archive stores neither names nor types, so a load must make the same calls in
 * the same order as the save. Blobs are memory blocks with a 4-byte count in front.
 */
#include "platform/ui/prop_exchange.h"

#include <cstring>
#include <string>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/ui/font_holder.h"

namespace {

// A font's description as it is persisted.
struct FontState {
    CString name;
    CY size{};
    SHORT weight = 400;
    SHORT charset = 0;
    BOOL italic = FALSE, underline = FALSE, strike = FALSE;
};

// False without a font or when its name cannot be read, which the callers take as no font to save.
// The other getters' results are not checked.
bool readFont(IFont* font, FontState& out) {
    if (!font) return false;
    BSTR name = nullptr;
    if (FAILED(font->get_Name(&name))) return false;
    out.name = name ? CString(name) : CString();
    SysFreeString(name);
    font->get_Size(&out.size);
    font->get_Weight(&out.weight);
    font->get_Charset(&out.charset);
    font->get_Italic(&out.italic);
    font->get_Underline(&out.underline);
    font->get_Strikethrough(&out.strike);
    return true;
}

// The description borrows the name's buffer, so s must outlive the InitializeFont call. No ambient
// font is passed, as the description is complete.
void applyFont(CFontHolder& holder, const FontState& s) {
    FONTDESC desc{sizeof(FONTDESC), const_cast<LPOLESTR>(s.name.GetString()),
                  s.size,           s.weight,
                  s.charset,        s.italic,
                  s.underline,      s.strike};
    holder.InitializeFont(&desc, nullptr);
}

// The bag form of a font: "size;weight;charset;flags;name" with the size in points (decimal point,
// up to four decimals) and the flags italic 1, underline 2, strikethrough 4.
CString fontText(const FontState& s) {
    const int64_t v = s.size.int64;
    const int64_t whole = v / 10000, frac = (v < 0 ? -v : v) % 10000;
    std::u16string size = CString::FromUtf8(std::to_string(whole)).str();
    if (frac) {
        // Adding 10000 keeps leading zeros: a fraction of 500 becomes 10500, then 0500, then 05
        // once trailing zeros go. So a size of 82500 gives 8.25 and 80500 gives 8.05.
        std::string f = std::to_string(frac + 10000).substr(1);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        size += u"." + CString::FromUtf8(f).str();
    }
    const int flags = (s.italic ? 1 : 0) | (s.underline ? 2 : 0) | (s.strike ? 4 : 0);
    CString out;
    // The name goes last because it may contain semicolons itself; parseFontText takes everything
    // after the fourth one. Arial at 8.25 points, weight 700, charset 0, italic, gives
    // 8.25;700;0;1;Arial.
    out.Format(u"%s;%d;%d;%d;%s", size, static_cast<int>(s.weight), static_cast<int>(s.charset), flags,
               s.name);
    return out;
}

// Splits a decimal text into whole units and ten-thousandths: 8.25 gives 8 and 2500, -8.25 gives
// -8 and -2500. The entire text must match, with at least one digit before or after the point. On
// false the two results may be half filled.
bool parseNumber(const std::u16string& t, int64_t& whole, int64_t& frac4) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && t[i] == u'-') neg = true, ++i;
    if (i >= t.size()) return false;
    whole = 0;
    frac4 = 0;
    bool digits = false;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, digits = true) {
        whole = whole * 10 + (t[i] - u'0');
        // Checked at each digit, so a long run of digits fails before it can overflow.
        if (whole > 1000000) return false;
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        int64_t scale = 1000;
        // The scale runs 1000, 100, 10, 1 and then 0, so digits past the fourth are accepted but
        // add nothing.
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, digits = true, scale /= 10)
            frac4 += (t[i] - u'0') * scale;
    }
    if (i != t.size() || !digits) return false;
    if (neg) whole = -whole, frac4 = -frac4;
    return true;
}

bool parseFontText(const CString& text, FontState& out) {
    const std::u16string& t = text.str();
    std::u16string parts[4];
    size_t pos = 0;
    for (auto& p : parts) {
        size_t semi = t.find(u';', pos);
        if (semi == std::u16string::npos) return false;
        p = t.substr(pos, semi - pos);
        pos = semi + 1;
    }
    int64_t w = 0, f = 0, n[3]{};
    if (!parseNumber(parts[0], w, f) || w < 0) return false;
    for (int k = 0; k < 3; ++k) {
        int64_t frac = 0;
        // Whole numbers only: 700 and 700.0 pass, 700.5 does not.
        if (!parseNumber(parts[k + 1], n[k], frac) || frac != 0) return false;
    }
    if (n[0] < 0 || n[0] > 1000 || n[1] < 0 || n[1] > 255 || n[2] < 0 || n[2] > 7) return false;
    out.size.int64 = w * 10000 + f;
    out.weight = static_cast<SHORT>(n[0]);
    out.charset = static_cast<SHORT>(n[1]);
    out.italic = (n[2] & 1) != 0;
    out.underline = (n[2] & 2) != 0;
    out.strike = (n[2] & 4) != 0;
    out.name = CString(t.c_str() + pos, static_cast<int>(t.size() - pos));
    return true;
}

// A copy of a blob (its 4-byte count and the bytes), or null.
HGLOBAL copyBlob(HGLOBAL h) {
    if (!h) return nullptr;
    const SIZE_T n = GlobalSize(h);
    HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!c) return nullptr;
    std::memcpy(GlobalLock(c), GlobalLock(h), n);
    GlobalUnlock(c);
    GlobalUnlock(h);
    return c;
}

// A blob of `count` bytes with its count in front.
HGLOBAL newBlob(DWORD count, const void* bytes) {
    // Three bytes take a block of 7. With a null pointer the data area stays uninitialised, for
    // the archive load to fill.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(count) + sizeof(DWORD));
    if (!h) return nullptr;
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    std::memcpy(p, &count, sizeof count);
    if (count && bytes) std::memcpy(p + sizeof count, bytes, count);
    GlobalUnlock(h);
    return h;
}

// Takes ownership of h and frees the blob it replaces. The comparison spares a handle that is set
// to itself. h may be null, which leaves no blob.
void replaceBlob(HGLOBAL* phBlob, HGLOBAL h) {
    if (*phBlob && *phBlob != h) GlobalFree(*phBlob);
    *phBlob = h;
}

// The bytes of a blob after its count (clamped to the block's size).
DWORD blobCount(HGLOBAL h, const BYTE** bytes) {
    *bytes = nullptr;
    if (!h) return 0;
    const SIZE_T size = GlobalSize(h);
    if (size < sizeof(DWORD)) return 0;
    const auto* p = static_cast<const BYTE*>(GlobalLock(h));
    DWORD count = 0;
    std::memcpy(&count, p, sizeof count);
    // A count of 50 in a 10-byte block is cut to 6.
    if (count > size - sizeof(DWORD)) count = static_cast<DWORD>(size - sizeof(DWORD));
    GlobalUnlock(h);
    *bytes = p + sizeof(DWORD);
    return count;
}

// The size of the C++ variable, not of the VARIANT's field: VT_BOOL means a BOOL here, not a
// VARIANT_BOOL. 0 marks a type not copied as raw bytes, VT_BSTR included.
size_t valueSize(VARTYPE vt) {
    switch (vt) {
    case VT_I2:
        return sizeof(SHORT);
    case VT_I4:
    case VT_UI4:
        return sizeof(LONG);
    case VT_BOOL:
        return sizeof(BOOL);
    case VT_R4:
        return sizeof(float);
    case VT_R8:
        return sizeof(double);
    default:
        return 0;
    }
}

// Without a default the variable keeps its value. A CString is assigned as an object, since
// copying its bytes would bypass its own management of the buffer.
void copyDefault(VARTYPE vt, void* pvProp, const void* pvDefault) {
    if (!pvDefault) return;
    if (vt == VT_BSTR)
        *static_cast<CString*>(pvProp) = *static_cast<const CString*>(pvDefault);
    else
        std::memcpy(pvProp, pvDefault, valueSize(vt));
}

} // namespace

// Stores the version as an ordinary property through PX_ULong. On load a bag without it yields
// dwVersionDefault but still returns FALSE, as ExchangeProp reports the failed read. With bConvert
// a different stored version is accepted; otherwise it must equal the default.
BOOL CPropExchange::ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert) {
    ULONG v = dwVersionDefault;
    BOOL ok = PX_ULong(this, u"_Version", v, dwVersionDefault);
    if (m_bLoading) {
        dwVersionLoaded = v;
        m_dwVersion = v;
    } else {
        m_dwVersion = dwVersionDefault;
    }
    return ok && (bConvert || v == dwVersionDefault);
}

// ---- property bag --------------------------------------------------------------------------------------
CPropbagPropExchange::CPropbagPropExchange(IPropertyBag* pPropBag, IErrorLog* pErrorLog, BOOL bLoading, BOOL)
    : m_pPropBag(pPropBag), m_pErrorLog(pErrorLog) {
    m_bLoading = bLoading;
}

// FALSE on load does not mean the variable is unset: after a failed read or a value of another
// type it holds the default, if one was given.
BOOL CPropbagPropExchange::ExchangeProp(LPCTSTR pszPropName, VARTYPE vtProp, void* pvProp,
                                        const void* pvDefault) {
    if (!m_pPropBag || !pvProp || (vtProp != VT_BSTR && valueSize(vtProp) == 0)) return FALSE;
    VARIANT v;
    VariantInit(&v);
    if (m_bLoading) {
        // Tells the bag which type is wanted; the answer is checked again, because the switch
        // below reads the union field of vtProp.
        v.vt = vtProp;
        if (FAILED(m_pPropBag->Read(pszPropName, &v, m_pErrorLog)) || v.vt != vtProp) {
            VariantClear(&v);
            copyDefault(vtProp, pvProp, pvDefault);
            return FALSE;
        }
        switch (vtProp) {
        case VT_I2:
            *static_cast<SHORT*>(pvProp) = v.iVal;
            break;
        case VT_I4:
            *static_cast<LONG*>(pvProp) = v.lVal;
            break;
        case VT_UI4:
            *static_cast<ULONG*>(pvProp) = v.ulVal;
            break;
        // VARIANT_TRUE is -1, so the comparison turns it into a BOOL of 1.
        case VT_BOOL:
            *static_cast<BOOL*>(pvProp) = v.boolVal != VARIANT_FALSE;
            break;
        case VT_R4:
            *static_cast<float*>(pvProp) = v.fltVal;
            break;
        case VT_R8:
            *static_cast<double*>(pvProp) = v.dblVal;
            break;
        case VT_BSTR:
            *static_cast<CString*>(pvProp) = v.bstrVal ? CString(v.bstrVal) : CString();
            break;
        default:
            break;
        }
        VariantClear(&v);
        return TRUE;
    }
    v.vt = vtProp;
    switch (vtProp) {
    case VT_I2:
        v.iVal = *static_cast<SHORT*>(pvProp);
        break;
    case VT_I4:
        v.lVal = *static_cast<LONG*>(pvProp);
        break;
    case VT_UI4:
        v.ulVal = *static_cast<ULONG*>(pvProp);
        break;
    case VT_BOOL:
        v.boolVal = *static_cast<BOOL*>(pvProp) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_R4:
        v.fltVal = *static_cast<float*>(pvProp);
        break;
    case VT_R8:
        v.dblVal = *static_cast<double*>(pvProp);
        break;
    case VT_BSTR:
        v.bstrVal = SysAllocString(static_cast<CString*>(pvProp)->GetString());
        break;
    default:
        break;
    }
    HRESULT hr = m_pPropBag->Write(pszPropName, &v);
    VariantClear(&v);
    return SUCCEEDED(hr);
}

// The count is not stored; newBlob puts it back from the array's length. A load replaces the old
// blob on each path past the first check: with the stored bytes, a copy of the default, or null
// when the block cannot be built.
BOOL CPropbagPropExchange::ExchangeBlobProp(LPCTSTR pszPropName, HGLOBAL* phBlob, HGLOBAL hBlobDefault) {
    if (!m_pPropBag || !phBlob) return FALSE;
    VARIANT v;
    VariantInit(&v);
    if (m_bLoading) {
        // The bytes travel as an array of VT_UI1 (without the count).
        v.vt = VT_ARRAY | VT_UI1;
        if (FAILED(m_pPropBag->Read(pszPropName, &v, m_pErrorLog)) || v.vt != (VT_ARRAY | VT_UI1) ||
            !v.parray) {
            VariantClear(&v);
            replaceBlob(phBlob, copyBlob(hBlobDefault));
            return FALSE;
        }
        // The initial bounds describe an empty array. Both are inclusive: 0 and 4 make 5 bytes.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(v.parray, 1, &lo);
        SafeArrayGetUBound(v.parray, 1, &hi);
        const DWORD n = hi >= lo ? static_cast<DWORD>(hi - lo + 1) : 0;
        void* data = nullptr;
        HGLOBAL h = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
            h = newBlob(n, data);
            SafeArrayUnaccessData(v.parray);
        }
        VariantClear(&v);
        replaceBlob(phBlob, h);
        return h != nullptr;
    }
    const BYTE* bytes = nullptr;
    const DWORD n = blobCount(*phBlob, &bytes);
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, n);
    if (!sa) return FALSE;
    void* data = nullptr;
    if (n && SUCCEEDED(SafeArrayAccessData(sa, &data))) {
        std::memcpy(data, bytes, n);
        SafeArrayUnaccessData(sa);
    }
    if (*phBlob) GlobalUnlock(*phBlob);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = sa;
    HRESULT hr = m_pPropBag->Write(pszPropName, &v);
    // Destroys the array too, since v owns it by now.
    VariantClear(&v);
    return SUCCEEDED(hr);
}

BOOL CPropbagPropExchange::ExchangeFontProp(LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
                                            LPFONTDISP pFontDispAmbient) {
    CString text;
    if (m_bLoading) {
        FontState s;
        // A missing property and a malformed text end alike: the caller's description or ambient
        // font is used and FALSE returned.
        if (!ExchangeProp(pszPropName, VT_BSTR, &text, nullptr) || !parseFontText(text, s)) {
            font.InitializeFont(pFontDesc, pFontDispAmbient);
            return FALSE;
        }
        applyFont(font, s);
        return TRUE;
    }
    FontState s;
    if (!readFont(font.m_pFont, s)) return FALSE;
    text = fontText(s);
    return ExchangeProp(pszPropName, VT_BSTR, &text, nullptr);
}

// ---- archive -------------------------------------------------------------------------------------------
CArchivePropExchange::CArchivePropExchange(CArchive& ar) : m_ar(ar) {
    m_bLoading = ar.IsLoading();
}

// Here the version is a bare DWORD without a name. It is consumed and kept in m_dwVersion even
// when it does not match and the result is FALSE.
BOOL CArchivePropExchange::ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert) {
    if (m_bLoading) {
        m_ar >> dwVersionLoaded;
        m_dwVersion = dwVersionLoaded;
        return bConvert || dwVersionLoaded == dwVersionDefault;
    }
    m_ar << dwVersionDefault;
    m_dwVersion = dwVersionDefault;
    return TRUE;
}

// Name and default are ignored, as the archive is purely sequential. FALSE means a null pointer or
// an unhandled type, and then nothing has been read or written.
BOOL CArchivePropExchange::ExchangeProp(LPCTSTR, VARTYPE vtProp, void* pvProp, const void*) {
    if (!pvProp) return FALSE;
    if (m_bLoading) {
        switch (vtProp) {
        case VT_BOOL: {
            BYTE b = 0;
            m_ar >> b;
            // Saving writes 0 or 1 only, so a larger byte shows that the data is damaged or read
            // out of step.
            if (b > 1) AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
            *static_cast<BOOL*>(pvProp) = b;
            return TRUE;
        }
        case VT_BSTR:
            m_ar >> *static_cast<CString*>(pvProp);
            return TRUE;
        default:
            if (!valueSize(vtProp)) return FALSE;
            m_ar.Read(pvProp, static_cast<UINT>(valueSize(vtProp)));
            return TRUE;
        }
    }
    switch (vtProp) {
    case VT_BOOL:
        m_ar << static_cast<BYTE>(*static_cast<BOOL*>(pvProp) ? 1 : 0);
        return TRUE;
    case VT_BSTR:
        m_ar << *static_cast<CString*>(pvProp);
        return TRUE;
    default:
        if (!valueSize(vtProp)) return FALSE;
        m_ar.Write(pvProp, static_cast<UINT>(valueSize(vtProp)));
        return TRUE;
    }
}

BOOL CArchivePropExchange::ExchangeBlobProp(LPCTSTR, HGLOBAL* phBlob, HGLOBAL) {
    if (!phBlob) return FALSE;
    if (m_bLoading) {
        DWORD n = 0;
        m_ar >> n;
        // Compared with what is left before allocating, so a damaged count cannot ask for up to 4
        // GB.
        if (n > m_ar.Remaining()) AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
        HGLOBAL h = newBlob(n, nullptr);
        if (!h) AfxThrowArchiveException(CArchiveException::generic, E_OUTOFMEMORY);
        try {
            m_ar.Read(static_cast<BYTE*>(GlobalLock(h)) + sizeof(DWORD), n);
        } catch (...) {
            // phBlob still holds the old blob, which a failed read thus leaves in place; only the
            // new block is freed.
            GlobalUnlock(h);
            GlobalFree(h);
            throw;
        }
        GlobalUnlock(h);
        replaceBlob(phBlob, h);
        return TRUE;
    }
    const BYTE* bytes = nullptr;
    const DWORD n = blobCount(*phBlob, &bytes);
    // A null blob is saved as count 0 and comes back as a 4-byte block, not as null.
    m_ar << n;
    m_ar.Write(bytes, n);
    if (*phBlob) GlobalUnlock(*phBlob);
    return TRUE;
}

BOOL CArchivePropExchange::ExchangeFontProp(LPCTSTR, CFontHolder& font, const FONTDESC* pFontDesc,
                                            LPFONTDISP pFontDispAmbient) {
    if (m_bLoading) {
        // A leading byte tells whether a font follows. Without one the caller's description
        // applies, and unlike in the bag that returns TRUE.
        BYTE present = 0;
        m_ar >> present;
        if (present > 1) AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
        if (!present) {
            font.InitializeFont(pFontDesc, pFontDispAmbient);
            return TRUE;
        }
        FontState s;
        BYTE flags = 0;
        LONG lo = 0, hi = 0;
        // The order and types must mirror the save below: name, both halves of the size, weight,
        // charset, flags.
        m_ar >> s.name >> lo >> hi >> s.weight >> s.charset >> flags;
        // The 64-bit size travels as two 32-bit halves: 82500 is Lo 82500 and Hi 0.
        s.size.Lo = static_cast<uint32_t>(lo);
        s.size.Hi = hi;
        s.italic = (flags & 1) != 0;
        s.underline = (flags & 2) != 0;
        s.strike = (flags & 4) != 0;
        applyFont(font, s);
        return TRUE;
    }
    FontState s;
    if (!readFont(font.m_pFont, s)) {
        m_ar << static_cast<BYTE>(0);
        return TRUE;
    }
    const BYTE flags = static_cast<BYTE>((s.italic ? 1 : 0) | (s.underline ? 2 : 0) | (s.strike ? 4 : 0));
    m_ar << static_cast<BYTE>(1) << s.name << static_cast<LONG>(s.size.Lo) << static_cast<LONG>(s.size.Hi)
         << s.weight << s.charset << flags;
    return TRUE;
}

// ---- reset ---------------------------------------------------------------------------------------------
CResetPropExchange::CResetPropExchange() {
    // A reset counts as a load, so code that asks the exchange for its direction fills its
    // variables.
    m_bLoading = TRUE;
}

BOOL CResetPropExchange::ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL) {
    dwVersionLoaded = dwVersionDefault;
    m_dwVersion = dwVersionDefault;
    return TRUE;
}

BOOL CResetPropExchange::ExchangeProp(LPCTSTR, VARTYPE vtProp, void* pvProp, const void* pvDefault) {
    if (!pvProp) return FALSE;
    // Without a default the variable keeps its value, and the result is TRUE all the same.
    copyDefault(vtProp, pvProp, pvDefault);
    return TRUE;
}

BOOL CResetPropExchange::ExchangeBlobProp(LPCTSTR, HGLOBAL* phBlob, HGLOBAL hBlobDefault) {
    if (!phBlob) return FALSE;
    // With a null default the old blob is freed and the variable becomes null.
    replaceBlob(phBlob, copyBlob(hBlobDefault));
    return TRUE;
}

BOOL CResetPropExchange::ExchangeFontProp(LPCTSTR, CFontHolder& font, const FONTDESC* pFontDesc,
                                          LPFONTDISP pFontDispAmbient) {
    font.InitializeFont(pFontDesc, pFontDispAmbient);
    return TRUE;
}

// ---- PX_ -----------------------------------------------------------------------------------------------
BOOL PX_Bool(CPropExchange* pPX, LPCTSTR pszPropName, BOOL& bValue) {
    // Without a default, a failed read from a bag leaves bValue as it was; the same goes for the
    // other PX_ overloads without one.
    return pPX->ExchangeProp(pszPropName, VT_BOOL, &bValue, nullptr);
}
BOOL PX_Bool(CPropExchange* pPX, LPCTSTR pszPropName, BOOL& bValue, BOOL bDefault) {
    // The exchange gets the address of a parameter, valid only during this call, so an
    // ExchangeProp must copy the default and not keep the pointer.
    return pPX->ExchangeProp(pszPropName, VT_BOOL, &bValue, &bDefault);
}
BOOL PX_Short(CPropExchange* pPX, LPCTSTR pszPropName, short& sValue) {
    return pPX->ExchangeProp(pszPropName, VT_I2, &sValue, nullptr);
}
BOOL PX_Short(CPropExchange* pPX, LPCTSTR pszPropName, short& sValue, short sDefault) {
    return pPX->ExchangeProp(pszPropName, VT_I2, &sValue, &sDefault);
}
BOOL PX_Long(CPropExchange* pPX, LPCTSTR pszPropName, LONG& lValue) {
    return pPX->ExchangeProp(pszPropName, VT_I4, &lValue, nullptr);
}
BOOL PX_Long(CPropExchange* pPX, LPCTSTR pszPropName, LONG& lValue, LONG lDefault) {
    return pPX->ExchangeProp(pszPropName, VT_I4, &lValue, &lDefault);
}
BOOL PX_ULong(CPropExchange* pPX, LPCTSTR pszPropName, ULONG& ulValue) {
    return pPX->ExchangeProp(pszPropName, VT_UI4, &ulValue, nullptr);
}
BOOL PX_ULong(CPropExchange* pPX, LPCTSTR pszPropName, ULONG& ulValue, ULONG ulDefault) {
    return pPX->ExchangeProp(pszPropName, VT_UI4, &ulValue, &ulDefault);
}
BOOL PX_Color(CPropExchange* pPX, LPCTSTR pszPropName, OLE_COLOR& clrValue) {
    return pPX->ExchangeProp(pszPropName, VT_UI4, &clrValue, nullptr);
}
BOOL PX_Color(CPropExchange* pPX, LPCTSTR pszPropName, OLE_COLOR& clrValue, OLE_COLOR clrDefault) {
    return pPX->ExchangeProp(pszPropName, VT_UI4, &clrValue, &clrDefault);
}
BOOL PX_Double(CPropExchange* pPX, LPCTSTR pszPropName, double& doubleValue) {
    return pPX->ExchangeProp(pszPropName, VT_R8, &doubleValue, nullptr);
}
BOOL PX_Double(CPropExchange* pPX, LPCTSTR pszPropName, double& doubleValue, double doubleDefault) {
    return pPX->ExchangeProp(pszPropName, VT_R8, &doubleValue, &doubleDefault);
}
BOOL PX_Float(CPropExchange* pPX, LPCTSTR pszPropName, float& floatValue) {
    return pPX->ExchangeProp(pszPropName, VT_R4, &floatValue, nullptr);
}
BOOL PX_Float(CPropExchange* pPX, LPCTSTR pszPropName, float& floatValue, float floatDefault) {
    return pPX->ExchangeProp(pszPropName, VT_R4, &floatValue, &floatDefault);
}
BOOL PX_String(CPropExchange* pPX, LPCTSTR pszPropName, CString& strValue) {
    return pPX->ExchangeProp(pszPropName, VT_BSTR, &strValue, nullptr);
}
BOOL PX_String(CPropExchange* pPX, LPCTSTR pszPropName, CString& strValue, const CString& strDefault) {
    return pPX->ExchangeProp(pszPropName, VT_BSTR, &strValue, &strDefault);
}
BOOL PX_Blob(CPropExchange* pPX, LPCTSTR pszPropName, HGLOBAL& hBlob, HGLOBAL hBlobDefault) {
    // A load may free the block in hBlob, so it must be null or a valid handle beforehand, never
    // uninitialised.
    return pPX->ExchangeBlobProp(pszPropName, &hBlob, hBlobDefault);
}
BOOL PX_Font(CPropExchange* pPX, LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
             LPFONTDISP pFontDispAmbient) {
    // The description and the ambient font matter only for a reset or for a load that finds no
    // usable font; saving ignores them.
    return pPX->ExchangeFontProp(pszPropName, font, pFontDesc, pFontDispAmbient);
}
