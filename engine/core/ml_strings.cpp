/*
 * Finds, edits and persists texts by key, locale and role in one vector searched from the front,
 * so the order of entries can decide which text is found. Keys passed to set, Delete and copyId
 * lose their delimiters before comparison, and get strips those that are identifiers; addEntry and
 * merge compare keys as stored. Loading empties the table and sends each child through addEntry.
 * The current locale and role are process-wide values that lookups do not consult: callers pass
 * both in.
 */
#include "engine/core/ml_strings.h"

#include "engine/core/debug_trace.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

namespace {
int g_currentLocale = 0;
int g_currentRole = 0;
} // namespace

int CQCMLStrings::getCurrentLocale() {
    return g_currentLocale;
}
void CQCMLStrings::setCurrentLocale(int locale) {
    g_currentLocale = locale;
}
int CQCMLStrings::getCurrentRole() {
    return g_currentRole;
}
void CQCMLStrings::setCurrentRole(int role) {
    g_currentRole = role;
}

CQCMLStrings::CQCMLStrings(const CString& delimiters) : m_delimiters(delimiters) {}

CQCMLStrings::~CQCMLStrings() = default;

bool CQCMLStrings::isId(const CString& text) const {
    // With fewer than two delimiter characters the table recognises no identifiers.
    if (m_delimiters.GetLength() < 2 || text.IsEmpty()) return false;
    return text.GetAt(0) == m_delimiters.GetAt(0) &&
           text.GetAt(text.GetLength() - 1) == m_delimiters.GetAt(1);
}

CString CQCMLStrings::strip(const CString& key) const {
    if (m_delimiters.GetLength() < 2) return key;
    const std::u16string& s = key.str();
    const char16_t open = m_delimiters.GetAt(0);
    const char16_t close = m_delimiters.GetAt(1);
    size_t begin = 0;
    size_t end = s.size();
    // Repeated and unpaired delimiters go too: with "{}", both "{{A}" and "A}" become "A".
    while (begin < end && s[begin] == open)
        ++begin;
    while (end > begin && s[end - 1] == close)
        --end;
    return CString(s.substr(begin, end - begin));
}

void CQCMLStrings::append(std::unique_ptr<CQCMLString> entry) {
    // The list grows in steps of 10 entries.
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + 10);
    m_entries.push_back(std::move(entry));
}

void CQCMLStrings::set(const CString& key, int locale, int role, const CString& text) {
    const CString k = strip(key);
    for (auto& e : m_entries) {
        // Here -1 is an ordinary value, not a wildcard: setting locale 9 leaves an entry with
        // locale -1 alone.
        if (e->getKey() == k && e->getLocale() == locale && e->getRole() == role) {
            e->setText(text);
            return;
        }
    }
    append(std::make_unique<CQCMLString>(k, locale, role, text));
}

CString CQCMLStrings::get(const CString& key, int locale, int role) const {
    CString k = key;
    // Stays true when the table has no usable delimiters, so a miss then gives empty text, not the
    // key.
    bool delimited = true;
    if (m_delimiters.GetLength() >= 2) {
        delimited = isId(key);
        if (delimited) k = strip(key);
    }
    const CQCMLString* anyLocale = nullptr;  // first entry of the key
    const CQCMLString* sameLocale = nullptr; // first entry of the key whose locale fits
    for (const auto& e : m_entries) {
        if (e->getKey() != k) continue;
        if (!anyLocale) anyLocale = e.get();
        if (e->getLocale() != -1 && e->getLocale() != locale) continue;
        if (!sameLocale) sameLocale = e.get();
        // The first fit wins, even a -1 entry ahead of an exact one. With entries (locale 7, role
        // 1) and (locale -1, role 2), asking for locale 9, role 3 fits neither fully; the second
        // becomes sameLocale and its text is returned.
        if (e->getRole() == -1 || e->getRole() == role) return e->getText();
    }
    if (sameLocale) return sameLocale->getText();
    if (anyLocale) return anyLocale->getText();
    return delimited ? CString() : key;
}

