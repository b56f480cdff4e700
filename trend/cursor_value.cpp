/*
 * Implements the automation objects that carry cursor readings to a script: a single value and the
 * list that owns such values. The list takes over each item's construction reference in AddValue
 * and gives it back in RemoveAll, which the destructor also runs. C++ callers reach items from 0
 * through GetAt, scripts from 1 through Item or with For Each through GetNewEnum.
 */
#include "trend/cursor_value.h"

#include "platform/base/bstr.h"

// Lets RUNTIME_CLASS create the object, which both AddValue and the class factory below rely on.
IMPLEMENT_DYNCREATE(CCursorValue, CAutomationObject)
IMPLEMENT_DYNCREATE(CCursorValues, CAutomationObject)

BSTR CCursorValue::GetSeriesName() {
    // Each call allocates a new string that the caller must free; the member itself is never
    // handed out.
    return SysAllocString(static_cast<LPCTSTR>(m_seriesName));
}

BEGIN_DISPATCH_MAP(CCursorValue, CAutomationObject)
DISP_PROPERTY_EX(CCursorValue, "Value", GetValue, SetValue, VT_R8)
DISP_PROPERTY_EX(CCursorValue, "Date", GetDate, SetDate, VT_DATE)
DISP_PROPERTY_EX(CCursorValue, "SeriesName", GetSeriesName, SetSeriesName, VT_BSTR)
DISP_PROPERTY_EX(CCursorValue, "PointQuality", GetPointQuality, SetPointQuality, VT_I2)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CCursorValue, CAutomationObject)
INTERFACE_PART(CCursorValue, IID_ITRENDCursorValue, Dispatch)
END_INTERFACE_MAP()

CAutomationObjectFactory CCursorValue::factory(CLSID_VODIDCursorValue, RUNTIME_CLASS(CCursorValue),
                                               u"VODID.VODIDCursorValue");

CCursorValues::~CCursorValues() {
    RemoveAll();
}

void CCursorValues::AddValue(double value, double date, const CString& penName, short quality) {
    auto* item = static_cast<CCursorValue*>(RUNTIME_CLASS(CCursorValue)->CreateObject());
    item->SetValue(value);
    item->SetDate(date);
    item->SetSeriesName(static_cast<LPCTSTR>(penName));
    item->SetPointQuality(quality);
    m_values.push_back(item); // the construction reference is the list's
}

CCursorValue* CCursorValues::GetAt(int index) const {
    return index >= 0 && index < GetCountValue() ? m_values[static_cast<size_t>(index)] : nullptr;
}

LONG CCursorValues::GetCount() {
    return static_cast<LONG>(m_values.size());
}

void CCursorValues::RemoveAll() {
    // The list is emptied before the first release, so anything that runs during an item's
    // destruction sees an empty list and no released pointers.
    std::vector<CCursorValue*> values;
    values.swap(m_values);
    for (CCursorValue* value : values)
        value->InternalRelease();
}

LPDISPATCH CCursorValues::Item(const VARIANT* index) {
    // Index 1 reads element 0, and the text "2" is converted and reads element 1. Index 0 becomes
    // -1, which GetAt answers with null.
    VARIANT n;
    VariantInit(&n);
    if (!index || FAILED(VariantChangeType(&n, index, 0, VT_I4))) return nullptr;
    CCursorValue* value = GetAt(n.lVal - 1);
    // TRUE adds the reference the script will release; GetAt adds none.
    return value ? value->GetIDispatch(TRUE) : nullptr;
}

LPUNKNOWN CCursorValues::GetNewEnum() {
    return CEnumCursorValues::Create(this);
}

BEGIN_DISPATCH_MAP(CCursorValues, CAutomationObject)
DISP_PROPERTY_EX(CCursorValues, "Count", GetCount, SetNotSupported, VT_I4)
DISP_FUNCTION(CCursorValues, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CCursorValues, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CCursorValues, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CCursorValues, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CCursorValues, CAutomationObject)
INTERFACE_PART(CCursorValues, IID_ITRENDCursorValues, Dispatch)
END_INTERFACE_MAP()

CAutomationObjectFactory CCursorValues::factory(CLSID_VODIDCursorValues, RUNTIME_CLASS(CCursorValues),
                                                u"VODID.VODIDCursorValues");
