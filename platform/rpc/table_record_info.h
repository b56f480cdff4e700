// The record info of records received from another process: the COM runtime's IRecordInfo over the
// record's type-information table, one per table.
#pragma once

#include "platform/com/record_info.h"
#include "platform/com/type_info.h"

namespace vodid::rpc {

// A new reference to the record info of the table (null when it cannot be made).
IRecordInfo* record_info_for(const vodid::com::RecordInfoData& data);
// The table of a record known in this process by its GUID, or null.
const vodid::com::RecordInfoData* find_record_table(REFGUID guid);

} // namespace vodid::rpc
