// String tables, bitmaps and icons by resource id: the modules that own them register them as C++ tables
// (strings) or images made in code (bitmaps, icons); LoadString, LoadBitmap and LoadIcon find them by id.
// Each binary (program or library) has its own tables, so that two modules' ids do not collide: a lookup
// reads the tables of the instance handle it is given, then the calling binary's, then those of the current
// module state's resource handle (AFX_MANAGE_STATE), then any binary's (the one that registered last first).
//
//   static const vodid::ui::StringResource strings{{32004, u"Select zoom area"}, {32008, u"Zoom in by 2x"}};
//   static const vodid::ui::BitmapResource strip(448, [] { return makeStrip(); });
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/class_factory.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <QImage>

#include <functional>
#include <initializer_list>
#include <utility>

namespace vodid::ui {

// The calling binary's key (its instance handle).
VODID_PER_BINARY inline HINSTANCE resource_binary() {
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&vodid::com::this_binary_marker));
}
// A later registration of the same id in the same binary replaces the earlier one.
void registerStringIn(HINSTANCE binary, UINT id, const char16_t* text);
void registerBitmapIn(HINSTANCE binary, UINT id, std::function<QImage()> make);
VODID_PER_BINARY inline void registerString(UINT id, const char16_t* text) {
    registerStringIn(resource_binary(), id, text);
}
VODID_PER_BINARY inline void registerBitmap(UINT id, std::function<QImage()> make) {
    registerBitmapIn(resource_binary(), id, std::move(make));
}
// An icon's image keeps its alpha channel: transparent pixels are the icon's mask.
void registerIconIn(HINSTANCE binary, UINT id, std::function<QImage()> make);
VODID_PER_BINARY inline void registerIcon(UINT id, std::function<QImage()> make) {
    registerIconIn(resource_binary(), id, std::move(make));
}
// The text of a string id, first in `preferred` (may be null), then as the header says; false when
// none is registered.
bool findStringFrom(HINSTANCE preferred, HINSTANCE caller, UINT id, CString& text);
VODID_PER_BINARY inline bool findString(UINT id, CString& text) {
    return findStringFrom(nullptr, resource_binary(), id, text);
}
// Only the tables of one binary (no fallback): whether `binary` itself has the string.
bool findStringIn(HINSTANCE binary, UINT id, CString& text);
int loadStringFrom(HINSTANCE preferred, HINSTANCE caller, UINT id, LPTSTR buffer, int maxCount);
HBITMAP loadBitmapFrom(HINSTANCE preferred, HINSTANCE caller, LPCTSTR name);
HICON loadIconFrom(HINSTANCE preferred, HINSTANCE caller, LPCTSTR name);

struct VODID_PER_BINARY StringResource {
    StringResource(std::initializer_list<std::pair<UINT, const char16_t*>> entries) {
        for (const auto& e : entries)
            registerString(e.first, e.second);
    }
};
struct VODID_PER_BINARY BitmapResource {
    BitmapResource(UINT id, std::function<QImage()> make) { registerBitmap(id, std::move(make)); }
};
struct VODID_PER_BINARY IconResource {
    IconResource(UINT id, std::function<QImage()> make) { registerIcon(id, std::move(make)); }
};

} // namespace vodid::ui

// Copies the string into buffer (truncated to maxCount - 1 characters and terminated); answers the
// characters copied, 0 when the id is not in the table. maxCount 0 stores a pointer to the read-only
// text in *buffer and answers its length.
VODID_PER_BINARY inline int LoadString(HINSTANCE instance, UINT id, LPTSTR buffer, int maxCount) {
    return vodid::ui::loadStringFrom(instance, vodid::ui::resource_binary(), id, buffer, maxCount);
}
#define LoadStringW LoadString
// CString::LoadString: the string of id into text; FALSE (text emptied) when there is none.
VODID_PER_BINARY inline BOOL AfxLoadString(UINT id, CString& text) {
    if (vodid::ui::findString(id, text)) return TRUE;
    text.Empty();
    return FALSE;
}
// A new colour bitmap of the registered image; null when the id names none. The caller deletes it.
VODID_PER_BINARY inline HBITMAP LoadBitmap(HINSTANCE instance, LPCTSTR name) {
    return vodid::ui::loadBitmapFrom(instance, vodid::ui::resource_binary(), name);
}
#define LoadBitmapW LoadBitmap
// The registered icon, made once per binary and id and shared (it is never destroyed); null when the id
// names none.
VODID_PER_BINARY inline HICON LoadIcon(HINSTANCE instance, LPCTSTR name) {
    return vodid::ui::loadIconFrom(instance, vodid::ui::resource_binary(), name);
}
#define LoadIconW LoadIcon

// What a failed resource allocation throws (a class that cannot be registered, a missing resource).
class CResourceException {
public:
    CResourceException() = default;
};
[[noreturn]] void AfxThrowResourceException();
