// The property frame with a page of the test and the stock font page over objects that have font
// properties: real keys and clicks under the offscreen platform, tabs, Apply's dirty state, OK applying,
// Cancel applying nothing, a page that cannot be created left out, the frame's language, a failed
// property write keeping the frame open.
#include "platform/com/activation.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/ole_object_factory.h"
#include "platform/gdi/gui_app.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/property_frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/stock_font_page.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>

using namespace uitest;
using namespace vodid::ui;

namespace {

// The font object's DISPIDs.
constexpr DISPID kName = 0, kSize = 2, kBold = 3, kItalic = 4, kUnderline = 5, kStrike = 6;

// ---- a font object: the font DISPIDs over plain fields ----------------------------------------------------

class TestFont final : public IDispatch {
public:
    // The size is the raw integer of a CY, which counts ten-thousandths: 100000 is 10 points.
    TestFont(const char16_t* name, LONGLONG size) : name(name), size(size) {}
    // IFontDisp adds no methods of its own to IDispatch, so the same pointer serves for the three
    // interfaces.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_IFontDisp)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // The count starts at 1 and nothing is deleted at 0. A test that finds 1 again afterwards
    // knows that each reference taken was given back.
    ULONG Release() override { return static_cast<ULONG>(--refs); } // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Serves gets and puts over the same fields. The four style DISPIDs are first resolved to a
    // pointer to their BOOL, which both halves share; it stays null for the name, the size and
    // unknown ids.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        BOOL* flag = id == kBold        ? &bold
                     : id == kItalic    ? &italic
                     : id == kUnderline ? &underline
                     : id == kStrike    ? &strike
                                        : nullptr;
        if (flags & DISPATCH_PROPERTYGET) {
            if (!result) return E_POINTER;
            if (id == kName) {
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(name.GetString());
            } else if (id == kSize) {
                result->vt = VT_CY;
                result->cyVal.int64 = size;
            } else if (flag) {
                result->vt = VT_BOOL;
                // Automation's true is -1 while TRUE is 1, so the field is translated and not
                // copied.
                result->boolVal = *flag ? VARIANT_TRUE : VARIANT_FALSE;
            } else {
                return DISP_E_MEMBERNOTFOUND;
            }
            return S_OK;
        }
        if (!(flags & DISPATCH_PROPERTYPUT) || !dp || dp->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        VARIANT v;
        VariantInit(&v);
        // An unknown id also asks for VT_BOOL here and is turned down only in the chain below, so
        // a value that does not convert gives DISP_E_TYPEMISMATCH before the id is judged.
        const VARTYPE want = id == kName ? VT_BSTR : id == kSize ? VT_CY : VT_BOOL;
        // Converts into a separate variant, leaving the caller's argument as it was. A put of the
        // integer 14 to the size becomes a CY of 14, stored as 140000.
        if (FAILED(VariantChangeType(&v, &dp->rgvarg[0], 0, want))) return DISP_E_TYPEMISMATCH;
        if (id == kName)
            name = v.bstrVal;
        else if (id == kSize)
            size = v.cyVal.int64;
        else if (flag)
            *flag = v.boolVal ? TRUE : FALSE;
        else
            return VariantClear(&v), DISP_E_MEMBERNOTFOUND;
        // Frees the converted string; name already holds its own copy of the text.
        VariantClear(&v);
        // Reached only by a put that was accepted, so puts lists the successful writes in the
        // order they came.
        puts.push_back(id);
        return S_OK;
    }

    CString name;
    LONGLONG size;
    BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
    std::vector<DISPID> puts;
    std::atomic<LONG> refs{1};
};

// ---- an object with type information: two font properties, one other object, three plain ones -------

constexpr IID IID_ITestChart = {0x5A0E1C11, 0x7B2D, 0x4E61, {0x9A, 0x43, 0x1F, 0x60, 0x2B, 0x88, 0xC4, 0x01}};

// The three object properties have the same C++ type, IDispatch**. What tells a font from another
// object is the type information built in chartTable, not these signatures.
class ITestChart : public IDispatch {
public:
    virtual HRESULT get_Caption(BSTR* v) = 0;
    virtual HRESULT put_Caption(BSTR v) = 0;
    virtual HRESULT get_Count(LONG* v) = 0;
    virtual HRESULT put_Count(LONG v) = 0;
    virtual HRESULT get_Flag(VARIANT_BOOL* v) = 0;
    virtual HRESULT put_Flag(VARIANT_BOOL v) = 0;
    virtual HRESULT get_TextFont(IDispatch** v) = 0;
    virtual HRESULT get_CaptionFont(IDispatch** v) = 0;
    virtual HRESULT get_Footnotes(IDispatch** v) = 0;
};
} // namespace
VODID_INTERFACE_IID(ITestChart, IID_ITestChart)

