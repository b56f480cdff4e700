// IRecordInfo over the record tables of the type information (vodid::com::RecordInfoData): records pass in
// VT_RECORD variants with this object describing them, and VariantCopy / VariantClear copy and free them
// field by field (BSTR, LPWSTR, VARIANT, interface and array fields are owned by the record).
#pragma once

#include "platform/com/record_info.h"
#include "platform/com/type_info.h"

namespace vodid::com {

// An IRecordInfo for the table (kept, not copied).
HRESULT CreateRecordInfo(const RecordInfoData& record, IRecordInfo** ppRecInfo);

} // namespace vodid::com

// The record type rGuidTypeInfo of a type library known in this process (register_type_library), or of a
// registered type (register_type_info) with that GUID.
HRESULT GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                               REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo);
HRESULT GetRecordInfoFromTypeInfo(ITypeInfo* pTypeInfo, IRecordInfo** ppRecInfo);
