// The tooltip configuration dialog driven as a person does: the fields the mask shows open in
// "Displayed:", the arrow buttons move them, OK writes the mask (bits without a field kept) and Cancel
// writes nothing.
#include "dialogs/tests/list_input.h"
#include "dialogs/tooltip_cnfg_dlg.h"
#include "trend/tooltip_config.h"

namespace {

using dlgtest::clickListItem;
using dlgtest::listSelection;
using dlgtest::listTexts;
using Texts = std::vector<std::u16string>;

constexpr int kShown = IDC_TOOLTIP_DISPLAYED, kHidden = IDC_TOOLTIP_NOT_DISPLAYED;

TEST(TooltipCnfgDlg, OpensWithTheMaskFieldsInBitOrderAndWritesWhatIsDisplayed) {
    dlgtest::ensureApp();
    struct Case {
        LONG mask;
        Texts shown;
        size_t hidden;
    };
    const Case cases[] = {
        {CQCTRENDTooltipConfig::kDefaultMask,
         {u"Pen Name", u"Point Value", u"Point Date", u"Point Quality"},
         8},
        {0, {}, 12},
        {512 | 4, {u"Point Ln Value", u"Pen StdDev"}, 10},
        {4095,
         {u"Pen Name", u"Point Value", u"Point Ln Value", u"Point Log Value", u"Point Number", u"Point Date",
          u"Pen Max", u"Pen Min", u"Pen Range", u"Pen StdDev", u"Pen Mean", u"Point Quality"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        CQCTRENDTooltipConfig config;
        config.setMask(c.mask);
        CTooltipCnfgDlg dlg;
        dlg.SetTooltipConfig(&config);
        dlgtest::ModalDriver driver;
        const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
            EXPECT_EQ(listTexts(d, kShown), c.shown);
            EXPECT_EQ(listTexts(d, kHidden).size(), c.hidden);
            std::u16string title;
            CString caption;
            d.GetWindowText(caption);
            EXPECT_EQ(std::u16string(caption.GetString()), u"Tooltip Configuration");
            if (c.mask == CQCTRENDTooltipConfig::kDefaultMask) {
                EXPECT_EQ(listTexts(d, kHidden).front(), u"Point Ln Value");
                dlgtest::savePicture(d, "tooltip_cnfg_dlg");
                dlgtest::expectTidyLayout(d);
            }
            dlgtest::click(d, IDOK);
        });
        EXPECT_EQ(r, IDOK);
        EXPECT_EQ(config.getMask(), c.mask);
    }
}

TEST(TooltipCnfgDlg, RemoveAllGivesMaskZeroAndKeepsBitsWithoutAField) {
    dlgtest::ensureApp();
    for (LONG extra : {LONG(0), LONG(0x10000 | 0x4000)}) {
        SCOPED_TRACE(extra);
        CQCTRENDTooltipConfig config;
        config.setMask(CQCTRENDTooltipConfig::kDefaultMask | extra);
        CTooltipCnfgDlg dlg;
        dlg.SetTooltipConfig(&config);
        dlgtest::ModalDriver driver;
        driver.run(dlg, [&](CDialog& d) {
            dlgtest::click(d, IDC_TOOLTIP_REMOVE_ALL);
            EXPECT_TRUE(listTexts(d, kShown).empty());
            EXPECT_EQ(listTexts(d, kHidden).size(), 12u);
            // The four come back at the end, in their displayed order.
            EXPECT_EQ(listTexts(d, kHidden).back(), u"Point Quality");
            dlgtest::click(d, IDOK);
        });
        EXPECT_EQ(config.getMask(), extra);
    }
}

TEST(TooltipCnfgDlg, ArrowButtonsMoveTheSelectionAndCancelWritesNothing) {
    dlgtest::ensureApp();
    CQCTRENDTooltipConfig config; // 2083
    CTooltipCnfgDlg dlg;
    dlg.SetTooltipConfig(&config);
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        // Nothing selected: ">" and "<" do nothing.
        dlgtest::click(d, IDC_TOOLTIP_ADD);
        dlgtest::click(d, IDC_TOOLTIP_REMOVE);
        EXPECT_EQ(listTexts(d, kShown).size(), 4u);
        // Not Displayed: Point Ln Value, Point Log Value, Point Number, Pen Max, ... Two picked: they
        // arrive from the bottom of the selection upwards, the last becomes the selection.
        clickListItem(d, kHidden, 0);
        clickListItem(d, kHidden, 3);
        EXPECT_EQ(listSelection(d, kHidden), (std::vector<int>{0, 3}));
        dlgtest::click(d, IDC_TOOLTIP_ADD);
        EXPECT_EQ(listTexts(d, kShown), (Texts{u"Pen Name", u"Point Value", u"Point Date", u"Point Quality",
                                               u"Pen Max", u"Point Ln Value"}));
        EXPECT_EQ(listSelection(d, kShown), (std::vector<int>{5}));
        EXPECT_EQ(listTexts(d, kHidden).front(), u"Point Log Value");
        // "<" on the last item selects the new last one; on a middle item the one taking its place.
        dlgtest::click(d, IDC_TOOLTIP_REMOVE);
        EXPECT_EQ(listTexts(d, kHidden).back(), u"Point Ln Value");
        EXPECT_EQ(listSelection(d, kShown), (std::vector<int>{4}));
        clickListItem(d, kShown, 1);
        dlgtest::click(d, IDC_TOOLTIP_REMOVE);
        EXPECT_EQ(listTexts(d, kShown), (Texts{u"Pen Name", u"Point Date", u"Point Quality", u"Pen Max"}));
        EXPECT_EQ(listSelection(d, kShown), (std::vector<int>{1}));
        // ">>" takes every field over in list order.
        dlgtest::click(d, IDC_TOOLTIP_ADD_ALL);
        EXPECT_TRUE(listTexts(d, kHidden).empty());
        EXPECT_EQ(listTexts(d, kShown).size(), 12u);
        EXPECT_EQ(listTexts(d, kShown)[4], u"Point Log Value");
        dlgtest::click(d, IDCANCEL);
    });
    EXPECT_EQ(config.getMask(), CQCTRENDTooltipConfig::kDefaultMask);
}

} // namespace