namespace {

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid and every TestChart registers the same table.
const vodid::com::TypeInfoData& chartTable() {
    using namespace vodid::com;
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_ITestChart;
        d.name = u"ITestChart";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        // Marks the return value as an IFontDisp. TextFont and CaptionFont use it and Footnotes
        // does not, which is how the font page can list DISPIDs 4 and 5 and leave out 6.
        ParamSpec font = retval(u"pVal");
        font.iid = &IID_IFontDisp;
        d.members = {propget<&ITestChart::get_Caption>(1, u"Caption"),
                     propput<&ITestChart::put_Caption>(1, u"Caption"),
                     propget<&ITestChart::get_Count>(2, u"Count"),
                     propput<&ITestChart::put_Count>(2, u"Count"),
                     propget<&ITestChart::get_Flag>(3, u"Flag"),
                     propput<&ITestChart::put_Flag>(3, u"Flag"),
                     propget<&ITestChart::get_TextFont>(4, u"TextFont", {font}),
                     propget<&ITestChart::get_CaptionFont>(5, u"CaptionFont", {font}),
                     propget<&ITestChart::get_Footnotes>(6, u"Footnotes")};
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

class TestChart final : public IDispatchImpl<ITestChart> {
public:
    // Registers the type information before a page can ask for it. The fonts start at 10 and 12
    // points, with different faces, so a test can tell which one the font page is showing.
    TestChart() : textFont(u"Liberation Serif", 100000), captionFont(u"Arial", 120000) {
        vodid::com::register_type_info(chartTable());
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_ITestChart)) {
            *ppv = static_cast<ITestChart*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Does not delete at 0, as the charts are locals of the tests. The count is there to be
    // compared with its starting value of 1.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT get_Caption(BSTR* v) override { return *v = SysAllocString(caption.GetString()), S_OK; }
    // A refusal leaves both the text and the counter alone, so captionPuts counts accepted writes
    // only.
    HRESULT put_Caption(BSTR v) override {
        if (FAILED(failCaption)) return failCaption;
        caption = v;
        ++captionPuts;
        return S_OK;
    }
    HRESULT get_Count(LONG* v) override { return *v = count, S_OK; }
    HRESULT put_Count(LONG v) override { return count = v, ++countPuts, S_OK; }
    HRESULT get_Flag(VARIANT_BOOL* v) override { return *v = flag, S_OK; }
    HRESULT put_Flag(VARIANT_BOOL v) override { return flag = v, ++flagPuts, S_OK; }
    // The reference added here belongs to the caller, who must release it. The fonts' counts
    // therefore show whether a page held on to one.
    HRESULT get_TextFont(IDispatch** v) override { return textFont.AddRef(), *v = &textFont, S_OK; }
    HRESULT get_CaptionFont(IDispatch** v) override { return captionFont.AddRef(), *v = &captionFont, S_OK; }
    // Returns the chart itself as an object that has IDispatch but refuses IID_IFontDisp: a
    // property of object type that is not a font.
    HRESULT get_Footnotes(IDispatch** v) override { return AddRef(), *v = this, S_OK; }

    CString caption = u"Trend of line 4";
    LONG count = 3;
    VARIANT_BOOL flag = VARIANT_FALSE;
    int captionPuts = 0, countPuts = 0, flagPuts = 0;
    // While this is a success code the caption can be written; a failure code makes put_Caption
    // return it and change nothing.
    HRESULT failCaption = S_OK;
    TestFont textFont, captionFont;
    std::atomic<LONG> refs{1};
};

// An object without IDispatch: no page takes it.
class PlainObject final : public IUnknown {
public:
    // No AddRef on success, because the counts of this class are constants and the object lives on
    // the test's stack.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

// ---- a page of the test, made by its factory ------------------------------------------------------------

constexpr UINT kPageTemplate = 31201, kPageCaption = 31202;
constexpr int IDC_CAPTION = 101, IDC_COUNT = 102, IDC_FLAG = 103;
// Position and size are in dialog units, so 200 by 80 has to be scaled by the font's base units
// before it is compared with pixels. The title differs from the caption string below on purpose of
// the page info test, which expects the string.
const DialogTemplate kChartPage{WS_POPUP | WS_CAPTION,
                                0,
                                0,
                                0,
                                200,
                                80,
                                u"Chart page",
                                8,
                                u"MS Sans Serif",
                                {ltext(u"Caption:", -1, 7, 9, 40, 8), editText(IDC_CAPTION, 50, 7, 140, 14),
                                 ltext(u"Count:", -1, 7, 29, 40, 8), editText(IDC_COUNT, 50, 27, 40, 14),
                                 autoCheckBox(u"Flag", IDC_FLAG, 50, 47, 60, 10)}};
DialogResource chartPageResource(kPageTemplate, kChartPage);
const StringResource pageStrings{{kPageCaption, u"Chart"}};

// The dynamic-creation macros give the class a runtime class with a creator, which the factory
// uses to make a page from its CLSID.
class TestPage : public COlePropertyPage {
    DECLARE_DYNCREATE(TestPage)

public:
    TestPage() : COlePropertyPage(kPageTemplate, kPageCaption) {}
    // Runs in both directions. On load, DDP reads the property into the member and DDX then shows
    // it in the control, so each DDP line must stand before its DDX line. On save, DDX fetches the
    // control's value and the property writes wait for DDP_PostProcessing.
    void DoDataExchange(CDataExchange* dx) override {
        DDP_Text(dx, IDC_CAPTION, caption, u"Caption");
        DDX_Text(dx, IDC_CAPTION, caption);
        DDP_Text(dx, IDC_COUNT, count, u"Count");
        DDX_Text(dx, IDC_COUNT, count);
        DDP_Check(dx, IDC_FLAG, flag, u"Flag");
        DDX_Check(dx, IDC_FLAG, flag);
        // Must stay last: it carries out the writes queued above, in their order, once the members
        // hold the new values. That order is why a refused caption keeps the count from being
        // written.
        DDP_PostProcessing(dx);
    }
    CString caption;
    int count = 0;
    int flag = 0;
};
IMPLEMENT_DYNCREATE(TestPage, COlePropertyPage)

constexpr CLSID CLSID_TestPage = {
    0x5A0E1C12, 0x7B2D, 0x4E61, {0x9A, 0x43, 0x1F, 0x60, 0x2B, 0x88, 0xC4, 0x02}};
// No factory here carries this id, so creating the page fails and the frame has to go on without
// it.
constexpr CLSID CLSID_Missing = {
    0x5A0E1C13, 0x7B2D, 0x4E61, {0x9A, 0x43, 0x1F, 0x60, 0x2B, 0x88, 0xC4, 0x03}};
COleObjectFactory testPageFactory(CLSID_TestPage, RUNTIME_CLASS(TestPage), TRUE, nullptr);
// Only in the factory list, never registered as a class object.
constexpr CLSID CLSID_ListedPage = {
    0x5A0E1C14, 0x7B2D, 0x4E61, {0x9A, 0x43, 0x1F, 0x60, 0x2B, 0x88, 0xC4, 0x04}};
COleObjectFactory listedPageFactory(CLSID_ListedPage, RUNTIME_CLASS(TestPage), TRUE, nullptr);

// ---- helpers --------------------------------------------------------------------------------------------

QWidget* control(HWND page, int id) {
    return widgetOf(::GetDlgItem(page, id));
}

// Accepts a plain edit field or a combo box and returns the part that takes text. The result is
// null for a missing control, another kind of widget or a combo box that cannot be edited.
QLineEdit* lineEdit(HWND page, int id) {
    QWidget* w = control(page, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
    auto* c = qobject_cast<QComboBox*>(w);
    return c ? c->lineEdit() : nullptr;
}

// Replaces the text of an edit field (or a combo box's) as a person would: select all, type.
void typeInto(QLineEdit* e, const QString& text) {
    // A failed ASSERT leaves this helper only; the calling test records the failure and goes on.
    ASSERT_NE(e, nullptr);
    e->setFocus();
    // Selecting everything first makes the first typed character replace the old text. The keys go
    // through the widget's own event handling, so the page gets its change notices as it would
    // from a user.
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
}

// A check box takes clicks on its box and text only: click near its left end; anything else in the middle.
void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QPoint at = w->rect().center();
    if (qobject_cast<QCheckBox*>(w)) at.setX(8);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Finds the button by its dialog id, so OK, Cancel and Apply are pressed the same way in any
// language of the frame.
void clickButton(PropertyFrame* frame, int id) {
    click(widgetOf(::GetDlgItem(frame->GetSafeHwnd(), id)));
}

// The click goes to the frame's own widget, at the centre of the rectangle the frame reports for
// that tab; there is no separate widget to look up.
void clickTab(PropertyFrame* frame, int index) {
    CPoint at = frame->GetTabRect(index).CenterPoint();
    QTest::mouseClick(widgetOf(frame->GetSafeHwnd()), Qt::LeftButton, {}, QPoint(at.x, at.y));
}

void savePng(PropertyFrame* frame, const char* name) {
    QWidget* w = widgetOf(frame->GetSafeHwnd());
    // Waits until the window is on screen, so the picture is not grabbed before the frame has been
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    vodid::gdi::savePng(w->grab().toImage(), VODID_ARTIFACTS_DIR, name);
}

// Gives an empty list when the control is missing or is not a combo box, so a comparison fails
// instead of crashing.
QStringList comboItems(HWND page, int id) {
    QStringList items;
    if (auto* c = qobject_cast<QComboBox*>(control(page, id)))
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
    return items;
}

class PropertyFrameTest : public ::testing::Test {
protected:
    // The application must exist before the owner window is made. The factory outlives the single
    // tests, so Register is called on it repeatedly and has to succeed each time.
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(registry.ok());
        ASSERT_TRUE(testPageFactory.Register());
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 60, 40, 400, 300, nullptr, nullptr));
    }
    void TearDown() override { owner.DestroyWindow(); }

    // Shows the frame; `interact` runs in the frame's own modal loop once it is up.
    HRESULT show(std::vector<IUnknown*> objects, std::vector<CLSID> pages, LCID lcid,
                 std::function<void(PropertyFrame*)> check, std::function<void(PropertyFrame*)> interact) {
        // Sees every modal request while the frame is open, message boxes raised from inside it
        // included. Those are recorded and answered with OK, so a failed write cannot leave the
        // test waiting.
        ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
            if (r.kind == ModalKind::MessageBox) {
                messages.push_back(r.text);
                return IDOK;
            }
            auto* frame = dynamic_cast<PropertyFrame*>(r.dialog);
            EXPECT_NE(frame, nullptr);
            if (!frame) return IDCANCEL;
            ++framesShown;
            if (check) check(frame);
            // Only queued here: the timer fires once the frame's loop runs, after this hook has
            // returned kModalRun. That is why the lambda holds copies of frame and interact.
            // interact has to close the frame, or show does not return.
            QTimer::singleShot(0, [frame, interact] { interact(frame); });
            return kModalRun;
        });
        // The counts come from the vectors, so an empty list reaches the call as a count of 0,
        // which is how the argument checks are tested.
        return OleCreatePropertyFrame(owner.GetSafeHwnd(), 10, 20, u"Trend Chart",
                                      static_cast<ULONG>(objects.size()), objects.data(),
                                      static_cast<ULONG>(pages.size()), pages.data(), lcid, 0, nullptr);
    }

    ScopedRegistry registry; // an empty registry: the missing page is nowhere
    RecordingWnd owner;
    std::vector<CString> messages;
    int framesShown = 0;
};

} // namespace

