/*
 * Edits the font properties of the objects handed to a property page. OnObjectsChanged collects
 * the properties from the first object's type info, and loadProperty reads a font through
 * IDispatch into an original and an edited state. Control changes pass through storeControls into
 * the edited state and on to the sample; DoDataExchange has applyProperty write the differences
 * back. m_props, m_propDispids, the property combo and m_current share one index, so their order
 * must match. storeControls must run before m_current moves, or edits land on the wrong property.
 */
#include "platform/ui/stock_font_page.h"

#include "platform/com/class_factory.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/simple_unknown.h"
#include "platform/gdi/font.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_record.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace vodid::ui;

namespace {

// Labels of the page by primary language of the frame's locale.
struct PageTexts {
    // Serves as the page name, and so also as the caption of the message boxes. In the labels
    // below, an ampersand marks the access key.
    const char16_t* title;
    const char16_t* property;
    const char16_t* font;
    const char16_t* size;
    const char16_t* effects;
    const char16_t* bold;
    const char16_t* italic;
    const char16_t* underline;
    const char16_t* strike;
    const char16_t* sample;
    // Shown when storeControls cannot read the size on saving.
    const char16_t* badSize;
};
const PageTexts& textsFor(LCID lcid) {
    static const PageTexts english{u"Font",
                                   u"&Property Name:",
                                   u"&Font:",
                                   u"&Size:",
                                   u"Effects",
                                   u"&Bold",
                                   u"&Italic",
                                   u"&Underline",
                                   u"S&trikeout",
                                   u"Sample",
                                   u"Please enter a font size."};
    static const PageTexts german{u"Schriftart",
                                  u"&Eigenschaft:",
                                  u"&Schriftart:",
                                  u"&Gr\u00F6\u00DFe:",
                                  u"Effekte",
                                  u"&Fett",
                                  u"&Kursiv",
                                  u"&Unterstrichen",
                                  u"&Durchgestrichen",
                                  u"Beispiel",
                                  u"Bitte geben Sie einen Schriftgrad ein."};
    static const PageTexts french{u"Police",
                                  u"&Propri\u00E9t\u00E9 :",
                                  u"&Police :",
                                  u"&Taille :",
                                  u"Effets",
                                  u"&Gras",
                                  u"&Italique",
                                  u"&Soulign\u00E9",
                                  u"&Barr\u00E9",
                                  u"Aper\u00E7u",
                                  u"Entrez une taille de police."};
    // The low ten bits of a locale id hold the primary language, so regional variants share one
    // table: 0x0407 and 0x0C07 both give 0x07, German. Any other language, and a locale of 0, gets
    // English.
    switch (lcid & 0x3FF) {
    case 0x07:
        return german;
    case 0x0C:
        return french;
    default:
        return english;
    }
}

// The static controls have ids of their own so that OnInitDialog can replace their captions.
constexpr int kLabelProperty = 1101, kLabelFont = 1102, kLabelSize = 1103, kGroupEffects = 1104,
              kGroupSample = 1105;

// Positions and sizes are in dialog units. The English captions are placeholders that OnInitDialog
// overwrites for the frame's locale. The object is static because the page keeps a pointer to it.
// The property combo must stay without CBS_SORT, since its item index is used directly as an index
// into m_props. The size combo has none either: sorted as text, "10" would come before "8". Face
// and size are CBS_DROPDOWN, so values outside the lists can be typed.
const DialogTemplate& pageTemplate() {
    using P = CStockFontPage;
    static const DialogTemplate t{
        WS_CHILD,
        0,
        0,
        0,
        250,
        122,
        u"Font",
        8,
        u"MS Sans Serif",
        {ltext(u"&Property Name:", kLabelProperty, 7, 9, 60, 8),
         comboBox(P::IDC_PROPERTY, 70, 7, 173, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
         ltext(u"&Font:", kLabelFont, 7, 27, 60, 8),
         comboBox(P::IDC_FACE, 7, 37, 150, 120, CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL),
         ltext(u"&Size:", kLabelSize, 164, 27, 40, 8),
         comboBox(P::IDC_SIZE, 164, 37, 40, 120, CBS_DROPDOWN | WS_VSCROLL),
         groupBox(u"Effects", kGroupEffects, 7, 56, 100, 60),
         autoCheckBox(u"&Bold", P::IDC_BOLD, 13, 67, 88, 10),
         autoCheckBox(u"&Italic", P::IDC_ITALIC, 13, 78, 88, 10),
         autoCheckBox(u"&Underline", P::IDC_UNDERLINE, 13, 89, 88, 10),
         autoCheckBox(u"S&trikeout", P::IDC_STRIKE, 13, 100, 88, 10),
         groupBox(u"Sample", kGroupSample, 113, 56, 130, 60),
         ctext(u"AaBbYyZz", P::IDC_SAMPLE, 119, 67, 118, 44, SS_CENTERIMAGE | SS_NOPREFIX)}};
    return t;
}

// Whole points, added to the list in this order.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// ---- the font dispinterface ---------------------------------------------------------------------------

// The standard DISPIDs of a font object's properties.
constexpr DISPID kFontName = 0, kFontSize = 2, kFontBold = 3, kFontItalic = 4, kFontUnderline = 5,
                 kFontStrikethrough = 6, kFontWeight = 7, kFontCharset = 8;

// Describes the font dispinterface as type info, built once on first use. Each row of the table
// yields a property get that returns the type and a property put that takes one argument of the
// same type.
const vodid::com::TypeInfoData& fontDispTable() {
    using namespace vodid::com;
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_IFontDisp;
        d.name = u"IFontDisp";
        d.kind = TKIND_DISPATCH;
        struct Prop {
            DISPID id;
            const char16_t* name;
            VARTYPE vt;
        };
        const Prop props[] = {
            {kFontName, u"Name", VT_BSTR},           {kFontSize, u"Size", VT_CY},
            {kFontBold, u"Bold", VT_BOOL},           {kFontItalic, u"Italic", VT_BOOL},
            {kFontUnderline, u"Underline", VT_BOOL}, {kFontStrikethrough, u"Strikethrough", VT_BOOL},
            {kFontWeight, u"Weight", VT_I2},         {kFontCharset, u"Charset", VT_I2}};
        for (const Prop& p : props) {
            d.members.push_back(described(INVOKE_PROPERTYGET, p.id, p.name, {}, p.vt));
            d.members.push_back(described(INVOKE_PROPERTYPUT, p.id, p.name, {in(u"newValue", p.vt)}));
        }
        return d;
    }();
    return t;
}

// ---- IDispatch calls ------------------------------------------------------------------------------------

HRESULT getProperty(IDispatch* d, DISPID id, VARIANT* out) {
    // A plain get has no arguments. The caller initialises the result variant and clears it
    // afterwards.
    DISPPARAMS dp{nullptr, nullptr, 0, 0};
    return d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &dp, out, nullptr, nullptr);
}

