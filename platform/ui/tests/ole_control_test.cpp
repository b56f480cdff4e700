// The control framework through the container's interfaces: in-place activation in a real window,
// drawing, the three persistence forms and bad input, ambients, events, verbs and accelerators.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/com/property_page_interfaces.h"
#include "platform/com/simple_unknown.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/metafile_dc.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/desktop.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/tests/ole_control_fixture.h"
#include "platform/ui/window_class.h"

using namespace octest;

namespace {
// The program's string table. Id 1 names the control class and id 200 its verb; the library has
// its own text under id 1.
const vodid::ui::StringResource kStrings{{kTypeNameId, u"Test Control"}, {kVerbQuickId, u"&Quick"}};
} // namespace

// The class id digits below have to equal CLSID_TestCtrl, which createTestControl asks for. The
// OLEMISC flags come to 0x28191, the number UpdateRegistry writes, so the running object and the
// registry report the same status. The two page ids are given to the container in the order
// listed, and the count of 2 must match the list.
IMPLEMENT_DYNCREATE(CTestCtrl, COleControl)
IMPLEMENT_OLECREATE_EX(CTestCtrl, "Vodid.TestCtrl", 0x7A2B3C03, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55,
                       0x55, 0x66, 0x01)
IMPLEMENT_OLECTLTYPE(CTestCtrl, kTypeNameId,
                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                         OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE | OLEMISC_ALIGNABLE)

BEGIN_PROPPAGEIDS(CTestCtrl, 2)
PROPPAGEID(CLSID_TestPage)
PROPPAGEID(CLSID_StockFontPage)
END_PROPPAGEIDS(CTestCtrl)

BEGIN_MESSAGE_MAP(CTestCtrl, COleControl)
ON_OLEVERB(kVerbQuickId, OnQuick)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CTestCtrl, COleControl)
DISP_PROPERTY_EX(CTestCtrl, "Label", GetLabel, SetLabel, VT_BSTR)
DISP_STOCKPROP_BACKCOLOR()
DISP_STOCKPROP_FORECOLOR()
DISP_STOCKPROP_FONT()
DISP_STOCKPROP_APPEARANCE()
DISP_STOCKFUNC_REFRESH()
END_DISPATCH_MAP()

BEGIN_EVENT_MAP(CTestCtrl, COleControl)
EVENT_CUSTOM_ID("Changed", kChangedEvent, FireChanged, VTS_BSTR VTS_I4)
EVENT_STOCK_CLICK()
EVENT_STOCK_MOUSEDOWN()
EVENT_STOCK_KEYDOWN()
END_EVENT_MAP()

BOOL CTestCtrl::CTestCtrlFactory::UpdateRegistry(BOOL bRegister) {
    // TRUE writes the entries the registration test reads back: the name from string 1, toolbox
    // bitmap 3, the insertable and apartment marks, the status bits and type library version 7.0.
    // FALSE takes the class id and program id out again.
    if (bRegister)
        return AfxOleRegisterControlClass(nullptr, m_clsid, m_lpszProgID, kTypeNameId, 3,
                                          afxRegInsertable | afxRegApartmentThreading, 0x28191,
                                          LIBID_TestCtrl, 7, 0);
    return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
}

namespace {

// A container window with a site at (20, 20, 220, 170) and a control created, sited and initialised.
class OleControlTest : public ::testing::Test {
protected:
    // The order matters. The ambients are on the site before the control meets it, the site is set
    // before InitNew, and InitNew then resets the control with the site's colours in reach. An
    // ASSERT that fails here keeps the test body from running.
    void SetUp() override {
        uitest::ensureApp();
        ASSERT_TRUE(frame.createTop(260, 200));
        site = std::make_unique<TestSite>(frame.GetSafeHwnd(), RECT{20, 20, 220, 170});
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = RGB(0, 0, 160); // ambient back colour: dark blue
        // setAmbient copies, so the same variant can be reused for the next colour.
        site->setAmbient(DISPID_AMBIENT_BACKCOLOR, v);
        v.lVal = RGB(240, 200, 0);
        site->setAmbient(DISPID_AMBIENT_FORECOLOR, v);
        site->setUserMode(false);
        object = createTestControl();
        ASSERT_TRUE(object);
        ASSERT_EQ(object->SetClientSite(site.get()), S_OK);
        CComQIPtr<IPersistStreamInit> init(object.p);
        ASSERT_TRUE(init);
        ASSERT_EQ(init->InitNew(), S_OK);
        // A borrowed pointer: it is valid only as long as object holds its reference.
        ctrl = controlOf(object);
        ASSERT_NE(ctrl, nullptr);
    }
    // Closes the control, takes it off the site and drops the last reference, in that order, while
    // the site and the frame still exist. A test that has already released object skips this part.
    // A control still counted afterwards means some reference was kept.
    void TearDown() override {
        if (object) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
            object.Release();
        }
        EXPECT_EQ(CTestCtrl::alive.load(), 0);
        frame.DestroyWindow();
    }
    // Runs a verb with the same rectangle that the site reports. The default activates in place
    // without UI activation; other callers pass a verb number.
    HRESULT activate(LONG verb = OLEIVERB_INPLACEACTIVATE) {
        RECT pos{20, 20, 220, 170};
        return object->DoVerb(verb, nullptr, site.get(), 0, frame.GetSafeHwnd(), &pos);
    }

