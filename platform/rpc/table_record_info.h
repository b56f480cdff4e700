// IRecordInfo over a record's type-information table (vodid::com::RecordInfoData), so that records
// received from another process can be held, copied and freed like records made locally. Fields may be
// the fixed-size automation types, VT_BSTR and VT_VARIANT.
#pragma once

#include "platform/com/record_info.h"
#include "platform/com/type_info.h"

namespace vodid::rpc {

// A new reference to the record info of the table (one object per table for the process).
IRecordInfo* record_info_for(const vodid::com::RecordInfoData& data);
// The table of a record known in this process by its GUID, or null.
const vodid::com::RecordInfoData* find_record_table(REFGUID guid);

} // namespace vodid::rpc