// The value stays the caller's: a string in it must be freed by the caller after the call.
HRESULT putProperty(IDispatch* d, DISPID id, VARIANT value) {
    // Invoke requires the new value of a property put to be passed as a named argument with this
    // id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &named, 1, 1};
    EXCEPINFO ei{};
    HRESULT hr = d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, &ei, nullptr);
    // Strings in the exception record belong to the caller. The record starts zeroed, and
    // SysFreeString ignores null, so this also holds when the call raised no exception.
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    return hr;
}

// The font object behind a font-typed property of an object (with a reference), or null.
IDispatch* fontOf(IDispatch* object, DISPID id) {
    VARIANT v;
    VariantInit(&v);
    IDispatch* font = nullptr;
    if (SUCCEEDED(getProperty(object, id, &v)) && (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal)
        v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&font));
    // Drops the reference the property get returned; the one from QueryInterface remains and is
    // the caller's to release.
    VariantClear(&v);
    return font;
}

// Looks the name up on this particular object, because the same property may have a different id
// on another. Failure gives DISPID_UNKNOWN.
DISPID dispidOf(IDispatch* object, const CString& name) {
    DISPID id = DISPID_UNKNOWN;
    auto* n = const_cast<LPOLESTR>(name.GetString());
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, &n, 1, 0, &id)) ? id : DISPID_UNKNOWN;
}

