#include "dialogs/import_export_pens_dlg.h"
#include "dialogs/series_prop_page.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

// The pen-group import or export on the page's pens; at run time the dialog detaches the pens for an
// import and attaches them again.
void CTRENDSeriesPropPage::RunImportExportDialog(BOOL importMode) {
    CImportExportPensDlg dlg(this);
    dlg.m_bImport = importMode;
    dlg.m_bDesignMode = !m_pGraph || m_pGraph->getVodidServer().isDesignMode();
    dlg.m_pSeriesSet = m_pSeriesSet;
    dlg.DoModal();
}