TEST_F(PropertyFrameTest, TabsEditingApplyStateAndOkApplies) {
    TestChart chart;
    IUnknown* objects[] = {static_cast<ITestChart*>(&chart)};
    // The missing class stands between the two good ones, so this also shows that the later page
    // moves up: the font page is third in the list but has index 1.
    HRESULT hr = show(
        {objects[0]}, {CLSID_TestPage, CLSID_Missing, CLSID_StockFontPage}, 1033,
        [&](PropertyFrame* frame) {
            CString title;
            frame->GetWindowText(title);
            EXPECT_EQ(title, CString(u"Trend Chart Properties"));
            // The missing page has no tab.
            ASSERT_EQ(frame->GetPageCount(), 2);
            EXPECT_EQ(frame->GetPageTitle(0), CString(u"Chart"));
            EXPECT_EQ(frame->GetPageTitle(1), CString(u"Font"));
            EXPECT_EQ(frame->GetActiveIndex(), 0);
            EXPECT_FALSE(frame->GetPageWindow(1)); // made when first shown
            // At (10, 20) of the owner's client area.
            CRect r;
            // GetWindowRect gives screen coordinates, so the owner's client origin is converted to
            // the screen before the offset (10, 20) is added.
            frame->GetWindowRect(&r);
            CPoint origin(0, 0);
            owner.ClientToScreen(&origin);
            EXPECT_EQ(r.TopLeft(), origin + CPoint(10, 20));
            // The page's size is its template's: the page window lies inside the frame above OK.
            CRect page, ok;
            ::GetWindowRect(frame->GetPageWindow(0), &page);
            frame->GetDlgItem(IDOK)->GetWindowRect(&ok);
            SIZE base = dialogBaseUnits(8, u"MS Sans Serif");
            // Four horizontal dialog units make one base width and eight vertical ones make one
            // base height. With a base width of 6, for example, 200 units are 300 pixels.
            EXPECT_EQ(page.Width(), MulDiv(200, base.cx, 4));
            EXPECT_EQ(page.Height(), MulDiv(80, base.cy, 8));
            EXPECT_LT(page.bottom, ok.top);
        },
        [&](PropertyFrame* frame) {
            HWND chartPage = frame->GetPageWindow(0);
            // The load exchange read the object; it is no change.
            EXPECT_EQ(lineEdit(chartPage, IDC_CAPTION)->text(), "Trend of line 4");
            EXPECT_EQ(lineEdit(chartPage, IDC_COUNT)->text(), "3");
            EXPECT_FALSE(frame->IsApplyEnabled());
            typeInto(lineEdit(chartPage, IDC_CAPTION), "Trend of line 5");
            EXPECT_TRUE(frame->IsApplyEnabled());
            // Typing marks the page dirty but does not write; the object is untouched until Apply
            // or OK.
            EXPECT_EQ(chart.captionPuts, 0);
            savePng(frame, "ui_property_frame_chart_page");

            // The font page lists the two font properties, not the other object.
            clickTab(frame, 1);
            EXPECT_EQ(frame->GetActiveIndex(), 1);
            HWND fontPage = frame->GetPageWindow(1);
            ASSERT_TRUE(fontPage);
            // Switching tabs hides the first page and keeps its window, so the caption typed there
            // is still pending when OK is pressed.
            EXPECT_FALSE(::IsWindowVisible(chartPage));
            EXPECT_EQ(comboItems(fontPage, CStockFontPage::IDC_PROPERTY),
                      QStringList({"TextFont", "CaptionFont"}));
            EXPECT_EQ(lineEdit(fontPage, CStockFontPage::IDC_FACE)->text(), "Liberation Serif");
            // The stored 100000 is shown in points, divided by 10000.
            EXPECT_EQ(lineEdit(fontPage, CStockFontPage::IDC_SIZE)->text(), "10");
            EXPECT_TRUE(comboItems(fontPage, CStockFontPage::IDC_FACE).contains("Liberation Sans"));
            // Choosing the other property with the keys shows its font and changes nothing.
            auto* property = qobject_cast<QComboBox*>(control(fontPage, CStockFontPage::IDC_PROPERTY));
            property->setFocus();
            // Down moves from TextFont to the next entry, CaptionFont. The page reloads its
            // controls from that font, and these changes made by the program must not count as
            // edits.
            QTest::keyClick(property, Qt::Key_Down);
            EXPECT_EQ(property->currentText(), "CaptionFont");
            EXPECT_EQ(lineEdit(fontPage, CStockFontPage::IDC_FACE)->text(), "Arial");
            EXPECT_EQ(lineEdit(fontPage, CStockFontPage::IDC_SIZE)->text(), "12");
            EXPECT_EQ(frame->GetPropertyPage(1)->IsPageDirty(), S_FALSE);
            // Bold and a larger size for the caption font.
            click(control(fontPage, CStockFontPage::IDC_BOLD));
            EXPECT_EQ(frame->GetPropertyPage(1)->IsPageDirty(), S_OK);
            typeInto(lineEdit(fontPage, CStockFontPage::IDC_SIZE), "14");
            savePng(frame, "ui_property_frame_font_page");
            EXPECT_FALSE(chart.captionFont.bold); // nothing applied yet
            // Closes the frame if the writes succeed, which ends the modal loop and lets show
            // return. The checks of the results come after it.
            clickButton(frame, IDOK);
        });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(framesShown, 1);
    // OK applied both pages: the changed control's property only, the changed font attributes only.
    EXPECT_EQ(chart.caption, CString(u"Trend of line 5"));
    EXPECT_EQ(chart.captionPuts, 1);
    // The count and the flag were loaded into the page but not edited, so they must not be written
    // back.
    EXPECT_EQ(chart.countPuts, 0);
    EXPECT_EQ(chart.flagPuts, 0);
    EXPECT_TRUE(chart.captionFont.bold);
    // The typed 14 points come back as a CY of 14 * 10000.
    EXPECT_EQ(chart.captionFont.size, 140000);
    // Bold was clicked before the size was typed, yet the size is written first: the page applies
    // attributes in its own order, not in the order of the edits. The face was not changed and is
    // absent.
    EXPECT_EQ(chart.captionFont.puts, (std::vector<DISPID>{kSize, kBold}));
    EXPECT_TRUE(chart.textFont.puts.empty());
    // The pages and the frame let go of the objects and fonts.
    EXPECT_EQ(chart.refs.load(), 1);
    EXPECT_EQ(chart.captionFont.refs.load(), 1);
}