// Reads one property at a time and converts it to the expected type, so a font that answers with a
// related type still works. A name or size that cannot be read keeps its FontState default, and an
// unreadable flag counts as off. One variant serves all the reads, so it is cleared after each.
CStockFontPage::FontState readFont(IDispatch* font) {
    CStockFontPage::FontState s;
    VARIANT v;
    VariantInit(&v);
    auto boolOf = [&](DISPID id) {
        BOOL r = FALSE;
        if (SUCCEEDED(getProperty(font, id, &v)) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL)))
            r = v.boolVal ? TRUE : FALSE;
        VariantClear(&v);
        return r;
    };
    if (SUCCEEDED(getProperty(font, kFontName, &v)) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BSTR)))
        s.name = v.bstrVal ? CString(v.bstrVal) : CString();
    VariantClear(&v);
    // Currency is an integer scaled by 10000, so 8.25 points arrive as 82500. FontState keeps that
    // scaled form, which lets sizes be compared exactly.
    if (SUCCEEDED(getProperty(font, kFontSize, &v)) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_CY)))
        s.size = v.cyVal.int64;
    VariantClear(&v);
    s.bold = boolOf(kFontBold);
    s.italic = boolOf(kFontItalic);
    s.underline = boolOf(kFontUnderline);
    s.strike = boolOf(kFontStrikethrough);
    return s;
}

// Combo-box messages on a control of the page.
int comboAdd(HWND combo, const CString& text) {
    return static_cast<int>(
        ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString())));
}
// The start index -1 searches from the top of the list. The result is negative when nothing
// matches, which showState relies on.
int comboFindExact(HWND combo, const CString& text) {
    return static_cast<int>(::SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text.GetString())));
}
void comboSelect(HWND combo, int index) {
    ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Turns a scaled size into the text shown in the combo: 120000 becomes "12" and 85000 becomes
// "8.5". Whole sizes carry no decimals, so they match the list entries, which are made by this
// same function.
CString sizeText(LONGLONG cy) {
    CString s;
    if (cy % 10000 == 0)
        s.Format(u"%lld", static_cast<long long>(cy / 10000));
    else
        s.Format(u"%.1f", static_cast<double>(cy) / 10000.0);
    return s;
}

// The inverse of sizeText, for typed text. A comma counts as the decimal point, so "8,5" gives
// 85000. Empty text, non-ASCII characters, trailing characters such as "12pt", and values not
// above 0 or beyond 1638 are refused, and cy is then left untouched.
bool parseSize(const CString& text, LONGLONG& cy) {
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return false;
    std::string ascii;
    for (int i = 0; i < t.GetLength(); ++i) {
        if (t[i] > 127) return false;
        ascii += static_cast<char>(t[i] == u',' ? u'.' : t[i]);
    }
    char* end = nullptr;
    double points = std::strtod(ascii.c_str(), &end);
    // When nothing could be converted, end stays at the start of the non-empty text, so the first
    // test catches that case as well.
    if (*end || !std::isfinite(points) || points <= 0 || points > 1638) return false;
    cy = std::llround(points * 10000.0);
    return true;
}

// The class object of the page.
class StockFontPageFactory final : public vodid::com::SimpleUnknown<IClassFactory> {
public:
    // The new page holds a construction reference while the interface is queried. Dropping it
    // leaves the caller's reference as the owner or, if the interface is not supported, destroys
    // the page.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* page = new CStockFontPage;
        HRESULT hr = page->InternalQueryInterface(&riid, ppv);
        page->InternalRelease(); // the construction reference
        return hr;
    }
    // Locks need no counting, since the factory is never destroyed.
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

namespace vodid::ui {

IClassFactory* stockFontPageFactory() {
    static IClassFactory* factory = new StockFontPageFactory; // lives as long as the process
    return factory;
}

// Can be called repeatedly and from several threads; the registration is attempted once. A
// description already registered for the interface is kept.
void ensureFontDispTypeInfo() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!vodid::com::find_type_info(IID_IFontDisp)) vodid::com::register_type_info(fontDispTable());
    });
}

