// A named, ordered list of quality rules: the first entry that matches a sample's code decides its
// line style, colour and tooltip text.
#pragma once

#include "trend/qual_set_entry.h"

#include <memory>
#include <vector>

class CQualSet : public CObject {
public:
    explicit CQualSet(const CString& name = CString());
    ~CQualSet() override;

    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

    // Whether the quality file can hold the name as a section name or key: not empty, no "=", "]" or
    // line break, no leading ";" or "[", no blanks at either end.
    static bool IsStorableName(const CString& name);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // 0-based; null outside the list.
    CQualEntry* GetEntry(int index) const;
    // The first entry of that exact name, or null.
    CQualEntry* FindEntry(const CString& name) const;
    // Appends the entry, takes ownership and gives it the set's table. False (the caller keeps the
    // entry) for null, for a name the file cannot hold and for a name equal, ignoring case, to that of
    // another entry of the set.
    bool AddEntry(CQualEntry* entry);
    // Each acts on the first entry of that name; nothing happens when there is none.
    void RemoveEntry(const CString& name);
    void MoveEntryUp(const CString& name);
    void MoveEntryDown(const CString& name);

    // A new set of the same name, owned by the caller and of no store, with entries rebuilt from their
    // definitions; each copy shares the table of the entry it copies.
    CQualSet* Copy() const;

    // The line style of the first matching entry; the outputs (each optional) get whether it has no
    // colour and its colour. No match: the default style, no colour, -1.
    LONG Lookup(DWORD code, LONG defaultLineStyle, bool* noColor = nullptr, LONG* color = nullptr) const;
    // The colour of the first matching entry, else -1.
    LONG LookupColor(DWORD code) const;
    // The display text of the first matching entry, else the default.
    CString LookupText(DWORD code, const CString& defaultText) const;
    // The first matching entry, or null.
    const CQualEntry* Match(DWORD code) const;

    CQCMLStrings* GetMLStrings() const { return m_mlStrings; }
    // Gives the set and every entry the table (not owned).
    void SetMLStrings(CQCMLStrings* mlStrings);

private:
    // The store appends the entries it loads itself, with one check of the names for the whole set.
    friend class CQualSets;

    int indexOf(const CString& name) const;

    CString m_name;
    std::vector<std::unique_ptr<CQualEntry>> m_entries;
    CQCMLStrings* m_mlStrings = nullptr;
};
