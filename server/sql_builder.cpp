#include "server/sql_builder.h"

#include "platform/com/com_variant.h"
#include "server/time_conversions.h"

#include <string_view>

using vodid::db::Dialect;

namespace dastrell {
namespace {

bool isIdentStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool isIdentChar(char16_t c) {
    return isIdentStart(c) || (c >= u'0' && c <= u'9');
}

// Reads a quoted part that starts at s[i] with open and ends with close (a doubled close is part of
// the text); i moves past it. False when it does not end or is empty.
bool skipQuoted(std::u16string_view s, size_t& i, char16_t close) {
    size_t start = ++i;
    while (i < s.size()) {
        if (s[i] == 0) return false;
        if (s[i] == close) {
            if (i + 1 < s.size() && s[i + 1] == close) {
                i += 2;
                continue;
            }
            bool empty = i == start;
            ++i;
            return !empty;
        }
        ++i;
    }
    return false;
}

} // namespace

bool isSqlIdentifier(const CString& text, Dialect dialect) {
    std::u16string_view s = text.view();
    bool brackets = dialect == Dialect::SqlServer || dialect == Dialect::Unknown;
    bool backQuotes = dialect == Dialect::MySQL || dialect == Dialect::Unknown;
    size_t i = 0;
    int parts = 0;
    for (;;) {
        if (i >= s.size()) return false;
        char16_t c = s[i];
        if (c == u'"') {
            if (!skipQuoted(s, i, u'"')) return false;
        } else if (c == u'[' && brackets) {
            if (!skipQuoted(s, i, u']')) return false;
        } else if (c == u'`' && backQuotes) {
            if (!skipQuoted(s, i, u'`')) return false;
        } else if (isIdentStart(c)) {
            while (i < s.size() && isIdentChar(s[i]))
                ++i;
        } else {
            return false;
        }
        if (++parts > 4) return false;
        if (i == s.size()) return true;
        if (s[i] != u'.') return false;
        ++i;
    }
}

bool isSingleCondition(const CString& text) {
    std::u16string_view s = text.view();
    constexpr std::u16string_view marker = kUserFilterMarker;
    int depth = 0;
    int markers = 0;
    for (size_t i = 0; i < s.size();) {
        char16_t c = s[i];
        switch (c) {
        case u'\'': {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == u'\\' || s[i] == 0) return false;
                if (s[i] == u'\'') {
                    if (i + 1 < s.size() && s[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                ++i;
            }
            if (!closed) return false;
            break;
        }
        case u'"':
            if (!skipQuoted(s, i, u'"')) return false;
            break;
        case u'[':
            if (!skipQuoted(s, i, u']')) return false;
            break;
        case u'`':
            if (!skipQuoted(s, i, u'`')) return false;
            break;
        case u'/':
            if (s.substr(i, marker.size()) == marker) {
                if (++markers > 1) return false;
                i += marker.size();
            } else if (i + 1 < s.size() && s[i + 1] == u'*') {
                return false;
            } else {
                ++i;
            }
            break;
        case u'-':
            if (i + 1 < s.size() && s[i + 1] == u'-') return false;
            ++i;
            break;
        case u'(':
            ++depth;
            ++i;
            break;
        case u')':
            if (--depth < 0) return false;
            ++i;
            break;
        case u';':
        case u'#':
        case u'$':
        case u'\\':
        case 0:
            return false;
        default:
            if (isIdentStart(c)) {
                while (i < s.size() && isIdentChar(s[i]))
                    ++i;
            } else {
                ++i;
            }
        }
    }
    return depth == 0;
}

CString redactConnectionString(const CString& connectionString) {
    std::u16string_view s = connectionString.view();
    CString out;
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = s.find(u'=', i);
        if (eq == std::u16string_view::npos) {
            out.str().append(s.substr(i));
            break;
        }
        CString key(s.substr(i, eq - i));
        CString name = key;
        name.Trim().MakeUpper();
        out.str().append(s.substr(i, eq + 1 - i));
        size_t j = eq + 1;
        // A value in braces may hold ';' (ODBC's quoting, a doubled '}' inside).
        size_t end = j;
        while (end < s.size() && s[end] == u' ')
            ++end;
        if (end < s.size() && s[end] == u'{') {
            ++end;
            while (end < s.size()) {
                if (s[end] == u'}') {
                    if (end + 1 < s.size() && s[end + 1] == u'}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            size_t semi = s.find(u';', end);
            end = semi == std::u16string_view::npos ? s.size() : semi;
        } else {
            size_t semi = s.find(u';', j);
            end = semi == std::u16string_view::npos ? s.size() : semi;
        }
        bool secret = name == u"PWD" || name == u"PASSWORD";
        if (secret)
            out += u"***";
        else
            out.str().append(s.substr(j, end - j));
        if (end < s.size()) out += u';';
        i = end + 1;
    }
    return out;
}

} // namespace dastrell

using namespace dastrell;

namespace {

CString fromBstr(BSTR s) {
    return s ? CString(s) : CString();
}

// A bound that FmtDateTime wrote as a timestamp literal.
bool isTimestampLiteral(const CString* literal) {
    return literal && literal->view().starts_with(u"{ts '") && literal->view().ends_with(u"'}");
}

// SQLite has no time type: a time column holds ISO text (with or without fractions, a space or "T"
// between date and time), a julian day number (real) or Unix time (integer), and a timestamp literal is
// text, so a plain comparison would compare texts, or a number with a text. This is the column's time as
// a julian day, to be compared with julianday() of the literal, whatever each row holds; it keeps the
// column's index from serving, and is left for a column whose storage is not known.
CString sqliteJulianDay(const CString& column) {
    return u"CASE typeof(" + column + u") WHEN 'integer' THEN julianday(" + column +
           u", 'unixepoch') ELSE julianday(" + column + u") END";
}

// Whether text starts as "YYYY-MM-DD?HH:MM:SS" with digits for the letters and any separator for "?".
bool hasIsoTimeForm(std::u16string_view text) {
    constexpr std::u16string_view picture = u"0000-00-00?00:00:00";
    if (text.size() < picture.size()) return false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char16_t p = picture[i], c = text[i];
        bool ok = p == u'0' ? c >= u'0' && c <= u'9' : p == u'?' || c == p;
        if (!ok) return false;
    }
    return true;
}

// The date ("YYYY-MM-DD") and the whole seconds ("HH:MM:SS") of a timestamp literal.
bool splitTimestampLiteral(const CString& literal, std::u16string_view& date, std::u16string_view& seconds) {
    if (!isTimestampLiteral(&literal)) return false;
    std::u16string_view text = literal.view().substr(5, literal.view().size() - 7);
    if (!hasIsoTimeForm(text)) return false;
    date = text.substr(0, 10);
    seconds = text.substr(11, 8);
    return true;
}

// Julian days of the years 1 to 9999; a number outside them is taken for Unix time.
constexpr double kFirstJulianDay = 1721425.5, kEndJulianDay = 5373484.5;

// The storages whose conditions keep the column bare.
bool knownTimeStorage(TimeStorage storage) {
    return storage == TimeStorage::TextSpace || storage == TimeStorage::TextT ||
           storage == TimeStorage::JulianDay || storage == TimeStorage::UnixTime;
}

} // namespace

// A condition of column against a timestamp literal on SQLite, written for the column's storage so that
// the column stays bare: an index range that holds every row the comparison keeps, and where the
// storage needs it the comparison of both sides as julian days, which makes it exact.
CString CSqlBuilder::timeCondition(const CString& column, const char16_t* op, const CString& literal) const {
    const bool lowerBound = std::u16string_view(op).find(u'>') != std::u16string_view::npos;
    const CString exact = u"julianday(" + column + u")" + op + u"julianday(" + literal + u")";
    std::u16string_view date, seconds;
    switch (GetTimeStorage(column)) {
    case TimeStorage::TextSpace:
    case TimeStorage::TextT: {
        // Texts of one separator sort as their times: the rows from the bound's whole second on, or up to
        // the end of that second ("~" sorts after its fractions); only those of that second need the
        // comparison as times.
        if (!splitTimestampLiteral(literal, date, seconds)) break;
        CString second =
            CString(date) + (GetTimeStorage(column) == TimeStorage::TextT ? u'T' : u' ') + CString(seconds);
        if (lowerBound)
            return column + u" >= '" + second + u"' AND (" + column + u" >= '" + second + u"~' OR " + exact +
                   u")";
        return column + u" < '" + second + u"~' AND (" + column + u" < '" + second + u"' OR " + exact + u")";
    }
    case TimeStorage::JulianDay: {
        // julianday() takes a day number to the nearest millisecond, which a number written from another
        // clock may miss by a step of the double: the index range reaches half a millisecond past the
        // bound.
        if (!isTimestampLiteral(&literal)) break;
        CString ms = u"julianday(" + literal + u") * 86400000.0";
        return column +
               (lowerBound ? u" >= (" + ms + u" - 0.5) / 86400000.0"
                           : u" < (" + ms + u" + 0.5) / 86400000.0") +
               u" AND " + exact;
    }
    case TimeStorage::UnixTime:
        // The bound in Unix seconds, exactly: its julian milliseconds less those of 1970-01-01.
        if (!isTimestampLiteral(&literal)) break;
        return column + op + u"round(julianday(" + literal + u") * 86400000.0 - 210866760000000.0) / 1000.0";
    default:
        break;
    }
    return sqliteJulianDay(column) + op + u"julianday(" + literal + u")";
}

void CSqlBuilder::SetDefinition(const SQuodra& def) {
    m_tableName = fromBstr(def.TableName);
    m_keyField = fromBstr(def.KeyField);
    m_timeField = fromBstr(def.TimeField);
    m_tagNameField = fromBstr(def.TagNameField);
    m_tagName = fromBstr(def.TagName);
    m_qualityField = fromBstr(def.QualityField);
    m_valueField = fromBstr(def.ValueField);
    m_additionalFilter = fromBstr(def.AdditionalFilter);
    m_isSPT = def.IsSPT;
    m_keyStorage = m_timeStorage = TimeStorage::Unknown;
}

void CSqlBuilder::SetDbmsName(const CString& name) {
    m_dbmsName = name;
    m_dialect = vodid::db::dialectFromDbmsName(name.view());
    m_keyStorage = m_timeStorage = TimeStorage::Unknown;
}

bool CSqlBuilder::isOracle() const {
    return m_dbmsName.CompareNoCase(u"Oracle") == 0;
}

bool CSqlBuilder::isSqlServer() const {
    return m_dbmsName.CompareNoCase(u"Microsoft SQL Server") == 0;
}

HRESULT CSqlBuilder::CheckDefinition() const {
    if (!isSqlIdentifier(m_tableName, m_dialect)) return E_QDR_BAD_DEFINITION;
    bool anyColumn = false;
    for (const CString* column :
         {&m_keyField, &m_timeField, &m_qualityField, &m_valueField, &m_tagNameField}) {
        if (column->IsEmpty()) continue;
        if (!isSqlIdentifier(*column, m_dialect)) return E_QDR_BAD_DEFINITION;
        anyColumn = true;
    }
    if (!anyColumn) return E_QDR_BAD_DEFINITION;
    if (!m_additionalFilter.IsEmpty() && !isSingleCondition(m_additionalFilter)) return E_QDR_BAD_DEFINITION;
    return S_OK;
}

void CSqlBuilder::SettleSeparateTimeField(BOOL bUseTimeField) {
    if (m_separateTimeField != -1) return;
    m_separateTimeField =
        (bUseTimeField && !m_keyField.IsEmpty() && !m_timeField.IsEmpty() && m_keyField != m_timeField) ? 1
                                                                                                        : 0;
}

CString CSqlBuilder::SqlStringLiteral(const CString& text) {
    CString out = text;
    out.Replace(u"'", u"''");
    return u"'" + out + u"'";
}

void CSqlBuilder::appendCondition(CString& condition, const CString& text) const {
    bool none = condition.IsEmpty() || condition == u" ";
    condition += none ? u"WHERE " : u" AND ";
    condition += text;
}

CString CSqlBuilder::tagCondition() const {
    if (m_tagNameField.IsEmpty() || m_tagName.IsEmpty()) return CString();
    return m_tagNameField + u" = " + SqlStringLiteral(m_tagName);
}

CString CSqlBuilder::indexHint(const CString& name) const {
    // Index names come from the database's catalog; one that is not a plain name is bracket-quoted.
    CString text = name;
    if (!isSqlIdentifier(name, Dialect::SqlServer) || name.Find(u'.') >= 0) {
        text.Replace(u"]", u"]]");
        text = u"[" + text + u"]";
    }
    return u" WITH (INDEX(" + text + u"))";
}

HRESULT CSqlBuilder::buildSQLRangeString(CString* query, const CString* lower, const CString* upper,
                                         BOOL bUseTimeField, LONG n) {
    if (!query) return E_POINTER;
    query->Empty();
    CString select = u" ", table = u" ", condition = u" ", order = u" ";
    m_columns.value = m_columns.quality = m_columns.tagName = m_columns.time = false;

    SettleSeparateTimeField(bUseTimeField);
    HRESULT hr = CheckDefinition();
    if (FAILED(hr)) return hr;

    bool first = true;
    auto addColumn = [&](const CString& column, const char16_t* alias, bool& flag) {
        if (column.IsEmpty()) return;
        if (!first) select += u", ";
        select += column + alias;
        first = false;
        flag = true;
    };
    addColumn(m_keyField, u" AS KEYFIELD", m_columns.key);
    addColumn(m_timeField, u" AS TIMEFIELD", m_columns.time);
    addColumn(m_qualityField, u" AS QUALITYFIELD", m_columns.quality);
    addColumn(m_valueField, u" AS VALUEFIELD", m_columns.value);
    addColumn(m_tagNameField, u" AS TAGNAMEFIELD", m_columns.tagName);

    if (!m_tableName.IsEmpty()) table = m_tableName;
    if (bUseTimeField && !m_timeIndexName.IsEmpty())
        table += indexHint(m_timeIndexName);
    else if (!bUseTimeField && !m_keyIndexName.IsEmpty())
        table += indexHint(m_keyIndexName);

    const CString& bound = boundColumn(bUseTimeField);
    // On SQLite a time column and a timestamp literal are compared as times.
    auto asTime = [&](const CString* literal) {
        return m_dialect == Dialect::SQLite && isTimestampLiteral(literal);
    };
    auto compared = [&](const char16_t* op, const CString& literal) {
        return asTime(&literal) ? timeCondition(bound, op, literal) : bound + op + literal;
    };
    if (!bound.IsEmpty()) {
        if (!lower) return E_POINTER;
        if (!lower->IsEmpty()) {
            const char16_t* op = n > 0 ? u" < " : (upper ? u" >= " : u" > ");
            condition += u"WHERE " + compared(op, *lower);
        }
        if (upper && !upper->IsEmpty())
            appendCondition(condition, compared(n > 0 ? u" > " : u" <= ", *upper));
    }
    CString tag = tagCondition();
    if (!tag.IsEmpty()) appendCondition(condition, tag);
    if (!m_additionalFilter.IsEmpty()) {
        appendCondition(condition, u"(" + m_additionalFilter + u")");
        int at = condition.Find(kUserFilterMarker);
        if (at >= 0) condition.Delete(at, int(std::char_traits<char16_t>::length(kUserFilterMarker)));
    }

    if (!m_keyField.IsEmpty()) {
        // Within one storage the column's order is its time order; a column of unknown storage is
        // ordered by its times.
        bool timeKey = bound == m_keyField && (asTime(lower) || asTime(upper)) &&
                       !knownTimeStorage(GetTimeStorage(m_keyField));
        order += u"ORDER BY " + (timeKey ? sqliteJulianDay(m_keyField) : m_keyField) +
                 (n > 0 && upper && !upper->IsEmpty() ? u" ASC" : u" DESC");
        if (m_separateTimeField == 1 && n == 0) order += u", " + m_timeField + u" DESC";
    }

    if (select.IsEmpty() || table.IsEmpty()) return E_QDR_BAD_DEFINITION;
    CString text;
    text.Format(u"SELECT %s FROM %s %s %s", select, table, condition, order);
    *query = CString(vodid::db::withRowLimit(text.view(), n, m_dialect));
    return S_OK;
}

const CString& CSqlBuilder::boundColumn(BOOL bUseTimeField) {
    SettleSeparateTimeField(bUseTimeField);
    if (m_separateTimeField == 1) bUseTimeField = FALSE;
    return bUseTimeField ? m_timeField : m_keyField;
}

CString CSqlBuilder::TimeStorageToDetect(const CString* lower, const CString* upper, BOOL bUseTimeField) {
    if (m_dialect != Dialect::SQLite || !(isTimestampLiteral(lower) || isTimestampLiteral(upper)))
        return CString();
    const CString& column = boundColumn(bUseTimeField);
    return GetTimeStorage(column) == TimeStorage::Unknown ? column : CString();
}

HRESULT CSqlBuilder::BuildTimeStorageQuery(const CString& column, CString* query) const {
    query->Empty();
    HRESULT hr = CheckDefinition();
    if (FAILED(hr)) return hr;
    if (column.IsEmpty() || (column != m_keyField && column != m_timeField)) return E_INVALIDARG;
    query->Format(u"SELECT typeof(%s) AS STORAGE, substr(%s, 1, 19) AS TEXTFORM, %s + 0.0 AS NUMBER FROM %s "
                  u"WHERE %s IS NOT NULL LIMIT 1",
                  column, column, column, m_tableName, column);
    return S_OK;
}

TimeStorage CSqlBuilder::ClassifyTimeStorage(const CString& type, const CString& text, double number) {
    if (type == u"text" && hasIsoTimeForm(text.view())) {
        if (text.view()[10] == u' ') return TimeStorage::TextSpace;
        if (text.view()[10] == u'T') return TimeStorage::TextT;
    }
    // A column of TIMESTAMP type keeps a julian day that is a whole number as an integer.
    if (type == u"real" || type == u"integer")
        return number >= kFirstJulianDay && number < kEndJulianDay ? TimeStorage::JulianDay
                                                                   : TimeStorage::UnixTime;
    return TimeStorage::Other;
}

void CSqlBuilder::SetTimeStorage(const CString& column, TimeStorage storage) {
    if (column.IsEmpty()) return;
    if (column == m_keyField) m_keyStorage = storage;
    if (column == m_timeField) m_timeStorage = storage;
}

TimeStorage CSqlBuilder::GetTimeStorage(const CString& column) const {
    if (column.IsEmpty()) return TimeStorage::Unknown;
    if (column == m_keyField) return m_keyStorage;
    if (column == m_timeField) return m_timeStorage;
    return TimeStorage::Unknown;
}

void CSqlBuilder::FmtDateTime(CString* literal, const VARIANT& value) {
    literal->Empty();
    if (value.vt == VT_DATE) {
        FILETIME ft{};
        if (SUCCEEDED(variantDateToFileTime(value.date, &ft))) formatTimestampLiteral(ft, literal);
        return;
    }
    if (value.vt == VT_BSTR) {
        *literal = value.bstrVal ? CString(value.bstrVal) : CString();
        return;
    }
    CComVariant text;
    if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) && text.bstrVal)
        *literal = CString(text.bstrVal);
}

