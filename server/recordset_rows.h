// A database recordset as rows for the sample conversion. Failures of the recordset are thrown as
// the database layer's ComError, for the caller's error handling.
#pragma once

#include "platform/db/recordset.h"
#include "server/sample_rows.h"

class CRecordsetRows : public ISampleRows {
public:
    explicit CRecordsetRows(vodid::db::RecordsetPtr rs) : m_rs(std::move(rs)) {}

    LONG RecordCount() override { return m_rs->GetRecordCount(); }
    bool IsBOF() override { return m_rs->IsBOF(); }
    bool IsEOF() override { return m_rs->IsEOF(); }
    void MoveFirst() override { m_rs->MoveFirst(); }
    void MoveLast() override { m_rs->MoveLast(); }
    void MoveNext() override { m_rs->MoveNext(); }
    HRESULT GetField(LPCWSTR name, VARIANT* value) override;
    bool HasColumns() override { return true; }
    const vodid::db::Field* ColumnOf(LPCWSTR name) override;

    const vodid::db::RecordsetPtr& recordset() const { return m_rs; }

private:
    vodid::db::RecordsetPtr m_rs;
};