void CQCMLStrings::Delete(const CString& key, int locale, int role) {
    try {
        const CString k = strip(key);
        for (size_t i = 0; i < m_entries.size();) {
            const CQCMLString& e = *m_entries[i];
            // After an erase the next entry slides into slot i, so i advances only when nothing
            // was removed.
            if (e.getKey() == k && (locale == -2 || e.getLocale() == locale) &&
                (role == -2 || e.getRole() == role))
                m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(i));
            else
                ++i;
        }
    } catch (...) {
        QCTrace(u"Vodid - caught exception in CQCMLStrings::Delete()\n");
    }
}

void CQCMLStrings::addEntry(CQCMLString* entry, bool overwrite) {
    if (!entry) return;
    // Held from the start, so the paths that do not append delete the entry.
    std::unique_ptr<CQCMLString> owned(entry);
    CQCMLString* anyRole = nullptr;
    for (auto& e : m_entries) {
        if (e->getKey() != owned->getKey() || e->getLocale() != owned->getLocale()) continue;
        if (e->getRole() == owned->getRole()) {
            if (overwrite) e->setText(owned->getText());
            return;
        }
        // Only remembered for now, because an entry with the exact role may still follow and takes
        // precedence.
        if (!anyRole && e->getRole() == -1) anyRole = e.get();
    }
    // Adding (locale 9, role 2, "X") to a lone (locale 9, role -1, "Y") leaves the single entry
    // (locale 9, role 2, "X").
    if (overwrite && anyRole) {
        anyRole->setText(owned->getText());
        anyRole->setRole(owned->getRole());
        return;
    }
    append(std::move(owned));
}

void CQCMLStrings::merge(const CQCMLStrings& other) {
    if (&other == this) return;
    // addEntry takes ownership, so it is given a copy and the other table keeps its entry.
    for (const auto& e : other.m_entries)
        addEntry(new CQCMLString(*e), false);
}

bool CQCMLStrings::copyId(const CString& sourceKey, const CString& destinationKey, CQCMLStrings* target) {
    if (sourceKey.IsEmpty() || destinationKey.IsEmpty() || sourceKey == destinationKey) return false;
    if (!target) target = this;
    const CString source = strip(sourceKey);
    const CString destination = strip(destinationKey);
    bool copied = false;
    // Entries that set appends to this table lie past the count taken here.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_entries[i]->getKey() != source) continue;
        const CQCMLString e = *m_entries[i]; // set may move the entries of this table
        target->set(destination, e.getLocale(), e.getRole(), e.getText());
        copied = true;
    }
    return copied;
}

void CQCMLStrings::removeBadEntries() {
    // Entries are marked first and removed later, so two entries whose keys are each other's texts
    // both go.
    std::vector<bool> bad(m_entries.size(), false);
    int badCount = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        for (size_t j = 0; j < m_entries.size(); ++j) {
            // An entry whose text equals its own key is not bad on that account.
            if (i != j && m_entries[i]->getKey() == m_entries[j]->getText()) {
                bad[i] = true;
                ++badCount;
                QCTrace(u"Vodid: Found bad string with id=%s\n", m_entries[i]->getKey());
                break;
            }
        }
    }
    if (badCount > 1) QCTrace(u"Vodid: %d bad strings - sorting...\n", badCount);
    QCTrace(u"Vodid: removing bad entries...\n");
    // Going backwards keeps the indexes in bad valid for the entries still to be checked.
    for (size_t i = m_entries.size(); i-- > 0;)
        if (bad[i]) m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(i));
    QCTrace(u"Vodid: string cleanup completed...\n");
}

void CQCMLStrings::readProperties(CQCPropertyNode* node) {
    removeAll();
    QCReadNumberedChildren(node, u"MLString", [this](CQCPropertyNode* child) {
        // These placeholders remain wherever the child has no value.
        auto* entry = new CQCMLString(CString(u"Temp"), -1, -1, CString(u"None"));
        entry->readProperties(child);
        // With overwrite, a later child replaces the text of an earlier one with the same key,
        // locale and role.
        addEntry(entry, true);
        return true;
    });
}

void CQCMLStrings::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    QCWriteNumberedChildren(node, u"MLString", getCount(), [this](int i, CQCPropertyNode* child) {
        m_entries[static_cast<size_t>(i)]->writeProperties(child);
    });
}
