/*
 * Holds one named VARIANT value and converts it on demand. The constructors that take a value fix
 * the type from their argument; the typed getters go through changeType and may alter the stored
 * type, while valueAsString converts into a temporary and leaves the pair as it was. Strings given
 * to a constructor are stored with their equals signs escaped, and the text getters undo that on
 * the way out.
 */
#include "engine/core/property_value_pair.h"

namespace QCPropertyText {

CString escape(const CString& text) {
    CString out(text);
    out.Replace(u"=", u"||eq||");
    return out;
}

CString unescape(const CString& text) {
    CString out(text);
    out.Replace(u"||eq||", u"=");
    return out;
}

// CR and LF are replaced separately, so a CR LF pair becomes "||cr||||lf||" and comes back as the
// same two characters.
CString escapeLineBreaks(const CString& text) {
    CString out(text);
    out.Replace(u"\r", u"||cr||");
    out.Replace(u"\n", u"||lf||");
    return out;
}

CString restoreLineBreaks(const CString& text) {
    CString out(text);
    out.Replace(u"||cr||", u"\r");
    out.Replace(u"||lf||", u"\n");
    return out;
}

} // namespace QCPropertyText

namespace {

// The length comes from the BSTR itself, not from a terminator; a null BSTR counts as empty text.
CString bstrText(BSTR text) {
    return text ? CString(text, int(SysStringLen(text))) : CString();
}

} // namespace

CQCPropertyValuePair::CQCPropertyValuePair() {
    VariantInit(&m_value);
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, int value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_I4;
    m_value.lVal = value;
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, DWORD value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_I4;
    // 0xFFFFFFFF is stored as -1 and appears so in text; getValue(DWORD&) casts the same bits
    // back.
    m_value.lVal = static_cast<LONG>(value);
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, short value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_I2;
    m_value.iVal = value;
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, bool value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_BOOL;
    m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, double value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_R8;
    m_value.dblVal = value;
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, float value) : m_name(name) {
    VariantInit(&m_value);
    m_value.vt = VT_R4;
    m_value.fltVal = value;
}

CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, const CString& value) : m_name(name) {
    VariantInit(&m_value);
    m_value.bstrVal = QCPropertyText::escape(value).AllocSysString();
    m_value.vt = VT_BSTR;
}

// Without this overload a string literal would pick the bool constructor, because pointer to bool
// is a built-in conversion and ranks above one through CString.
CQCPropertyValuePair::CQCPropertyValuePair(const CString& name, const char16_t* value)
    : CQCPropertyValuePair(name, CString(value)) {}

CQCPropertyValuePair::CQCPropertyValuePair(const CQCPropertyValuePair& other) : m_name(other.m_name) {
    // VariantCopy clears its destination first, so the raw field must be a valid empty VARIANT
    // before the copy.
    VariantInit(&m_value);
    VariantCopy(&m_value, &other.m_value);
}

CQCPropertyValuePair& CQCPropertyValuePair::operator=(const CQCPropertyValuePair& other) {
    if (this != &other) {
        m_name = other.m_name;
        VariantCopy(&m_value, &other.m_value);
    }
    return *this;
}

CQCPropertyValuePair::~CQCPropertyValuePair() {
    VariantClear(&m_value);
}

void CQCPropertyValuePair::reset() {
    m_name.Empty();
    VariantClear(&m_value);
}

HRESULT CQCPropertyValuePair::setVariant(const VARIANT& value) {
    // Nothing is escaped here, unlike in the text constructors, so a BSTR is kept as given.
    return VariantCopy(&m_value, &value);
}

CString CQCPropertyValuePair::valueAsString(bool restore) const {
    if (m_value.vt == VT_EMPTY) return CString();
    CString text;
    if (m_value.vt == VT_BSTR) {
        text = bstrText(m_value.bstrVal);
    } else {
        VARIANT converted;
        VariantInit(&converted);
        if (FAILED(VariantChangeType(&converted, &m_value, 0, VT_BSTR))) return CString();
        text = bstrText(converted.bstrVal);
        VariantClear(&converted);
    }
    return restore ? QCPropertyText::unescape(text) : text;
}

HRESULT CQCPropertyValuePair::changeType(VARTYPE vt) {
    if (m_value.vt == vt) return S_OK;
    // VariantChangeType allows source and destination to be the same VARIANT. The change lasts:
    // after getValue(int&) on the double 2.7 the pair holds 3, and a later getValue(double&) gives
    // 3.0.
    return VariantChangeType(&m_value, &m_value, 0, vt);
}

HRESULT CQCPropertyValuePair::getValue(int& value) {
    HRESULT hr = changeType(VT_I4);
    value = SUCCEEDED(hr) ? m_value.lVal : 0;
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(DWORD& value) {
    HRESULT hr = changeType(VT_I4);
    value = SUCCEEDED(hr) ? static_cast<DWORD>(m_value.lVal) : 0;
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(short& value) {
    // A stored 70000 does not fit a short: the call fails, the output is 0 and the pair still
    // holds 70000.
    HRESULT hr = changeType(VT_I2);
    value = SUCCEEDED(hr) ? m_value.iVal : short(0);
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(bool& value) {
    HRESULT hr = changeType(VT_BOOL);
    value = SUCCEEDED(hr) && m_value.boolVal != 0;
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(double& value) {
    HRESULT hr = changeType(VT_R8);
    value = SUCCEEDED(hr) ? m_value.dblVal : 0.0;
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(float& value) {
    HRESULT hr = changeType(VT_R4);
    value = SUCCEEDED(hr) ? m_value.fltVal : 0.0f;
    return hr;
}

HRESULT CQCPropertyValuePair::getValue(CString& value) {
    HRESULT hr = changeType(VT_BSTR);
    // A number asked for as text stays text in the pair from then on. The stored string keeps its
    // escapes; only the output is restored.
    value = SUCCEEDED(hr) ? QCPropertyText::unescape(bstrText(m_value.bstrVal)) : CString();
    return hr;
}
