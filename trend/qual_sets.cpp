/*
 * Loads the quality sets and their multi-language texts from one profile file, creating that file
 * with default content when it does not exist, and writes them back on request. The constructor
 * settles the path, creates the file if needed and then calls Load. AddSet and edits to a set stay
 * in memory until SaveSet or Save, whereas DeleteSet and RenameSet remove the old section from the
 * file at once. All sets share the one text table held here, so their entries carry a pointer into
 * this object. Names are found by exact comparison but checked for clashes ignoring case, as the
 * file does.
 */
#include "trend/qual_sets.h"

#include "engine/core/value_format.h"
#include "platform/base/ini_file.h"
#include "platform/base/text_convert.h"

#include <cerrno>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t kTextsSection[] = u"MLStrings";
constexpr char16_t kEmptyMarker[] = u"(Empty)";
// The table finds a text by a linear search, so a file of endless text lines would take quadratic
// time to load; real files hold a few texts per key and language.
constexpr size_t kMaxTextLines = 8192;

// Gives the form used as a key in the hash sets and maps below, so that names differing just in
// case collide there.
std::u16string folded(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        c = vodid::toLowerChar(c);
    return out;
}

// This section name is reserved: Load reads it as the text table, so a set of that name would not
// come back as a set.
bool isTextsSection(const CString& name) {
    return name.CompareNoCase(kTextsSection) == 0;
}

bool hasLineBreak(const CString& text) {
    return text.str().find_first_of(u"\r\n") != std::u16string::npos;
}

// The lines as the double-zero list that WritePrivateProfileSectionW takes.
std::u16string sectionList(const std::vector<CString>& lines) {
    std::u16string list;
    for (const auto& line : lines) {
        list += line.str();
        // The zero ends one line and the one after the loop ends the list: "A=1" and "B=2" become
        // A=1, 0, B=2, 0, 0.
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// A new file: every byte of it is written or the file is removed again; an existing file is kept.
void createFile(const std::string& path, const std::string& bytes) {
    // O_EXCL joins the existence check and the creation in one step, so a file that another
    // process made after the caller's stat is left alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write stored nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure; otherwise the loop could spin without progress.
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // close stands first so that it runs even after a failed write, and its own error, which may
    // report a late write failure, counts too.
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(path.c_str());
}

} // namespace

CQualSets::CQualSets(const CString& path) : m_fileName(QualityFileFor(path)) {
    const std::string file = vodid::toUtf8(m_fileName.str());
    struct stat st {};
    // Just a missing file is created. Another stat error, such as a denied directory, leaves the
    // disk untouched and Load still runs.
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) createFile(file, DefaultFileBytes());
    Load();
}

CQualSets::~CQualSets() = default;

// Replaces the last part of the path by the quality file's name. Trailing blanks and separators go
// first, so "/data/plant/" and "/data/plant" both give "/data/VodidQuality.dat". A path without a
// separator gives the bare file name.
CString CQualSets::QualityFileFor(const CString& path) {
    std::u16string s = path.str();
    while (!s.empty() && (vodid::isSpaceChar(s.back()) || s.back() == u'/' || s.back() == u'\\'))
        s.pop_back();
    const size_t cut = s.find_last_of(u"/\\");
    if (cut == std::u16string::npos) return CString(u"VodidQuality.dat");
    return CString(s.substr(0, cut + 1) + u"VodidQuality.dat");
}

const std::string& CQualSets::DefaultFileBytes() {
    // Built once, on first use. The last text is split into two literals because "c" is a hex
    // digit and would otherwise be read as part of the escape before it. In each set the entry
    // with mask 0 comes last, as it matches any code.
    static const std::string bytes = [] {
        // One byte per character: the last text is "Emp\xEA" "ch\xE9" in the 8-bit code page.
        static const char* const lines[] = {
            "[Default]",
            "OPCGood=0x000000C3,0x000000C0,0,-1,{Good}",
            "KSGood=0xFFFFFFFF,0x00000000,0,-1,{Good}",
            "Other=0x00000000,0x00000000,2,-1,{Bad}",
            "[OPC]",
            "OPCGood=0x000000C0,0x000000C0,0,-1,{Good}",
            "OPCWarn=0x000000C0,0x00000040,1,-1,{Uncertain}",
            "Other=0x00000000,0x00000000,2,-1,{Bad}",
            "[KS7]",
            "KSGood=0xFFFFFFFF,0x00000000,0,-1,{Good}",
            "Other=0x00000000,0x00000000,2,-1,{Bad}",
            "[MLStrings]",
            "S1=Good,1033,0,Good",
            "S2=Good,1031,0,Gut",
            "S3=Good,1036,0,Bon",
            "S4=Bad,1033,0,Bad",
            "S5=Bad,1031,0,Schlecht",
            "S6=Bad,1036,0,Mauvais",
            "S7=Uncertain,1033,0,Uncertain",
            "S8=Uncertain,1031,0,Unsicher",
            "S9=Uncertain,1036,0,Incertain",
            "S10=Inhibited,1033,0,Inhibited",
            "S11=Inhibited,1031,0,Gehemmt",
            "S12=Inhibited,1036,0,Emp\xEA"
            "ch\xE9",
        };
        std::string all;
        for (const char* line : lines)
            all.append(line).append("\r\n");
        return all;
    }();
    return bytes;
}

