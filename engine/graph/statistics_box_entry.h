// One line of the statistics box: a label and its value.
#pragma once

#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/cstring.h"

class CQCStatBoxEntry : public CQCPersistable, public CQCRef {
public:
    CQCStatBoxEntry() = default;
    CQCStatBoxEntry(const CString& name, const CString& text, const CString& data);
    CQCStatBoxEntry(const CQCStatBoxEntry& other);
    // Copies data, text and name.
    CQCStatBoxEntry& operator=(const CQCStatBoxEntry& other);
    ~CQCStatBoxEntry() override = default;

    // Identifies the entry in its box (compared ignoring case).
    const CString& getName() const { return m_name; }
    void setName(const CString& name) { m_name = name; }
    // The label of the left column.
    const CString& getText() const { return m_text; }
    void setText(const CString& text) { m_text = text; }
    // The value of the right column.
    const CString& getData() const { return m_data; }
    void setData(const CString& data) { m_data = data; }

    // "Name", "Data", "Text"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CString m_data;
    CString m_text;
    CString m_name;
};