    // Members are destroyed from last to first, so object goes before the site it points to, and
    // the site before the frame window.
    uitest::RecordingWnd frame;
    std::unique_ptr<TestSite> site;
    CComPtr<IOleObject> object;
    CTestCtrl* ctrl = nullptr;
};

TEST_F(OleControlTest, InPlaceActivationShowsTheControlsDrawingInTheContainer) {
    EXPECT_EQ(ctrl->m_label, CString(u"none")); // the reset's defaults
    EXPECT_EQ(ctrl->GetBackColor(), static_cast<OLE_COLOR>(RGB(0, 0, 160)));
    ctrl->SetLabel(u"Vodid");
    ASSERT_EQ(activate(), S_OK);
    ASSERT_TRUE(ctrl->GetSafeHwnd());
    EXPECT_EQ(::GetParent(ctrl->GetSafeHwnd()), frame.GetSafeHwnd());
    CRect rc;
    ctrl->GetWindowRect(&rc);
    // GetWindowRect answers in screen coordinates; the site's rectangle is relative to the
    // container.
    frame.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(20, 20, 220, 170));
    EXPECT_EQ(site->inPlaceActivations, 1);
    EXPECT_EQ(site->uiActivations, 0);
    // Paints at once, and the short pump lets pending window events finish before the picture is
    // taken.
    ctrl->UpdateWindow();
    uitest::pumpFor(50);

    QImage shot = vodid::ui::windowImageWithChildren(frame.GetSafeHwnd());
    vodid::gdi::savePng(shot, VODID_ARTIFACTS_DIR, "ui_ole_control_in_place");
    ASSERT_FALSE(shot.isNull());
    // The site starts at (20, 20), so this is (10, 140) in the control, outside the inner block.
    // The next point, (120, 95), is (100, 75) in the control, well inside it.
    EXPECT_EQ(shot.pixelColor(30, 160).rgb() & 0xFFFFFF, 0x0000A0u); // back colour inside the site
    EXPECT_EQ(shot.pixelColor(120, 95).rgb() & 0xFFFFFF, 0xF0C800u); // fore colour in the middle
    EXPECT_NE(shot.pixelColor(10, 10).rgb() & 0xFFFFFF, 0x0000A0u);  // the container outside the site

    // UI activation hands the frame the active object; the site's rectangle moves the window.
    ASSERT_EQ(activate(OLEIVERB_UIACTIVATE), S_OK);
    EXPECT_EQ(site->uiActivations, 1);
    ASSERT_NE(site->activeObject, nullptr);
    CComQIPtr<IOleInPlaceObject> inPlace(object.p);
    // 100 by 60 at another place, so both the move and the change of size show in the window
    // rectangle.
    RECT moved{40, 30, 140, 90};
    ASSERT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
    ctrl->GetWindowRect(&rc);
    frame.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(moved));

    // One call has to undo both levels: UI activation, which also clears the frame's active
    // object, and in-place activation, which removes the window.
    ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    EXPECT_FALSE(ctrl->GetSafeHwnd());
    EXPECT_EQ(site->uiDeactivations, 1);
    EXPECT_EQ(site->inPlaceDeactivations, 1);
    EXPECT_EQ(site->activeObject, nullptr);
}

