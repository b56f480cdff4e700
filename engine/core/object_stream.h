// The object stream: one property-node tree carried through an IStream, in a binary form or in a
// text form of UTF-16 lines, chosen by one process-wide text-mode flag.
//
// Binary form (little-endian): a node record is the name (4-byte byte length L = 2 x characters + 2,
// the UTF-16LE characters and a 2-byte 0; L = 0 for no name), the pair count and the child count
// (signed 16-bit each), the pair records, then the child node records, depth first. A pair record is
// the name, the VARTYPE (16-bit) and the value: fixed-size types as their bytes, VT_BSTR in the form
// of a name, VT_DISPATCH/VT_UNKNOWN as the 16-byte class id of a persisted object (always the null
// id: objects are never stored), other types as their text in the form of a name.
// Text form: a head line "name,P,C" and pair lines "name,value", each ended by one line feed (U+000A);
// a line feed inside a text value is written as "||lf||" and read back as a line feed.
//
// Readers take exactly the bytes of one tree and withstand any input. Their results:
//   S_OK                 the whole tree was read;
//   E_POINTER            no stream;
//   STG_E_READFAULT      the stream ended inside the tree (or the stream's own error when Read fails);
//   E_INVALIDARG         a malformed record: an odd or impossible name length, a name without its
//                        terminator, a negative count, a text line longer than 1023 characters, a
//                        head line that is not "name,P,C", nesting deeper than kQCObjectStreamMaxDepth;
//   E_OUTOFMEMORY        a name or text longer than kQCObjectStreamMaxTextBytes, or no memory;
//   DISP_E_BADVARTYPE    a VARTYPE that a pair cannot hold;
//   REGDB_E_CLASSNOTREG  a persisted object with a class id other than the null id;
//   the coercion's error when a value's text does not convert to its VARTYPE.
// On failure nothing read is kept (see CQCPropertyNode::read).
// Writers go on after a failed write, as far as the stream lets them, and answer the first failure:
// the stream's error (STG_E_MEDIUMFULL for a short write), DISP_E_OVERFLOW for a node with more than
// 32767 pairs or children, E_INVALIDARG for a tree the reader would refuse (too deep; in text mode a
// node name holding "," or a line feed, or a line longer than 1023 characters), DISP_E_BADVARTYPE for a value
// that cannot be stored (written as VT_EMPTY).
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/stream.h"

#include <string>
#include <vector>

// Nesting limit of a tree read from a stream (levels of node records below the root).
constexpr int kQCObjectStreamMaxDepth = 256;
// Longest name or text value a reader accepts, in bytes.
constexpr ULONG kQCObjectStreamMaxTextBytes = 16u * 1024u * 1024u;
// Longest text line in UTF-16 units, its line feed included.
constexpr int kQCObjectStreamLineUnits = 1024;

// The process-wide text-mode flag, false at start; every writer and reader tests it when it runs.
void SetObjectStreamTextMode(bool textMode);
bool IsObjectStreamTextMode();

// The head of one node record.
class CQCObjectStreamHeader {
public:
    CQCObjectStreamHeader() = default;
    // Only the low 16 bits of each count are stored.
    CQCObjectStreamHeader(const CString& name, int pairCount, int childCount);
    CQCObjectStreamHeader(const CQCObjectStreamHeader&) = default;
    CQCObjectStreamHeader& operator=(const CQCObjectStreamHeader&) = default;
    virtual ~CQCObjectStreamHeader() = default;

    const CString& getName() const { return m_name; }
    short getPairCount() const { return m_pairCount; }
    short getChildCount() const { return m_childCount; }

    // Binary: name, P, C. Text: the head line "name,P,C".
    HRESULT write(IStream* stream) const;
    // One binary head. On failure the header is left empty with counts 0.
    HRESULT read(IStream* stream);

private:
    CString m_name;
    short m_pairCount = 0;
    short m_childCount = 0;
};

// One text line, read one UTF-16 unit per call until a line feed (kept in the line), the end of the
// stream, or kQCObjectStreamLineUnits units. Answers S_OK with the line; STG_E_READFAULT (or the
// stream's error) when the stream ends before a line feed; E_INVALIDARG when no line feed comes within
// the limit (the units read stay consumed). The line is empty on failure.
HRESULT ReadTextLine(IStream* stream, CString& line);
// The same, answering only the line: empty when the line could not be read.
CString ReadTextLine(IStream* stream);

namespace QCObjectStream {

// The pieces of the binary form, for the node, pair and header readers and writers.
// A name: L, the characters and the terminator (L = 0 when text is null).
void appendName(std::vector<BYTE>& out, const char16_t* text, size_t length);
void appendU16(std::vector<BYTE>& out, uint16_t value);
void appendU32(std::vector<BYTE>& out, uint32_t value);
void appendU64(std::vector<BYTE>& out, uint64_t value);
// One Write of the whole buffer; a short write is STG_E_MEDIUMFULL.
HRESULT writeBytes(IStream* stream, const void* data, size_t size);
// Exactly size bytes, or STG_E_READFAULT (the stream's error when its Read fails).
HRESULT readBytes(IStream* stream, void* data, ULONG size);
HRESULT readU16(IStream* stream, uint16_t& value);
HRESULT readU32(IStream* stream, uint32_t& value);
HRESULT readU64(IStream* stream, uint64_t& value);
// A name in the binary form; isNull is set when L is 0.
HRESULT readName(IStream* stream, std::u16string& text, bool& isNull);
// A text line as UTF-16LE units.
HRESULT writeLine(IStream* stream, const std::u16string& line);

// Keeps the first failure.
inline void keepFirst(HRESULT& result, HRESULT hr) {
    if (SUCCEEDED(result) && FAILED(hr)) result = hr;
}

} // namespace QCObjectStream