CQualSet* CQualSets::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? m_sets[size_t(index)].get() : nullptr;
}

CQualSet* CQualSets::FindSet(const CString& name) const {
    if (name.IsEmpty()) return nullptr;
    for (const auto& set : m_sets)
        if (set->GetName() == name) return set.get();
    return nullptr;
}

// Takes ownership just when it returns true; a refused set stays with the caller.
bool CQualSets::AddSet(CQualSet* set) {
    if (!set || !CQualSet::IsStorableName(set->GetName()) || isTextsSection(set->GetName())) return false;
    // The file compares section names ignoring case: such twins would share one section.
    for (const auto& s : m_sets)
        if (s->GetName().CompareNoCase(set->GetName()) == 0) return false;
    // Replaces the table in the set and its entries, so stored keys are from now on looked up in
    // this store's texts.
    set->SetMLStrings(&m_mlStrings);
    m_sets.emplace_back(set);
    return true;
}

void CQualSets::DeleteSet(const CString& name) {
    if (name.IsEmpty()) return;
    for (auto it = m_sets.begin(); it != m_sets.end(); ++it) {
        if ((*it)->GetName() != name) continue;
        m_sets.erase(it);
        // A null key removes the whole section. The loop ends here because the erase has made the
        // iterator invalid.
        WritePrivateProfileStringW(name, nullptr, nullptr, m_fileName);
        return;
    }
}

bool CQualSets::RenameSet(const CString& oldName, const CString& newName) {
    if (oldName.IsEmpty() || newName.IsEmpty() || FindSet(newName)) return false;
    if (!CQualSet::IsStorableName(newName) || isTextsSection(newName)) return false;
    CQualSet* set = FindSet(oldName);
    if (!set) return false;
    // The set itself is left out of the comparison, so a change of case such as "pump" to "Pump"
    // is allowed. The identical name was already refused above.
    for (const auto& s : m_sets)
        if (s.get() != set && s->GetName().CompareNoCase(newName) == 0) return false;
    // Done before SetName, because oldName may refer to the set's own name and would then change
    // with it. The section under the new name appears with the next SaveSet or Save.
    WritePrivateProfileStringW(oldName, nullptr, nullptr, m_fileName);
    set->SetName(newName);
    return true;
}

// With "pump1" and "Pump3" present, the base "Pump" gives "Pump2", since case is ignored as in
// AddSet. The name is not reserved, and the result is empty when 1 to 999 are all taken.
CString CQualSets::MakeUniqueName(const CString& base) const {
    const CString stem = base.IsEmpty() ? CString(u"NewSet") : base;
    std::unordered_set<std::u16string> taken;
    for (const auto& s : m_sets)
        taken.insert(folded(s->GetName().str()));
    for (int i = 1; i <= 999; ++i) {
        CString candidate;
        candidate.Format(u"%s%d", stem, i);
        if (!taken.count(folded(candidate.str()))) return candidate;
    }
    return CString();
}

// One set's section: its entries, or the line "(Empty)". A set the file cannot hold keeps its old
// section rather than losing it (false).
bool CQualSets::writeSet(const CQualSet& set) {
    const CString& name = set.GetName();
    if (!CQualSet::IsStorableName(name) || isTextsSection(name)) return false;
    // The marker line keeps the section in the file, so an empty set is still there after the next
    // Load, which skips the line for want of "=".
    if (set.GetEntryCount() == 0)
        return WritePrivateProfileSectionW(name, sectionList({CString(kEmptyMarker)}).c_str(), m_fileName) !=
               0;
    // One line per entry name; of two entries that the file would take for one key the later wins.
    std::vector<CString> lines;
    std::unordered_map<std::u16string, size_t> lineOf;
    for (int i = 0; i < set.GetEntryCount(); ++i) {
        const CQualEntry* e = set.GetEntry(i);
        const CString definition = e->GetDefinition();
        // Checked for all entries before the section is deleted, so a refusal leaves the old
        // section whole. A line break would split one definition into two lines.
        if (!CQualSet::IsStorableName(e->GetName()) || hasLineBreak(definition)) return false;
        const CString line = e->GetName() + CString(u"=") + definition;
        auto [at, added] = lineOf.emplace(folded(e->GetName().str()), lines.size());
        if (added)
            lines.push_back(line);
        else
            lines[at->second] = line;
    }
    // Deleted first, so that the section is written again at the end of the file.
    bool ok = WritePrivateProfileStringW(name, nullptr, nullptr, m_fileName) != 0;
    // The write stands before ok so that it runs even when the deletion reported a failure.
    return WritePrivateProfileSectionW(name, sectionList(lines).c_str(), m_fileName) && ok;
}

