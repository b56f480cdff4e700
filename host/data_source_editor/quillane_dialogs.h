// The editor's dialogs: defining a data source and editing a definition. Both run modally (the modal
// hook sees them by their template ids, quillane_dialog_ids.h).
#pragma once

#include "host/data_source_editor/definition_database.h"
#include "platform/ui/dialog.h"

namespace vodid::host {

// Asks for a data source's name and info; true with them filled after OK.
bool askDataSource(CWnd* owner, DataSource& source);
// Lets the user change the definition; true after OK.
bool editDefinition(CWnd* owner, DataSourceDefinition& def);

} // namespace vodid::host
