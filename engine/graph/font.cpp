/*
 * Copies, saves and restores a GDI font by way of its LOGFONT description rather than its handle,
 * so each object has a handle of its own. Reading and writing walk the same table of integer
 * fields and treat the face name separately. Both ways of rebuilding delete the old font before
 * making the new one.
 */
#include "engine/graph/font.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

#include <algorithm>

namespace {

// The integer fields in persisted order.
struct IntField {
    // Each row sets exactly one of the two member pointers, and the other is null; readers and
    // writers test longField to choose.
    const char16_t* key;
    LONG LOGFONT::*longField;
    BYTE LOGFONT::*byteField;
};

const IntField kIntFields[] = {
    {u"Height", &LOGFONT::lfHeight, nullptr},
    {u"Width", &LOGFONT::lfWidth, nullptr},
    {u"Escapement", &LOGFONT::lfEscapement, nullptr},
    {u"Orientation", &LOGFONT::lfOrientation, nullptr},
    {u"Weight", &LOGFONT::lfWeight, nullptr},
    {u"Italic", nullptr, &LOGFONT::lfItalic},
    {u"Underline", nullptr, &LOGFONT::lfUnderline},
    {u"StrikeOut", nullptr, &LOGFONT::lfStrikeOut},
    {u"CharSet", nullptr, &LOGFONT::lfCharSet},
    {u"OutPrecision", nullptr, &LOGFONT::lfOutPrecision},
    {u"ClipPrecision", nullptr, &LOGFONT::lfClipPrecision},
    {u"Quality", nullptr, &LOGFONT::lfQuality},
    {u"PitchAndFamily", nullptr, &LOGFONT::lfPitchAndFamily},
};

} // namespace

CQCFont::~CQCFont() {
    DeleteObject();
}

void CQCFont::copyFrom(const CFont& font) {
    // Without this test the next line would delete the very font that is to be copied.
    if (&font == this) return;
    DeleteObject();
    if (!font.GetSafeHandle()) return;
    LOGFONT lf{};
    if (font.GetLogFont(&lf) == 0) return;
    CreateFontIndirect(&lf);
}

void CQCFont::readProperties(CQCPropertyNode* node) {
    DeleteObject();
    LOGFONT lf{};
    if (node) {
        for (const IntField& f : kIntFields) {
            const CString text = node->getValue(f.key);
            if (text.IsEmpty()) continue;
            const LONG value = ParseLong(text);
            // Byte fields keep the low eight bits: 256 becomes 0 and 257 becomes 1.
            if (f.longField)
                lf.*f.longField = value;
            else
                lf.*f.byteField = static_cast<BYTE>(value & 0xFF);
        }
        // One place of LF_FACESIZE is kept for the terminating zero.
        const CString face = node->getValue(u"FaceName");
        const int length = std::min(face.GetLength(), LF_FACESIZE - 1);
        for (int i = 0; i < length; ++i)
            lf.lfFaceName[i] = face.GetAt(i);
        lf.lfFaceName[length] = 0;
    }
    CreateFontIndirect(&lf);
}

void CQCFont::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    LOGFONT lf{};
    // Without a font the zeroed description is written, so the set of keys stays the same.
    if (GetSafeHandle()) GetLogFont(&lf);
    for (const IntField& f : kIntFields) {
        const int value = f.longField ? static_cast<int>(lf.*f.longField) : static_cast<int>(lf.*f.byteField);
        node->addPair(new CQCPropertyValuePair(CString(f.key), value));
    }
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    node->addPair(new CQCPropertyValuePair(CString(u"FaceName"), CString(lf.lfFaceName)));
}