TEST_F(OleControlTest, ViewObjectDrawsIntoTheContainersDeviceContext) {
    CComQIPtr<IViewObject2> view(object.p);
    ASSERT_TRUE(view);
    SIZEL extent{};
    ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
    // Extents are in HIMETRIC, 2540 to the inch: 200 pixels at 96 dpi are 5291.67, which MulDiv
    // rounds to 5292.
    EXPECT_EQ(extent.cx, MulDiv(200, 2540, 96));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    CClientDC screen(&frame); // a memory DC's own bitmap would be monochrome
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 100, 80));
    CBitmap* old = mem.SelectObject(&bmp);
    // Another size than the control's own, so the drawing must follow the bounds. The margins
    // become 25 and 20, which puts (50, 40) in the fore colour and (2, 78) in the back colour.
    RECTL bounds{0, 0, 100, 80};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, mem.GetSafeHdc(), &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    EXPECT_EQ(mem.GetPixel(2, 78), RGB(0, 0, 160));
    EXPECT_EQ(mem.GetPixel(50, 40), RGB(240, 200, 0));
    EXPECT_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, mem.GetSafeHdc(), &bounds, nullptr,
                         nullptr, 0),
              static_cast<HRESULT>(0x8004006B)); // DV_E_DVASPECT
    // The bitmap has to leave the device context before either object is destroyed.
    mem.SelectObject(old);
    // A memory device context takes the ordinary drawing path, so the metafile counter must not
    // have moved.
    EXPECT_EQ(ctrl->metafileDraws, 0);

    // A metafile gets the control's metafile drawing, which plays back as the picture.
    CMetaFileDC meta;
    ASSERT_TRUE(meta.Create());
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, meta.GetSafeHdc(), &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    EXPECT_EQ(ctrl->metafileDraws, 1);
    // Closing ends the recording and hands over the handle, which the test deletes itself further
    // down.
    HMETAFILE recorded = meta.Close();
    ASSERT_NE(recorded, nullptr);
    CDC played;
    ASSERT_TRUE(played.CreateCompatibleDC(nullptr));
    CBitmap playedBmp;
    ASSERT_TRUE(playedBmp.CreateCompatibleBitmap(&screen, 100, 80));
    CBitmap* oldPlayed = played.SelectObject(&playedBmp);
    // Plays into a fresh bitmap, so the colour checked below can only come from the recording.
    ASSERT_TRUE(PlayMetaFile(played.GetSafeHdc(), recorded));
    EXPECT_EQ(played.GetPixel(50, 40), RGB(240, 200, 0));
    played.SelectObject(oldPlayed);
    DeleteMetaFile(recorded);

    // Without a window a repaint goes to the view's advise sink.
    struct Sink final : vodid::com::SimpleUnknown<IAdviseSink> {
        int views = 0;
        void OnDataChange(FORMATETC*, STGMEDIUM*) override {}
        void OnViewChange(DWORD, LONG) override { ++views; }
        void OnRename(IMoniker*) override {}
        void OnSave() override {}
        void OnClose() override {}
    };
    // The test keeps its own reference to read the count. It is released after the view has let go
    // of the sink.
    auto* sink = new Sink;
    ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, sink), S_OK);
    ctrl->InvalidateControl();
    EXPECT_EQ(sink->views, 1);
    view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    sink->Release();
}

TEST_F(OleControlTest, MiscStatusExtentAndUserType) {
    DWORD status = 0;
    ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 0x28191u);
    // Two inches by one: 5080 * 96 / 2540 = 192 pixels and 2540 * 96 / 2540 = 96.
    SIZEL size{5080, 2540};
    ASSERT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    int cx = 0, cy = 0;
    ctrl->GetControlSize(&cx, &cy);
    EXPECT_EQ(cx, 192);
    EXPECT_EQ(cy, 96);
    // The extent is among the saved properties, so changing it makes the control dirty.
    EXPECT_TRUE(ctrl->IsModified());
    LPOLESTR name = nullptr;
    ASSERT_EQ(object->GetUserType(USERCLASSTYPE_FULL, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Test Control"); // the program's string 1, not the library's
    CoTaskMemFree(name);
    CLSID clsid{};
    ASSERT_EQ(object->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestCtrl));

    CComQIPtr<ISpecifyPropertyPages> pages(object.p);
    CAUUID ids{};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    ASSERT_EQ(ids.cElems, 2u);
    EXPECT_TRUE(IsEqualCLSID(ids.pElems[0], CLSID_TestPage));
    EXPECT_TRUE(IsEqualCLSID(ids.pElems[1], CLSID_StockFontPage));
    // The array was allocated for the caller. It holds plain ids, so a single free is enough.
    CoTaskMemFree(ids.pElems);
}

// ---- persistence --------------------------------------------------------------------------------------
void setEverything(CTestCtrl* c) {
    // Gives the saved properties values other than their defaults, so one that is lost on the way
    // shows up as a difference. Most members are written directly; SetLabel is among the calls
    // that mark the control modified. The blob pointer is overwritten without a free, so the
    // control passed in must not have one yet.
    c->SetLabel(u"Pens: 3");
    c->m_count = -42;
    c->m_flag = FALSE;
    c->m_ratio = 3.25;
    c->m_scale = -0.125f;
    c->m_mode = -7;
    c->m_mask = 0xDEADBEEFu;
    c->m_marker = RGB(1, 2, 3);
    // Contains a newline and a zero byte, so treating the blob as text would cut it short. sizeof
    // counts the closing zero too: 21 bytes, plus 4 for the length makes an allocation of 25.
    const char payload[] = "GRAPH\nCONTENTS\0bytes";
    DWORD n = sizeof(payload);
    c->m_blob = GlobalAlloc(GMEM_MOVEABLE, n + 4);
    auto* p = static_cast<BYTE*>(GlobalLock(c->m_blob));
    std::memcpy(p, &n, 4);
    std::memcpy(p + 4, payload, n);
    GlobalUnlock(c->m_blob);
    c->SetBackColor(0x80000000u | COLOR_BTNFACE);
    c->SetAppearance(1);
    CY size{};
    size.int64 = 125000; // 12.5 pt
    c->m_textFont.m_pFont->put_Size(size);
    c->m_textFont.m_pFont->put_Bold(TRUE);
    CComPtr<IFont> stock;
    CComPtr<IFontDisp> disp;
    // Attach takes over the reference that GetFont returns, without adding another.
    disp.Attach(c->GetFont());
    disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&stock));
    stock->put_Name(const_cast<BSTR>(u"Times New Roman"));
}

