/*
 * Gives a graph series its life as an automation object: a pen that remembers which logged tag it
 * plots, saves and restores that choice, and answers a host's property calls. The heart of its
 * state is m_dsDef, a record of BSTRs the pen owns, kept beside the data source's name and id;
 * readProperties or AdoptDSDef fills it and FreeDSDef releases it. Changes to the source, the
 * interval, the compression or the filter set m_definitionChanged. Most automation properties are
 * thin adapters that convert a value and hand it to the engine's series, axes or subgroups. The
 * class factory creates the object and then runs initialize, which completes the setup the
 * constructor only begins.
 */
#include "trend/series.h"

#include "engine/core/color_ranges.h"
#include "engine/core/data.h"
#include "engine/core/debug_trace.h"
#include "engine/core/exceptions.h"
#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/subgroups.h"
#include "engine/core/value_format.h"
#include "engine/graph/time_series_graph.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/base/bstr.h"
#include "platform/base/format_message.h"
#include "platform/com/com_bstr.h"
#include "platform/base/connection_string.h"
#include "control/ole_color.h"
#include "control/trend_ctrl.h"
#include "trend/iquillane.h"
#include "trend/itrend_pen.h"
#include "trend/trend_graph.h"
#include "trend/trend_subgroup.h"
#include "trend/trend_subgroup_links.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

// The class factory creates pens through this runtime class, which is why CSeries must keep a
// constructor without arguments.
IMPLEMENT_DYNCREATE(CSeries, CAutomationObject)

namespace {

using pen_links::LoadModuleString;
using pen_links::ThrowDispatchErrorText;

// Turns an engine exception into a dispatch error carrying its text, so that automation callers
// get an error they can read. The code is cut to its low 16 bits because a dispatch error code is
// a WORD.
[[noreturn]] void throwEngineException(const QCExceptions::CQCException& e) {
    ThrowDispatchErrorText(e.getMessage(), static_cast<WORD>(e.getCode()));
}

// The caller owns the result and frees it with SysFreeString, or passes it on as an automation
// return value. An empty text gives a BSTR of length zero, not null.
BSTR allocBstr(const CString& text) {
    return SysAllocString(static_cast<LPCTSTR>(text));
}

// Replaces an owned string of the definition, freeing the previous one.
void replaceBstr(BSTR& field, const CString& text) {
    // The new string is in place before the old one is freed, so the field never points at freed
    // memory. The field must be null or a string the record owns.
    BSTR old = field;
    field = allocBstr(text);
    SysFreeString(old);
}

// By BSTR convention null and the empty string mean the same, so callers need not test a field
// that was never filled.
CString textOf(BSTR value) {
    return value ? CString(value) : CString();
}

// An unsigned 32-bit decimal number as the C library's wcstoul reads it: a leading "-" negates
// (so a saved negative 32-bit pattern comes back with its bits), a value beyond 32 bits saturates,
// no digits give 0.
DWORD parseUnsigned(const CString& text) {
    // The narrow copy lets the C library functions work on it. The casts to unsigned char matter
    // for text outside ASCII, because std::isspace and std::isdigit are undefined for negative
    // values.
    const std::string narrow = vodid::toUtf8(text);
    const char* p = narrow.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // This test also stops a second sign, which strtoull would accept by itself: "--5" gives 0
    // here.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    const unsigned long long value = std::strtoull(p, nullptr, 10);
    // Text too long even for 64 bits makes strtoull return its maximum, so it ends here as well.
    // "4294967296" gives 0xFFFFFFFF, and so does "-4294967296", since saturation comes before the
    // sign is applied.
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto bits = static_cast<DWORD>(value);
    // "-5" becomes 0 - 5 in unsigned arithmetic, 0xFFFFFFFB, the bit pattern of a signed -5.
    return negative ? static_cast<DWORD>(0u - bits) : bits;
}

// The eleven strings of the definition, in the record's order.
std::array<BSTR*, 11> definitionStrings(SQuodra& def) {
    // Freeing a definition walks this list, so a BSTR member added to the record has to be added
    // here too or it leaks. The pointers lead into def and are valid only as long as def is.
    return {&def.AliasName,    &def.UniqueId,   &def.ConnectionString, &def.TableName,
            &def.KeyField,     &def.TimeField,  &def.TagNameField,     &def.TagName,
            &def.QualityField, &def.ValueField, &def.AdditionalFilter};
}

// The pen's trend graph and its control, both or neither.
CTRENDCtrl* trendControlOf(const CSeries& pen, CQCTRENDGraph** graph) {
    // A pen outside any graph, or in a graph that is not a trend graph, fails the cast and gives
    // null; a trend graph without a control gives null too. Callers take null as "no host to talk
    // to".
    auto* trend = dynamic_cast<CQCTRENDGraph*>(pen.getGraph());
    CTRENDCtrl* control = trend ? trend->getControl() : nullptr;
    if (graph) *graph = control ? trend : nullptr;
    return control;
}

} // namespace

// ---- lifecycle ----