HRESULT CSqlBuilder::FmtDateTimePair(CString* query, const VARIANT& lower, const VARIANT& upper,
                                     BOOL bUseTimeField, LONG n) {
    CString lo, hi;
    FmtDateTime(&lo, lower);
    FmtDateTime(&hi, upper);
    return buildSQLRangeString(query, &lo, &hi, bUseTimeField, n);
}

HRESULT CSqlBuilder::BuildMaxQuery(CString* query) {
    query->Empty();
    HRESULT hr = CheckDefinition();
    if (FAILED(hr)) return hr;
    CString select, condition;
    m_maxValueAlias = false;
    if (!m_keyField.IsEmpty()) {
        select = u"MAX(" + m_keyField + u")" + u" AS MAXVALUE ";
        m_maxValueAlias = true;
    }
    if (m_isSPT) {
        CString tag = tagCondition();
        if (!tag.IsEmpty()) condition = u"WHERE " + tag;
    }
    if (!m_additionalFilter.IsEmpty()) {
        int at = m_additionalFilter.Find(kUserFilterMarker);
        CString stored = at >= 0 ? m_additionalFilter.Left(at) : m_additionalFilter;
        CString trimmed = stored;
        if (!trimmed.Trim().IsEmpty()) appendCondition(condition, u"(" + stored + u")");
    }
    query->Format(u"SELECT %s FROM %s %s", select, m_tableName, condition);
    return S_OK;
}

