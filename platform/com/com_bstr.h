// CComBSTR: an owning BSTR with RAII, in the shape of the ATL class.
#pragma once

#include <string>
#include <string_view>
#include <memory>
#include <utility>

#include "platform/base/bstr.h"

// Owns one length-prefixed BSTR through m_str and frees it on destruction. Copying allocates a
// second string, while moving, Attach and Detach only hand the pointer over. Append builds the
// joined string before it frees the old one, so a failed allocation leaves the old text in place.
// Lengths are read from the BSTR itself, so null characters embedded in a held string survive
// copying, joining and comparison.
class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    CComBSTR(LPCOLESTR text) : m_str(text ? SysAllocString(text) : nullptr) {}
    CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
    explicit CComBSTR(std::u16string_view text)
        : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other) {
        if (this != std::addressof(other)) {
            BSTR copy = other.Copy();
            SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept {
        if (this != std::addressof(other)) {
            SysFreeString(m_str);
            m_str = std::exchange(other.m_str, nullptr);
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text) {
        if (text != m_str) {
            // The copy is made before the old string is freed because text may point into m_str's
            // own buffer, for example at its second character.
            BSTR copy = text ? SysAllocString(text) : nullptr;
            SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // Address for an out parameter; frees nothing (call Empty first when the string is set).
    BSTR* operator&() noexcept { return &m_str; }
    // True only for a null pointer; an allocated BSTR of length 0 gives false here, although it
    // compares equal to a null one.
    bool operator!() const noexcept { return m_str == nullptr; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
    // A new BSTR with the same bytes (null stays null); the caller frees it.
    BSTR Copy() const {
        return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str))
                     : nullptr;
    }
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = Copy();
        // A null result counts as failure only if there was something to copy; a null source gives
        // S_OK with *out null.
        return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    void Attach(BSTR text) noexcept {
        if (text != m_str) {
            SysFreeString(m_str);
            m_str = text;
        }
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept {
        SysFreeString(m_str);
        m_str = nullptr;
    }

    HRESULT Append(const OLECHAR* text, int length) {
        UINT old = Length();
        // With "ab" held and "cde" appended, old is 2 and length 3: 5 characters are allocated and
        // the second copy starts at index 2.
        BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
        if (!joined) return E_OUTOFMEMORY;
        if (old) std::char_traits<char16_t>::copy(joined, m_str, old);
        if (length) std::char_traits<char16_t>::copy(joined + old, text, static_cast<size_t>(length));
        // Freed only after both copies, since text may be this very string, as in s += s.
        SysFreeString(m_str);
        m_str = joined;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text) {
        return text ? Append(text, static_cast<int>(std::char_traits<char16_t>::length(text))) : S_OK;
    }
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    CComBSTR& operator+=(const CComBSTR& other) {
        Append(other);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR text) {
        Append(text);
        return *this;
    }

    // The text as a standard string (empty for a null BSTR).
    std::u16string str() const { return m_str ? std::u16string(m_str, Length()) : std::u16string(); }
    // The view borrows m_str's buffer, so it dangles once the string is reassigned, appended to,
    // emptied or destroyed.
    std::u16string_view view() const {
        return m_str ? std::u16string_view(m_str, Length()) : std::u16string_view();
    }

    bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }
    // Equal text; a null BSTR equals the empty text.
    bool operator==(const CComBSTR& other) const { return view() == other.view(); }
    bool operator==(LPCOLESTR text) const {
        return view() == (text ? std::u16string_view(text) : std::u16string_view());
    }
};
