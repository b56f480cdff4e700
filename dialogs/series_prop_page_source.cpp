#include "dialogs/series_prop_page.h"

// The data-source choice; until the selector dialog is built the page offers no choice.
void CTRENDSeriesPropPage::OnBrowseDataSource() {}
