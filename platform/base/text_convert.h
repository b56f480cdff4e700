// UTF-8 <-> UTF-16 at the edges (file names, narrow C and ODBC calls, Qt).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vodid {

std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

// One code point at a time, for formats that treat some characters themselves (escapes, lone surrogates).
void appendUtf8(std::string& out, char32_t codePoint);
void appendUtf16(std::u16string& out, char32_t codePoint);
// Decodes the UTF-8 sequence at text[pos]; on success stores the code point, moves pos past it and returns
// true. A bad lead byte, a missing or wrong continuation byte, an overlong form, an encoded surrogate or a
// value above U+10FFFF returns false and leaves pos as it was.
bool decodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint);

} // namespace vodid