// Follows a type description to the interface it names and compares that with the two font
// interfaces. A property declared as a pointer to IFontDisp goes from VT_PTR to VT_USERDEFINED,
// then to the referenced type's GUID. A plain VT_DISPATCH property is not recognised, as nothing
// in its type says font. A null owner or a failed lookup answers false.
bool isFontType(ITypeInfo* owner, const TYPEDESC& type) {
    const TYPEDESC* t = &type;
    while (t && t->vt == VT_PTR)
        t = t->lptdesc;
    if (!owner || !t || t->vt != VT_USERDEFINED) return false;
    ITypeInfo* ref = nullptr;
    if (FAILED(owner->GetRefTypeInfo(t->hreftype, &ref)) || !ref) return false;
    bool font = false;
    TYPEATTR* attr = nullptr;
    // An alias is resolved recursively with ref as the owner, because a type handle has meaning
    // only within the type info that issued it. This must finish before ReleaseTypeAttr, since the
    // alias description lies inside attr.
    if (SUCCEEDED(ref->GetTypeAttr(&attr)) && attr) {
        if (IsEqualGUID(attr->guid, IID_IFontDisp) || IsEqualGUID(attr->guid, IID_IFont))
            font = true;
        else if (attr->typekind == TKIND_ALIAS)
            font = isFontType(ref, attr->tdescAlias);
        ref->ReleaseTypeAttr(attr);
    }
    ref->Release();
    return font;
}

} // namespace vodid::ui

// ---- the page -------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CStockFontPage, COlePropertyPage)

BEGIN_MESSAGE_MAP(CStockFontPage, COlePropertyPage)
ON_CBN_SELCHANGE(IDC_PROPERTY, OnPropertyChanged)
ON_CBN_SELCHANGE(IDC_FACE, OnFontChanged)
ON_CBN_EDITCHANGE(IDC_FACE, OnFontChanged)
ON_CBN_SELCHANGE(IDC_SIZE, OnFontChanged)
ON_CBN_EDITCHANGE(IDC_SIZE, OnFontChanged)
ON_BN_CLICKED(IDC_BOLD, OnFontChanged)
ON_BN_CLICKED(IDC_ITALIC, OnFontChanged)
ON_BN_CLICKED(IDC_UNDERLINE, OnFontChanged)
ON_BN_CLICKED(IDC_STRIKE, OnFontChanged)
END_MESSAGE_MAP()

CStockFontPage::CStockFontPage() : COlePropertyPage(0, 0) {
    m_lpDialogTemplate = &pageTemplate();
    // The locale is taken from the site later, so the name starts in English and OnSetPageSite
    // replaces it.
    SetPageName(textsFor(0).title);
    // Choosing which property to edit changes nothing.
    IgnoreApply(IDC_PROPERTY);
    vodid::ui::ensureFontDispTypeInfo();
}

// The window goes first because the sample control still uses the font that is deleted next.
CStockFontPage::~CStockFontPage() {
    if (m_hWnd) DestroyWindow();
    if (m_sampleFont) ::DeleteObject(m_sampleFont);
}

void CStockFontPage::OnSetPageSite() {
    SetPageName(textsFor(GetLocaleID()).title);
}

// Rebuilds the property list for a new set of objects, discarding loaded and edited states. With
// no objects, or a first object without type info, the list stays empty and OnInitDialog disables
// the controls.
void CStockFontPage::OnObjectsChanged() {
    m_props.clear();
    m_propDispids.clear();
    m_current = -1;
    ULONG count = 0;
    LPDISPATCH* objects = GetObjectArray(&count);
    if (!count) return;
    // The font properties of the first object's type ...
    ITypeInfo* info = nullptr;
    UINT infos = 0;
    if (FAILED(objects[0]->GetTypeInfoCount(&infos)) || infos == 0 ||
        FAILED(objects[0]->GetTypeInfo(0, GetLocaleID(), &info)) || !info)
        return;
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* fd = nullptr;
            if (FAILED(info->GetFuncDesc(i, &fd)) || !fd) continue;
            bool isGet = fd->invkind == INVOKE_PROPERTYGET;
            // A property get answers its value as the result, or through its last (retval) parameter.
            const TYPEDESC* type = &fd->elemdescFunc.tdesc;
            // With parameters present, the value type is taken from the last one if it is marked
            // as the return value. Accepting exactly one parameter leaves out indexed properties,
            // which would need an argument that getProperty does not pass.
            if (fd->cParams > 0) {
                const ELEMDESC& last = fd->lprgelemdescParam[fd->cParams - 1];
                type = (last.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) ? &last.tdesc : nullptr;
                isGet = isGet && fd->cParams == 1 && type;
            }
            if (isGet && type && vodid::ui::isFontType(info, *type)) {
                BSTR name = nullptr;
                UINT got = 0;
                if (SUCCEEDED(info->GetNames(fd->memid, &name, 1, &got)) && got == 1 && name) {
                    FontProperty p;
                    p.name = name;
                    // Names are compared without regard to case, as the other objects are later
                    // asked by name; a repeated name would list the same property twice.
                    if (std::none_of(m_props.begin(), m_props.end(), [&](const FontProperty& q) {
                            return q.name.CompareNoCase(p.name) == 0;
                        })) {
                        // Both lists grow together. The id is valid for the first object; the
                        // others are resolved by name.
                        m_props.push_back(p);
                        m_propDispids.push_back(fd->memid);
                    }
                }
                SysFreeString(name);
            }
            info->ReleaseFuncDesc(fd);
        }
        info->ReleaseTypeAttr(attr);
    }
    info->Release();
    // ... that every other object answers by name as well.
    for (ULONG k = 1; k < count; ++k)
        for (size_t i = m_props.size(); i-- > 0;)
            if (dispidOf(objects[k], m_props[i].name) == DISPID_UNKNOWN) {
                // The index runs downwards, so erasing an entry does not shift those still to be
                // checked. Both lists must lose the same entry to stay aligned.
                m_props.erase(m_props.begin() + static_cast<std::ptrdiff_t>(i));
                m_propDispids.erase(m_propDispids.begin() + static_cast<std::ptrdiff_t>(i));
            }
}

