// String tables and bitmaps by resource id: the modules that own them register them as C++ tables
// (strings) or images made in code (bitmaps); LoadString and LoadBitmap find them by id.
//
//   static const vodid::ui::StringResource strings{{32004, u"Select zoom area"}, {32008, u"Zoom in by 2x"}};
//   static const vodid::ui::BitmapResource strip(448, [] { return makeStrip(); });
#pragma once

#include "platform/base/cstring.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <QImage>

#include <functional>
#include <initializer_list>
#include <utility>

namespace vodid::ui {

// A later registration of the same id replaces the earlier one.
void registerString(UINT id, const char16_t* text);
void registerBitmap(UINT id, std::function<QImage()> make);
// The text of a string id; false when none is registered.
bool findString(UINT id, CString& text);

struct StringResource {
    StringResource(std::initializer_list<std::pair<UINT, const char16_t*>> entries) {
        for (const auto& e : entries)
            registerString(e.first, e.second);
    }
};
struct BitmapResource {
    BitmapResource(UINT id, std::function<QImage()> make) { registerBitmap(id, std::move(make)); }
};

} // namespace vodid::ui

// Copies the string into buffer (truncated to maxCount - 1 characters and terminated); answers the
// characters copied, 0 when the id is not in the table. maxCount 0 stores a pointer to the read-only
// text in *buffer and answers its length.
int LoadString(HINSTANCE instance, UINT id, LPTSTR buffer, int maxCount);
#define LoadStringW LoadString
// CString::LoadString: the string of id into text; FALSE (text emptied) when there is none.
BOOL AfxLoadString(UINT id, CString& text);
// A new colour bitmap of the registered image; null when the id names none. The caller deletes it.
HBITMAP LoadBitmap(HINSTANCE instance, LPCTSTR name);
#define LoadBitmapW LoadBitmap

// What a failed resource allocation throws (a class that cannot be registered, a missing resource).
class CResourceException {
public:
    CResourceException() = default;
};
[[noreturn]] void AfxThrowResourceException();
