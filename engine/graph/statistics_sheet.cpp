/*
 * Shows the graph's statistics as a two-level tree in a property page and renews the texts once a
 * second. OnInitDialog builds the tree from one fetch and then starts the timer; each tick calls
 * refresh, which fetches again and matches items purely by position. The order of groups and pairs
 * from fillStatistics therefore has to stay the same while the page is open. OnDestroy stops the
 * timer and frees the image list. The dialog, captions and icons are defined here in code and tied
 * to the page by the ids in the header.
 */
#include "engine/graph/statistics_sheet.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/time_series_graph.h"
#include "platform/ui/resources.h"

#include <QImage>

#include <array>
#include <memory>
#include <vector>

using vodid::ui::DialogItem;
using vodid::ui::DialogResource;
using vodid::ui::DialogTemplate;
using vodid::ui::StringResource;

namespace {

// The tree leaves a margin of 7 on each side: 7 + 300 + 7 = 314 across and 7 + 153 + 7 = 167 down.
const DialogTemplate kStatsPage{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                0,
                                0,
                                0,
                                314,
                                167,
                                u"Pen Stats",
                                8,
                                u"MS Sans Serif",
                                {vodid::ui::control(u"Tree1", kQCStatsTreeId, WC_TREEVIEW,
                                                    WS_VISIBLE | WS_BORDER | WS_TABSTOP, 7, 7, 300, 153)}};
// Built from kStatsPage, so it must stay below it: objects in one source file are constructed in
// the order they are defined.
const DialogResource statsPageResource(kQCStatsPageTemplateId, kStatsPage);
const StringResource statsCaptions{{kQCStatsPageCaptionId, u"Pen Stats"}, {kQCStatsSheetCaptionId, u"Stats"}};

// Bitmap 338: two 16 x 15 images side by side, a pen's chart (group items) and a bar column
// (statistic items). '.' is the transparent colour 0xC0FFC0; the other letters are colours of the
// 16-colour palette.
constexpr COLORREF kStatsTransparent = 0xC0FFC0;
// Each row needs 32 characters, because makeStatsImage indexes columns 0 to 31 without looking for
// the end of the string.
constexpr std::array<const char*, 15> kStatsBitmapRows = {
    "................................", //
    ".88888888888888.................", //
    ".8FFFFFFFFFFFF0...........44....", //
    ".8FFFFFFFFFF9F0...........CC....", //
    ".8FFFFFFFFF9FF0.......44..CC....", //
    ".8FFF9FFFF9FFF0.......CC..CC....", //
    ".8FF9F9FF9FFFF0.......CC..CC....", //
    ".8F9FFF99FFFFF0...44..CC..CC....", //
    ".89FFFFFFFFFFF0...CC..CC..CC....", //
    ".8FFFFFFFFFFFF0...CC..CC..CC....", //
    ".8CCCCCCCCCCCC0...CC..CC..CC....", //
    ".8FFFFFFFFFFFF0...CC..CC..CC....", //
    ".80000000000000..000000000000...", //
    "................................", //
    "................................", //
};

// Digits and capital letters are hexadecimal indexes: 'C' gives 12, pure blue, and '9' gives pure
// red. Other characters, lower-case letters included, come out transparent.
COLORREF paletteColor(char c) {
    static constexpr COLORREF kPalette[16] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    if (c >= '0' && c <= '9') return kPalette[c - '0'];
    if (c >= 'A' && c <= 'F') return kPalette[c - 'A' + 10];
    return kStatsTransparent;
}

QImage makeStatsImage() {
    constexpr int kW = 32, kH = static_cast<int>(kStatsBitmapRows.size());
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            COLORREF c = paletteColor(kStatsBitmapRows[static_cast<size_t>(y)][x]);
            // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are
            // passed one by one.
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return image;
}
const vodid::ui::BitmapResource kStatsBitmap(kQCStatsBitmapId, makeStatsImage);

// Used for both the first fill and the refresh, so a line keeps its form, such as "Average --->
// 12.5".
CString statisticText(CQCPropertyValuePair* pair) {
    return pair->getName() + CString(u" ---> ") + pair->valueAsString(true);
}

} // namespace

// ---- CQCPropertySheet -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CQCPropertySheet, CPropertySheet)

CQCPropertySheet::CQCPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(captionId, parent, selectPage) {}

CQCPropertySheet::CQCPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {}

CQCPropertySheet::~CQCPropertySheet() = default;

// ---- CQCSeriesStatsPropPage -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CQCSeriesStatsPropPage, CPropertyPage)

