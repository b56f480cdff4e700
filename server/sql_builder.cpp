#include "server/sql_builder.h"

#include "platform/com/com_variant.h"
#include "server/time_conversions.h"

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

using vodid::db::Dialect;

namespace dastrell {} // namespace dastrell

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

namespace {

// A whole number of at most 18 digits (it fits 64 bits), as the poll writes an integer key.
bool isIntegerLiteral(std::u16string_view text, LONGLONG* value) {
    size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 18) return false; // 18 digits always fit
    LONGLONG v = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9') return false;
        v = v * 10 + (text[k] - u'0');
    }
    *value = i ? -v : v;
    return true;
}

} // namespace

CString CSqlBuilder::BoundPlacer::literal(const CString& literal) const {
    if (!parameters) return literal;
    LONGLONG number = 0;
    if (isTimestampLiteral(&literal)) {
        // The time as the literal's text: SQLite compares it as text, the others take it as a timestamp.
        CString text(literal.view().substr(5, literal.view().size() - 7));
        parameters->push_back({dialect == Dialect::SQLite ? vodid::db::adVarWChar : vodid::db::adDBTimeStamp,
                               CComVariant(text.str().c_str())});
    } else if (isIntegerLiteral(literal.view(), &number)) {
        if (number >= INT32_MIN && number <= INT32_MAX)
            parameters->push_back({vodid::db::adInteger, CComVariant(int(number))});
        else
            parameters->push_back({vodid::db::adBigInt, CComVariant(number)});
    } else {
        return literal;
    }
    return u"?";
}

CString CSqlBuilder::BoundPlacer::text(const CString& text) const {
    if (!parameters) return u"'" + text + u"'";
    parameters->push_back({vodid::db::adVarWChar, CComVariant(text.str().c_str())});
    return u"?";
}

// A condition of column against a timestamp literal on SQLite, written for the column's storage so that
// the column stays bare: an index range that holds every row the comparison keeps, and where the
// storage needs it the comparison of both sides as julian days, which makes it exact.
CString CSqlBuilder::timeCondition(const CString& column, const char16_t* op, const CString& literal,
                                   const BoundPlacer& place) const {
    const bool lowerBound = std::u16string_view(op).find(u'>') != std::u16string_view::npos;
    auto exact = [&] {
        return u"julianday(" + column + u")" + op + u"julianday(" + place.literal(literal) + u")";
    };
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
        if (lowerBound) {
            CString from = column + u" >= " + place.text(second);
            CString past = u" AND (" + column + u" >= " + place.text(second + u"~");
            return from + past + u" OR " + exact() + u")";
        }
        CString to = column + u" < " + place.text(second + u"~");
        CString before = u" AND (" + column + u" < " + place.text(second);
        return to + before + u" OR " + exact() + u")";
    }
    case TimeStorage::JulianDay: {
        // julianday() takes a day number to the nearest millisecond, which a number written from another
        // clock may miss by a step of the double: the index range reaches half a millisecond past the
        // bound.
        if (!isTimestampLiteral(&literal)) break;
        CString ms = u"julianday(" + place.literal(literal) + u") * 86400000.0";
        CString range = column + (lowerBound ? u" >= (" + ms + u" - 0.5) / 86400000.0"
                                             : u" < (" + ms + u" + 0.5) / 86400000.0");
        return range + u" AND " + exact();
    }
    case TimeStorage::UnixTime:
        // The bound in Unix seconds, exactly: its julian milliseconds less those of 1970-01-01.
        if (!isTimestampLiteral(&literal)) break;
        return column + op + u"round(julianday(" + place.literal(literal) +
               u") * 86400000.0 - 210866760000000.0) / 1000.0";
    default:
        break;
    }
    return sqliteJulianDay(column) + op + u"julianday(" + place.literal(literal) + u")";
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
    m_dbmsKnown = true;
    m_dialect = vodid::db::dialectFromDbmsName(name.view());
    m_keyStorage = m_timeStorage = TimeStorage::Unknown;
}

bool CSqlBuilder::isOracle() const {
    return m_dbmsName.CompareNoCase(u"Oracle") == 0;
}

bool CSqlBuilder::isSqlServer() const {
    return m_dbmsName.CompareNoCase(u"Microsoft SQL Server") == 0;
}

namespace {

constexpr int kMarkerLength = int(std::char_traits<char16_t>::length(kUserFilterMarker));

// The filter as the range and minimum/maximum queries use it (the first marker deleted), and its part
// before the marker that the maximum query uses (empty without a marker).
std::pair<CString, CString> filterUses(const CString& filter) {
    CString whole = filter, stored;
    int at = filter.Find(kUserFilterMarker);
    if (at >= 0) {
        whole.Delete(at, kMarkerLength);
        stored = filter.Left(at);
    }
    return {whole, stored};
}

bool isBlank(const CString& text) {
    CString t = text;
    return t.Trim().IsEmpty();
}

} // namespace