// Reads the length prefix and copies only that many bytes, since the block itself may be larger
// than what was asked for. A null handle gives an empty vector.
std::vector<BYTE> blobBytes(HGLOBAL h) {
    if (!h) return {};
    const auto* p = static_cast<const BYTE*>(GlobalLock(h));
    DWORD n = 0;
    std::memcpy(&n, p, 4);
    std::vector<BYTE> out(p + 4, p + 4 + n);
    GlobalUnlock(h);
    return out;
}

// Copies the name and frees the string it was given; a null name becomes empty text.
std::u16string fontName(IFont* f) {
    BSTR name = nullptr;
    f->get_Name(&name);
    std::u16string s = name ? name : u"";
    SysFreeString(name);
    return s;
}

// Compares floating-point values exactly. That works because 3.25 and -0.125 have exact binary
// forms, so a correct round trip returns the very same number. Blobs are compared by content, as
// each control has its own handle.
void expectSame(CTestCtrl* a, CTestCtrl* b) {
    EXPECT_EQ(a->m_label, b->m_label);
    EXPECT_EQ(a->m_count, b->m_count);
    EXPECT_EQ(a->m_flag, b->m_flag);
    EXPECT_EQ(a->m_ratio, b->m_ratio);
    EXPECT_EQ(a->m_scale, b->m_scale);
    EXPECT_EQ(a->m_mode, b->m_mode);
    EXPECT_EQ(a->m_mask, b->m_mask);
    EXPECT_EQ(a->m_marker, b->m_marker);
    EXPECT_EQ(blobBytes(a->m_blob), blobBytes(b->m_blob));
    EXPECT_EQ(a->GetBackColor(), b->GetBackColor());
    EXPECT_EQ(a->GetAppearance(), b->GetAppearance());
    EXPECT_EQ(fontName(a->m_textFont.m_pFont), fontName(b->m_textFont.m_pFont));
    // IsEqual answers S_FALSE for a different font, which a SUCCEEDED check would let through;
    // hence the comparison with S_OK.
    EXPECT_EQ(a->m_textFont.m_pFont->IsEqual(b->m_textFont.m_pFont), S_OK);
    EXPECT_EQ(a->InternalGetFont().m_pFont->IsEqual(b->InternalGetFont().m_pFont), S_OK);
}

// Repeats the defaults given in DoPropExchange, so the two have to change together. The modified
// flag is checked as well: a reset control has nothing to save.
void expectDefaults(CTestCtrl* c) {
    EXPECT_EQ(c->m_label, CString(u"none"));
    EXPECT_EQ(c->m_count, 7);
    EXPECT_EQ(c->m_flag, TRUE);
    EXPECT_EQ(c->m_ratio, 0.5);
    EXPECT_EQ(c->m_mode, 3);
    EXPECT_EQ(c->m_mask, 0xF0F0u);
    EXPECT_EQ(c->m_blob, nullptr);
    EXPECT_EQ(c->GetAppearance(), 0);
    EXPECT_EQ(fontName(c->m_textFont.m_pFont), u"Courier New");
    EXPECT_FALSE(c->IsModified());
}

enum class Form { Stream, Storage, Bag };

// Holds the saved state between saveIn and loadFrom. Only the member for the chosen form is
// filled, so both calls must be given the same form.
struct Saved {
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    CComPtr<IPropertyBag> bag;
};

// Creates a fresh in-memory target for the form and saves into it. The object must offer the
// matching persistence interface, because the pointer is used without a check.
HRESULT saveIn(IUnknown* obj, Form form, Saved& out) {
    switch (form) {
    case Form::Stream: {
        vodid::CreateMemoryStream(&out.stream);
        CComQIPtr<IPersistStreamInit> p(obj);
        HRESULT hr = p->Save(out.stream, TRUE);
        LARGE_INTEGER zero{};
        // Saving leaves the position at the end; without this rewind a load would find nothing to
        // read.
        out.stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        return hr;
    }
    case Form::Storage: {
        vodid::com::CreateMemoryStorage(&out.storage);
        CComQIPtr<IPersistStorage> p(obj);
        return p->Save(out.storage, FALSE);
    }
    case Form::Bag: {
        vodid::com::CreateMemoryPropertyBag(&out.bag);
        CComQIPtr<IPersistPropertyBag> p(obj);
        // The last TRUE asks for all properties, including those that equal their defaults, so the
        // bag gets the complete list of names.
        return p->Save(out.bag, TRUE, TRUE);
    }
    }
    return E_FAIL;
}