// The pages are given in the reverse order of the first test, so the font page is index 0 and the
// chart page index 1. Both pages work on two objects at once.
TEST_F(PropertyFrameTest, ApplyWritesEveryObjectAndCancelWritesNothingInTheFramesLanguage) {
    TestChart first, second;
    // Gives the objects different caption fonts, so the check at the end can show that editing
    // another font did not level them.
    second.captionFont.name = u"Courier New"; // the objects' fonts differ
    // Locale 1031 is German. It governs the frame's title, the stock page's tab and the Apply
    // button.
    HRESULT hr = show(
        {static_cast<ITestChart*>(&first), static_cast<ITestChart*>(&second)},
        {CLSID_StockFontPage, CLSID_TestPage}, 1031,
        [&](PropertyFrame* frame) {
            CString title;
            frame->GetWindowText(title);
            EXPECT_EQ(title, CString(u"Eigenschaften von Trend Chart"));
            ASSERT_EQ(frame->GetPageCount(), 2);
            EXPECT_EQ(frame->GetPageTitle(0), CString(u"Schriftart"));
            CString apply;
            frame->GetDlgItem(ID_APPLY_NOW)->GetWindowText(apply);
            EXPECT_EQ(apply, CString(u"\u00DC&bernehmen"));
        },
        [&](PropertyFrame* frame) {
            // Italic for the text font of both objects, applied with Apply.
            HWND fontPage = frame->GetPageWindow(0);
            click(control(fontPage, CStockFontPage::IDC_ITALIC));
            EXPECT_TRUE(frame->IsApplyEnabled());
            clickButton(frame, ID_APPLY_NOW);
            // A successful Apply clears the dirty state and leaves the frame open for the steps
            // that follow.
            EXPECT_FALSE(frame->IsApplyEnabled());
            EXPECT_TRUE(first.textFont.italic);
            EXPECT_TRUE(second.textFont.italic);
            // Only the attribute that was clicked is written; name, size and the other styles of
            // the second object's font stay as they were.
            EXPECT_EQ(second.textFont.puts, (std::vector<DISPID>{kItalic}));
            savePng(frame, "ui_property_frame_german");

            // The count of both objects, with Apply again.
            clickTab(frame, 1);
            HWND chartPage = frame->GetPageWindow(1);
            EXPECT_EQ(lineEdit(chartPage, IDC_COUNT)->text(), "3"); // read from the first object
            typeInto(lineEdit(chartPage, IDC_COUNT), "17");
            clickButton(frame, ID_APPLY_NOW);
            EXPECT_EQ(first.count, 17);
            EXPECT_EQ(second.count, 17);
            // Applying the count does not write the caption, though both are on the same page.
            EXPECT_EQ(first.captionPuts + second.captionPuts, 0);

            // Then a flag and an underline, and Cancel: nothing more reaches them.
            click(control(chartPage, IDC_FLAG));
            clickTab(frame, 0);
            click(control(fontPage, CStockFontPage::IDC_UNDERLINE));
            // Both pages hold unapplied edits at this point, so the Cancel below really has
            // something to discard.
            EXPECT_TRUE(frame->IsApplyEnabled());
            clickButton(frame, IDCANCEL);
        });
    // Cancelling is not an error: the call gives S_OK, as it does after OK.
    EXPECT_EQ(hr, S_OK);
    // One write for each of the two objects, from the single Apply. The cancelled flag and
    // underline add nothing to the counts that follow.
    EXPECT_EQ(first.countPuts + second.countPuts, 2);
    EXPECT_EQ(first.flagPuts + second.flagPuts, 0);
    EXPECT_FALSE(first.textFont.underline);
    EXPECT_EQ(first.textFont.puts.size(), 1u);
    EXPECT_EQ(second.captionFont.name, CString(u"Courier New"));
}

