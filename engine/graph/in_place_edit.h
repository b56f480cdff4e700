// The edit box placed over a text annotation by the annotation menu's "Edit": it starts with the
// annotation's text selected, widens with the typed text up to the graph's right edge, and on losing
// the focus writes the text back (Escape keeps the old text) and deletes itself.
#pragma once

#include "engine/core/ref.h"
#include "engine/graph/annotation.h"
#include "platform/base/geometry.h"
#include "platform/ui/edit.h"

class CQCWindowsHandler;

class CQCInPlaceEdit : public CEdit {
public:
    CQCInPlaceEdit(CQCWindowsHandler* owner, CQCAnnotation* annotation, const RECT& limit,
                   bool resizeWhileTyping);
    ~CQCInPlaceEdit() override;
    CQCInPlaceEdit(const CQCInPlaceEdit&) = delete;
    CQCInPlaceEdit& operator=(const CQCInPlaceEdit&) = delete;

    // The handler goes away: the edit ends without reporting back to it.
    void detachOwner() { m_owner = nullptr; }
    CQCAnnotation* getAnnotation() const { return m_annotation.get(); }
    bool isCancelled() const { return m_cancelled; }

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    void PostNcDestroy() override;

private:
    bool m_cancelled = false;
    bool m_resizeWhileTyping;
    CQCWindowsHandler* m_owner;
    // Held for the life of the edit: the annotation may leave the graph meanwhile.
    CQCRefPtr<CQCAnnotation> m_annotation;
    CRect m_limit;
    bool m_done = false;
};
