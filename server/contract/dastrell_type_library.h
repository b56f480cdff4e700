// The type-information tables of DASTRELLLib: they make the contract's interfaces callable through
// IDispatch and marshallable between the processes.
#pragma once

#include "platform/com/type_info.h"
#include "server/contract/dastrell_contract.h"

namespace dastrell {

const vodid::com::TypeLibData& typeLibrary();
const vodid::com::RecordInfoData& squodraRecord();
const vodid::com::TypeInfoData& vodidServerType();
const vodid::com::TypeInfoData& vodidItemType();
const vodid::com::TypeInfoData& dataReductionType();
const vodid::com::TypeInfoData& statusInfoType();
const vodid::com::TypeInfoData& itemEventsType();
const vodid::com::TypeInfoData& itemEventsExType();

// Makes the library's types known in this process (vodid::com::register_type_library); idempotent.
void registerTypeLibrary();

} // namespace dastrell
