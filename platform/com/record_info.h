// IRecordInfo: describes and manages user-defined types (records) carried in VT_RECORD variants and
// in SAFEARRAYs with FADF_RECORD.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class ITypeInfo;

// Callers handle a record as an untyped block of memory and leave what its fields own to this
// interface. Arrays of records size, clear and copy their elements through it.
class IRecordInfo : public IUnknown {
public:
    virtual HRESULT RecordInit(PVOID pvNew) = 0;
    virtual HRESULT RecordClear(PVOID pvExisting) = 0;
    // The source comes first and the destination second, the reverse of memcpy.
    virtual HRESULT RecordCopy(PVOID pvExisting, PVOID pvNew) = 0;
    virtual HRESULT GetGuid(GUID* pguid) = 0;
    virtual HRESULT GetName(BSTR* pbstrName) = 0;
    virtual HRESULT GetSize(ULONG* pcbSize) = 0;
    virtual HRESULT GetTypeInfo(ITypeInfo** ppTypeInfo) = 0;
    virtual HRESULT GetField(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    virtual HRESULT GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField,
                                   PVOID* ppvDataCArray) = 0;
    virtual HRESULT PutField(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    virtual HRESULT PutFieldNoCopy(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    // pcNames carries the capacity of rgBstrNames in and the number of names out; a null
    // rgBstrNames asks for the count alone.
    virtual HRESULT GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) = 0;
    virtual BOOL IsMatchingType(IRecordInfo* pRecordInfo) = 0;
    virtual PVOID RecordCreate() = 0;
    virtual HRESULT RecordCreateCopy(PVOID pvSource, PVOID* ppvDest) = 0;
    virtual HRESULT RecordDestroy(PVOID pvRecord) = 0;
};

VODID_INTERFACE_IID(IRecordInfo, IID_IRecordInfo)
