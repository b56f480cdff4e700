// The values at the reading cursor, handed to the host with CursorDataChanged: one CCursorValue per pen
// that has a value there, collected in a CCursorValues.
#pragma once

#include "control/automation_collection.h"
#include "platform/base/cstring.h"
#include "control/vodid_ids.h"

#include <vector>


// Point qualities (VODIDCursorPointQuality).
inline constexpr short TRENDCURSOR_VALUE_GOOD = 0;
inline constexpr short TRENDCURSOR_VALUE_APPROXIMATE = 1;
inline constexpr short TRENDCURSOR_VALUE_MISSING = 2;

// A plain automation object (count 1 after construction: the creator's reference). Its puts change
// only the object the script holds.
class CCursorValue : public CAutomationObject {
    DECLARE_DYNCREATE(CCursorValue)

public:
    CCursorValue() : CAutomationObject(1) {}

    double GetValue() { return m_value; }
    void SetValue(double value) { m_value = value; }
    DATE GetDate() { return m_date; }
    void SetDate(DATE value) { m_date = value; }
    BSTR GetSeriesName();
    void SetSeriesName(LPCTSTR value) { m_seriesName = value ? CString(value) : CString(); }
    short GetPointQuality() { return m_pointQuality; }
    void SetPointQuality(short value) { m_pointQuality = value; }

    const CString& GetSeriesNameText() const { return m_seriesName; }

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    static CAutomationObjectFactory factory;

private:
    double m_value = 0;
    DATE m_date = 0;
    CString m_seriesName;
    short m_pointQuality = 0;
};

// The ordered list of cursor values; holds one reference on each.
class CCursorValues : public CAutomationObject {
    DECLARE_DYNCREATE(CCursorValues)

public:
    CCursorValues() : CAutomationObject(1) {}
    ~CCursorValues() override;

    // The trend graph's fill operation: a new value with these fields, appended.
    void AddValue(double value, double date, const CString& penName, short quality);
    int GetCountValue() const { return static_cast<int>(m_values.size()); }
    // 0-based; null outside the list. No reference is added.
    CCursorValue* GetAt(int index) const;

    LONG GetCount();
    void RemoveAll();
    // Any index converted to a number (1-based); nothing there answers a null object.
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    static CAutomationObjectFactory factory;

private:
    std::vector<CCursorValue*> m_values;
};

// For Each over the cursor values, by index: a list refilled during the loop ends it or hands out the new
// values, never a released one.
struct CursorValuesEnumTraits {
    using Collection = CCursorValues;
    static LONG count(CCursorValues& values) { return values.GetCount(); }
    static CCmdTarget* at(CCursorValues& values, LONG index) { return values.GetAt(index); }
};
class CEnumCursorValues : public CQCCollectionEnum<CEnumCursorValues, CursorValuesEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
