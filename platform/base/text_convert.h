// UTF-8 <-> UTF-16 at the edges (file names, narrow C and ODBC calls, Qt).
#pragma once

#include <string>
#include <string_view>

namespace vodid {

std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace vodid