bool CQualSets::SaveSet(const CString& name) {
    const CQualSet* set = FindSet(name);
    return set && writeSet(*set);
}

bool CQualSets::Save() {
    bool ok = true;
    // writeSet stands before ok, so one set that fails does not keep the rest from being written.
    for (const auto& set : m_sets)
        ok = writeSet(*set) && ok;

    if (m_mlStrings.getCount() == 0)
        return WritePrivateProfileSectionW(kTextsSection, sectionList({CString(kEmptyMarker)}).c_str(),
                                           m_fileName) &&
               ok;
    std::vector<CString> lines;
    // All text lines are built and checked before the old section is deleted; one line break keeps
    // the old texts and gives false, though the sets above have been written by then.
    bool fits = true;
    for (int i = 0; i < m_mlStrings.getCount(); ++i) {
        const CQCMLString* s = m_mlStrings.getAt(i);
        CString line;
        // The numbers are given afresh by position and merely keep the keys distinct. The text
        // comes last so that its commas survive: loadTexts splits at the first three.
        line.Format(u"S%d=%s,%d,%d,%s", i + 1, s->getKey(), s->getLocale(), s->getRole(), s->getText());
        fits = fits && !hasLineBreak(line);
        lines.push_back(line);
    }
    if (!fits) return false;
    ok = WritePrivateProfileStringW(kTextsSection, nullptr, nullptr, m_fileName) && ok;
    return WritePrivateProfileSectionW(kTextsSection, sectionList(lines).c_str(), m_fileName) && ok;
}

void CQualSets::Load() {
    // Pointers obtained from GetAt or FindSet end here. The text table is not emptied; loadTexts
    // files into it.
    m_sets.clear();
    std::vector<vodid::ProfileSection> sections = vodid::readProfileSections(m_fileName);
    // A first section without a name stops the load, leaving no sets and reading no texts.
    if (sections.empty() || sections.front().name.empty()) return;
    for (auto& section : sections) {
        const CString name(section.name);
        // The texts may come after the sets that use them: an entry keeps its key and asks the
        // table when GetText is called.
        if (isTextsSection(name)) {
            loadTexts(section.lines);
            continue;
        }
        // The file holds each name once (ignoring case), so only the form of the name is checked here.
        if (!CQualSet::IsStorableName(name)) continue;
        auto set = std::make_unique<CQualSet>(name);
        std::unordered_set<std::u16string> entryNames;
        for (const auto& line : section.lines) {
            const size_t eq = line.find(u'=');
            if (eq == std::u16string::npos || eq == 0) continue; // "(Empty)" and other lines
            CString entryName(std::u16string_view(line).substr(0, eq));
            entryName.Trim();
            CString definition(std::u16string_view(line).substr(eq + 1));
            definition.Trim();
            // The first of two names equal but for case is kept. The form is tested first, so an
            // unusable name is not noted as taken.
            if (!CQualSet::IsStorableName(entryName) || !entryNames.insert(folded(entryName.str())).second)
                continue;
            set->m_entries.push_back(std::make_unique<CQualEntry>(entryName, definition, &m_mlStrings));
        }
        // The entries have the table already; this gives it to the set itself, which AddEntry
        // passes on to later entries.
        set->SetMLStrings(&m_mlStrings);
        m_sets.push_back(std::move(set));
    }
}

void CQualSets::loadTexts(const std::vector<std::u16string>& lines) {
    // The limit counts lines read, including those skipped as malformed; the lines after it are
    // ignored.
    for (size_t i = 0; i < lines.size() && i < kMaxTextLines; ++i) {
        const std::u16string& line = lines[i];
        // "S<n>=key,locale,role,text": the part before "=" is not used; the text may hold commas.
        const size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) continue;
        std::u16string_view rest = std::u16string_view(line).substr(eq + 1);
        std::u16string_view fields[3];
        bool ok = true;
        // Cuts one field per comma: "Good,1031,0,Gut" gives "Good", "1031" and "0" and leaves
        // "Gut" in rest. An empty field or a missing comma drops the line, while an empty text
        // after the third comma is accepted. The views point into line and need no copies.
        for (auto& field : fields) {
            const size_t comma = rest.find(u',');
            if (comma == std::u16string_view::npos || comma == 0) {
                ok = false;
                break;
            }
            field = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
        if (!ok) continue;
        // A view into the line has no zero at its end, so the field is copied to get a terminated
        // string for ParseLong.
        const LONG locale = ParseLong(std::u16string(fields[1]).c_str());
        const LONG role = ParseLong(std::u16string(fields[2]).c_str());
        m_mlStrings.set(CString(fields[0]), locale, role, CString(rest));
    }
}
