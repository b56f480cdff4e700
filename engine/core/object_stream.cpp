/*
 * Carries a property-node tree into an IStream and back, as binary records or as UTF-16 text
 * lines. CQCPropertyNode::write and read start the recursive writeNode and readNode at depth 0;
 * both handle a node's head, then its pairs, then its children. Only the counts in the head tell
 * the reader where a node ends, so order and counts must match on both sides. The shared
 * g_textMode is tested again for each record, so changing it while a tree is under way mixes the
 * two forms. Writers go on after an error and report the first one; readers stop at once.
 */
#include "engine/core/object_stream.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

using namespace QCObjectStream;

namespace {

// Relaxed order is enough for its loads and stores: the flag stands alone and publishes no other
// data.
std::atomic<bool> g_textMode{false};

// Growth step of readName: 32768 units are 65536 bytes, so a text of the full 16 MiB arrives in
// 256 steps.
constexpr ULONG kReadChunkUnits = 32768;

// Low byte first: the bytes 34 12 (hex) give 0x1234.
uint16_t fromLE16(const BYTE* b) {
    return uint16_t(b[0] | (b[1] << 8));
}

// UTF-16 units as little-endian bytes, and back, whatever the host's byte order.
void unitsToLE(std::u16string& text) {
    // Swapping two bytes undoes itself, so one function serves both directions; on a little-endian
    // host it does nothing.
    if constexpr (std::endian::native == std::endian::big)
        for (char16_t& c : text)
            c = char16_t((c >> 8) | (c << 8));
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

// A count of a head line: blanks, an optional sign, decimal digits; 0..32767.
bool parseCount(const char16_t*& p, int& value) {
    // Moves p past what it accepts, so the caller goes on at the next separator: from " +12,3" it
    // gives 12 and leaves p at the comma.
    while (*p == u' ' || *p == u'\t')
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9') return false;
    long long v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + (*p - u'0');
        // Tested after each digit, so v stays far below overflow however long the digit run is.
        if (v > 32767) return false;
    }
    // "-0" passes as 0, while "-5" is refused.
    if (negative && v != 0) return false;
    value = int(v);
    return true;
}

// "name,P,C" followed by the line feed (blanks and a carriage return may stand before it).
bool parseHeadLine(const CString& line, CString& name, int& pairs, int& children) {
    // The first comma ends the name. "Axis,2,1" and a line feed give the name "Axis", 2 pairs and
    // 1 child.
    const int comma = line.Find(u',');
    if (comma < 0) return false;
    const char16_t* p = line.GetString() + comma + 1;
    // The tests run left to right and stop at the first mismatch, so p never reads beyond the
    // terminating 0 of a short line.
    if (!parseCount(p, pairs) || *p++ != u',' || !parseCount(p, children)) return false;
    while (isBlank(*p))
        ++p;
    if (*p++ != u'\n' || *p != 0) return false;
    name = line.Left(comma);
    return true;
}

// Types a pair can hold in the stream.
bool isStorableType(VARTYPE vt) {
    // Exact matches only: a type combined with VT_ARRAY or VT_BYREF falls to the default and is
    // refused.
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The value as text by the coercion; S_OK with empty text for VT_EMPTY and VT_NULL.
HRESULT valueText(const VARIANT& value, std::u16string& text) {
    text.clear();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
    if (value.vt == VT_BSTR) {
        // The length comes from the BSTR itself, so zero characters inside the text are kept.
        if (value.bstrVal) text.assign(value.bstrVal, SysStringLen(value.bstrVal));
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (SUCCEEDED(hr) && converted.bstrVal) text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
    // Frees the converted string, which has been copied into text by now; after a failed
    // conversion text stays empty.
    VariantClear(&converted);
    return hr;
}

// Puts out one node and, by recursion, everything below it. A failure is noted in result and the
// work goes on, so the caller gets the first error rather than the last.
HRESULT writeNode(IStream* stream, const CQCPropertyNode& node, int depth) {
    HRESULT result = S_OK;
    const int pairs = node.getPairCount();
    const int children = node.getChildCount();
    if (pairs > 32767 || children > 32767) keepFirst(result, DISP_E_OVERFLOW);
    // Either character would break the head line: a node "a,b" with 1 pair and no children would
    // give "a,b,1,0", and the reader would look for the pair count at "b".
    if (IsObjectStreamTextMode() && node.getName().FindOneOf(u",\n") >= 0) keepFirst(result, E_INVALIDARG);
    keepFirst(result, CQCObjectStreamHeader(node.getName(), pairs, children).write(stream));
    for (int i = 0; i < pairs; ++i)
        keepFirst(result, node.getPair(i)->write(stream));
    // The root has depth 0, so a node at depth 256 may still hold pairs but no children. readNode
    // applies the same limit.
    if (children > 0 && depth >= kQCObjectStreamMaxDepth) {
        // No reader takes a deeper tree; its remaining levels are not written.
        keepFirst(result, E_INVALIDARG);
        return result;
    }
    for (int i = 0; i < children; ++i)
        keepFirst(result, writeNode(stream, *node.getChild(i), depth + 1));
    return result;
}

// Mirror of writeNode, but it returns at the first failure. What was attached by then stays in the
// tree until CQCPropertyNode::read cuts it off.
HRESULT readNode(IStream* stream, CQCPropertyNode& node, int depth) {
    CString name;
    int pairs = 0;
    int children = 0;
    if (IsObjectStreamTextMode()) {
        CString line;
        HRESULT hr = ReadTextLine(stream, line);
        if (FAILED(hr)) return hr;
        if (!parseHeadLine(line, name, pairs, children)) return E_INVALIDARG;
    } else {
        CQCObjectStreamHeader header;
        HRESULT hr = header.read(stream);
        if (FAILED(hr)) return hr;
        name = header.getName();
        pairs = header.getPairCount();
        children = header.getChildCount();
        // Binary counts are signed 16-bit values, so the bytes FF FF arrive as -1 and are refused
        // here. parseCount has already ruled this out for text.
        if (pairs < 0 || children < 0) return E_INVALIDARG;
    }
    node.setName(name);
    for (int i = 0; i < pairs; ++i) {
        auto* pair = new CQCPropertyValuePair();
        // Attached before it is read, so a failed read leaves the pair in the node, where the
        // rollback finds it. One pair is made at a time, so a large count on a short stream ends
        // at the first missing byte.
        node.addPair(pair);
        HRESULT hr = pair->read(stream);
        if (FAILED(hr)) return hr;
    }
    // Bounds the recursion, and with it the stack that a stream can make the reader use.
    if (children > 0 && depth >= kQCObjectStreamMaxDepth) return E_INVALIDARG;
    for (int i = 0; i < children; ++i) {
        // Appended before it is read, so that the depth of every node below is right.
        auto* child = new CQCPropertyNode();
        node.addChild(child);
        HRESULT hr = readNode(stream, *child, depth + 1);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

} // namespace

// ---- the flag ---------------------------------------------------------------------

void SetObjectStreamTextMode(bool textMode) {
    g_textMode.store(textMode, std::memory_order_relaxed);
}
bool IsObjectStreamTextMode() {
    return g_textMode.load(std::memory_order_relaxed);
}

// ---- binary pieces ------------------------------------------------------------------

namespace QCObjectStream {

void appendU16(std::vector<BYTE>& out, uint16_t value) {
    out.push_back(BYTE(value));
    out.push_back(BYTE(value >> 8));
}

void appendU32(std::vector<BYTE>& out, uint32_t value) {
    // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

void appendU64(std::vector<BYTE>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

void appendName(std::vector<BYTE>& out, const char16_t* text, size_t length) {
    // Null and empty text stay distinct: null is a length of 0 with nothing after it, empty is a
    // length of 2 followed by the terminator alone. "AB" has length 6.
    if (!text) {
        appendU32(out, 0);
        return;
    }
    appendU32(out, uint32_t(length * 2 + 2));
    out.reserve(out.size() + length * 2 + 2);
    for (size_t i = 0; i < length; ++i)
        appendU16(out, text[i]);
    appendU16(out, 0);
}

HRESULT writeBytes(IStream* stream, const void* data, size_t size) {
    if (!stream) return E_POINTER;
    // IStream::Write takes a 32-bit count, and the cast below would cut a larger size.
    if (size > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    ULONG written = 0;
    HRESULT hr = stream->Write(data, ULONG(size), &written);
    if (FAILED(hr)) return hr;
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT readBytes(IStream* stream, void* data, ULONG size) {
    if (!stream) return E_POINTER;
    if (size == 0) return S_OK;
    ULONG read = 0;
    HRESULT hr = stream->Read(data, size, &read);
    if (FAILED(hr)) return hr;
    // A Read may succeed with fewer bytes at the end of the stream, so the count decides and not
    // the HRESULT alone.
    return read == size ? S_OK : STG_E_READFAULT;
}

HRESULT readU16(IStream* stream, uint16_t& value) {
    BYTE b[2];
    HRESULT hr = readBytes(stream, b, 2);
    // Zero on failure, so the caller never sees an unset value.
    value = SUCCEEDED(hr) ? fromLE16(b) : 0;
    return hr;
}

HRESULT readU32(IStream* stream, uint32_t& value) {
    BYTE b[4];
    HRESULT hr = readBytes(stream, b, 4);
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = SUCCEEDED(hr) ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                          : 0;
    return hr;
}

HRESULT readU64(IStream* stream, uint64_t& value) {
    BYTE b[8];
    HRESULT hr = readBytes(stream, b, 8);
    value = 0;
    if (SUCCEEDED(hr))
        for (int i = 7; i >= 0; --i)
            value = value << 8 | b[i];
    return hr;
}

// Reads the length, then the units with their terminator, and drops the terminator. On failure
// text is empty.
HRESULT readName(IStream* stream, std::u16string& text, bool& isNull) {
    text.clear();
    isNull = false;
    uint32_t length = 0;
    HRESULT hr = readU32(stream, length);
    if (FAILED(hr)) return hr;
    if (length == 0) {
        isNull = true;
        return S_OK;
    }
    if (length % 2 != 0) return E_INVALIDARG;
    // Tested before anything is allocated for the text.
    if (length > kQCObjectStreamMaxTextBytes) return E_OUTOFMEMORY;
    // Grown as the bytes arrive, so a length that the stream cannot back costs no memory.
    const size_t units = length / 2;
    while (text.size() < units) {
        const size_t done = text.size();
        const size_t chunk = std::min<size_t>(units - done, kReadChunkUnits);
        text.resize(done + chunk);
        hr = readBytes(stream, text.data() + done, ULONG(chunk * 2));
        if (FAILED(hr)) {
            text.clear();
            return hr;
        }
    }
    unitsToLE(text);
    // A length of 0 has returned and odd lengths are refused, so there is at least one unit here
    // and back() is valid.
    if (text.back() != 0) {
        text.clear();
        return E_INVALIDARG;
    }
    text.pop_back();
    return S_OK;
}

HRESULT writeLine(IStream* stream, const std::u16string& line) {
    HRESULT result = S_OK;
    // The caller's line is const, so a big-endian host swaps the bytes in a copy.
    if constexpr (std::endian::native == std::endian::big) {
        std::u16string copy(line);
        unitsToLE(copy);
        result = writeBytes(stream, copy.data(), copy.size() * 2);
    } else {
        result = writeBytes(stream, line.data(), line.size() * 2);
    }
    // Written all the same; no reader takes a line this long.
    if (line.size() > size_t(kQCObjectStreamLineUnits)) keepFirst(result, E_INVALIDARG);
    return result;
}

} // namespace QCObjectStream

// ---- text lines -----------------------------------------------------------------------

HRESULT ReadTextLine(IStream* stream, CString& line) {
    line.Empty();
    if (!stream) return E_POINTER;
    std::u16string text;
    // Going unit by unit consumes nothing after the line feed, so the next record starts exactly
    // at the stream's position.
    for (int i = 0; i < kQCObjectStreamLineUnits; ++i) {
        uint16_t unit = 0;
        HRESULT hr = readU16(stream, unit);
        if (FAILED(hr)) return hr;
        text.push_back(char16_t(unit));
        if (unit == u'\n') {
            line = CString(std::move(text));
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

CString ReadTextLine(IStream* stream) {
    CString line;
    // The result can be dropped because a line that was read holds at least its line feed: an
    // empty line means failure.
    ReadTextLine(stream, line);
    return line;
}

// ---- header -------------------------------------------------------------------------

CQCObjectStreamHeader::CQCObjectStreamHeader(const CString& name, int pairCount, int childCount)
    : m_name(name), m_pairCount(static_cast<short>(pairCount)), m_childCount(static_cast<short>(childCount)) {
}

HRESULT CQCObjectStreamHeader::write(IStream* stream) const {
    if (!stream) return E_POINTER;
    if (IsObjectStreamTextMode()) {
        std::u16string line = m_name.str();
        line += vodid::format(u",%d,%d\n", int(m_pairCount), int(m_childCount));
        return writeLine(stream, line);
    }
    std::vector<BYTE> out;
    appendName(out, m_name.GetString(), size_t(m_name.GetLength()));
    appendU16(out, uint16_t(m_pairCount));
    appendU16(out, uint16_t(m_childCount));
    return writeBytes(stream, out.data(), out.size());
}

HRESULT CQCObjectStreamHeader::read(IStream* stream) {
    // Cleared first and filled only after all three reads succeed, so a failure halfway leaves no
    // partial head.
    m_name.Empty();
    m_pairCount = m_childCount = 0;
    if (!stream) return E_POINTER;
    std::u16string name;
    bool isNull = false;
    uint16_t pairs = 0, children = 0;
    HRESULT hr = readName(stream, name, isNull);
    if (SUCCEEDED(hr)) hr = readU16(stream, pairs);
    if (SUCCEEDED(hr)) hr = readU16(stream, children);
    if (FAILED(hr)) return hr;
    m_name = CString(std::move(name));
    m_pairCount = static_cast<short>(pairs);
    m_childCount = static_cast<short>(children);
    return S_OK;
}

// ---- pairs ----------------------------------------------------------------------------

HRESULT CQCPropertyValuePair::write(IStream* stream) const {
    if (!stream) return E_POINTER;
    HRESULT result = S_OK;
    if (IsObjectStreamTextMode()) {
        std::u16string text;
        // All three failures leave text empty, so the line still goes out as "name," and the
        // reader's line count stays right. A null object pointer does the same without an error.
        if (!isStorableType(m_value.vt))
            keepFirst(result, DISP_E_BADVARTYPE);
        else if (m_value.vt == VT_DISPATCH || m_value.vt == VT_UNKNOWN) {
            if (m_value.punkVal) keepFirst(result, DISP_E_BADVARTYPE);
        } else if (FAILED(valueText(m_value, text))) {
            keepFirst(result, DISP_E_BADVARTYPE);
        }
        std::u16string line = m_name.str();
        line += u',';
        // A line feed would end the record: it travels as "||lf||".
        for (char16_t c : text) {
            if (c == u'\n')
                line += u"||lf||";
            else
                line += c;
        }
        line += u'\n';
        keepFirst(result, writeLine(stream, line));
        return result;
    }

    std::vector<BYTE> out;
    appendName(out, m_name.GetString(), size_t(m_name.GetLength()));
    // The type written must match the bytes that follow, so an unstorable value becomes a complete
    // VT_EMPTY record and the reader stays in step.
    VARTYPE vt = isStorableType(m_value.vt) ? m_value.vt : VARTYPE(VT_EMPTY);
    if (vt != m_value.vt) keepFirst(result, DISP_E_BADVARTYPE);
    appendU16(out, vt);
    switch (vt) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        // The 16-bit members of a VARIANT share their storage, so iVal gives the bits of all three
        // types; VARIANT_TRUE goes out as FF FF. The 32-bit group uses lVal in the same way.
        appendU16(out, uint16_t(m_value.iVal));
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        appendU32(out, uint32_t(m_value.lVal));
        break;
    case VT_R4:
        // Copies the bits without rounding: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
        appendU32(out, std::bit_cast<uint32_t>(m_value.fltVal));
        break;
    case VT_R8:
    case VT_DATE:
        appendU64(out, std::bit_cast<uint64_t>(m_value.dblVal));
        break;
    case VT_CY:
        appendU64(out, uint64_t(m_value.cyVal.int64));
        break;
    case VT_I1:
    case VT_UI1:
        out.push_back(m_value.bVal);
        break;
    case VT_BSTR:
        // A null BSTR is written with length 0 and an empty one with length 2, so read can restore
        // the difference.
        appendName(out, m_value.bstrVal, m_value.bstrVal ? SysStringLen(m_value.bstrVal) : 0);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Objects are never stored: the null class id of a missing object.
        if (m_value.punkVal) keepFirst(result, DISP_E_BADVARTYPE);
        out.insert(out.end(), sizeof(GUID), BYTE(0));
        break;
    default: {
        std::u16string text;
        // A replaced type has its error noted already and skips the conversion; it gets empty
        // text, as VT_EMPTY itself does.
        if (vt == m_value.vt && FAILED(valueText(m_value, text))) keepFirst(result, DISP_E_BADVARTYPE);
        appendName(out, text.c_str(), text.size());
        break;
    }
    }
    // The record is built in memory and goes out in one Write, even when an error has been noted.
    keepFirst(result, writeBytes(stream, out.data(), out.size()));
    return result;
}

HRESULT CQCPropertyValuePair::read(IStream* stream) {
    // Old contents go first; the numeric cases below then fill the value while its type is not yet
    // set.
    reset();
    if (!stream) return E_POINTER;
    HRESULT hr = S_OK;
    if (IsObjectStreamTextMode()) {
        CString line;
        hr = ReadTextLine(stream, line);
        if (FAILED(hr)) return hr;
        CString value;
        const int comma = line.Find(u',');
        if (comma >= 2) {
            m_name = line.Left(comma);
            value = line.Mid(comma + 1);
        } else {
            value = line;
        }
        // Trimming comes before the marker is turned back, so a line feed that belongs to the
        // value survives: "a||lf||" with its closing line feed becomes "a" and a line feed.
        value.TrimRight(u"\n ");
        value.Replace(u"||lf||", u"\n");
        m_value.bstrVal = value.AllocSysString();
        // Text lines carry no type, so each value comes back as a string: a VT_I4 of 5 returns as
        // "5".
        m_value.vt = VT_BSTR;
        return S_OK;
    }

    std::u16string name;
    bool isNull = false;
    hr = readName(stream, name, isNull);
    if (FAILED(hr)) return hr;
    uint16_t vt = 0;
    hr = readU16(stream, vt);
    if (FAILED(hr)) return hr;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    switch (vt) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        hr = readU16(stream, u16);
        m_value.iVal = SHORT(u16);
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        hr = readU32(stream, u32);
        m_value.lVal = LONG(u32);
        break;
    case VT_R4:
        hr = readU32(stream, u32);
        m_value.fltVal = std::bit_cast<float>(u32);
        break;
    case VT_R8:
    case VT_DATE:
        hr = readU64(stream, u64);
        m_value.dblVal = std::bit_cast<double>(u64);
        break;
    case VT_CY:
        hr = readU64(stream, u64);
        m_value.cyVal.int64 = int64_t(u64);
        break;
    case VT_I1:
    case VT_UI1:
        hr = readBytes(stream, &m_value.bVal, 1);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // Only the null class id (a missing object) is accepted: no class is ever made from a
        // stream's contents, and the data of any other object could not even be skipped.
        BYTE clsid[sizeof(GUID)];
        hr = readBytes(stream, clsid, sizeof(clsid));
        if (FAILED(hr)) return hr;
        if (std::any_of(std::begin(clsid), std::end(clsid), [](BYTE b) { return b != 0; }))
            return REGDB_E_CLASSNOTREG;
        m_name = CString(std::move(name));
        return S_OK; // the value stays VT_EMPTY
    }
    case VT_BSTR:
    case VT_EMPTY:
    case VT_NULL:
    case VT_DECIMAL:
    case VT_I8:
    case VT_UI8: {
        std::u16string text;
        bool textIsNull = false;
        hr = readName(stream, text, textIsNull);
        if (FAILED(hr)) return hr;
        // Its text has been read only to move past it.
        if (vt == VT_EMPTY) break;
        if (vt == VT_NULL) {
            m_value.vt = VT_NULL;
            m_name = CString(std::move(name));
            return S_OK;
        }
        // The explicit length keeps zero characters inside the text.
        BSTR bstr = textIsNull ? nullptr : SysAllocStringLen(text.data(), UINT(text.size()));
        if (!textIsNull && !bstr) return E_OUTOFMEMORY;
        if (vt == VT_BSTR) {
            m_value.vt = VT_BSTR;
            // The pair's value owns the string from here on.
            m_value.bstrVal = bstr;
            break;
        }
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        source.bstrVal = bstr;
        // 64-bit integers and decimals travel as text and are converted back here. The source
        // string is freed whether or not this succeeds.
        hr = VariantChangeType(&m_value, &source, 0, vt);
        VariantClear(&source);
        if (FAILED(hr)) {
            reset();
            return hr;
        }
        m_name = CString(std::move(name));
        return S_OK;
    }
    default:
        // The size of an unknown type's value is not known, so the reader cannot skip it and go
        // on.
        return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) {
        reset();
        return hr;
    }
    // The type is set only once its bytes are in. VT_BSTR was set together with its pointer, and
    // VT_EMPTY needs no change.
    if (vt != VT_BSTR && vt != VT_EMPTY) m_value.vt = vt;
    m_name = CString(std::move(name));
    return S_OK;
}

// ---- nodes ----------------------------------------------------------------------------

HRESULT CQCPropertyNode::write(IStream* stream, const char16_t* /*parentName*/) const {
    if (!stream) return E_POINTER;
    return writeNode(stream, *this, 0);
}

HRESULT CQCPropertyNode::read(IStream* stream) {
    if (!stream) return E_POINTER;
    // readNode renames the node and appends to its lists, so the old name and sizes are enough to
    // undo a failed read. Pairs and children that were there before stay in front.
    const CString oldName = m_name;
    const size_t oldPairs = m_pairs.size();
    const size_t oldChildren = m_children.size();
    HRESULT hr;
    try {
        hr = readNode(stream, *this, 0);
    } catch (const std::bad_alloc&) {
        // Growing a text or creating a node or pair can throw; here that becomes an error code and
        // takes the same rollback.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // Only the node is restored; the stream stays where reading stopped.
        truncate(oldPairs, oldChildren);
        m_name = oldName;
    }
    return hr;
}
