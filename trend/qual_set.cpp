/*
 * Finds the display rule for a quality code by walking an ordered list and stopping at the first
 * match. Lookup, LookupColor and LookupText go through Match, so moving an entry up or down can
 * change what a code shows. Edits by name use indexOf, which compares exactly, while AddEntry also
 * refuses names that differ just in case. The set owns its entries but not the text table they
 * point to.
 */
#include "trend/qual_set.h"

#include <utility>

CQualSet::CQualSet(const CString& name) : m_name(name) {
    m_entries.reserve(10);
}

CQualSet::~CQualSet() = default;

bool CQualSet::IsStorableName(const CString& name) {
    if (name.IsEmpty()) return false;
    const std::u16string& s = name.str();
    if (s.find_first_of(u"=]\r\n") != std::u16string::npos) return false;
    if (s.front() == u';' || s.front() == u'[') return false;
    // A trimmed copy that is shorter means a blank at one end, which would be lost when the file
    // is read back.
    CString trimmed = name;
    trimmed.Trim();
    return trimmed.GetLength() == name.GetLength();
}

CQualEntry* CQualSet::GetEntry(int index) const {
    return index >= 0 && index < GetEntryCount() ? m_entries[size_t(index)].get() : nullptr;
}

int CQualSet::indexOf(const CString& name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->GetName() == name) return int(i);
    return -1;
}

CQualEntry* CQualSet::FindEntry(const CString& name) const {
    return GetEntry(indexOf(name));
}

bool CQualSet::AddEntry(CQualEntry* entry) {
    if (!entry || !IsStorableName(entry->GetName())) return false;
    // The file compares keys ignoring case: such twins would share one line.
    for (const auto& e : m_entries)
        if (e->GetName().CompareNoCase(entry->GetName()) == 0) return false;
    entry->SetMLStrings(m_mlStrings);
    // Room is made before the entry is wrapped, so a failed allocation throws while the caller
    // still owns it.
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + 10);
    m_entries.emplace_back(entry);
    return true;
}

void CQualSet::RemoveEntry(const CString& name) {
    const int i = indexOf(name);
    if (i >= 0) m_entries.erase(m_entries.begin() + i);
}

void CQualSet::MoveEntryUp(const CString& name) {
    const int i = indexOf(name);
    if (i > 0) std::swap(m_entries[size_t(i)], m_entries[size_t(i - 1)]);
}

void CQualSet::MoveEntryDown(const CString& name) {
    const int i = indexOf(name);
    if (i >= 0 && i + 1 < GetEntryCount()) std::swap(m_entries[size_t(i)], m_entries[size_t(i + 1)]);
}

CQualSet* CQualSet::Copy() const {
    auto* copy = new CQualSet(m_name);
    for (const auto& e : m_entries) {
        // Appended directly: the copy belongs to no store, yet each entry keeps its original's table.
        copy->m_entries.push_back(
            std::make_unique<CQualEntry>(e->GetName(), e->GetDefinition(), e->GetMLStrings()));
    }
    return copy;
}

// An entry with mask 0 and value 0 matches any code and hides those after it, so it belongs last.
// With mask 0xC0 and value 0x40, code 0x44 matches: 0x44 AND 0xC0 is 0x40.
const CQualEntry* CQualSet::Match(DWORD code) const {
    for (const auto& e : m_entries)
        if (e->Matches(code)) return e.get();
    return nullptr;
}

LONG CQualSet::Lookup(DWORD code, LONG defaultLineStyle, bool* noColor, LONG* color) const {
    const CQualEntry* e = Match(code);
    if (noColor) *noColor = e ? e->HasNoColor() : true;
    if (color) *color = e ? e->GetColor() : -1;
    return e ? e->GetLineStyle() : defaultLineStyle;
}

LONG CQualSet::LookupColor(DWORD code) const {
    const CQualEntry* e = Match(code);
    return e ? e->GetColor() : -1;
}

CString CQualSet::LookupText(DWORD code, const CString& defaultText) const {
    const CQualEntry* e = Match(code);
    return e ? e->GetText() : defaultText;
}

void CQualSet::SetMLStrings(CQCMLStrings* mlStrings) {
    m_mlStrings = mlStrings;
    for (auto& e : m_entries)
        e->SetMLStrings(mlStrings);
}
