// The persisted font of every chart part that draws text.
#pragma once

#include "platform/gdi/font.h"

class CQCPropertyNode;

// A GDI font whose copies are independent fonts made from the logical-font description, persisted as
// the fourteen LOGFONT values.
class CQCFont : public CFont {
public:
    CQCFont() = default;
    CQCFont(const CQCFont& other) : CFont() { copyFrom(other); }
    explicit CQCFont(const CFont& other) { copyFrom(other); }
    CQCFont& operator=(const CQCFont& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    ~CQCFont() override;

    // Deletes this font and makes a new one from the other's description; none when the other has none.
    void copyFrom(const CFont& font);

    // Rebuilds the font from "Height", "Width", ..., "FaceName"; missing values are 0, the face name
    // is cut to 31 characters. A description that cannot be realised leaves no font.
    virtual void readProperties(CQCPropertyNode* node);
    // The fourteen values of the current font (all 0 and an empty face name without one).
    virtual void writeProperties(CQCPropertyNode* node);
};