TEST_F(PropertyFrameTest, AFailedWriteKeepsTheFrameOpenAndEscapeOnAPageCancels) {
    TestChart chart;
    // Makes every caption write fail, while the count could still be written.
    chart.failCaption = E_FAIL;
    bool stillOpen = false;
    HRESULT hr =
        show({static_cast<ITestChart*>(&chart)}, {CLSID_TestPage}, 1033, nullptr, [&](PropertyFrame* frame) {
            HWND page = frame->GetPageWindow(0);
            typeInto(lineEdit(page, IDC_CAPTION), "Refused");
            typeInto(lineEdit(page, IDC_COUNT), "9");
            // The frame writes before it closes, so the refusal reaches it while it can still stay
            // open.
            clickButton(frame, IDOK);
            // The write was refused: a message, the frame stays, the page stays dirty.
            pumpFor(50);
            // Stored in a local because the window is gone by the time show returns and could not
            // be asked then.
            stillOpen = ::IsWindowVisible(frame->GetSafeHwnd()) != FALSE;
            EXPECT_EQ(frame->GetPropertyPage(0)->IsPageDirty(), S_OK);
            EXPECT_TRUE(frame->IsApplyEnabled());
            // Sent to an edit field inside the page, not to the frame, so the key has to find its
            // way up to the frame and cancel it. This is also what ends the modal loop.
            QTest::keyClick(lineEdit(page, IDC_COUNT), Qt::Key_Escape);
        });
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(stillOpen);
    // One message for one failed write. The hook recorded it, and its text has to name the
    // property that refused.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].Find(u"Caption"), -1);
    EXPECT_EQ(chart.caption, CString(u"Trend of line 4"));
    // Writes run in the order of the exchange: the count came after the refused caption.
    EXPECT_EQ(chart.countPuts, 0);
}

