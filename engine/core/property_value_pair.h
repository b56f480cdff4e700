// One named value of a property-node tree.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/variant.h"

class IStream;

// The name and a VARIANT whose type follows the constructor's argument. Text values are stored with
// every "=" replaced by "||eq||" (the separator of the text dump); the text getters restore it.
class CQCPropertyValuePair {
public:
    CQCPropertyValuePair();                                           // VT_EMPTY, empty name
    CQCPropertyValuePair(const CString& name, int value);             // VT_I4 (also the engine's long)
    CQCPropertyValuePair(const CString& name, DWORD value);           // VT_I4 with the same bits (colours)
    CQCPropertyValuePair(const CString& name, short value);           // VT_I2
    CQCPropertyValuePair(const CString& name, bool value);            // VT_BOOL, -1 or 0
    CQCPropertyValuePair(const CString& name, double value);          // VT_R8
    CQCPropertyValuePair(const CString& name, float value);           // VT_R4
    CQCPropertyValuePair(const CString& name, const CString& value);  // VT_BSTR, escaped
    CQCPropertyValuePair(const CString& name, const char16_t* value); // VT_BSTR, escaped
    CQCPropertyValuePair(const CQCPropertyValuePair& other);
    CQCPropertyValuePair& operator=(const CQCPropertyValuePair& other);
    virtual ~CQCPropertyValuePair();

    const CString& getName() const { return m_name; }
    void setName(const CString& name) { m_name = name; }

    // The value as text by the VARIANT coercion; empty for VT_EMPTY or when the coercion fails.
    // With restore set, every "||eq||" becomes "=".
    CString valueAsString(bool restore) const;

    // Typed getters: the stored value is first converted in place to the getter's type when it holds
    // another one. When that conversion fails the value is kept, the output gets 0 (false, empty
    // text) and the coercion's error is answered.
    HRESULT getValue(int& value);
    HRESULT getValue(DWORD& value); // VT_I4 bits
    HRESULT getValue(short& value);
    HRESULT getValue(bool& value);
    HRESULT getValue(double& value);
    HRESULT getValue(float& value);
    HRESULT getValue(CString& value); // "||eq||" restored to "="

    const VARIANT& getVariant() const { return m_value; }
    // Replaces the value by a copy of the given one.
    HRESULT setVariant(const VARIANT& value);

    // One pair record (binary) or pair line (text), in the form the object stream's mode selects.
    // See object_stream.h for the results.
    HRESULT write(IStream* stream) const;
    HRESULT read(IStream* stream);

private:
    HRESULT changeType(VARTYPE vt);
    void reset();

    CString m_name;
    VARIANT m_value;
};

namespace QCPropertyText {
// "=" -> "||eq||" and back.
CString escape(const CString& text);
CString unescape(const CString& text);
// Line breaks of a value in the one-line-per-item text dump: LF -> "||lf||", CR -> "||cr||", and back.
CString escapeLineBreaks(const CString& text);
CString restoreLineBreaks(const CString& text);
} // namespace QCPropertyText