CQCSeriesStatsPropPage::CQCSeriesStatsPropPage(UINT captionId)
    : CPropertyPage(kQCStatsPageTemplateId, captionId) {}

CQCSeriesStatsPropPage::~CQCSeriesStatsPropPage() = default;

// The caller owns the node; both callers put it in a unique_ptr. Without a graph it has no
// children, so their loops do nothing.
CQCPropertyNode* CQCSeriesStatsPropPage::fetch() const {
    auto* node = new CQCPropertyNode(u"stats");
    if (m_graph) {
        // The page shows no column titles.
        CString first, second;
        m_graph->fillStatistics(first, second, node);
    }
    return node;
}

BOOL CQCSeriesStatsPropPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The control exists only once the base class has initialised the dialog; the tree calls below
    // need this attachment.
    m_tree.SubclassDlgItem(kQCStatsTreeId, this);

    m_tree.setStyle(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, true);
    m_tree.setStyle(TVS_EDITLABELS, false);
    m_tree.setStyle(TVS_DISABLEDRAGDROP, true);
    // With single expansion off, several groups can stay open at once.
    m_tree.setStyle(TVS_SINGLEEXPAND, false);
    m_tree.setStyle(TVS_NOTOOLTIPS, true);

    CImageList* images = m_tree.GetImageList(TVSIL_NORMAL);
    if (!images) images = new CImageList;
    // Clears a list the tree may already have, so that Create starts from an empty object.
    images->DeleteImageList();
    CBitmap bitmap;
    bitmap.Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(kQCStatsBitmapId)));
    images->Create(16, 15, ILC_COLOR4 | ILC_MASK, 2, 10);
    // The 32-pixel strip is cut into two 16-pixel images: index 0 for groups and 1 for statistics.
    // The pixels are copied into the list, so the local bitmap may go when the function ends.
    images->Add(&bitmap, kStatsTransparent);
    m_tree.SetImageList(images, TVSIL_NORMAL);

    std::unique_ptr<CQCPropertyNode> node(fetch());
    for (int i = 0; i < node->getChildCount(); ++i) {
        CQCPropertyNode* group = node->getChild(i);
        // TVI_LAST keeps the graph's order, which refresh relies on to find the right item.
        HTREEITEM top = m_tree.InsertItem(group->getName(), 0, 0, TVI_ROOT, TVI_LAST);
        for (int j = 0; j < group->getPairCount(); ++j)
            m_tree.InsertItem(statisticText(group->getPair(j)), 1, 1, top, TVI_LAST);
    }
    node.reset();
    // Started last, so the first tick finds a filled tree. If no timer can be set the id is 0 and
    // OnDestroy has nothing to stop.
    m_timerId = SetTimer(kQCStatsTimerId, 1000);
    return TRUE;
}

void CQCSeriesStatsPropPage::refresh() {
    std::unique_ptr<CQCPropertyNode> node(fetch());
    HTREEITEM top = m_tree.GetRootItem();
    // Both sides advance together and the shorter one ends the loop. If two groups were built and
    // three are now reported, the third is not shown; if one is reported, the second keeps its
    // last texts. Group names are not rewritten.
    for (int i = 0; top && i < node->getChildCount(); ++i, top = m_tree.GetNextSiblingItem(top)) {
        CQCPropertyNode* group = node->getChild(i);
        HTREEITEM item = m_tree.GetChildItem(top);
        for (int j = 0; item && j < group->getPairCount(); ++j, item = m_tree.GetNextSiblingItem(item))
            m_tree.SetItemText(item, statisticText(group->getPair(j)));
    }
}

void CQCSeriesStatsPropPage::OnTimer(UINT_PTR id) {
    // The id is not tested, so a tick of another timer on this page would refresh as well.
    refresh();
    UpdateData(FALSE);
    Invalidate(TRUE);
    CPropertyPage::OnTimer(id);
}

void CQCSeriesStatsPropPage::OnClose() {
    CPropertyPage::OnClose();
}

void CQCSeriesStatsPropPage::OnDestroy() {
    CPropertyPage::OnDestroy();
    // The window handle is still valid while it handles its destruction, so the timer can be
    // stopped after the base call.
    if (m_timerId) {
        KillTimer(m_timerId);
        m_timerId = 0;
    }
    m_tree.DeleteAllItems();
    // A tree control does not free its normal image list, so the page deletes the one it set in
    // OnInitDialog.
    if (CImageList* images = m_tree.GetImageList(TVSIL_NORMAL)) {
        images->DeleteImageList();
        delete images;
    }
    m_tree.SetImageList(nullptr, TVSIL_NORMAL);
}
