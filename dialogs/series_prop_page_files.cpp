#include "dialogs/series_prop_page.h"

// The pen-group import and export; until that dialog is built the page offers neither.
void CTRENDSeriesPropPage::RunImportExportDialog(BOOL /*importMode*/) {}