TEST_F(PropertyFrameTest, NoFrameWithoutAPageThatTakesTheObjects) {
    PlainObject plain;
    // None of the pages can be used: two refuse an object without IDispatch and the third cannot
    // be created. That is reported as success with no frame, and framesShown staying 0 is the
    // proof.
    EXPECT_EQ(show({&plain}, {CLSID_TestPage, CLSID_StockFontPage, CLSID_Missing}, 1033, nullptr,
                   [](PropertyFrame*) {}),
              S_OK);
    EXPECT_EQ(framesShown, 0);
    TestChart chart;
    // An empty object list or an empty page list is a bad call, unlike a list whose pages all drop
    // out.
    EXPECT_EQ(show({}, {CLSID_TestPage}, 1033, nullptr, [](PropertyFrame*) {}), E_INVALIDARG);
    EXPECT_EQ(show({static_cast<ITestChart*>(&chart)}, {}, 1033, nullptr, [](PropertyFrame*) {}),
              E_INVALIDARG);
    EXPECT_EQ(framesShown, 0);
}

TEST(OlePropertyPage, PageObjectAnswersItsInfoAndObjects) {
    ensureApp();
    IPropertyPage* page = nullptr;
    ASSERT_TRUE(testPageFactory.Register());
    // Creates the page through COM by its CLSID, so the class object has to be registered first.
    // The test then drives the page by its interface, without a frame.
    ASSERT_EQ(CoCreateInstance(CLSID_TestPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void**>(&page)),
              S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(CString(info.pszTitle), CString(u"Chart")); // the caption string, not the template's
    SIZE base = dialogBaseUnits(8, u"MS Sans Serif");
    EXPECT_EQ(info.size.cx, MulDiv(200, base.cx, 4));
    EXPECT_EQ(info.size.cy, MulDiv(80, base.cy, 8));
    EXPECT_EQ(info.pszDocString, nullptr);
    // The title was allocated for the caller, who frees it with the COM allocator.
    CoTaskMemFree(info.pszTitle);
    PlainObject plain;
    IUnknown* refused[] = {&plain};
    // Refusing objects must leave the page unused and not dirty, so that it can still be given
    // others.
    EXPECT_EQ(page->SetObjects(1, refused), E_NOINTERFACE);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    TestChart chart;
    IUnknown* objects[] = {static_cast<ITestChart*>(&chart)};
    EXPECT_EQ(page->SetObjects(1, objects), S_OK);
    // One reference is the chart's own starting count and one is held by the page.
    EXPECT_EQ(chart.refs.load(), 2);
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED); // no window before Activate
    IPropertyPage2* page2 = nullptr;
    ASSERT_EQ(page->QueryInterface(IID_IPropertyPage2, reinterpret_cast<void**>(&page2)), S_OK);
    EXPECT_EQ(page2->EditProperty(1), E_NOTIMPL);
    page2->Release();
    // A count of 0 makes the page let go of its objects, which brings the chart's count back to 1.
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(chart.refs.load(), 1);
    // The QueryInterface reference was released above, so this is the last one and the page
    // reports 0.
    EXPECT_EQ(page->Release(), 0u);
}

