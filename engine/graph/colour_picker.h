// The colour picker: an owner-drawn push button showing a colour swatch and a drop-down arrow. A
// click opens the colour popup under it; the picker passes the popup's messages on to its own parent
// with its control id (QCM_COLOURDROPDOWN when it opens, QCM_COLOURCLOSEUP before the final
// QCM_COLOURENDOK or QCM_COLOURENDCANCEL, QCM_COLOURCHANGED when the colour changed).
#pragma once

#include "engine/graph/colour_popup.h"
#include "platform/ui/button.h"
#include "platform/ui/data_exchange.h"

class CQCColourPicker : public CButton {
    DECLARE_DYNCREATE(CQCColourPicker)

public:
    CQCColourPicker();
    ~CQCColourPicker() override;

    // Stores the colour and redraws the button at once.
    void setColour(COLORREF colour);
    COLORREF getColour() const { return m_colour; }
    void setArrowVisible(bool show);
    bool getArrowVisible() const { return m_arrowShown != FALSE; }
    const CRect& getArrowRect() const { return m_arrowRect; }
    // Off unless an owner sets it: every QCM_COLOURCHANGED of the popup is then shown at once.
    void setTrackSelection(bool track) { m_trackSelection = track ? TRUE : FALSE; }

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    int OnCreate(LPCREATESTRUCT cs) override;

protected:
    BOOL OnClicked();
    LRESULT OnSelChange(WPARAM colour, LPARAM);
    LRESULT OnSelEndOK(WPARAM colour, LPARAM);
    LRESULT OnSelEndCancel(WPARAM colour, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void setupSize();
    void sendToParent(UINT message, COLORREF colour);

    BOOL m_arrowShown = TRUE;
    BOOL m_trackSelection = FALSE;
    COLORREF m_colour;
    CRect m_arrowRect{0, 0, 0, 0};
};

// Dialog data exchange for a picker that the dialog has subclassed (DDX_Control).
void DDX_ColourPicker(CDataExchange* dx, int id, COLORREF& colour);
