// A pen's data-source browse outside the Pens page (the pens popup's "..."): the page's data-source
// choice runs on a page that is never shown, starting from the pen's data source.
#pragma once

class CTRENDCtrl;
class CSeries;

namespace vodid::dialogs {

// Runs the choice for pen; a choice made gives the pen the chosen definition's id together with its
// name (a name alone would lose the id of a definition known by its id only). True when the pen's data
// source changed; the caller attaches the pen again.
bool BrowsePenDataSource(CTRENDCtrl* ctrl, CSeries* pen);

} // namespace vodid::dialogs