HRESULT CSqlBuilder::checkFor(Dialect dialect) const {
    if (!isSqlIdentifier(m_tableName, dialect)) return E_QDR_BAD_DEFINITION;
    bool anyColumn = false;
    for (const CString* column :
         {&m_keyField, &m_timeField, &m_qualityField, &m_valueField, &m_tagNameField}) {
        if (column->IsEmpty()) continue;
        if (!isSqlIdentifier(*column, dialect)) return E_QDR_BAD_DEFINITION;
        anyColumn = true;
    }
    if (!anyColumn) return E_QDR_BAD_DEFINITION;
    if (m_additionalFilter.IsEmpty()) return S_OK;
    auto [whole, stored] = filterUses(m_additionalFilter);
    if (!isSqlCondition(whole, dialect)) return E_QDR_BAD_DEFINITION;
    if (!isBlank(stored) && !isSqlCondition(stored, dialect)) return E_QDR_BAD_DEFINITION;
    return S_OK;
}

HRESULT CSqlBuilder::CheckDefinition() const {
    const CString* texts[] = {&m_tableName,    &m_keyField,   &m_timeField,       &m_tagNameField,
                              &m_qualityField, &m_valueField, &m_additionalFilter};
    static_assert(std::size(texts) == std::tuple_size_v<decltype(m_checked.texts)>);
    bool same = m_checked.valid && m_checked.dialect == m_dialect && m_checked.dbmsKnown == m_dbmsKnown;
    for (size_t i = 0; same && i < std::size(texts); ++i)
        same = m_checked.texts[i] == *texts[i];
    if (same) return m_checked.verdict;

    HRESULT verdict = E_QDR_BAD_DEFINITION;
    if (m_dbmsKnown) {
        verdict = checkFor(m_dialect);
    } else {
        // Names and quotes differ by system: acceptable when one of them takes the definition; the
        // queries are checked again for the connected one.
        for (Dialect d : {Dialect::Unknown, Dialect::SqlServer, Dialect::MySQL})
            if (SUCCEEDED(verdict = checkFor(d))) break;
    }
    for (size_t i = 0; i < std::size(texts); ++i)
        m_checked.texts[i] = *texts[i];
    m_checked.dialect = m_dialect;
    m_checked.dbmsKnown = m_dbmsKnown;
    m_checked.verdict = verdict;
    m_checked.valid = true;
    return verdict;
}

HRESULT CSqlBuilder::checkBeforeBuilding() const {
    if (!m_dbmsKnown) return E_UNEXPECTED;
    return CheckDefinition();
}

void CSqlBuilder::SettleSeparateTimeField(BOOL bUseTimeField) {
    if (m_separateTimeField != -1) return;
    m_separateTimeField =
        (bUseTimeField && !m_keyField.IsEmpty() && !m_timeField.IsEmpty() && m_keyField != m_timeField) ? 1
                                                                                                        : 0;
}

CString CSqlBuilder::SqlStringLiteral(const CString& text, Dialect dialect) {
    CString out = text;
    out.Replace(u"'", u"''");
    if (dialect == Dialect::MySQL) out.Replace(u"\\", u"\\\\");
    return u"'" + out + u"'";
}

void CSqlBuilder::appendCondition(CString& condition, const CString& text) const {
    bool none = condition.IsEmpty() || condition == u" ";
    condition += none ? u"WHERE " : u" AND ";
    condition += text;
}

CString CSqlBuilder::tagCondition() const {
    if (m_tagNameField.IsEmpty() || m_tagName.IsEmpty()) return CString();
    return m_tagNameField + u" = " + StringLiteral(m_tagName);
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
                                         BOOL bUseTimeField, LONG n, CQueryParameters* lowerParameters) {
    if (!query) return E_POINTER;
    query->Empty();
    if (lowerParameters) lowerParameters->clear();
    CString select = u" ", table = u" ", condition = u" ", order = u" ";
    m_columns.value = m_columns.quality = m_columns.tagName = m_columns.time = false;

    SettleSeparateTimeField(bUseTimeField);
    HRESULT hr = checkBeforeBuilding();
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
    auto compared = [&](const char16_t* op, const CString& literal, const BoundPlacer& place) {
        return asTime(&literal) ? timeCondition(bound, op, literal, place)
                                : bound + op + place.literal(literal);
    };
    if (!bound.IsEmpty()) {
        if (!lower) return E_POINTER;
        if (!lower->IsEmpty()) {
            const char16_t* op = n > 0 ? u" < " : (upper ? u" >= " : u" > ");
            condition += u"WHERE " + compared(op, *lower, BoundPlacer{lowerParameters, m_dialect});
        }
        if (upper && !upper->IsEmpty())
            appendCondition(condition,
                            compared(n > 0 ? u" > " : u" <= ", *upper, BoundPlacer{nullptr, m_dialect}));
    }
    CString tag = tagCondition();
    if (!tag.IsEmpty()) appendCondition(condition, tag);
    // The marker is deleted from the filter, never from the tag's literal.
    if (!m_additionalFilter.IsEmpty())
        appendCondition(condition, u"(" + filterUses(m_additionalFilter).first + u")");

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
    HRESULT hr = checkBeforeBuilding();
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
        CString stored = m_additionalFilter.Find(kUserFilterMarker) >= 0
                             ? filterUses(m_additionalFilter).second
                             : m_additionalFilter;
        if (!isBlank(stored)) appendCondition(condition, u"(" + stored + u")");
    }
    query->Format(u"SELECT %s FROM %s %s", select, m_tableName, condition);
    return S_OK;
}

HRESULT CSqlBuilder::BuildMinMaxQuery(CString* query) {
    query->Empty();
    HRESULT hr = checkBeforeBuilding();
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
    if (m_additionalFilter.Find(kUserFilterMarker) >= 0) {
        CString rest = filterUses(m_additionalFilter).first;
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
