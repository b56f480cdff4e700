// One text of the multi-language table: identifier, locale, role and text (-1: any locale or role).
#pragma once

#include "engine/core/persistable.h"
#include "platform/base/cstring.h"

class CQCMLString : public CQCPersistable {
public:
    CQCMLString(const CString& key, const CString& text) : m_key(key), m_text(text) {}
    CQCMLString(const CString& key, int locale, int role, const CString& text)
        : m_key(key), m_locale(locale), m_role(role), m_text(text) {}
    CQCMLString(const CQCMLString&) = default;
    CQCMLString& operator=(const CQCMLString&) = default;
    ~CQCMLString() override = default;

    // The identifier without its delimiters.
    const CString& getKey() const { return m_key; }
    int getLocale() const { return m_locale; }
    int getRole() const { return m_role; }
    void setRole(int role) { m_role = role; }
    const CString& getText() const { return m_text; }
    void setText(const CString& text) { m_text = text; }

    // "ID", "Locale", "Role", "Text"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CString m_key;
    int m_locale = -1;
    int m_role = -1;
    CString m_text;
};