// Reads back what saveIn stored and passes the control's result on unchanged, so failures are
// visible to the caller. A stream is read from its current position, so a second load would need
// another rewind.
HRESULT loadFrom(IUnknown* obj, Form form, Saved& in) {
    switch (form) {
    case Form::Stream:
        return CComQIPtr<IPersistStreamInit>(obj)->Load(in.stream);
    case Form::Storage:
        return CComQIPtr<IPersistStorage>(obj)->Load(in.storage);
    case Form::Bag:
        return CComQIPtr<IPersistPropertyBag>(obj)->Load(in.bag, nullptr);
    }
    return E_FAIL;
}

class PersistenceTest : public OleControlTest, public ::testing::WithParamInterface<Form> {};

TEST_P(PersistenceTest, RoundTripKeepsEveryProperty) {
    setEverything(ctrl);
    EXPECT_TRUE(ctrl->IsModified());
    Saved saved;
    ASSERT_EQ(saveIn(object, GetParam(), saved), S_OK);

    // The copy never gets InitNew: a load takes its place as the way to initialise an object.
    CComPtr<IOleObject> second = createTestControl();
    ASSERT_TRUE(second);
    second->SetClientSite(site.get());
    CTestCtrl* copy = controlOf(second);
    ASSERT_EQ(loadFrom(second, GetParam(), saved), S_OK);
    expectSame(ctrl, copy);
    // Loading must leave the control clean, although it has just set all these properties.
    EXPECT_FALSE(copy->IsModified());
    EXPECT_EQ(copy->GetVersionLoaded(), 0x00020001u);
    // The site belongs to the fixture, so the copy has to let go of it before the test ends.
    second->SetClientSite(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, PersistenceTest, ::testing::Values(Form::Stream, Form::Storage, Form::Bag),
                         [](const auto& info) {
                             // Turns the form into the last part of the test's name, so a failure
                             // tells which of the three broke.
                             return info.param == Form::Stream    ? std::string("Stream")
                                    : info.param == Form::Storage ? std::string("Storage")
                                                                  : std::string("Bag");
                         });

TEST_F(OleControlTest, BagHoldsNamedValuesAndMissingOnesLoadDefaults) {
    setEverything(ctrl);
    Saved saved;
    ASSERT_EQ(saveIn(object, Form::Bag, saved), S_OK);
    std::vector<std::pair<std::u16string, VARIANT>> contents;
    ASSERT_EQ(vodid::com::MemoryPropertyBagContents(saved.bag, contents), S_OK);
    std::vector<std::u16string> names;
    for (auto& [name, v] : contents) {
        names.push_back(name);
        if (name == u"TextFont") {
            EXPECT_EQ(v.vt, VT_BSTR);
            // A font is stored in the bag as text. The size 125000 appears as 12.5, and setting
            // Bold made the weight 700.
            EXPECT_EQ(std::u16string(v.bstrVal), u"12.5;700;0;0;Courier New");
        }
        // The listed values are copies for the test, so they are cleared one by one.
        VariantClear(&v);
    }
    // The order is checked too: first what the version and the base class write, then the
    // control's own names in the order of DoPropExchange.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"_Version", u"_ExtentX", u"_ExtentY", u"_StockProps",
                                                  u"BackColor", u"ForeColor", u"Font", u"Appearance",
                                                  u"Label", u"Count", u"Flag", u"Ratio", u"Scale", u"Mode",
                                                  u"Mask", u"Marker", u"Data", u"TextFont"}));

    // A bag with only some properties: the others take their defaults.
    CComPtr<IPropertyBag> partial;
    vodid::com::CreateMemoryPropertyBag(&partial);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"only this");
    partial->Write(u"Label", &v);
    // The text has been written to the bag by now, so the test frees its own string.
    VariantClear(&v);
    CComPtr<IOleObject> second = createTestControl();
    second->SetClientSite(site.get());
    ASSERT_EQ(CComQIPtr<IPersistPropertyBag>(second.p)->Load(partial, nullptr), S_OK);
    CTestCtrl* copy = controlOf(second);
    EXPECT_EQ(copy->m_label, CString(u"only this"));
    EXPECT_EQ(copy->m_count, 7);
    EXPECT_EQ(copy->GetBackColor(), static_cast<OLE_COLOR>(RGB(0, 0, 160))); // the ambient default
    EXPECT_EQ(fontName(copy->m_textFont.m_pFont), u"Courier New");
    second->SetClientSite(nullptr);
}