// Reads m_props, so OnObjectsChanged must have filled it before the dialog is set up.
BOOL CStockFontPage::OnInitDialog() {
    COlePropertyPage::OnInitDialog();
    const PageTexts& t = textsFor(GetLocaleID());
    SetDlgItemText(kLabelProperty, t.property);
    SetDlgItemText(kLabelFont, t.font);
    SetDlgItemText(kLabelSize, t.size);
    SetDlgItemText(kGroupEffects, t.effects);
    SetDlgItemText(IDC_BOLD, t.bold);
    SetDlgItemText(IDC_ITALIC, t.italic);
    SetDlgItemText(IDC_UNDERLINE, t.underline);
    SetDlgItemText(IDC_STRIKE, t.strike);
    SetDlgItemText(kGroupSample, t.sample);

    HWND faces = ::GetDlgItem(m_hWnd, IDC_FACE);
    QStringList families = QFontDatabase::families();
    // The Windows names that persisted fonts carry stand for installed faces (the gdi layer maps them).
    for (const char* alias : {"Arial", "Courier New", "Times New Roman", "MS Sans Serif"})
        if (!vodid::gdi::mapFaceName(fromQString(QString::fromLatin1(alias)).GetString()).isEmpty())
            families << QString::fromLatin1(alias);
    // An alias may also be an installed family, which would otherwise appear twice.
    families.removeDuplicates();
    // Families whose names begin with a dot are left out of the list.
    for (const QString& f : families)
        if (!f.startsWith(u'.')) comboAdd(faces, fromQString(f));
    HWND sizes = ::GetDlgItem(m_hWnd, IDC_SIZE);
    for (int size : kSizes)
        comboAdd(sizes, sizeText(LONGLONG(size) * 10000));
    HWND props = ::GetDlgItem(m_hWnd, IDC_PROPERTY);
    // Added in list order, which makes the combo index equal to the m_props index.
    for (const FontProperty& p : m_props)
        comboAdd(props, p.name);
    bool any = !m_props.empty();
    for (int id : {IDC_PROPERTY, IDC_FACE, IDC_SIZE, IDC_BOLD, IDC_ITALIC, IDC_UNDERLINE, IDC_STRIKE})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(any ? TRUE : FALSE);
    // Selecting by message sends no change notification, so the first property is loaded
    // explicitly.
    if (any) {
        comboSelect(props, 0);
        loadProperty(0);
    }
    return TRUE;
}

// Reads the font on the first visit and reuses the stored state afterwards, so edits survive
// switching to another property and back. With several objects, the first one supplies the values
// shown. An index outside the list, such as -1 for no selection, changes nothing.
void CStockFontPage::loadProperty(int index) {
    if (index < 0 || index >= static_cast<int>(m_props.size())) return;
    FontProperty& p = m_props[static_cast<size_t>(index)];
    if (!p.loaded) {
        ULONG count = 0;
        LPDISPATCH* objects = GetObjectArray(&count);
        if (count)
            if (IDispatch* font = fontOf(objects[0], m_propDispids[static_cast<size_t>(index)])) {
                p.original = readFont(font);
                font->Release();
            }
        // Equal states mean nothing to apply; applyProperty later compares the two.
        p.edited = p.original;
        p.loaded = true;
    }
    m_current = index;
    showState(p.edited);
}

