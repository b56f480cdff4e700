/*
 * Keeps one record info for each table address, made on first request and held for the life of the
 * process, and finds a record's table by GUID.
 */
#include "platform/rpc/table_record_info.h"

#include <map>
#include <mutex>

#include "platform/com/record_layout.h"

namespace vodid::rpc {

IRecordInfo* record_info_for(const vodid::com::RecordInfoData& data) {
    static std::mutex lock;
    static auto* infos =
        new std::map<const vodid::com::RecordInfoData*, IRecordInfo*>(); // lives for the process
    IRecordInfo* info = nullptr;
    {
        std::lock_guard g(lock);
        auto& slot = (*infos)[&data];
        if (!slot && FAILED(vodid::com::CreateRecordInfo(data, &slot))) slot = nullptr;
        info = slot;
    }
    // The map keeps its own reference, so the caller's is an extra one; a failed creation leaves
    // null and is tried again next time.
    if (info) info->AddRef();
    return info;
}

const vodid::com::RecordInfoData* find_record_table(REFGUID guid) {
    const vodid::com::TypeInfoData* t = vodid::com::find_type_info(guid);
    return t && t->kind == TKIND_RECORD ? t->record : nullptr;
}

} // namespace vodid::rpc