TEST_F(OleControlTest, TruncatedOrCorruptStreamFailsAndKeepsTheDefaults) {
    setEverything(ctrl);
    Saved saved;
    ASSERT_EQ(saveIn(object, Form::Stream, saved), S_OK);
    std::vector<BYTE> bytes;
    ASSERT_EQ(vodid::GetStreamBytes(saved.stream, bytes), S_OK);
    // Makes sure that the offsets used below, 12 and 17, lie well inside the data.
    ASSERT_GT(bytes.size(), 40u);

    // Every cut short of the whole stream fails; a few damaged counts too.
    std::vector<std::vector<BYTE>> bad;
    // From nothing at all to just one byte short. The last cut matters most: nearly everything has
    // been read by the time it fails, and the control must still end up with its defaults.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{17}, bytes.size() / 2, bytes.size() - 1})
        bad.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto withByte = [&](size_t at, BYTE value) {
        std::vector<BYTE> b = bytes;
        b[at] = value;
        return b;
    };
    // The version and the two extents come before the mask; at four bytes each, that puts it at
    // offset 12.
    bad.push_back(withByte(12, 0xFF)); // the stock-property mask names properties that do not exist
    // The label's character count made huge: the archive refuses it before allocating.
    std::vector<BYTE> hugeCount = bytes;
    // Looks for the label by its content instead of a fixed offset: a 32-bit 7 followed by 'P'.
    // The 14 is seven characters of two bytes, and that bound is checked before the byte is read.
    // memcpy is used because the count may lie at any alignment.
    for (size_t i = 0; i + 4 <= hugeCount.size(); ++i) {
        DWORD n = 0;
        std::memcpy(&n, &hugeCount[i], 4);
        if (n == 7 && i + 4 + 14 <= hugeCount.size() && hugeCount[i + 4] == 'P') { // "Pens: 3"
            const DWORD huge = 0x7FFFFFF0u;
            std::memcpy(&hugeCount[i], &huge, 4);
            break;
        }
    }
    // Fails if the label was not found; otherwise an undamaged stream would be in the list of bad
    // ones.
    ASSERT_NE(hugeCount, bytes);
    bad.push_back(hugeCount);

    for (const auto& b : bad) {
        CComPtr<IOleObject> second = createTestControl();
        second->SetClientSite(site.get());
        CTestCtrl* copy = controlOf(second);
        // Makes the control differ from its defaults first, so expectDefaults proves that a failed
        // load resets it and does not merely leave it alone.
        copy->SetLabel(u"changed before the load");
        CComPtr<IStream> s;
        ASSERT_EQ(vodid::CreateMemoryStreamOnBytes(b.data(), b.size(), &s), S_OK);
        const HRESULT hr = CComQIPtr<IPersistStreamInit>(second.p)->Load(s);
        EXPECT_TRUE(FAILED(hr)) << b.size() << " bytes: " << std::hex << hr;
        expectDefaults(copy);
        second->SetClientSite(nullptr);
    }
    // A storage without the control's stream fails the same way.
    CComPtr<IStorage> empty;
    vodid::com::CreateMemoryStorage(&empty);
    // Again changes something first, so the check after the failed load means something.
    ctrl->SetLabel(u"x");
    EXPECT_EQ(CComQIPtr<IPersistStorage>(object.p)->Load(empty), STG_E_FILENOTFOUND);
    expectDefaults(ctrl);
}

// ---- ambients, events, verbs, keys --------------------------------------------------------------------
TEST_F(OleControlTest, AmbientUserModeChangeReachesTheControl) {
    EXPECT_FALSE(ctrl->AmbientUserMode());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 1031;
    site->setAmbient(DISPID_AMBIENT_LOCALEID, v);
    EXPECT_EQ(ctrl->AmbientLocaleID(), 1031u);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"Chart1");
    site->setAmbient(DISPID_AMBIENT_DISPLAYNAME, v);
    // The site has its own copy of the string, so this frees only the test's.
    VariantClear(&v);
    EXPECT_EQ(ctrl->AmbientDisplayName(), CString(u"Chart1"));

    site->setUserMode(true);
    CComQIPtr<IOleControl> control(object.p);
    // Changing the value on the site tells the control nothing; the container has to announce
    // which ambient changed.
    ASSERT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
    ASSERT_EQ(ctrl->ambientChanges, std::vector<DISPID>{DISPID_AMBIENT_USERMODE});
    EXPECT_EQ(ctrl->userModeAtChange, TRUE);

    // Without a site the ambients answer their defaults.
    object->SetClientSite(nullptr);
    EXPECT_TRUE(ctrl->AmbientUserMode());
    EXPECT_EQ(ctrl->AmbientLocaleID(), 0u);
    EXPECT_EQ(ctrl->AmbientBackColor(), 0x80000000u | COLOR_WINDOW);
}

