// The table of multi-language texts: identifier, locale and role to text.
#pragma once

#include "engine/core/ml_string.h"
#include "engine/core/persistable.h"
#include "platform/base/cstring.h"

#include <memory>
#include <vector>

// Keys are compared case-sensitively. An identifier is written with the table's delimiters
// ('{Series_1A2B3C4D}') and stored without them. -1 as locale or role means any.
class CQCMLStrings : public CQCPersistable {
public:
    // The first character of delimiters opens an identifier, the second closes it.
    explicit CQCMLStrings(const CString& delimiters = CString(u"{}"));
    CQCMLStrings(const CQCMLStrings&) = delete;
    CQCMLStrings& operator=(const CQCMLStrings&) = delete;
    ~CQCMLStrings() override;

    // The process-wide language selection; a current locale of 0 turns multi-language texts off.
    static int getCurrentLocale();
    static void setCurrentLocale(int locale);
    static int getCurrentRole();
    static void setCurrentRole(int role);
    static bool isOn() { return getCurrentLocale() != 0; }

    const CString& getDelimiters() const { return m_delimiters; }
    // Whether the text begins with the opening and ends with the closing delimiter.
    bool isId(const CString& text) const;

    // Replaces the text of the first entry with this key, locale and role, or appends one.
    void set(const CString& key, int locale, int role, const CString& text);
    // The text of the first entry of the key whose locale and role fit (each equal or -1); else of its
    // first entry whose locale fits; else of its first entry; else empty text for an identifier and
    // the key itself for a plain text.
    CString get(const CString& key, int locale, int role) const;
    // Removes the entries of the key with that locale and role; -2 matches every value.
    void Delete(const CString& key, int locale, int role);
    // Takes ownership (null is ignored). An entry with the same key, locale and role absorbs it
    // (its text replaced when overwrite is set); with overwrite, an entry of the same key and locale
    // and role -1 takes its text and role; otherwise it is appended.
    void addEntry(CQCMLString* entry, bool overwrite);
    // Adds a copy of every entry of the other table without overwriting.
    void merge(const CQCMLStrings& other);
    // Gives the destination key, in the target table (this one when null), every text of the source
    // key; false when nothing was copied.
    bool copyId(const CString& sourceKey, const CString& destinationKey, CQCMLStrings* target = nullptr);
    // Removes the entries whose key equals the text of another entry.
    void removeBadEntries();

    int getCount() const { return static_cast<int>(m_entries.size()); }
    // Null for an index outside [0, count).
    CQCMLString* getAt(int index) const {
        return index >= 0 && index < getCount() ? m_entries[static_cast<size_t>(index)].get() : nullptr;
    }
    void removeAll() { m_entries.clear(); }

    // "Count" and the children "MLString1", "MLString2", ...
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    CString strip(const CString& key) const;
    void append(std::unique_ptr<CQCMLString> entry);

    CString m_delimiters;
    std::vector<std::unique_ptr<CQCMLString>> m_entries;
};
