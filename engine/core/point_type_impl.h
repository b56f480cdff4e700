// The drawing strategies of point markers: one stateless singleton per kind, looked up by id.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

#include <cstdint>

class CDC;
class CQCLineInfo;
class CQCBrushInfo;

class CQCPointTypeImpl {
public:
    virtual ~CQCPointTypeImpl() = default;
    virtual int getId() const = 0;
    virtual CString getName() const = 0;
    // Draws one marker centred on the point.
    virtual void draw(CDC* dc, POINT center, CQCLineInfo& lineInfo, CQCBrushInfo& brushInfo, int16_t size,
                      bool filled) const = 0;

    // The kind of that id (0 to 7); null for any other id.
    static const CQCPointTypeImpl* findImpl(int id);
};

#define QC_DECLARE_POINT_TYPE(Class, Id, Name)                                                               \
    class Class : public CQCPointTypeImpl {                                                                  \
    public:                                                                                                  \
        static const Class& instance();                                                                      \
        int getId() const override { return Id; }                                                            \
        CString getName() const override { return CString(Name); }                                           \
        void draw(CDC* dc, POINT center, CQCLineInfo& lineInfo, CQCBrushInfo& brushInfo, int16_t size,       \
                  bool filled) const override;                                                               \
    }

// Nothing.
QC_DECLARE_POINT_TYPE(CQCNonePointType, 0, u"None");
// A shaded 7 x 7 disc in the line colour with its top-left corner at (x - 3, y - 3); size, fill flag,
// pen and brush are not used.
QC_DECLARE_POINT_TYPE(CQCMarblePointType, 1, u"Marble");
// Rectangle (x - s, y - s) to (x + s, y + s).
QC_DECLARE_POINT_TYPE(CQCBoxPointType, 2, u"Box");
// Polygon (x, y - s), (x - s, y + s), (x + s, y + s).
QC_DECLARE_POINT_TYPE(CQCTrianglePointType, 3, u"Triangle");
// Polygon (x, y - s), (x + s, y), (x, y + s), (x - s, y).
QC_DECLARE_POINT_TYPE(CQCDiamondPointType, 4, u"Diamond");
// Lines (x - s - 1, y) to (x + s + 2, y) and (x, y - s - 1) to (x, y + s + 2).
QC_DECLARE_POINT_TYPE(CQCCrossPointType, 5, u"Cross");
// Ellipse in (x - s, y - s) to (x + s, y + s).
QC_DECLARE_POINT_TYPE(CQCCirclePointType, 6, u"Circle");
// Lines (x - 4, y + 5) to (x + 5, y - 4) and (x - 4, y - 4) to (x + 5, y + 5) two pixels wide.
QC_DECLARE_POINT_TYPE(CQCDiagonalCrossPointType, 7, u"Diagonal Cross");

#undef QC_DECLARE_POINT_TYPE

namespace QCMarbleSprite {
// How often the shared marble sprite was rendered (it is rendered again only when the colour changes).
int renderCount();
} // namespace QCMarbleSprite
