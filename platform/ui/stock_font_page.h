// The platform's stock font page (CLSID_StockFontPage): lists the font-typed properties of the objects
// (properties whose type in the objects' type information is IFontDisp) and edits the chosen font's
// name, size, bold, italic, underline and strikethrough through the font object's IDispatch with the
// standard font DISPIDs. Changes reach the objects' fonts when the frame applies the page; with several
// objects, each object's font of that name gets the attributes the user changed.
#pragma once

#include "platform/com/type_info.h"
#include "platform/ui/ole_property_page.h"

#include <vector>

class IClassFactory;

class CStockFontPage : public COlePropertyPage {
    DECLARE_DYNCREATE(CStockFontPage)

public:
    // Control ids of the page.
    static constexpr int IDC_PROPERTY = 1001, IDC_FACE = 1002, IDC_SIZE = 1003, IDC_BOLD = 1004,
                         IDC_ITALIC = 1005, IDC_UNDERLINE = 1006, IDC_STRIKE = 1007, IDC_SAMPLE = 1008;

    CStockFontPage();
    ~CStockFontPage() override;

    // What the page edits of one font.
    struct FontState {
        CString name;
        LONGLONG size = 0; // points in ten-thousandths (the CY of the Size property)
        BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
        bool operator==(const FontState&) const = default;
    };
    struct FontProperty {
        CString name;
        bool loaded = false;
        FontState original; // as read from the first object
        FontState edited;
    };
    // The font-typed properties common to all objects, in the order of the first object's type.
    const std::vector<FontProperty>& fontProperties() const { return m_props; }

    void OnSetPageSite() override;
    void OnObjectsChanged() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnEditProperty(DISPID dispid) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void OnPropertyChanged();
    void OnFontChanged();
    void loadProperty(int index);
    // Reads the controls into the chosen property's edited state; false when the size is not a number.
    bool storeControls();
    void showState(const FontState& s);
    void updateSample();
    bool applyProperty(FontProperty& p);
    std::vector<FontProperty> m_props;
    std::vector<DISPID> m_propDispids; // of the first object
    int m_current = -1;
    HFONT m_sampleFont = nullptr;
};

namespace vodid::ui {
// The class object of the stock font page (one per process; never released).
IClassFactory* stockFontPageFactory();
// Registers the standard font dispinterface (IFontDisp: Name, Size, Bold, Italic, Underline,
// Strikethrough, Weight, Charset) as type information when no table for it is registered yet, so that
// properties declared with it resolve to it in type information.
void ensureFontDispTypeInfo();
// Whether a property's type description names the font dispinterface (through pointers and aliases).
bool isFontType(ITypeInfo* owner, const TYPEDESC& type);
} // namespace vodid::ui
