// One sample of a data set: a value, a time stamp and a sequence number.
#pragma once

#include "engine/core/cookie_holder.h"
#include "engine/core/date_time.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"

// Reference counted (0 after construction). The cookie records the event id of the data set that
// holds the point; the data set stamps it.
class CQCDataPoint : public CQCPersistable, public CQCRef, public CQCCookieHolder {
public:
    CQCDataPoint() = default;
    // Copies date, value and identifier; the copy starts uncounted with cookie 0.
    CQCDataPoint(const CQCDataPoint& other);
    CQCDataPoint& operator=(const CQCDataPoint&) = delete;
    ~CQCDataPoint() override = default;

    // "Value" (double), "Date" (FILETIME bits as a double), "Identifier"; each only when not empty.
    void readProperties(CQCPropertyNode* node) override;
    // "Value", "Identifier", "Date".
    void writeProperties(CQCPropertyNode* node) override;
    // A new point made by the copy constructor.
    virtual CQCDataPoint* clone();

    double getValue() const { return m_value; }
    void setValue(double value) { m_value = value; }
    const CQCDateTime& getDate() const { return m_date; }
    void setDate(const CQCDateTime& date) { m_date = date; }
    LONG getIdentifier() const { return m_identifier; }
    void setIdentifier(LONG identifier) { m_identifier = identifier; }

private:
    // Ordered so that the fields fill the bases' tail padding and a derived point's 32-bit fields
    // follow without a gap.
    CQCDateTime m_date;
    LONG m_identifier = 0;
    double m_value = 0;
};