// Selects the matching list entries, or puts the text into the edit part when the face or size is
// not listed. The text must follow the selection, since selecting -1 clears the edit part. An
// unknown size shows as empty.
void CStockFontPage::showState(const FontState& s) {
    HWND faces = ::GetDlgItem(m_hWnd, IDC_FACE);
    int at = comboFindExact(faces, s.name);
    comboSelect(faces, at);
    if (at < 0) ::SetWindowText(faces, s.name.GetString());
    HWND sizes = ::GetDlgItem(m_hWnd, IDC_SIZE);
    CString size = s.size > 0 ? sizeText(s.size) : CString();
    int sizeAt = comboFindExact(sizes, size);
    comboSelect(sizes, sizeAt);
    if (sizeAt < 0) ::SetWindowText(sizes, size.GetString());
    CheckDlgButton(IDC_BOLD, s.bold ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ITALIC, s.italic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_UNDERLINE, s.underline ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_STRIKE, s.strike ? BST_CHECKED : BST_UNCHECKED);
    updateSample();
}

// Copies the controls into the current property's edited state; nothing reaches the objects here.
// An empty face or unreadable size keeps the last stored value, while the check boxes are still
// taken over. False reports the bad size; with no current property there is nothing to store and
// the answer is true.
bool CStockFontPage::storeControls() {
    if (m_current < 0 || m_current >= static_cast<int>(m_props.size())) return true;
    FontState& s = m_props[static_cast<size_t>(m_current)].edited;
    CString face;
    GetDlgItemText(IDC_FACE, face);
    face.Trim();
    if (!face.IsEmpty()) s.name = face;
    CString size;
    GetDlgItemText(IDC_SIZE, size);
    LONGLONG cy = 0;
    bool ok = parseSize(size, cy);
    if (ok) s.size = cy;
    s.bold = IsDlgButtonChecked(IDC_BOLD) == BST_CHECKED;
    s.italic = IsDlgButtonChecked(IDC_ITALIC) == BST_CHECKED;
    s.underline = IsDlgButtonChecked(IDC_UNDERLINE) == BST_CHECKED;
    s.strike = IsDlgButtonChecked(IDC_STRIKE) == BST_CHECKED;
    return ok;
}

