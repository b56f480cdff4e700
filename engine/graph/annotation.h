// A free mark on a graph's plot area, placed in percent of the plot: the abstract annotation.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

// The bounds are the annotation's screen rectangle, recomputed by the collection's layout
// (annotations.h) before every drawing. The line info's colour is the outline colour of shapes and
// the text colour of text annotations; its width and style stay 1 and solid.
class CQCAnnotation : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    enum Type { Text = 0, Rectangle = 1, Ellipse = 2 };

    CQCAnnotation() = default;
    CQCAnnotation(const CString& name, COLORREF color, const CSize& size);
    // Takes name, size and colour; the position and bounds start unset.
    CQCAnnotation(const CQCAnnotation& other);
    CQCAnnotation& operator=(const CQCAnnotation&) = delete;
    ~CQCAnnotation() override = default;

    // A new annotation of the kind (0 text, 1 rectangle, 2 ellipse) with count 0; null for any
    // other code.
    static CQCAnnotation* create(int type);

    // A new annotation of the same kind made with the copy constructor.
    virtual CQCAnnotation* clone() const = 0;
    virtual bool hasText() const = 0;
    virtual int getType() const = 0;
    virtual CString getName() const { return m_name; }
    virtual COLORREF getColor() const { return m_lineInfo.getColor().getColor(); }
    virtual CSize getSize() const { return m_size; }
    virtual double getXPercent() const { return m_xPercent; }
    virtual double getYPercent() const { return m_yPercent; }
    virtual CString getText() const { return CString(); }
    virtual void setText(const CString& /*text*/) {}
    virtual void setName(const CString& name) { m_name = name; }
    virtual void setColor(COLORREF color) { m_lineInfo.setColor(color); }
    virtual void setSize(int width, int height) { m_size = CSize(width, height); }
    virtual void setXPercent(double percent) { m_xPercent = percent; }
    virtual void setYPercent(double percent) { m_yPercent = percent; }

    // "Type", "XPercent", "YPercent", "Width", "Height", "Color", "Name". On reading, "Type" is left
    // to the collection; the size is set only when both "Width" and "Height" are there.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

protected:
    CQCLineInfo& lineInfo() { return m_lineInfo; }

private:
    CQCLineInfo m_lineInfo;
    CString m_name;
    CSize m_size{0, 0};
    double m_xPercent = 0.0;
    double m_yPercent = 0.0;
};