HRESULT CSqlBuilder::BuildMinMaxQuery(CString* query) {
    query->Empty();
    HRESULT hr = CheckDefinition();
    if (FAILED(hr)) return hr;
    CString select, condition;
    m_minValueAlias = m_maxValueAlias = false;
    if (!m_keyField.IsEmpty()) {
        select = u"MIN(" + m_keyField + u") AS MINVALUE, " + u"MAX(" + m_keyField + u") AS MAXVALUE ";
        m_minValueAlias = m_maxValueAlias = true;
    }
    if (m_isSPT) {
        CString tag = tagCondition();
        if (!tag.IsEmpty()) condition = u"WHERE " + tag;
    }
    int at = m_additionalFilter.Find(kUserFilterMarker);
    if (at >= 0) {
        CString rest = m_additionalFilter;
        rest.Delete(at, int(std::char_traits<char16_t>::length(kUserFilterMarker)));
        rest.Trim();
        if (!rest.IsEmpty()) appendCondition(condition, u"(" + rest + u")");
    }
    query->Format(u"SELECT %s FROM %s %s", select, m_tableName, condition);
    return S_OK;
}

void CSqlBuilder::ChooseIndexes(const std::vector<CIndexColumn>& rows) {
    ClearIndexes();
    CString prefix = m_tagNameField.IsEmpty() ? CString() : m_tagNameField + u"+";
    CString keyPattern = prefix + m_keyField;
    CString timePattern = prefix + m_timeField;
    keyPattern.MakeUpper();
    timePattern.MakeUpper();
    CString accumulator;
    for (const CIndexColumn& row : rows) {
        if (row.ordinalPosition == 1)
            accumulator.Empty();
        else if (row.ordinalPosition > 1)
            accumulator += u"+";
        accumulator += row.columnName;
        accumulator.MakeUpper();
        if (accumulator == keyPattern) m_keyIndexName = row.indexName;
        if (accumulator == timePattern) m_timeIndexName = row.indexName;
    }
}
