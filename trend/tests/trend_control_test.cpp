// The trend graph and its handler inside a real control in run mode, with the display host's rights
// object: refused rights gate the commands and the chart menu, the data-reduction switch asks the
// control's window to re-query, and no server is ever reached.
#include "control/control_dialogs.h"
#include "control/tests/control_fixture.h"
#include "host/host_rights.h"
#include "platform/ui/tests/ui_fixture.h"
#include "platform/ui/window_class.h"
#include "trend/trend_windows_handler.h"
#include "trend_fixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

using namespace trend_test;
using vodid::host::CHostObject;
using vodid::host::CHostRights;

namespace {

// A control activated in a test window, in run mode, whose host gives the rights of the text.
class RunModeControl : public control_test::ControlHost {
public:
    // The rights object comes first because the host object wraps it, and the control gets that
    // host only after activation. An ASSERT cannot be used in a constructor, so a failed step does
    // not stop the setup; tests check handler(), window() or graph before using them.
    explicit RunModeControl(const char* rightsText) {
        rights = new CHostRights();
        rights->parse(rightsText);
        // Records the name of each right asked for, in order, so a test can tell a question that
        // was refused from one never put.
        rights->onQuestion = [this](const std::u16string& right, LONG, HRESULT, LONG) {
            questions.push_back(right);
        };
        hostObject = new CHostObject(rights);
        EXPECT_TRUE(create());
        EXPECT_TRUE(SUCCEEDED(initNew()));
        EXPECT_TRUE(SUCCEEDED(activate()));
        EXPECT_TRUE(SUCCEEDED(handOver(hostObject)));
        setUserMode(TRUE);
        graph = ctrl ? ctrl->GetGraph() : nullptr;
    }
    ~RunModeControl() {
        // The control goes first, while this object still holds its references to the host and
        // rights objects it may use.
        destroy();
        hostObject->Release();
        rights->Release();
    }
    // The onQuestion callback captures this, and the destructor releases raw pointers; a copy
    // would release them twice.
    RunModeControl(const RunModeControl&) = delete;
    RunModeControl& operator=(const RunModeControl&) = delete;