TEST_F(PropertyFrameTest, TheInitialPropertyOpensThePageThatEditsIt) {
    TestChart chart;
    IUnknown* objects[] = {static_cast<ITestChart*>(&chart)};
    const CLSID pages[] = {CLSID_TestPage, CLSID_StockFontPage};
    int shown = -1;
    QString property;
    // Looks at the frame and closes it at once by answering Cancel, so no modal loop runs. The
    // initial page must therefore be chosen before the hook is called.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        auto* frame = dynamic_cast<PropertyFrame*>(r.dialog);
        if (!frame) return IDCANCEL;
        shown = frame->GetActiveIndex();
        // The cast gives null if the active page has no property list, and property then stays
        // empty and fails the check below.
        if (auto* c =
                qobject_cast<QComboBox*>(control(frame->GetPageWindow(shown), CStockFontPage::IDC_PROPERTY)))
            property = c->currentText();
        return IDCANCEL;
    });
    // The font page is second in the list, and only it edits an object property. DISPID 5 must
    // therefore open index 1 and select the second font, although the chart page comes first.
    OCPFIPARAMS params{sizeof(OCPFIPARAMS),
                       owner.GetSafeHwnd(),
                       0,
                       0,
                       u"Trend Chart",
                       1,
                       objects,
                       2,
                       pages,
                       1033,
                       5}; // DISPID 5: CaptionFont
    EXPECT_EQ(OleCreatePropertyFrameIndirect(&params), S_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(property, "CaptionFont");
    // The size field tells which layout the caller has filled in; a size that does not match the
    // structure is turned down before a frame is made.
    params.cbStructSize = 4;
    EXPECT_EQ(OleCreatePropertyFrameIndirect(&params), E_INVALIDARG);
}

