// The cause annotation of one subgroup, by subgroup number.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/cstring.h"

class CQCSubgroupInfo : public CQCPersistable, public CQCRef {
public:
    explicit CQCSubgroupInfo(int subgroupId = 0) : m_subgroupId(subgroupId) {}
    // Copies Cause, Date and SubgroupID (the copy starts uncounted).
    CQCSubgroupInfo(const CQCSubgroupInfo& other)
        : CQCPersistable(), CQCRef(), m_cause(other.m_cause), m_date(other.m_date),
          m_subgroupId(other.m_subgroupId) {}
    CQCSubgroupInfo& operator=(const CQCSubgroupInfo& other) {
        m_cause = other.m_cause;
        m_date = other.m_date;
        m_subgroupId = other.m_subgroupId;
        return *this;
    }
    ~CQCSubgroupInfo() override = default;

    const CString& getCause() const { return m_cause; }
    void setCause(const CString& cause) { m_cause = cause; }
    const CQCDateTime& getDate() const { return m_date; }
    void setDate(const CQCDateTime& date) { m_date = date; }
    int getSubgroupID() const { return m_subgroupId; }
    void setSubgroupID(int id) { m_subgroupId = id; }

    // "Cause", "Date" (the FILETIME bits in a double) and "SubgroupID"; empty values are skipped.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    bool operator==(const CQCSubgroupInfo& other) const {
        return m_cause == other.m_cause && m_date == other.m_date && m_subgroupId == other.m_subgroupId;
    }

private:
    CString m_cause;
    CQCDateTime m_date;
    int m_subgroupId;
};
