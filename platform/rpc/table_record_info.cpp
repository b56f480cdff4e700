#include "platform/rpc/table_record_info.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/com/variant_types.h"

namespace vodid::rpc {
namespace {

using vodid::com::RecordFieldInfo;
using vodid::com::RecordInfoData;

class TableRecordInfo final : public IRecordInfo {
public:
    explicit TableRecordInfo(const RecordInfoData& d) : d_(d) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRecordInfo)) {
            *ppv = static_cast<IRecordInfo*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One object per table for the process: counting is not needed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT RecordInit(PVOID pv) override {
        if (!pv) return E_INVALIDARG;
        std::memset(pv, 0, d_.size);
        return S_OK;
    }
    HRESULT RecordClear(PVOID pv) override {
        if (!pv) return E_INVALIDARG;
        for (const RecordFieldInfo& f : d_.fields) {
            BYTE* cell = static_cast<BYTE*>(pv) + f.offset;
            if (f.vt == VT_BSTR) {
                BSTR* b = reinterpret_cast<BSTR*>(cell);
                SysFreeString(*b);
                *b = nullptr;
            } else if (f.vt == VT_VARIANT) {
                VariantClear(reinterpret_cast<VARIANT*>(cell));
            }
        }
        return S_OK;
    }
    HRESULT RecordCopy(PVOID src, PVOID dst) override {
        if (!src || !dst) return E_INVALIDARG;
        RecordClear(dst);
        std::memcpy(dst, src, d_.size);
        for (const RecordFieldInfo& f : d_.fields) {
            BYTE* to = static_cast<BYTE*>(dst) + f.offset;
            const BYTE* from = static_cast<const BYTE*>(src) + f.offset;
            if (f.vt == VT_BSTR) {
                BSTR b = *reinterpret_cast<const BSTR*>(from);
                *reinterpret_cast<BSTR*>(to) = b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr;
            } else if (f.vt == VT_VARIANT) {
                VariantInit(reinterpret_cast<VARIANT*>(to));
                VariantCopy(reinterpret_cast<VARIANT*>(to), reinterpret_cast<const VARIANT*>(from));
            }
        }
        return S_OK;
    }
    HRESULT GetGuid(GUID* g) override {
        if (!g) return E_POINTER;
        *g = d_.guid;
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocStringLen(d_.name.data(), static_cast<UINT>(d_.name.size()));
        return S_OK;
    }
    HRESULT GetSize(ULONG* size) override {
        if (!size) return E_POINTER;
        *size = d_.size;
        return S_OK;
    }
    HRESULT GetTypeInfo(ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return E_NOTIMPL; }
    HRESULT PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetFieldNames(ULONG* n, BSTR* names) override {
        if (!n) return E_POINTER;
        if (!names) {
            *n = static_cast<ULONG>(d_.fields.size());
            return S_OK;
        }
        ULONG count = std::min<ULONG>(*n, static_cast<ULONG>(d_.fields.size()));
        for (ULONG i = 0; i < count; ++i)
            names[i] =
                SysAllocStringLen(d_.fields[i].name.data(), static_cast<UINT>(d_.fields[i].name.size()));
        *n = count;
        return S_OK;
    }
    BOOL IsMatchingType(IRecordInfo* other) override {
        GUID g{};
        return other && SUCCEEDED(other->GetGuid(&g)) && IsEqualGUID(g, d_.guid);
    }
    PVOID RecordCreate() override { return std::calloc(1, d_.size ? d_.size : 1); }
    HRESULT RecordCreateCopy(PVOID src, PVOID* dst) override {
        if (!src || !dst) return E_INVALIDARG;
        *dst = RecordCreate();
        if (!*dst) return E_OUTOFMEMORY;
        return RecordCopy(src, *dst);
    }
    HRESULT RecordDestroy(PVOID pv) override {
        if (!pv) return S_OK;
        RecordClear(pv);
        std::free(pv);
        return S_OK;
    }

private:
    const RecordInfoData& d_;
};

} // namespace

IRecordInfo* record_info_for(const RecordInfoData& data) {
    static std::mutex lock;
    static auto* infos = new std::map<const RecordInfoData*, TableRecordInfo*>(); // lives for the process
    std::lock_guard g(lock);
    auto& slot = (*infos)[&data];
    if (!slot) slot = new TableRecordInfo(data);
    return slot;
}

const RecordInfoData* find_record_table(REFGUID guid) {
    const vodid::com::TypeInfoData* t = vodid::com::find_type_info(guid);
    return t && t->kind == TKIND_RECORD ? t->record : nullptr;
}

} // namespace vodid::rpc