TEST(OlePropertyPage, RegistrationEntersAndRemovesThePageClass) {
    // A registry of the test's own, so the entries written here do not touch real ones.
    ScopedRegistry registry;
    ASSERT_TRUE(registry.ok());
    EXPECT_TRUE(AfxOleRegisterPropertyPageClass(nullptr, CLSID_TestPage, kPageCaption));
    // The key is CLSID_TestPage in text form: the first two bytes of the last array, 9A 43, form
    // the fourth group and the remaining six form the fifth.
    std::u16string key = u"CLSID\\{5A0E1C12-7B2D-4E61-9A43-1F602B88C402}", value;
    EXPECT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, value), ERROR_SUCCESS);
    // The default value of the class key is the text of the string resource whose id was passed
    // in.
    EXPECT_EQ(value, u"Chart");
    EXPECT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, (key + u"\\InprocServer32").c_str(),
                                           u"ThreadingModel", value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, u"Apartment");
    EXPECT_EQ(
        vodid::registry::QueryString(HKEY_CLASSES_ROOT, (key + u"\\InprocServer32").c_str(), nullptr, value),
        ERROR_SUCCESS);
    EXPECT_NE(value.find(u"ui_tests"), std::u16string::npos); // the binary that registers
    // The last argument false removes the class instead of entering it, and the lookup that
    // follows must no longer find the key.
    EXPECT_TRUE(vodid::ui::register_property_page_class(u"", CLSID_TestPage, CString(), 0, false));
    EXPECT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, value),
              ERROR_FILE_NOT_FOUND);
}
