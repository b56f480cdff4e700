// Cursor shapes: the fourteen standard cursors by id, the ids that name none, persistence, and the
// shape a window shows once a cursor type is applied while the pointer is over it.
#include "engine/graph/cursor_type.h"

#include "engine/core/exceptions.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window_record.h"
#include "platform/ui/wnd.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Shape {
    int id;
    const char16_t* name;
};
// The ids are not contiguous: 32517 to 32639, 32647 and 32649 name no shape. The test for refused
// ids draws on these gaps.
const Shape kShapes[] = {
    {32512, u"Arrow"},    {32513, u"Beam"},        {32514, u"Wait"},   {32515, u"Cross"},
    {32516, u"UpArrow"},  {32640, u"Size"},        {32641, u"Icon"},   {32642, u"SizeNWSE"},
    {32643, u"SizeNESW"}, {32644, u"SizeWE"},      {32645, u"SizeNS"}, {32646, u"SizeAll"},
    {32648, u"No"},       {32650, u"AppStarting"},
};

// Turns the outcome of construction into a number: 0 when the id is accepted, otherwise the code
// of the engine's exception. Exceptions of other types pass through and fail the test.
int codeOf(int id) {
    try {
        CQCCursorType type(id);
        return 0;
    } catch (const QCExceptions::CQCException& e) {
        return e.getCode();
    }
}

TEST(CursorTypeTest, EveryShapeHasItsIdNameAndSystemCursor) {
    for (const Shape& s : kShapes) {
        const CQCCursorType type(s.id);
        EXPECT_EQ(type.getId(), s.id);
        EXPECT_EQ(type.getName(), CString(s.name)) << s.id;
        // Compares addresses: two lookups of one id must give the same shared object, not equal
        // copies.
        EXPECT_EQ(&CQCCursorTypeImpl::findImpl(s.id), &CQCCursorTypeImpl::findImpl(s.id));
        // Applying the type sets the system cursor, which is then read back by its id.
        type.apply();
        EXPECT_EQ(vodid::ui::cursorId(GetCursor()), s.id);
    }
    EXPECT_EQ(&CQCCursorTypeImpl::findImpl(32515), &CQCCrossCursorType::instance());
}

TEST(CursorTypeTest, IdsThatNameNoShapeThrow20002) {
    // Takes the ids next to the valid ones and inside the gaps, as well as zero, a negative number
    // and a large one.
    for (int id : {0, -1, 32511, 32517, 32639, 32647, 32649, 32651, 65535})
        EXPECT_EQ(codeOf(id), 20002) << id;
}

TEST(CursorTypeTest, PersistsTheIdAndRefusesUnknownOnes) {
    // A default cursor type is the arrow, stored below as the integer 32512.
    CQCCursorType arrow;
    CQCPropertyNode written(CString(u"Cursor"));
    arrow.writeProperties(&written);
    ASSERT_EQ(written.getPairCount(), 1);
    EXPECT_EQ(written.getPair(0)->getName(), CString(u"Type"));
    EXPECT_EQ(written.getPair(0)->getVariant().vt, VT_I4);
    EXPECT_EQ(written.getValue(u"Type"), CString(u"32512"));

    CQCPropertyNode node(CString(u"Cursor"));
    // The name is in lower case and the value is text; reading accepts both.
    node.addPair(new CQCPropertyValuePair(CString(u"type"), CString(u"32644")));
    arrow.readProperties(&node);
    EXPECT_EQ(arrow.getId(), 32644);

    // An id from a gap, zero and a text that is no number. Reading throws before it changes
    // anything, so the earlier 32644 stays in force.
    for (const char16_t* bad : {u"32649", u"0", u"x"}) {
        CQCPropertyNode wrong(CString(u"Cursor"));
        wrong.addPair(new CQCPropertyValuePair(CString(u"Type"), CString(bad)));
        EXPECT_THROW(arrow.readProperties(&wrong), QCExceptions::CQCInvalidPropertyValueException);
        EXPECT_EQ(arrow.getId(), 32644);
    }
    CQCPropertyNode empty(CString(u"Cursor"));
    // An empty value is not an error: it leaves the current type as it is.
    empty.addPair(new CQCPropertyValuePair(CString(u"Type"), CString()));
    arrow.readProperties(&empty);
    EXPECT_EQ(arrow.getId(), 32644);
}

// What the windows handler does for zoom selection: assign the cross to its current type and apply it
// while the pointer is over the control.
class CursorWindow : public CWnd {
public:
    // Over the client area the current type is applied, and TRUE reports the message as handled so
    // that no default cursor replaces it. Borders and other parts are left to the base class.
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg) override {
        if (hit != HTCLIENT) return CWnd::OnSetCursor(wnd, hit, msg);
        current.apply();
        return TRUE;
    }
    CQCCursorType current;
};

TEST(CursorTypeTest, AnAssignedCrossShowsOverTheWindow) {
    vodid::gdi::ensureGuiApp();
    CursorWindow wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, u"chart", WS_POPUP | WS_VISIBLE, 40, 40, 200, 120, nullptr, nullptr));
    QWidget* widget = vodid::ui::widgetOf(wnd.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));

    // Moving the pointer is what makes the window set its cursor; current still holds the default
    // arrow.
    QTest::mouseMove(widget, QPoint(50, 50));
    QTest::qWait(20);
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    const CQCCursorType cross(32515);
    // Assigning does not change what is shown. The new shape appears with the next mouse move,
    // which goes to another point so that it counts as a movement.
    wnd.current = cross; // shares the singleton
    EXPECT_EQ(wnd.current.getName(), CString(u"Cross"));
    QTest::mouseMove(widget, QPoint(60, 55));
    QTest::qWait(20);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(vodid::ui::cursorId(GetCursor()), 32515);
    wnd.DestroyWindow();
}

} // namespace
