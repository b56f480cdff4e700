// A point marker of a series: the kind of symbol with its line and fill styles.
#pragma once

#include "engine/core/brush_info.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/point_type_impl.h"
#include "engine/core/ref.h"

// Holds a pointer to its kind's singleton (never owned). Valid ids are 0 to 7; an unknown id never
// replaces a kind: reading one keeps the current kind, a point type made from one draws marbles and
// is ignored by copyType.
class CQCPointType : public CQCPersistable, public CQCRef {
public:
    enum Kind {
        None = 0,
        Marble = 1,
        Box = 2,
        Triangle = 3,
        Diamond = 4,
        Cross = 5,
        Circle = 6,
        DiagonalCross = 7
    };

    // Marbles.
    CQCPointType();
    explicit CQCPointType(int id);
    CQCPointType(const CQCPointType& other);
    CQCPointType& operator=(const CQCPointType& other);
    ~CQCPointType() override = default;

    int getType() const { return kind().getId(); }
    CString getName() const { return kind().getName(); }
    // Whether the id given at construction (or read) named a kind.
    bool hasValidType() const { return m_kind != nullptr; }
    // Takes over the other's kind only; an other made from an unknown id changes nothing.
    void copyType(const CQCPointType& other);

    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    CQCBrushInfo& getBrushInfo() { return m_brushInfo; }
    // The colour of both the outline and the fill.
    void setColor(const CQCColor& color);

    void draw(CDC* dc, POINT center, int16_t size, bool filled);

    // "Type", then the children "ColorInfo" (line info) and "BrushInfo".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    const CQCPointTypeImpl& kind() const { return m_kind ? *m_kind : CQCMarblePointType::instance(); }

    const CQCPointTypeImpl* m_kind;
    CQCLineInfo m_lineInfo;
    CQCBrushInfo m_brushInfo;
};