TEST_F(OleControlTest, EventsReachAdvisedSinksInTheirOrder) {
    CComQIPtr<IConnectionPointContainer> cpc(object.p);
    ASSERT_TRUE(cpc);
    CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_DTestCtrlEvents, &cp), S_OK);
    EventSink sink;
    DWORD cookie = 0;
    // The connection takes a reference to a sink on the stack, so it must be undone before the
    // sink goes out of scope.
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
    CComQIPtr<IProvideClassInfo2> info(object.p);
    GUID events{};
    // A container can learn the event interface from the class information, so it must be the same
    // one the connection point was found by.
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_TRUE(IsEqualIID(events, IID_DTestCtrlEvents));

    ctrl->FireChanged(u"OCXCHANGED", 0);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].dispid, kChangedEvent);
    ASSERT_EQ(sink.calls[0].args.size(), 2u);
    EXPECT_EQ(sink.calls[0].args[0].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(sink.calls[0].args[0].bstrVal), u"OCXCHANGED");
    EXPECT_EQ(sink.calls[0].args[1].vt, VT_I4);
    EXPECT_EQ(sink.calls[0].args[1].lVal, 0);

    // Frozen events are dropped.
    CComQIPtr<IOleControl> control(object.p);
    control->FreezeEvents(TRUE);
    ctrl->FireChanged(u"frozen", 1);
    control->FreezeEvents(FALSE);
    // Still 1: the event fired while frozen is not held back and delivered after the thaw.
    EXPECT_EQ(sink.calls.size(), 1u);

    // Real input: a click gives MouseDown and Click (MouseUp and DblClick are not in the event map); a
    // key gives KeyDown, whose key the sink can swallow.
    ASSERT_EQ(activate(), S_OK);
    // The simulated click goes to the widget behind the control's window, so it takes the same way
    // as real input.
    QWidget* w = vodid::ui::widgetOf(ctrl->GetSafeHwnd());
    ASSERT_NE(w, nullptr);
    sink.reset();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    uitest::pumpFor(20);
    EXPECT_EQ(sink.dispids(), (std::vector<DISPID>{DISPID_MOUSEDOWN, DISPID_CLICK}));
    ASSERT_GE(sink.calls.size(), 1u);
    ASSERT_EQ(sink.calls[0].args.size(), 4u);
    EXPECT_EQ(sink.calls[0].args[0].iVal, 1); // left button
    // MouseDown carries button, shift state, x and y, so the position is in arguments 2 and 3, in
    // the control's own coordinates.
    EXPECT_EQ(sink.calls[0].args[2].lVal, 30);
    EXPECT_EQ(sink.calls[0].args[3].lVal, 40);
    sink.reset();
    // Sent rather than posted, so the event has been recorded when the call returns and no pump is
    // needed.
    ctrl->SendMessage(WM_KEYDOWN, 'A', 0);
    ASSERT_EQ(sink.dispids(), std::vector<DISPID>{DISPID_KEYDOWN});
    EXPECT_EQ(sink.calls[0].args[0].iVal, 'A');

    ASSERT_EQ(cp->Unadvise(cookie), S_OK);
    sink.reset();
    ctrl->FireChanged(u"gone", 2);
    EXPECT_TRUE(sink.calls.empty());
    // All references taken since Advise have been given back.
    EXPECT_EQ(sink.refs, 0u);
}

TEST_F(OleControlTest, VerbsAndAcceleratorsRouteToTheControl) {
    CComPtr<IEnumOLEVERB> verbs;
    ASSERT_EQ(object->EnumVerbs(&verbs), S_OK);
    OLEVERB verb{};
    ULONG got = 0;
    ASSERT_EQ(verbs->Next(1, &verb, &got), S_OK);
    // The first verb in the message map gets number 0. Its name comes from string 200, and the
    // second Next shows that it is the only one.
    EXPECT_EQ(verb.lVerb, 0);
    EXPECT_EQ(std::u16string(verb.lpszVerbName), u"&Quick");
    CoTaskMemFree(verb.lpszVerbName);
    EXPECT_EQ(verbs->Next(1, &verb, &got), S_FALSE);

    EXPECT_EQ(activate(0), S_OK); // the control's own verb 0
    EXPECT_EQ(ctrl->quickVerbs, 1);
    // A custom verb runs its handler without activating the control, so there is still no window.
    EXPECT_FALSE(ctrl->GetSafeHwnd());
    ASSERT_EQ(activate(OLEIVERB_UIACTIVATE), S_OK);
    ASSERT_NE(site->activeObject, nullptr);

    // The frame's message loop offers keys to the active object first.
    MSG arrow{ctrl->GetSafeHwnd(), WM_KEYDOWN, VK_LEFT, 0, 0, {0, 0}};
    // S_OK because PreTranslateMessage took the arrow. The letter below is refused there, so the
    // site is asked once, refuses as well, and the caller gets S_FALSE.
    EXPECT_EQ(site->activeObject->TranslateAccelerator(&arrow), S_OK);
    EXPECT_EQ(ctrl->preTranslated, std::vector<WPARAM>{VK_LEFT});
    MSG other{ctrl->GetSafeHwnd(), WM_KEYDOWN, 'B', 0, 0, {0, 0}};
    EXPECT_EQ(site->activeObject->TranslateAccelerator(&other), S_FALSE);
    EXPECT_EQ(site->siteAccelerators, 1);

    // Closing with unsaved changes asks the site to save first.
    ctrl->SetLabel(u"dirty");
    // The new label made the control dirty, which is what triggers the request. Closing also takes
    // the window down, while the object lives on until TearDown.
    ASSERT_EQ(object->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
    EXPECT_EQ(site->saveRequests, 1);
    EXPECT_FALSE(ctrl->GetSafeHwnd());
}

TEST_F(OleControlTest, FontHoldersNotifyTheControlAndDrawTheirFont) {
    ASSERT_NE(ctrl->m_textFont.m_pFont, nullptr);
    // Counts from here, because setting up the control may already have reported font changes.
    const int before = ctrl->fontChanges;
    CY size{};
    size.int64 = 240000;
    ctrl->m_textFont.m_pFont->put_Size(size);
    EXPECT_EQ(ctrl->fontChanges, before + 1);
    ctrl->m_textFont.m_pFont->put_Size(size); // no change, no notification
    EXPECT_EQ(ctrl->fontChanges, before + 1);
    LOGFONT lf{};
    ASSERT_TRUE(vodid::ui::fontObjectLogFont(ctrl->m_textFont.m_pFont, 96, 2540, lf));
    // 24 points * 96 / 72 = 32 pixels. The minus sign means the height of the characters, not of
    // the whole line cell.
    EXPECT_EQ(lf.lfHeight, -32); // 24 pt at 96 dpi
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Courier New");

    // Through the font's automation face (IFontDisp), as a script sets it.
    CComPtr<IFontDisp> disp;
    disp.Attach(ctrl->m_textFont.GetFontDispatch());
    ASSERT_TRUE(disp);
    LPOLESTR name = const_cast<LPOLESTR>(u"bold");
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_FONT_BOLD);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    DISPID put = DISPID_PROPERTYPUT;
    // A property put passes its new value as a named argument called DISPID_PROPERTYPUT, hence one
    // argument, one of them named.
    DISPPARAMS dp{&v, &put, 1, 1};
    ASSERT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), S_OK);
    SHORT weight = 0;
    ctrl->m_textFont.m_pFont->get_Weight(&weight);
    EXPECT_EQ(weight, FW_BOLD);
    // One more than after the size change, so the automation route notifies just as the direct
    // calls do.
    EXPECT_EQ(ctrl->fontChanges, before + 2);

    // The holder lets go of its connection: a released control leaves no sink on a font a script kept.
    CComPtr<IFont> kept(ctrl->m_textFont.m_pFont);
    // From here on ctrl is no longer valid. kept holds the font alone, and TearDown skips its
    // closing steps because object is null.
    object->SetClientSite(nullptr);
    object.Release();
    EXPECT_EQ(CTestCtrl::alive.load(), 0);
    kept->put_Italic(TRUE); // would reach a dead control if the connection had stayed
}

