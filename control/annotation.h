// One annotation of the chart as scripts see it: a proxy over the concrete engine annotation (text,
// rectangle or ellipse), because the engine decides the concrete class only from the type code.
#pragma once

#include "control/automation_object.h"
#include "engine/graph/annotation.h"

// Every annotation the trend graph holds is one of these (made by the trend class factory, the
// collection's Add, reading a tree, cloning). All annotation state lives in the wrapped annotation but the
// drawable bounds, which the collection's layout writes into the proxy itself.
class CAnnotation : public CAutomationWrapper<CQCAnnotation> {
    DECLARE_DYNCREATE(CAnnotation)

public:
    CAnnotation() = default;
    ~CAnnotation() override;

    // Wraps the annotation, holding one engine reference on it; the one wrapped before is released.
    void SetAnnotation(CQCAnnotation* annotation);
    CQCAnnotation* GetAnnotation() const { return m_annotation.get(); }

    // ---- the engine annotation, forwarded
    // The wrapped annotation at the bounds the layout gave the proxy; a text annotation first takes the
    // measured size of its text, as the layout gives a plain text annotation.
    void draw(CDC* dc) override;
    // An independent proxy around an engine copy of the wrapped annotation, count 0 like every engine clone.
    CQCAnnotation* clone() const override;
    bool hasText() const override;
    int getType() const override;
    CString getName() const override;
    COLORREF getColor() const override;
    CSize getSize() const override;
    double getXPercent() const override;
    double getYPercent() const override;
    // The text of a text annotation; other kinds have none and ignore a new one.
    CString getText() const override;
    void setText(const CString& text) override;
    void setName(const CString& name) override;
    void setColor(COLORREF color) override;
    void setSize(int width, int height) override;
    void setXPercent(double percent) override;
    void setYPercent(double percent) override;
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // ---- ITRENDAnnotation
    BSTR GetText();
    void SetText(LPCTSTR value);
    double GetXPercent();
    void SetXPercent(double value);
    double GetYPercent();
    void SetYPercent(double value);
    LONG GetColor();
    void SetColor(LONG value);
    BSTR GetName();
    LONG GetHeight();
    void SetHeight(LONG value);
    LONG GetWidth();
    void SetWidth(LONG value);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDAnnotation"; an object a client creates wraps a new text annotation.
    class CAnnotationFactory : public CAutomationObjectFactory {
    public:
        CAnnotationFactory();

    protected:
        void OnCreated(CCmdTarget* object) override;
    };
    static CAnnotationFactory factory;

private:
    CQCRefPtr<CQCAnnotation> m_annotation;
};

// A new proxy (count 0) around a new engine annotation of the type (0 text, 1 rectangle, 2 ellipse); null
// for any other type, so that no proxy exists without an annotation inside.
CAnnotation* QCCreateAnnotationProxy(LONG type);
