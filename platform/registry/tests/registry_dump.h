// The registry below a key as a set of lines, for tests that compare it before and after a change.
#pragma once

#include "platform/base/text_convert.h"
#include "platform/registry/registry.h"

#include <set>
#include <string>

namespace registry_test {

// Every key ("K path") and value ("V path [name] = data") below a key.
inline void dump(HKEY key, const std::u16string& path, std::set<std::string>& out) {
    DWORD subKeys = 0, values = 0;
    // The counts bound both loops below. They start at zero, so a failing call lists nothing.
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    for (DWORD i = 0; i < values; ++i) {
        char16_t name[512];
        DWORD nameLen = 512, type = 0;
        BYTE data[4096];
        DWORD dataLen = sizeof data;
        // A value that cannot be read into these buffers is skipped, and the loop goes on to the
        // next index.
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) continue;
        std::u16string text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text.assign(reinterpret_cast<const char16_t*>(data), dataLen / 2);
            // Trailing terminators are dropped, so "abc" gives the same line whether it was stored
            // with or without one.
            while (!text.empty() && text.back() == 0)
                text.pop_back();
        } else if (type == REG_DWORD) {
            text = vodid::fromUtf8(std::to_string(*reinterpret_cast<const DWORD*>(data)));
        } else {
            // Other types are recorded by name and type number alone.
            text = u"<type " + vodid::fromUtf8(std::to_string(type)) + u">";
        }
        out.insert("V " + vodid::toUtf8(path) + " [" + vodid::toUtf8(std::u16string(name, nameLen)) +
                   "] = " + vodid::toUtf8(text));
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        char16_t name[512];
        DWORD nameLen = 512;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        // An empty starting path adds no leading backslash: the first level reads "Software", the
        // next "Software\Orv". The starting key gets no line of its own.
        const std::u16string child = (path.empty() ? u"" : path + u"\\") + std::u16string(name, nameLen);
        out.insert("K " + vodid::toUtf8(child));
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, std::u16string(name, nameLen).c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            // The child's path is carried down for the lines, while the handle alone decides what
            // is read.
            dump(sub, child, out);
            RegCloseKey(sub);
        }
    }
}

} // namespace registry_test
