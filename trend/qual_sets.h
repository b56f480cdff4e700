// The store of a control's quality sets and their multi-language texts, kept in the ini file
// "VodidQuality.dat" of the configuration folder.
#pragma once

#include "engine/core/ml_strings.h"
#include "trend/qual_set.h"

#include <memory>
#include <string>
#include <vector>

class CQualSets {
public:
    // path: a file in the configuration folder (the control passes its configuration database); the
    // last component is dropped and "VodidQuality.dat" taken in that folder ("VodidQuality.dat" in
    // the current folder when the path has no "/" or "\"). A missing file is created with the three
    // default sets; then the file is loaded. A file that cannot be created or read leaves the store
    // empty.
    explicit CQualSets(const CString& path);
    CQualSets(const CQualSets&) = delete;
    CQualSets& operator=(const CQualSets&) = delete;
    ~CQualSets();

    // The folder's "VodidQuality.dat" for a path as the constructor takes it.
    static CString QualityFileFor(const CString& path);
    // The 24 lines of a new file, CRLF-terminated, one byte per character (Latin-1).
    static const std::string& DefaultFileBytes();

    const CString& GetFileName() const { return m_fileName; }
    CQCMLStrings* GetMLStrings() { return &m_mlStrings; }

    int GetCount() const { return static_cast<int>(m_sets.size()); }
    // 0-based; null outside the list.
    CQualSet* GetAt(int index) const;
    // The first set of exactly that name (case-sensitive); null for an empty name or none.
    CQualSet* FindSet(const CString& name) const;
    // Appends the set, takes ownership and gives it the store's table. False (the caller keeps the set)
    // for null, a name the file cannot hold ("MLStrings" included) or one equal, ignoring case, to
    // another set's name.
    bool AddSet(CQualSet* set);
    // Removes the first set of that name and its section of the file at once.
    void DeleteSet(const CString& name);
    // False when a name is empty, the new one cannot be stored or is taken (ignoring case, by another
    // set), or no set has the old one. Else the old section leaves the file at once and the set reaches
    // the file under its new name with the next Save.
    bool RenameSet(const CString& oldName, const CString& newName);
    // base (or "NewSet" for an empty base) followed by the first number 1..999 that no set uses
    // (ignoring case); empty when all are taken.
    CString MakeUniqueName(const CString& base) const;

    // Writes the one set of that name (its entries, or the line "(Empty)") and nothing else; false when
    // there is none or the write failed.
    bool SaveSet(const CString& name);
    // Writes every set (entries, or the line "(Empty)") and the texts section. False when a write
    // failed; sections that could not be written are left as they were.
    bool Save();
    // Empties the store and reads the file again (of the texts section its first 8192 lines).
    void Load();

private:
    bool writeSet(const CQualSet& set);
    void loadTexts(const std::vector<std::u16string>& lines);

    CString m_fileName;
    // Declared before the sets so that the sets go first when the store is destroyed.
    CQCMLStrings m_mlStrings{CString(u"{}")};
    std::vector<std::unique_ptr<CQualSet>> m_sets;
};