    CQCTRENDWindowsHandler* handler() const {
        // Null when there is no graph or when its handler is of another type.
        return graph ? dynamic_cast<CQCTRENDWindowsHandler*>(graph->getWindowsHandler()) : nullptr;
    }
    HWND window() const { return ctrl ? ctrl->GetSafeHwnd() : nullptr; }
    // SendMessage returns after the window has handled the command, so results can be checked on
    // the next line.
    void send(UINT command) { ::SendMessage(window(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    CHostRights* rights = nullptr;
    CHostObject* hostObject = nullptr;
    CQCTRENDGraph* graph = nullptr;
    std::vector<std::u16string> questions;
};

// Installs counting dialog faces for the scope and puts the previous ones back.
class CountingDialogs {
public:
    // The current set is copied before the body replaces two of its entries; the others keep
    // working as before.
    CountingDialogs() : m_saved(ControlDialogs()) {
        ControlDialogs().addPenAndChooseSource = [this](CTRENDCtrl*, bool* added) {
            ++addPen;
            // Reports success without an added pen. The caller may pass null for the flag.
            if (added) *added = false;
            return S_OK;
        };
        ControlDialogs().refreshData = [this](CTRENDCtrl*) {
            ++refreshes;
            return S_OK;
        };
    }
    // The installed functions point to this object's counters, so they must be gone before it is.
    // Tests declare it ahead of the control, which is then destroyed first.
    ~CountingDialogs() { ControlDialogs() = m_saved; }
    CountingDialogs(const CountingDialogs&) = delete;
    CountingDialogs& operator=(const CountingDialogs&) = delete;

    int addPen = 0;
    int refreshes = 0;

private:
    VodidControlDialogs m_saved;
};

// Looks only at the menu's own entries, not into submenus, and needs the exact text. Null when
// none matches.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(TrendControl, RefusedPanZoomConsumesZoomCommandsAndGraysTheToolbarButtons) {
    RunModeControl host("TC_PANZOOM = refused\nTC_ONOFF = refused\n* = granted\n");
    ASSERT_NE(host.handler(), nullptr);
    CQCTRENDGraph& g = *host.graph;
    // A refused command still returns true, meaning it was handled, so only the zoom state tells
    // whether anything happened.
    EXPECT_TRUE(host.handler()->onCommand(kTRENDCommandZoomIn, 0));
    EXPECT_FALSE(g.isZoomed());
    EXPECT_TRUE(host.handler()->onCommand(kQCCommandZoomSelect, 0));
    EXPECT_FALSE(host.handler()->isZoomMode());
    // The buttons are checked only if the graph has a toolbar.
    if (CQCToolbar* toolbar = g.getToolbar()) {
        EXPECT_FALSE(toolbar->isEnabled(0)); // pan
        EXPECT_FALSE(toolbar->isEnabled(1)); // zoom
        EXPECT_FALSE(toolbar->isEnabled(2)); // on-off
        EXPECT_TRUE(toolbar->isEnabled(3));  // run-time configuration
    }
    // Granted, the same command zooms.
    host.rights->set(u"TC_PANZOOM", vodid::host::RightAnswer::Granted);
    // The new answer takes effect on the live control, with no reactivation.
    EXPECT_TRUE(host.handler()->onCommand(kTRENDCommandZoomIn, 0));
    EXPECT_TRUE(g.isZoomed());
    // A call that fails on a held rights object refuses.
    host.rights->set(u"TC_PANZOOM", vodid::host::RightAnswer::Fail);
    // The zoom from the previous step must still be in place here, otherwise a refused restore
    // would look the same as a performed one.
    EXPECT_TRUE(host.handler()->onCommand(kTRENDCommandRestore, 0));
    EXPECT_TRUE(g.isZoomed());
    host.rights->set(u"TC_PANZOOM", vodid::host::RightAnswer::Granted);
    EXPECT_TRUE(host.handler()->onCommand(kTRENDCommandRestore, 0));
    EXPECT_FALSE(g.isZoomed());
}

TEST(TrendControl, AddPenSentPastTheMenuAsksTheRightsTheMenuEntryAsks) {
    struct Case {
        const char* rights;
        BOOL allowRuntimeConfig;
        int dialogs;
    };
    const Case cases[] = {
        {"* = granted\n", TRUE, 1},
        {"TC_ADDPEN = refused\n* = granted\n", TRUE, 0},
        {"TC_RUNCONF = refused\n* = granted\n", TRUE, 0},
        {"* = granted\n", FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rights << " AllowRuntimeConfig " << c.allowRuntimeConfig);
        // Declared before the control so that it outlives it.
        CountingDialogs dialogs;
        RunModeControl host(c.rights);
        ASSERT_NE(host.window(), nullptr);
        host.ctrl->SetAllowRuntimeConfig(c.allowRuntimeConfig);
        // Drops the questions asked during setup, leaving those caused by the command.
        host.questions.clear();
        host.send(kTRENDCommandAddPen);
        EXPECT_EQ(dialogs.addPen, c.dialogs);
        // The handler's own gate: without run-time configuration it does not go on to ask for adding.
        const bool askedAddPen =
            std::find(host.questions.begin(), host.questions.end(), u"TC_ADDPEN") != host.questions.end();
        // Expected true for the first two cases: the right is asked and granted, or asked and
        // refused, where the rights text starts with TC_ADDPEN. In the last two the run-time
        // configuration gate stops the command earlier, so the question is never put.
        EXPECT_EQ(askedAddPen, c.dialogs == 1 || std::string(c.rights).find("TC_ADDPEN") == 0);
    }
}

TEST(TrendControl, ADataReductionChangeAsksTheControlWindowToRequeryOnce) {
    CountingDialogs dialogs;
    // The plain host is used because the steps must be taken one by one: the graph already exists
    // after initNew, but the window does not.
    control_test::ControlHost host;
    ASSERT_TRUE(host.create());
    ASSERT_TRUE(SUCCEEDED(host.initNew()));
    CQCTRENDGraph& g = *host.ctrl->GetGraph();
    // Without the control's window there is nobody to ask.
    g.setDataReduction(false);
    EXPECT_EQ(dialogs.refreshes, 0);
    ASSERT_TRUE(SUCCEEDED(host.activate()));
    ASSERT_NE(host.ctrl->GetSafeHwnd(), nullptr);
    // The false set before activation was kept, so this call changes nothing and asks for nothing.
    g.setDataReduction(false); // unchanged
    EXPECT_EQ(dialogs.refreshes, 0);
    g.setDataReduction(true);
    // The count is right without pumping events, so the request is carried out within the setter.
    EXPECT_EQ(dialogs.refreshes, 1);
    EXPECT_TRUE(g.getDataReduction());
    g.setDataReduction(true);
    EXPECT_EQ(dialogs.refreshes, 1);
}

TEST(TrendControl, NoServerIsReachedAndNothingStarts) {
    RunModeControl host("* = granted\n");
    ASSERT_NE(host.graph, nullptr);
    CTRENDServer& link = host.graph->getVodidServer();
    EXPECT_FALSE(link.isDesignMode());
    EXPECT_FALSE(link.isRealtime());
    EXPECT_FALSE(link.isConnected());
    EXPECT_TRUE(link.isModified());
    EXPECT_FALSE(link.createVodidServer());
    CComVariant answer;
    // The call itself succeeds; the failed connection is reported only in the returned
    // VARIANT_FALSE.
    EXPECT_TRUE(SUCCEEDED(host.call(host.idOf(u"ConnectToServer"), {}, &answer)));
    EXPECT_EQ(answer.vt, VT_BOOL);
    EXPECT_EQ(answer.boolVal, VARIANT_FALSE);
    // Here too success of the call says nothing about the state, so the link is asked afterwards.
    EXPECT_TRUE(SUCCEEDED(host.call(host.idOf(u"TurnOnRealtime"))));
    EXPECT_FALSE(link.isRealtime());
    // "(Pause / Resume)" starts nothing either.
    host.send(kTRENDCommandPauseResume);
    EXPECT_FALSE(link.isRealtime());
}

TEST(TrendControl, ContextMenuInTheHostLanguageObeysTheHostsRights) {
    GermanTexts german;
    RunModeControl host("TC_PRINT = refused\nTC_PANZOOM = refused\n* = granted\n");
    ASSERT_NE(host.window(), nullptr);
    // The host names its language after it made the control.
    CComPtr<IZQControlLanguageChange> language;
    // Fills the smart pointer's raw member directly; the reference gained is released when the
    // pointer goes out of scope.
    host.object->QueryInterface(IID_IZQControlLanguageChange, reinterpret_cast<void**>(&language.p));
    ASSERT_NE(language, nullptr);
    CComBSTR hostText(u"");
    // 1031 is the Windows language id for German (Germany).
    ASSERT_TRUE(SUCCEEDED(language->ChangeLanguage(1031, 0, 0, hostText)));
    QWidget* widget = vodid::ui::widgetOf(host.window());
    ASSERT_NE(widget, nullptr);
    std::map<QString, bool> enabled;
    std::map<QString, bool> zoomEnabled;
    bool seen = false;
    // Queued before the click, because a menu that runs its own event loop would keep mouseClick
    // from returning. The callback then runs while the menu is open.
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failure here leaves only the callback; seen stays false, and the wait after the click
        // then fails the test.
        ASSERT_NE(m, nullptr);
        seen = true;
        for (QAction* a : m->actions())
            if (!a->isSeparator()) enabled[a->text()] = a->isEnabled();
        // The submenu's entries are kept in a map of their own. The title "Zoom" is the same in
        // German.
        if (QAction* zoom = actionNamed(m, "Zoom"); zoom && zoom->menu())
            for (QAction* a : zoom->menu()->actions())
                zoomEnabled[a->text()] = a->isEnabled();
        m->grab().save(QString::fromStdString(artifact("control_menu_german_rights.png")));
        // Closes the menu so that the click can return; the picture has to be taken before this.
        QTest::keyClick(m, Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::RightButton, {}, widget->rect().center());
    ASSERT_TRUE(uitest::pumpUntil([&] { return seen; }));
    // A text not found in the menu reads as false from the map, so the EXPECT_TRUE lines also
    // prove that the entry exists under its German name.
    EXPECT_FALSE(enabled[QString("Diagramm drucken")]);       // TC_PRINT refused
    EXPECT_FALSE(enabled[QString("Aktualisieren")]);          // needs TC_PANZOOM
    EXPECT_TRUE(enabled[QString("Stiftstatistik anzeigen")]); // AllowStats
    EXPECT_TRUE(enabled[QString("Eigenschaften")]);           // TC_RUNCONF granted
    EXPECT_TRUE(enabled[QString("Online-Modus")]);
    EXPECT_FALSE(zoomEnabled[QString("Zoom 1:1")]);       // needs TC_PANZOOM
    // Stays enabled although TC_PANZOOM is refused, unlike its neighbours in the submenu.
    EXPECT_TRUE(zoomEnabled[QString("Vergrößern (2x)")]); // AllowZoom only
    EXPECT_FALSE(zoomEnabled[QString("Y-Zoom erlauben")]);
}
