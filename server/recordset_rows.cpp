/*
 * Reads columns by name, treating a negative index as a missing column and answering it with an
 * error code or null.
 */
#include "server/recordset_rows.h"

HRESULT CRecordsetRows::GetField(LPCWSTR name, VARIANT* value) {
    LONG index = m_rs->GetFields().find(name);
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    m_rs->GetFields().GetItem(index).GetValue(value);
    return S_OK;
}

const vodid::db::Field* CRecordsetRows::ColumnOf(LPCWSTR name) {
    LONG index = m_rs->GetFields().find(name);
    return index < 0 ? nullptr : &m_rs->GetFields().GetItem(index);
}