// Builds a font from the edited state and gives it to the sample control. It reads the stored
// state, not the controls, so storeControls must have run first.
void CStockFontPage::updateSample() {
    if (m_current < 0) return;
    const FontState& s = m_props[static_cast<size_t>(m_current)].edited;
    LOGFONT lf{};
    // Without a known size the sample uses 8 points.
    double points = s.size > 0 ? static_cast<double>(s.size) / 10000.0 : 8.0;
    // The sample shows sizes up to what its box holds.
    lf.lfHeight = -static_cast<LONG>(std::lround(std::min(points, 24.0) * 96.0 / 72.0));
    lf.lfWeight = s.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = s.italic ? 1 : 0;
    lf.lfUnderline = s.underline ? 1 : 0;
    lf.lfStrikeOut = s.strike ? 1 : 0;
    // Stops one short of the array, so the zero from the initialisation still ends a long name.
    for (int i = 0; i < s.name.GetLength() && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = s.name[i];
    HFONT font = ::CreateFontIndirect(&lf);
    if (HWND sample = ::GetDlgItem(m_hWnd, IDC_SAMPLE))
        ::SendMessage(sample, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The old font is deleted after the control has received the new one, so the control never
    // holds a deleted font.
    if (m_sampleFont) ::DeleteObject(m_sampleFont);
    m_sampleFont = font;
}

// The combo has already moved on, but m_current still names the previous property, so the controls
// are stored there before the new one is loaded. An unreadable size does not block the switch; the
// last readable one is kept.
void CStockFontPage::OnPropertyChanged() {
    storeControls();
    loadProperty(static_cast<int>(::SendMessage(::GetDlgItem(m_hWnd, IDC_PROPERTY), CB_GETCURSEL, 0, 0)));
}

// Runs on each control change. While a size is half typed, the sample keeps showing the last
// readable one.
void CStockFontPage::OnFontChanged() {
    storeControls();
    updateSample();
}

// Writes the differences between original and edited to the font of each object. If the size alone
// went from 80000 to 120000, two objects with different faces both get 12 points and keep their
// faces. A property never loaded or not changed succeeds without touching an object, and an object
// that yields no font is skipped.
bool CStockFontPage::applyProperty(FontProperty& p) {
    if (!p.loaded || p.edited == p.original) return true;
    const FontState& from = p.original;
    const FontState& to = p.edited;
    ULONG count = 0;
    LPDISPATCH* objects = GetObjectArray(&count);
    for (ULONG k = 0; k < count; ++k) {
        IDispatch* font = fontOf(objects[k], dispidOf(objects[k], p.name));
        if (!font) continue;
        // Only what the user changed: several objects keep their other differences.
        HRESULT hr = S_OK;
        // Does nothing once an earlier put on this font has failed, so hr keeps the first error
        // for the message.
        auto putBool = [&](DISPID id, BOOL before, BOOL after) {
            if (SUCCEEDED(hr) && before != after) {
                VARIANT v;
                v.vt = VT_BOOL;
                v.boolVal = after ? VARIANT_TRUE : VARIANT_FALSE;
                hr = putProperty(font, id, v);
            }
        };
        if (from.name != to.name) {
            VARIANT v;
            v.vt = VT_BSTR;
            // The explicit length carries the string over whole; the copy is freed below, after
            // the put.
            v.bstrVal = SysAllocStringLen(to.name.GetString(), static_cast<UINT>(to.name.GetLength()));
            hr = putProperty(font, kFontName, v);
            SysFreeString(v.bstrVal);
        }
        if (SUCCEEDED(hr) && from.size != to.size) {
            VARIANT v;
            v.vt = VT_CY;
            v.cyVal.int64 = to.size;
            hr = putProperty(font, kFontSize, v);
        }
        putBool(kFontBold, from.bold, to.bold);
        putBool(kFontItalic, from.italic, to.italic);
        putBool(kFontUnderline, from.underline, to.underline);
        putBool(kFontStrikethrough, from.strike, to.strike);
        font->Release();
        // Stops at the first object that refuses. Objects handled before it keep their new values,
        // and original stays as it was, so the next apply writes the differences again to all of
        // them.
        if (FAILED(hr)) {
            CString text;
            text.Format(u"The font of %s could not be changed (0x%08X).", p.name.GetString(),
                        static_cast<unsigned>(hr));
            ::MessageBox(m_hWnd, text, GetPageName(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    // The applied state becomes the new baseline, so a further apply without edits writes nothing.
    p.original = p.edited;
    return true;
}

// Acts in the saving direction alone; the controls are filled by loadProperty instead. The
// controls are stored first so that the latest input takes part in the comparison. All properties
// are then applied, including ones edited earlier and no longer shown.
void CStockFontPage::DoDataExchange(CDataExchange* dx) {
    if (!dx->m_bSaveAndValidate || m_props.empty()) return;
    if (!storeControls()) {
        // Names the size control as the one the failed exchange concerns.
        dx->PrepareEditCtrl(IDC_SIZE);
        ::MessageBox(m_hWnd, textsFor(GetLocaleID()).badSize, GetPageName(), MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
    for (FontProperty& p : m_props)
        if (!applyProperty(p)) dx->Fail();
}

// Brings the property with this id to the front and moves the focus to the face list. The id is
// matched against those of the first object. FALSE means the id is not a listed font property or
// the page has no window yet.
BOOL CStockFontPage::OnEditProperty(DISPID dispid) {
    for (size_t i = 0; i < m_propDispids.size(); ++i)
        if (m_propDispids[i] == dispid && m_hWnd) {
            // Stored while m_current still names the property on show.
            storeControls();
            ::SendMessage(::GetDlgItem(m_hWnd, IDC_PROPERTY), CB_SETCURSEL, i, 0);
            // CB_SETCURSEL raises no CBN_SELCHANGE, so OnPropertyChanged does not run and the load
            // has to be done here.
            loadProperty(static_cast<int>(i));
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_FACE));
            return TRUE;
        }
    return FALSE;
}
