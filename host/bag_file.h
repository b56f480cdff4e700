// A property bag kept in a text file: what the display host saves a control into and loads it from.
//
// File format (UTF-8; blank lines and lines starting with "#" are ignored):
//
//   # vodid-host property bag
//   Caption = str:Reactor 1\tinlet        a VT_BSTR; escapes \\ \n \r \t and \uXXXX (one UTF-16 unit)
//   _Version = i4:458752                  i1 i2 i4 i8 ui1 ui2 ui4 ui8 int uint: decimal integers
//   PlotMax = r8:100.5                    r4 r8 date: decimal floating point (round-trip precision)
//   ShowGrid = bool:true                  true or false
//   Money = cy:123400                     the currency's 64-bit integer (value x 10000)
//   Code = error:0x80004005               an SCODE
//   Nothing = empty:    Missing = null:
//   Blob = bytes:00ff10                   a one-dimensional VT_ARRAY | VT_UI1, hexadecimal
//   TextFont = object:{0BE35203-8F91-11CE-9DE3-00AA004BB851}
//   TextFont/Name = str:Courier New       the properties of a nested object, saved through its
//                                         IPersistPropertyBag, follow as "<object>/<name>"
//
// In names the characters "=", "/", "\", "#" (first), control characters and spaces at either end
// are written as \uXXXX. Names compare without regard to case; entries keep the order they were first
// written in. The value is everything after "type:" on its line (no trimming), so text round-trips
// exactly. A line that does not parse makes the load fail and names the line.
#pragma once

#include "platform/com/com_variant.h"
#include "platform/com/persist.h"
#include "platform/com/simple_unknown.h"

#include <memory>
#include <string>
#include <vector>

namespace vodid::host {

// Writes a whole file through a new temporary file renamed over path; false (error says why) on failure,
// leaving the file as it was.
bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

class CPropertyBagFile final : public com::SimpleUnknown<IPropertyBag> {
public:
    CPropertyBagFile() = default;

    // Replaces the contents with the file's; false (error says why) when it cannot be read or parsed.
    bool load(const std::string& path, std::string* error = nullptr);
    bool parse(const std::string& text, std::string* error = nullptr);
    // Writes the contents (atomically: a temporary file renamed over the target).
    bool save(const std::string& path, std::string* error = nullptr) const;
    std::string text() const;

    // The names of the top-level entries, in order.
    std::vector<std::u16string> names() const;
    void clear() { entries_.clear(); }

    STDMETHOD(Read)(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
    STDMETHOD(Write)(LPCOLESTR pszPropName, VARIANT* pVar) override;

private:
    struct Entry {
        std::u16string name;
        CComVariant value;               // scalars and byte arrays
        CLSID clsid{};                   // nested objects
        CComPtr<CPropertyBagFile> child; // set for a nested object
    };
    ~CPropertyBagFile() override = default;
    Entry* find(const std::u16string& name);
    Entry& entry(const std::u16string& name);
    void writeLines(std::string& out, const std::string& prefix) const;
    bool parseLine(const std::string& line, std::string& error);

    std::vector<Entry> entries_;
};

} // namespace vodid::host