// ---- colour translation -------------------------------------------------------------------------------
TEST(OleTranslateColorTest, SystemPaletteAndPlainColours) {
    // The top byte of the input picks its meaning: 0x80 a system colour index, 0x01 a palette
    // index, 0x02 and 0x00 a colour given directly. Other values are refused, as the 0x04 case
    // shows. Among the system colours COLOR_MENUBAR is the last accepted index, and the next one
    // fails.
    struct Case {
        OLE_COLOR in;
        bool palette;
        HRESULT hr;
        COLORREF out;
    } cases[] = {
        {RGB(1, 2, 3), false, S_OK, RGB(1, 2, 3)},
        {0x80000000u | COLOR_WINDOW, false, S_OK, GetSysColor(COLOR_WINDOW)},
        {0x80000000u | COLOR_HIGHLIGHT, false, S_OK, GetSysColor(COLOR_HIGHLIGHT)},
        {0x80000000u | COLOR_MENUBAR, false, S_OK, GetSysColor(COLOR_MENUBAR)},
        {0x80000000u | (COLOR_MENUBAR + 1), false, E_INVALIDARG, 0},
        {0x80000000u | 0x1000, false, E_INVALIDARG, 0},
        {0x02000000u | RGB(9, 8, 7), false, S_OK, RGB(9, 8, 7)},
        {0x01000001u, false, E_INVALIDARG, 0}, // a palette index needs a palette
        {0x01000001u, true, S_OK, RGB(0, 255, 0)},
        {0x01000002u, true, E_INVALIDARG, 0}, // past the palette
        {0x04000000u, false, E_INVALIDARG, 0},
    };
    // LOGPALETTE declares room for one entry, so the second follows directly behind it and the
    // count in the header says 2. Index 1 is therefore the green entry, and index 2 lies past the
    // end.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more;
    } pal{{0x300, 2, {{255, 0, 0, 0}}}, {0, 255, 0, 0}};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(&pal.head));
    for (const Case& c : cases) {
        // Starts from a value that no expected colour has, so a call that reports success without
        // writing is caught. After a failure the output is not looked at.
        COLORREF out = 0xFFFFFFFF;
        EXPECT_EQ(OleTranslateColor(c.in, c.palette ? static_cast<HPALETTE>(palette) : nullptr, &out), c.hr)
            << std::hex << c.in;
        if (c.hr == S_OK) {
            EXPECT_EQ(out, c.out) << std::hex << c.in;
        }
    }
    // The output pointer may be null, which lets a caller just ask whether a colour is valid.
    EXPECT_EQ(OleTranslateColor(RGB(5, 5, 5), nullptr, nullptr), S_OK);
}

} // namespace