CSeries::CSeries() {
    // Only the text is set here; initialize sets it again together with its code once the object
    // is complete.
    m_status = LoadModuleString(34120);
    // The cast keeps the low 32 bits of the address, enough to match the constructor, release and
    // destructor lines of one pen in the trace.
    QCTrace(u"CSeries::CSeries() - this=0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSeries::~CSeries() {
    QCTrace(u"CSeries::~CSeries() - this=0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // The record has no destructor of its own that frees its strings, so the pen must release them
    // here.
    FreeDSDef();
}

void CSeries::OnFinalRelease() {
    // Traced before the base call, because that call may destroy the object and no member may be
    // used after it.
    QCTrace(u"CSeries::OnFinalRelease() - this=0x%X\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    CAutomationObject::OnFinalRelease();
}

// Second step of construction, run by the factory after the object exists. The base is set up
// first, so the status set here is the one that remains.
void CSeries::initialize() {
    CQCSeries::initialize();
    SetStatusWithCode(LoadModuleString(34120), 0);
}

CQCTimeSeriesGraph* CSeries::GetTimeSeriesGraph() const {
    // Null when the pen is in no graph or in one that has no time axis of this kind.
    return dynamic_cast<CQCTimeSeriesGraph*>(getGraph());
}

// ---- status ----

CString CSeries::GetErrorText() const {
    // Every non-negative HRESULT counts as success, so S_FALSE reads "OK" as well.
    if (m_lastResult >= 0) return CString(u"OK");
    // The system's text for the code, else the OLE DB texts (the data-source server's failures).
    constexpr DWORD kLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    const DWORD code = static_cast<DWORD>(m_lastResult);
    char16_t message[1024] = {};
    // FORMAT_MESSAGE_IGNORE_INSERTS is needed because no arguments are passed: placeholders such
    // as %1 stay in the text instead of being looked up.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  kLanguage, message, 1024, nullptr);
    if (length == 0) {
        // Loaded as a data file, the library only supplies its message table and none of its code
        // runs. If it is not installed, the plain code text at the end is used.
        if (HMODULE module = LoadLibraryExW(u"oledb32r.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
            length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
                                    kLanguage, message, 1024, nullptr);
            FreeLibrary(module);
        }
    }
    if (length > 0) {
        CString found(message);
        // System messages end with a line break, which would split the status text that
        // GetStatusText builds around this one.
        found.TrimRight(u"\r\n");
        return found;
    }
    CString text;
    // The cast prints the code in its usual unsigned form: -2147467259 shows as 0x80004005.
    text.Format(u"DB Query Failure, code=0x%X", static_cast<unsigned>(m_lastResult));
    return text;
}

// The stored status stays as it is; after a failed query the reason is added in parentheses each
// time the text is asked for, so it follows m_lastResult.
CString CSeries::GetStatusText() const {
    if (m_lastResult >= 0) return m_status;
    return m_status + CString(u" (") + GetErrorText() + CString(u")");
}

// ---- data source ----

BSTR CSeries::AllocDataSourceName() const {
    // A fresh copy for the caller to free; the pen's own name is not handed out.
    return allocBstr(m_dataSourceName);
}

// Stores the name alone, as readProperties needs it: no lookup, no change to the id or the
// definition, and no message to the control. SetDataSourceName is the one that does this work. The
// comparison is case-sensitive, so a change of case is stored.
void CSeries::AssignDataSourceName(const CString& name) {
    if (name == m_dataSourceName) return;
    m_dataSourceName = name;
    setModified();
}

void CSeries::SetDataSourceId(const CString& id) {
    if (id == m_dataSourceId) return;
    m_dataSourceId = id;
    setModified();
}

// For settings that alter what is to be queried: besides marking the pen as modified it raises
// m_definitionChanged, which setModified is not relied on to do.
void CSeries::SignalChange() {
    m_definitionChanged = true;
    setModified();
}

// Releases a record held outside a pen, such as one obtained from TakeDSDef. Resetting it to null
// pointers makes a second call harmless, since SysFreeString accepts null.
void FreeDefinitionStrings(SQuodra& def) {
    for (BSTR* field : definitionStrings(def))
        SysFreeString(*field);
    def = SQuodra{};
}

void CSeries::FreeDSDef() {
    QCTrace(u"CSeries::FreeDSDef() - this=0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    try {
        for (BSTR* field : definitionStrings(m_dsDef))
            SysFreeString(*field);
    } catch (...) {
        QCDebugTrace(u"CSeries::FreeDSDef() - Caught exception\n");
    }
    // Clears the freed pointers, so that a later call, the destructor's included, finds nulls and
    // frees nothing twice.
    m_dsDef = SQuodra{};
    m_dsDefRedacted = false;
}

// Moves the strings out: the caller now owns them and the pen is left with an empty record. The
// redaction flag is cleared and not returned, so a caller that needs it must read it first.
SQuodra CSeries::TakeDSDef() {
    const SQuodra taken = m_dsDef;
    m_dsDef = SQuodra{};
    m_dsDefRedacted = false;
    return taken;
}

// Takes ownership of the strings in def, which the caller must not free afterwards. The pen's old
// strings are freed first, so def must not share any pointer with the present definition; one
// emptied by TakeDSDef is fine.
void CSeries::AdoptDSDef(const SQuodra& def, bool redacted) {
    FreeDSDef();
    m_dsDef = def;
    m_dsDefRedacted = redacted;
}

// Chooses between three paths: a blank name clears the source, a name under the same first
// component may rewrite the definition in place, and any other name is looked up in the
// configuration database. Without a control nothing happens at all.
void CSeries::SetDataSourceName(const CString& name) {
    CQCTRENDGraph* graph = nullptr;
    CTRENDCtrl* control = trendControlOf(*this, &graph);
    if (!control) return;
    // The control is told after the change, so that a host saving at its request saves the new name.
    struct SignalOnExit {
        // The destructor runs on every return below, the early ones included, so the control is
        // signalled even when the lookup failed and the pen kept its old source.
        CTRENDCtrl* control;
        ~SignalOnExit() { control->SignalRuntimeChanges(); }
    } signal{control};

    // The pen is detached while it still has its name and id; only then are these cleared, and the
    // points and subgroups of the old source removed so that they are not drawn any longer.
    if (name.IsEmpty()) {
        QCTrace(u"Vodid: Got blank datasource name - detaching from any existing data source...\n");
        DetachFromDataSource();
        m_definitionChanged = true;
        m_dataSourceId.Empty();
        m_dataSourceName.Empty();
        setModified();
        QCTrace(u"CSeries::SetDataSourceName - removing current pen data...\n");
        if (getData()) getData()->removeAll();
        if (getSubgroups()) getSubgroups()->removeAll();
        return;
    }

    // On the fly: with run-time changes not saved, a name in the same logging source only moves the
    // definition to another table and tag; the id and the other fields stay.
    if (!graph->getSaveRuntimeConfig() && name.CompareNoCase(m_dataSourceName) != 0) {
        // For "Plant\Line1\Temp\PV" the first separator is at 5 and the second at 11, so the table
        // is "Line1" and the tag is "Temp\PV": the tag is all that follows the second separator,
        // further ones included. A name with an empty first part or fewer than two separators goes
        // to the lookup instead.
        const int oldFirst = m_dataSourceName.Find(u'\\');
        const int first = name.Find(u'\\');
        const int second = first > 0 ? name.Find(u'\\', first + 1) : -1;
        if (oldFirst > 0 && first > 0 && second > first &&
            m_dataSourceName.Left(oldFirst).CompareNoCase(name.Left(first)) == 0) {
            const CString table = name.Mid(first + 1, second - first - 1);
            const CString tag = name.Mid(second + 1);
            replaceBstr(m_dsDef.AliasName, name);
            replaceBstr(m_dsDef.TableName, table);
            replaceBstr(m_dsDef.TagName, tag);
            // With IsSPT at 0 the tag also serves as the value field, so both must move together.
            // Otherwise the value field does not depend on the tag and stays.
            if (m_dsDef.IsSPT == 0) replaceBstr(m_dsDef.ValueField, tag);
            m_definitionChanged = true;
            m_dataSourceName = name;
            setModified();
            QCDebugTrace(u"SetDataSourceName() - Save-runtime-changes is OFF - doing on-the-fly change.\n");
            return;
        }
    }

    QCDebugTrace(u"SetDataSourceName() - Save-runtime-changes is ON - Updating MDB...\n");
    CString id;
    HRESULT result = E_FAIL;
    // False means the database could not be asked, which is different from an unknown name; the
    // pen is left unchanged.
    if (!LookUpDataSourceId(*control, name, id, result)) return;
    CString newName = name;
    // The database answered but has no id to give for the name, so both are emptied: a name
    // without an id would not lead to any source.
    if (FAILED(result)) {
        id.Empty();
        newName.Empty();
    }
    // Nothing is stored when the id stays the same. That covers an unknown name on a pen that
    // already had no id.
    if (id.CompareNoCase(m_dataSourceId) == 0) return;
    m_definitionChanged = true;
    m_dataSourceId = id;
    m_dataSourceName = newName;
    setModified();
}

CSeries::BrowseProcedure& CSeries::BrowseDataSourceProcedure() {
    // One procedure shared by all pens. It is returned by reference so that the code owning the
    // dialog can install it, and it is empty until then, which BrowseDataSource tests.
    static BrowseProcedure procedure;
    return procedure;
}

CString CSeries::BrowseDataSource(CString* id) {
    // Filled in before anything can fail, so that without a control or a procedure the caller gets
    // the pen's present id along with its present name.
    if (id) *id = m_dataSourceId;
    CTRENDCtrl* control = trendControlOf(*this, nullptr);
    const BrowseProcedure& browse = BrowseDataSourceProcedure();
    if (!control || !browse) return m_dataSourceName;
    return browse(*control, *this, id);
}

// Two results are kept apart: the return value tells whether the database could be asked, and
// result holds its answer. The id is filled only when both succeed, and is empty in every other
// case.
bool CSeries::LookUpDataSourceId(CTRENDCtrl& control, const CString& name, CString& id, HRESULT& result) {
    id.Empty();
    result = E_FAIL;
    CComPtr<IQuillane> editor;
    if (FAILED(vodid::trend::CreateQuillane(&editor.p))) return false;
    CComBSTR path;
    BOOL exists = FALSE;
    control.FindConfigDatabase(&path.m_str, &exists);
    // A missing database goes through OfferDatabase first. Success of the call is not enough: ok
    // must come back as VARIANT_TRUE, or the lookup ends without an answer.
    if (!exists) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        if (FAILED(editor->OfferDatabase(path, &ok)) || ok != VARIANT_TRUE) return false;
    }
    // A database that cannot be opened says nothing about the name: the pen keeps name and id.
    if (FAILED(editor->OpenDatabase(path))) return false;
    CComBSTR answer;
    result = editor->GetIdForName(CComBSTR(static_cast<LPCTSTR>(name)), &answer.m_str);
    if (SUCCEEDED(result)) id = textOf(answer);
    return true;
}

CQualSet* CSeries::GetQualSet() {
    return pen_links::penQualSet(*this);
}

// ---- persistence ----

void CSeries::writeProperties(CQCPropertyNode* node) {
    // The layout written here is the one readProperties expects: plain pairs, two brush children,
    // and one child holding the source definition. A key changed here must be changed there too.
    if (!node) return;
    CQCSeries::writeProperties(node);
    const auto add = [node](const char16_t* key, auto value) {
        // The value's own type picks the constructor of the pair, which is why enums and flags are
        // cast to int or DWORD before they are passed.
        node->addPair(new CQCPropertyValuePair(CString(key), value));
    };
    add(u"PlotType", m_plotType);
    add(u"DataSourceName", m_dataSourceName);
    add(u"DataSourceId", m_dataSourceId);
    // A count beyond 32 bits is written in seconds, with the unit that goes with it.
    add(u"DeltaT_Type", m_deltaT.getUnit32());
    add(u"DeltaT_Len", m_deltaT.getCount32());
    add(u"UseClientCompression", m_useClientCompression);
    // Written as an unsigned pattern, so -1 goes out as 4294967295; parseUnsigned and the cast in
    // readProperties turn it back into -1.
    add(u"GoodQualValue", static_cast<DWORD>(m_goodQualValue));
    add(u"UseQualSets", m_useQualSets);
    add(u"QualSetName", m_qualSetName);
    add(u"Failover", m_failover);
    auto* brush = new CQCPropertyNode(CString(u"BrushInfo"));
    node->addChild(brush);
    m_brushInfo.writeProperties(brush);
    auto* noCalcBrush = new CQCPropertyNode(CString(u"NoCalcBrushInfo"));
    node->addChild(noCalcBrush);
    m_noCalcBrushInfo.writeProperties(noCalcBrush);

    // The child is named after the data source id, and that is how readProperties finds it again,
    // so DataSourceId and this name must be written from the same value.
    auto* def = new CQCPropertyNode(m_dataSourceId);
    node->addChild(def);
    const auto addDef = [def](const char16_t* key, auto value) {
        def->addPair(new CQCPropertyValuePair(CString(key), value));
    };
    // The 64-bit value is split into two 32-bit halves: 0x0000000100000002 is saved as high 1 and
    // low 2, and readProperties shifts the high half back by 32.
    addDef(u"LastLoadedHigh", static_cast<DWORD>(m_lastLoaded >> 32));
    addDef(u"LastLoadedLow", static_cast<DWORD>(m_lastLoaded & 0xFFFFFFFFu));
    addDef(u"Alias", textOf(m_dsDef.AliasName));
    addDef(u"UniqueId", textOf(m_dsDef.UniqueId));
    // Saved charts travel: the copy never holds a password. Connecting from it needs the definition
    // loaded again from the configuration database.
    addDef(u"ConnectionString", CString(vodid::redactConnectionString(std::u16string_view(
                                    static_cast<LPCTSTR>(textOf(m_dsDef.ConnectionString))))));
    addDef(u"IsSPT", static_cast<int>(m_dsDef.IsSPT));
    addDef(u"TableName", textOf(m_dsDef.TableName));
    addDef(u"TimeField", textOf(m_dsDef.TimeField));
    addDef(u"TimeConversionType", static_cast<int>(m_dsDef.TimeConversionType));
    addDef(u"IsGMTTime", static_cast<int>(m_dsDef.IsGMTTime));
    addDef(u"TagNameField", textOf(m_dsDef.TagNameField));
    addDef(u"TagName", textOf(m_dsDef.TagName));
    addDef(u"KeyField", textOf(m_dsDef.KeyField));
    addDef(u"QualityField", textOf(m_dsDef.QualityField));
    addDef(u"ValueField", textOf(m_dsDef.ValueField));
    addDef(u"AdditionalFilter", textOf(m_dsDef.AdditionalFilter));
    addDef(u"ScaleType", static_cast<int>(m_dsDef.ScaleType));
    addDef(u"ScaleX", m_dsDef.ScaleX);
    addDef(u"ScaleY", m_dsDef.ScaleY);
    QCDebugTrace(u"CSeries::writeProperties: Saved definition for %s\n", m_dataSourceId);
}

void CSeries::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCSeries::readProperties(node);
    // Keys an older or foreign node lacks leave these members as they are.
    const auto readIfPresent = [node](const char16_t* key, auto&& apply) {
        // An empty value is treated like a missing key, so reading cannot blank a name or id the
        // pen already has.
        const CString text = node->getValue(key);
        if (!text.IsEmpty()) apply(text);
    };
    readIfPresent(u"PlotType", [this](const CString& t) { StorePlotType(ParseInt(t)); });
    readIfPresent(u"DataSourceName", [this](const CString& t) { AssignDataSourceName(t); });
    readIfPresent(u"DataSourceId", [this](const CString& t) { SetDataSourceId(t); });
    readIfPresent(u"DeltaT_Type", [this](const CString& t) { m_deltaT.setUnit(ParseInt(t)); });
    readIfPresent(u"DeltaT_Len", [this](const CString& t) { m_deltaT.setCount(ParseLong(t)); });
    readIfPresent(u"UseClientCompression",
                  [this](const CString& t) { m_useClientCompression = ParseBool(t); });
    // These are read whatever the node holds: a missing key gives 0, off or empty.
    m_goodQualValue = static_cast<LONG>(parseUnsigned(node->getValue(u"GoodQualValue")));
    m_useQualSets = parseUnsigned(node->getValue(u"UseQualSets")) != 0;
    m_qualSetName = node->getValue(u"QualSetName");
    m_failover = parseUnsigned(node->getValue(u"Failover")) != 0;
    if (CQCPropertyNode* brush = node->findChild(u"BrushInfo")) m_brushInfo.readProperties(brush);
    if (CQCPropertyNode* noCalcBrush = node->findChild(u"NoCalcBrushInfo"))
        m_noCalcBrushInfo.readProperties(noCalcBrush);

    // The fields below are assigned without freeing what they held, so the old strings must go
    // first. It also leaves an empty definition and a zero load stamp when the node has no
    // matching child.
    FreeDSDef();
    m_lastLoaded = 0;
    // Depends on m_dataSourceId, so it must stay after the DataSourceId key has been read.
    CQCPropertyNode* def = node->findChild(static_cast<LPCTSTR>(m_dataSourceId));
    if (!def) {
        QCDebugTrace(u"CSeries::readProperties: Found no persisted definition for %s.\n", m_dataSourceId);
        return;
    }
    // Each call allocates a string that the record then owns; a missing key gives an empty string.
    const auto text = [def](const char16_t* key) { return allocBstr(def->getValue(key)); };
    const auto number = [def](const char16_t* key) { return parseUnsigned(def->getValue(key)); };
    m_lastLoaded = (static_cast<uint64_t>(number(u"LastLoadedHigh")) << 32) | number(u"LastLoadedLow");
    m_dsDef.AliasName = text(u"Alias");
    m_dsDef.UniqueId = text(u"UniqueId");
    m_dsDef.ConnectionString = text(u"ConnectionString");
    // Any nonzero number is brought to 1, so the flag is 0 or 1 whatever was saved.
    m_dsDef.IsSPT = number(u"IsSPT") != 0 ? 1 : 0;
    m_dsDef.TableName = text(u"TableName");
    m_dsDef.TimeField = text(u"TimeField");
    m_dsDef.TimeConversionType = static_cast<enumTimeConv>(ParseLong(def->getValue(u"TimeConversionType")));
    m_dsDef.IsGMTTime = number(u"IsGMTTime") != 0 ? 1 : 0;
    m_dsDef.TagNameField = text(u"TagNameField");
    m_dsDef.TagName = text(u"TagName");
    m_dsDef.KeyField = text(u"KeyField");
    m_dsDef.QualityField = text(u"QualityField");
    m_dsDef.ValueField = text(u"ValueField");
    m_dsDef.AdditionalFilter = text(u"AdditionalFilter");
    m_dsDef.ScaleType = static_cast<enumScalingFormula>(ParseLong(def->getValue(u"ScaleType")));
    m_dsDef.ScaleX = ParseDouble(def->getValue(u"ScaleX"));
    m_dsDef.ScaleY = ParseDouble(def->getValue(u"ScaleY"));
    // A copy this writer saved with a password shows "***" where the password was.
    const std::u16string_view connection(m_dsDef.ConnectionString);
    // Both tests are needed. The marker alone could be part of some other field, so the string
    // must also be one that redaction leaves unchanged, meaning that nothing in it is left to
    // hide.
    m_dsDefRedacted = connection.find(u"***") != std::u16string_view::npos &&
                      vodid::redactConnectionString(connection) == connection;
    QCDebugTrace(u"CSeries::readProperties: Loaded persisted DataSource definition for %s...\n",
                 m_dataSourceId);
}

// ---- drawing ----

void CSeries::SetDrawStatus(bool anyVisible, int n) {
    CString text;
    if (!anyVisible) {
        // The count picks the wording when nothing is visible: 2 uses text 34122, 3 uses 34121.
        // This case is tested first, so a failed query does not change the text here.
        text.Format(static_cast<LPCTSTR>(LoadModuleString(n < 3 ? 34122 : 34121)), n);
    } else if (m_lastResult < 0) {
        text.Format(static_cast<LPCTSTR>(LoadModuleString(34124)), n);
    } else {
        text.Format(static_cast<LPCTSTR>(LoadModuleString(34123)), n);
        const CQCData* data = getData();
        // Adds the source's count when it differs from the number of points held. With 10000 in
        // the source and 500 held, the added text names 10000; a source count of 0 adds nothing.
        if (data && data->getSourcePointCount() > 0 && data->getSourcePointCount() != data->getCount()) {
            CString reduced;
            reduced.Format(static_cast<LPCTSTR>(LoadModuleString(34153)), data->getSourcePointCount());
            text += reduced;
        }
    }
    SetStatus(text);
}

// Any type other than TRENDBARPLOT, even a number without a meaning, is drawn as a line plot.
void CSeries::draw(CDC* dc) {
    if (m_plotType == TRENDBARPLOT)
        DrawBarPlot(dc);
    else
        DrawLinePlot(dc);
}

// ---- ITRENDPen ----

LONG CSeries::GetColor() {
    return static_cast<LONG>(getColor());
}
void CSeries::SetColor(LONG value) {
    getLineInfo().setColor(QCTranslateColor(value));
}
BSTR CSeries::GetName() {
    return allocBstr(getName(false));
}
void CSeries::SetName(LPCTSTR value) {
    // A null name from the host is stored as an empty one.
    setName(value ? CString(value) : CString(), false);
}
LPDISPATCH CSeries::GetData() {
    return QCDispatchOf(getData());
}
short CSeries::GetPointType() {
    // 0 stands for a pen that has no point type object.
    return getPointType() ? static_cast<short>(getPointType()->getType()) : 0;
}
void CSeries::SetPointType(short value) {
    setPointType(CQCPointType(value));
}
LONG CSeries::GetPlotTo() {
    return getPlotTo();
}
void CSeries::SetPlotTo(LONG value) {
    // The engine may refuse the value by throwing; the exception is converted so that it reaches
    // the host as a dispatch error. SetPlotFrom and SetSubgroupSize do the same.
    try {
        setPlotTo(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
LONG CSeries::GetPlotFrom() {
    return getPlotFrom();
}
void CSeries::SetPlotFrom(LONG value) {
    try {
        setPlotFrom(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
BOOL CSeries::GetUseAllPoints() {
    return getUseAllPoints();
}
void CSeries::SetUseAllPoints(BOOL value) {
    // Any nonzero value means true, so both 1 and the automation value -1 work. The other BOOL
    // setters follow the same rule.
    setUseAllPoints(value != 0);
}
LONG CSeries::GetPointColor() {
    return static_cast<LONG>(getPointColor());
}
void CSeries::SetPointColor(LONG value) {
    setPointColor(QCTranslateColor(value));
}
BOOL CSeries::GetVisible() {
    return getVisible();
}
void CSeries::SetVisible(BOOL value) {
    setVisible(value != 0);
}
LONG CSeries::GetSubgroupSize() {
    return getSubgroups() ? getSubgroups()->getSubgroupSize() : 0;
}
void CSeries::SetSubgroupSize(LONG value) {
    // Without subgroups the value is dropped silently, and GetSubgroupSize reports 0.
    if (!getSubgroups()) return;
    try {
        getSubgroups()->setSubgroupSize(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
BOOL CSeries::GetRealTime() {
    return getRealtime();
}
void CSeries::SetRealTime(BOOL value) {
    setRealtime(value != 0);
}
BOOL CSeries::GetRTKeepAllPoints() {
    return getRealTimeInfo().getKeepAllPoints();
}
void CSeries::SetRTKeepAllPoints(BOOL value) {
    getRealTimeInfo().setKeepAllPoints(value != 0);
}
LONG CSeries::GetRTKeepPointCount() {
    return getRealTimeInfo().getKeepPointCount();
}
void CSeries::SetRTKeepPointCount(LONG value) {
    getRealTimeInfo().setKeepPointCount(value);
}
short CSeries::GetPlotTypeProp() {
    return static_cast<short>(m_plotType);
}
void CSeries::SetPlotTypeProp(short value) {
    m_plotType = value;
}
BOOL CSeries::GetInterpolate() {
    return getInterpolate();
}
void CSeries::SetInterpolate(BOOL value) {
    setInterpolate(value != 0);
}
short CSeries::GetInterpolationStyle() {
    return static_cast<short>(getInterpolationStyle());
}
void CSeries::SetInterpolationStyle(short value) {
    setInterpolationStyle(value);
}
short CSeries::GetBrushStyle() {
    return static_cast<short>(m_brushInfo.getStyle());
}
void CSeries::SetBrushStyle(short value) {
    m_brushInfo.setStyle(value);
    m_brushInfo.setModified();
}
short CSeries::GetNoCalcBrushStyle() {
    return static_cast<short>(m_noCalcBrushInfo.getStyle());
}
void CSeries::SetNoCalcBrushStyle(short value) {
    m_noCalcBrushInfo.setStyle(value);
}
LONG CSeries::GetNoCalcBrushColor() {
    return static_cast<LONG>(m_noCalcBrushInfo.getColor());
}
void CSeries::SetNoCalcBrushColor(LONG value) {
    m_noCalcBrushInfo.setColor(static_cast<COLORREF>(value));
}
BOOL CSeries::GetShowYAxis() {
    return getShowYAxis();
}
void CSeries::SetShowYAxis(BOOL value) {
    setShowYAxis(value != 0);
}
BOOL CSeries::GetShowXAxis() {
    return getShowXAxis();
}
void CSeries::SetShowXAxis(BOOL value) {
    setShowXAxis(value != 0);
}
LPDISPATCH CSeries::GetXAxis() {
    return QCDispatchOf(getXAxis());
}
LPDISPATCH CSeries::GetYAxis() {
    return QCDispatchOf(getYAxis());
}
LPDISPATCH CSeries::GetColorRanges() {
    return QCDispatchOf(getColorRanges());
}
BOOL CSeries::GetFillPts() {
    return getFillPts();
}
void CSeries::SetFillPts(BOOL value) {
    setFillPts(value != 0);
}
short CSeries::GetNoCalcPointType() {
    return getNoCalcPointType() ? static_cast<short>(getNoCalcPointType()->getType()) : 0;
}
void CSeries::SetNoCalcPointType(short value) {
    // Changes the existing object instead of replacing it, and does nothing when the pen has none.
    if (getNoCalcPointType()) getNoCalcPointType()->copyType(CQCPointType(value));
}
LONG CSeries::GetNoCalcPointColor() {
    return getNoCalcPointType() ? static_cast<LONG>(getNoCalcPointType()->getLineInfo().getColor().getColor())
                                : 0;
}
void CSeries::SetNoCalcPointColor(LONG value) {
    if (getNoCalcPointType()) getNoCalcPointType()->setColor(CQCColor(static_cast<COLORREF>(value)));
}
// Another name for the Color property: both read the series colour and write the line's, so
// setting one changes the other.
LONG CSeries::GetLineColor() {
    return static_cast<LONG>(getColor());
}
void CSeries::SetLineColor(LONG value) {
    getLineInfo().setColor(QCTranslateColor(value));
}
short CSeries::GetLineWidth() {
    return getLineInfo().getWidth();
}
void CSeries::SetLineWidth(short value) {
    getLineInfo().setWidth(value);
}
short CSeries::GetLineStyle() {
    return static_cast<short>(getLineInfo().getStyle());
}
void CSeries::SetLineStyle(short value) {
    getLineInfo().setStyle(value);
}
LONG CSeries::GetNoCalcLineColor() {
    return static_cast<LONG>(getNoCalcPtInfo().getColor().getColor());
}
void CSeries::SetNoCalcLineColor(LONG value) {
    // The brush follows the line colour, so setting NoCalcLineColor overwrites NoCalcBrushColor. A
    // host that wants two different colours must set the brush colour last.
    m_noCalcBrushInfo.setColor(static_cast<COLORREF>(value));
    getNoCalcPtInfo().setColor(QCTranslateColor(value));
}
short CSeries::GetNoCalcLineWidth() {
    return getNoCalcPtInfo().getWidth();
}
void CSeries::SetNoCalcLineWidth(short value) {
    getNoCalcPtInfo().setWidth(value);
}
short CSeries::GetNoCalcLineStyle() {
    return static_cast<short>(getNoCalcPtInfo().getStyle());
}
void CSeries::SetNoCalcLineStyle(short value) {
    getNoCalcPtInfo().setStyle(value);
}
BOOL CSeries::GetUseColorRanges() {
    return getUseColorRanges();
}
void CSeries::SetUseColorRanges(BOOL value) {
    setUseColorRanges(value != 0);
}
BOOL CSeries::GetAutoYScale() {
    return getAutoYScale();
}
void CSeries::SetAutoYScale(BOOL value) {
    setAutoYScale(value != 0);
}
double CSeries::GetPlotMin() {
    return getPlotMin();
}
void CSeries::SetPlotMin(double value) {
    setPlotMin(value);
}
double CSeries::GetPlotMax() {
    return getPlotMax();
}
void CSeries::SetPlotMax(double value) {
    setPlotMax(value);
}
LONG CSeries::GetStartIDProp() {
    return getStartID();
}
void CSeries::SetStartIDProp(LONG value) {
    setStartID(value);
}
DATE CSeries::GetStartDateProp() {
    // The pen holds its start in GMT and the host sees local time unless the X axis shows GMT; a
    // pen without an X axis counts as local. The setter must use the same test. In a zone two
    // hours ahead of GMT, 10:00 is stored as 08:00 and read back as 10:00.
    const bool gmt = getXAxis() && getXAxis()->getShowDatesInGMT();
    const CQCDateTime& start = getStartDate();
    return gmt ? start.toOleDate() : start.toLocal().toOleDate();
}
void CSeries::SetStartDateProp(DATE value) {
    const bool gmt = getXAxis() && getXAxis()->getShowDatesInGMT();
    const CQCDateTime date = CQCDateTime::fromOleDate(value);
    setStartDate(gmt ? date : date.toGmt());
}
BOOL CSeries::GetUseExactScaling() {
    return getUseExactScaling();
}
void CSeries::SetUseExactScaling(BOOL value) {
    setUseExactScaling(value != 0);
}
BOOL CSeries::GetUseCurrentTimeForRealtime() {
    return getUseCurrentTimeForRealtime();
}
void CSeries::SetUseCurrentTimeForRealtime(BOOL value) {
    setUseCurrentTimeForRealtime(value != 0);
}
LONG CSeries::GetDurationLen() {
    return static_cast<LONG>(getDuration().getCount());
}
void CSeries::SetDurationLen(LONG value) {
    getDuration().setCount(static_cast<int64_t>(value));
}
short CSeries::GetDurationType() {
    return static_cast<short>(getDuration().getUnit());
}
void CSeries::SetDurationType(short value) {
    getDuration().setUnit(value);
}
BSTR CSeries::GetDataSourceNameProp() {
    return AllocDataSourceName();
}
void CSeries::SetDataSourceNameProp(LPCTSTR value) {
    // A null counts as a blank name, which detaches the pen and removes its data.
    SetDataSourceName(value ? CString(value) : CString());
}
LONG CSeries::GetDeltaTLen() {
    return static_cast<LONG>(m_deltaT.getCount());
}
void CSeries::SetDeltaTLen(LONG value) {
    m_deltaT.setCount(static_cast<int64_t>(value));
    // The interval is part of what is queried, so changing its length or its unit flags the
    // definition and not just the pen.
    SignalChange();
}
short CSeries::GetDeltaTType() {
    return static_cast<short>(m_deltaT.getUnit());
}
void CSeries::SetDeltaTType(short value) {
    m_deltaT.setUnit(value);
    SignalChange();
}
short CSeries::GetCompression() {
    return m_useClientCompression ? 1 : 0;
}
void CSeries::SetCompression(short value) {
    // Only the value 1 turns compression on; any other, the automation true of -1 included, turns
    // it off.
    m_useClientCompression = value == 1;
    SignalChange();
}
BSTR CSeries::GetAdditionalFilter() {
    // Returns the whole filter, with the marker and the stored part, not only the condition the
    // user set.
    return allocBstr(textOf(m_dsDef.AdditionalFilter));
}
// The stored definition's filter stays in front of the marker; the user's condition replaces what
// followed it, joined with AND when there is a stored part.
void CSeries::SetAdditionalFilter(LPCTSTR value) {
    // Null leaves the filter as it is, while an empty or blank string removes the user's
    // condition.
    if (!value) return;
    CString stored = textOf(m_dsDef.AdditionalFilter);
    // Cutting at the marker keeps a repeated call from piling up conditions. With "A=1" stored,
    // setting "B=2" gives "A=1", the marker and " AND B=2"; setting "C=3" next cuts back to "A=1"
    // before joining, so "B=2" is gone.
    const int marker = stored.Find(kUserFilterMarker);
    if (marker >= 0) stored = stored.Left(marker);
    stored.Trim();
    CString user(value);
    user.Trim();
    CString result;
    if (user.IsEmpty())
        result = stored;
    else if (stored.IsEmpty())
        result = CString(kUserFilterMarker) + CString(value);
    else
        result = stored + CString(kUserFilterMarker) + CString(u" AND ") + user;
    replaceBstr(m_dsDef.AdditionalFilter, result);
    m_definitionChanged = true;
    setModified();
    SignalChange();
    QCDebugTrace(u"CSeries::AdditionalFilter now %s.\n", result);
}
void CSeries::DoCalculations() {
    if (getSubgroups()) getSubgroups()->doCalculations();
}
// In an MFC dispatch map an entry without an explicit id gets its DISPID from its position, so new
// entries belong at the end: inserting or moving one renumbers others and breaks clients that
// stored the ids. Properties that return an object are read-only through SetNotSupported.
BEGIN_DISPATCH_MAP(CSeries, CAutomationObject)
DISP_PROPERTY_EX(CSeries, "Color", GetColor, SetColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "Name", GetName, SetName, VT_BSTR)
DISP_PROPERTY_EX(CSeries, "Data", GetData, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "PointType", GetPointType, SetPointType, VT_I2)
DISP_PROPERTY_EX(CSeries, "PlotTo", GetPlotTo, SetPlotTo, VT_I4)
DISP_PROPERTY_EX(CSeries, "PlotFrom", GetPlotFrom, SetPlotFrom, VT_I4)
DISP_PROPERTY_EX(CSeries, "UseAllPoints", GetUseAllPoints, SetUseAllPoints, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "PointColor", GetPointColor, SetPointColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "Visible", GetVisible, SetVisible, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "SubgroupSize", GetSubgroupSize, SetSubgroupSize, VT_I4)
DISP_PROPERTY_EX(CSeries, "RealTime", GetRealTime, SetRealTime, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "RTKeepAllPoints", GetRTKeepAllPoints, SetRTKeepAllPoints, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "RTKeepPointCount", GetRTKeepPointCount, SetRTKeepPointCount, VT_I4)
DISP_PROPERTY_EX(CSeries, "PlotType", GetPlotTypeProp, SetPlotTypeProp, VT_I2)
DISP_PROPERTY_EX(CSeries, "Interpolate", GetInterpolate, SetInterpolate, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "InterpolationStyle", GetInterpolationStyle, SetInterpolationStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "BrushStyle", GetBrushStyle, SetBrushStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcBrushStyle", GetNoCalcBrushStyle, SetNoCalcBrushStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcBrushColor", GetNoCalcBrushColor, SetNoCalcBrushColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "ShowYAxis", GetShowYAxis, SetShowYAxis, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "ShowXAxis", GetShowXAxis, SetShowXAxis, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "XAxis", GetXAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "YAxis", GetYAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "ColorRanges", GetColorRanges, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "FillPts", GetFillPts, SetFillPts, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "NoCalcPointType", GetNoCalcPointType, SetNoCalcPointType, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcPointColor", GetNoCalcPointColor, SetNoCalcPointColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "LineColor", GetLineColor, SetLineColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "LineWidth", GetLineWidth, SetLineWidth, VT_I2)
DISP_PROPERTY_EX(CSeries, "LineStyle", GetLineStyle, SetLineStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcLineColor", GetNoCalcLineColor, SetNoCalcLineColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "NoCalcLineWidth", GetNoCalcLineWidth, SetNoCalcLineWidth, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcLineStyle", GetNoCalcLineStyle, SetNoCalcLineStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "UseColorRanges", GetUseColorRanges, SetUseColorRanges, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "AutoYScale", GetAutoYScale, SetAutoYScale, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "PlotMin", GetPlotMin, SetPlotMin, VT_R8)
DISP_PROPERTY_EX(CSeries, "PlotMax", GetPlotMax, SetPlotMax, VT_R8)
DISP_PROPERTY_EX(CSeries, "StartID", GetStartIDProp, SetStartIDProp, VT_I4)
DISP_PROPERTY_EX(CSeries, "StartDate", GetStartDateProp, SetStartDateProp, VT_DATE)
DISP_PROPERTY_EX(CSeries, "UseExactScaling", GetUseExactScaling, SetUseExactScaling, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "UseCurrentTimeForRealtime", GetUseCurrentTimeForRealtime,
                 SetUseCurrentTimeForRealtime, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "DurationLen", GetDurationLen, SetDurationLen, VT_I4)
DISP_PROPERTY_EX(CSeries, "DurationType", GetDurationType, SetDurationType, VT_I2)
DISP_PROPERTY_EX(CSeries, "DataSourceName", GetDataSourceNameProp, SetDataSourceNameProp, VT_BSTR)
DISP_PROPERTY_EX(CSeries, "DeltaTLen", GetDeltaTLen, SetDeltaTLen, VT_I4)
DISP_PROPERTY_EX(CSeries, "DeltaTType", GetDeltaTType, SetDeltaTType, VT_I2)
DISP_PROPERTY_EX(CSeries, "Compression", GetCompression, SetCompression, VT_I2)
DISP_PROPERTY_EX(CSeries, "AdditionalFilter", GetAdditionalFilter, SetAdditionalFilter, VT_BSTR)
DISP_FUNCTION(CSeries, "DoCalculations", DoCalculations, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CSeries, "AttachToDataSource", AttachToDataSource, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CSeries, "DetachFromDataSource", DetachFromDataSource, VT_BOOL, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CSeries, CAutomationObject)
INTERFACE_PART(CSeries, IID_ITRENDPen, Dispatch)
INTERFACE_PART(CSeries, DIID__IVodidItemEvents, VodidItemEvents)
INTERFACE_PART(CSeries, DIID__IVodidItemEventsEx, VodidItemEventsEx)
END_INTERFACE_MAP()

// ---- class factory ----

CSeries::CSeriesFactory CSeries::factory;

// Ties the class id and the program id to the runtime class from which the factory makes its pens.
CSeries::CSeriesFactory::CSeriesFactory()
    : CAutomationObjectFactory(CLSID_VODIDPen, RUNTIME_CLASS(CSeries), u"VODID.VODIDSeries") {}

// Runs once the constructor has finished, so that initialize works on a complete object. The cast
// relies on this factory being registered with CSeries as its class. A pen created directly with
// new does not pass here and needs its own call to initialize.
void CSeries::CSeriesFactory::OnCreated(CCmdTarget* object) {
    static_cast<CSeries*>(object)->initialize();
}
