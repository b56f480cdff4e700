// Connection strings by the ODBC rules, and the redaction of the passwords they carry.
//
// A connection string is "key=value" pairs separated by ";". Blanks around a key and around a plain
// value are not part of them. A value in braces ("{a;b}") may hold ";" and blanks; "}}" inside it
// stands for "}". Empty pairs (";;", a trailing ";") are allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vodid {

struct ConnectionAttribute {
    std::u16string key;
    std::u16string value;
};

struct ParsedConnectionString {
    std::vector<ConnectionAttribute> attributes;
    // Empty when the text follows the rules; otherwise what breaks them first (it names a key or a
    // position, never a value). The attributes are then those that could still be read.
    std::u16string error;
};

ParsedConnectionString parseConnectionString(std::u16string_view text);

// Keys are compared ignoring case, as the driver manager and the drivers do.
bool sameConnectionKey(std::u16string_view a, std::u16string_view b);
// The first attribute named key, null when there is none.
const ConnectionAttribute* findConnectionAttribute(const std::vector<ConnectionAttribute>& attributes,
                                                   std::u16string_view key);
ConnectionAttribute* findConnectionAttribute(std::vector<ConnectionAttribute>& attributes,
                                             std::u16string_view key);

// The same on the text, parsed leniently (a malformed part is skipped): the value of the first
// attribute named key, empty when absent; whether there is one.
std::u16string connectionAttribute(std::u16string_view connectionString, std::u16string_view key);
bool hasConnectionAttribute(std::u16string_view connectionString, std::u16string_view key);
// Appends ";key=value", bracing the value when it needs it.
void appendConnectionAttribute(std::u16string& connectionString, std::u16string_view key,
                               std::u16string_view value);

// "key=value;" for each attribute, a value in braces only where it needs them (a ";", a leading
// "{", blanks at either end).
std::u16string composeConnectionString(const std::vector<ConnectionAttribute>& attributes);

// The text with every password value replaced by "***": the value of any key ending in "PWD" or
// "PASSWORD" (ignoring case, blanks around the "="), in braces, in quotes or plain, anywhere in the
// text, so also one nested in another value (a "pqopt={password=...}") or a connection string quoted in
// a message. A plain value is taken up to the next ";" or line end; more is hidden rather than less.
std::u16string redactConnectionString(std::u16string_view text);
std::string redactConnectionString(std::string_view text); // UTF-8

} // namespace vodid
