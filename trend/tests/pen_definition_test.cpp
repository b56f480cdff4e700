// The pen's data-source definition: its saved copy (keys, order, read-back, older nodes, the copy
// found by DataSourceId), passwords kept out of every saved form, the user-filter put and the
// DataSourceName put with and without saving run-time changes.
#include "control/tests/control_fixture.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "pen_fixture.h"
#include "platform/base/bstr.h"
#include "platform/base/debug_trace.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/trend_graph.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using pen_test::PenScope;

namespace {

// Replaces one string of a definition in place. The old string is freed first, so the field must
// be null or hold a BSTR it owns, and the new text must not point into that same string. A null
// text leaves the field null, which is not the same as an empty string; the tests for the saved
// copy and for the filter rely on that difference.
void setText(BSTR& field, const char16_t* text) {
    SysFreeString(field);
    field = text ? SysAllocString(text) : nullptr;
}

// Null prints as "<null>" and an empty string as "", so a comparison of two results also tells a
// null field from an empty one.
std::string text(BSTR value) {
    return value ? vodid::toUtf8(std::u16string_view(value)) : std::string("<null>");
}

// Every field of a definition, for comparing two of them whole.
std::vector<std::string> fieldsOf(const SQuodra& d) {
    // The order is fixed because the round-trip test reaches into the result by position: index 11
    // is QualityField. A field added before it would move that index. The doubles go through
    // std::to_string, which keeps six decimals, so smaller differences do not show here.
    return {text(d.AliasName),
            text(d.UniqueId),
            text(d.ConnectionString),
            std::to_string(d.IsSPT),
            text(d.TableName),
            text(d.KeyField),
            text(d.TimeField),
            std::to_string(d.TimeConversionType),
            std::to_string(d.IsGMTTime),
            text(d.TagNameField),
            text(d.TagName),
            text(d.QualityField),
            text(d.ValueField),
            text(d.AdditionalFilter),
            std::to_string(d.ScaleType),
            std::to_string(d.ScaleX),
            std::to_string(d.ScaleY)};
}

// A definition as the editor component would give it.
void fillDefinition(CSeries& pen, const char16_t* id, const char16_t* connection) {
    // GetDSDef gives a reference, so everything below writes straight into the pen's own record
    // and frees what it held. The pen's DataSourceId and last-loaded time are not touched; a
    // caller that wants the copy found again has to set the id itself.
    SQuodra& d = pen.GetDSDef();
    setText(d.AliasName, u"LOG1\\T1\\TAG1");
    setText(d.UniqueId, id);
    setText(d.ConnectionString, connection);
    d.IsSPT = 0;
    setText(d.TableName, u"T1");
    setText(d.KeyField, u"id");
    setText(d.TimeField, u"stamp");
    d.TimeConversionType = timeMSFileTime;
    d.IsGMTTime = 1;
    setText(d.TagNameField, u"tag");
    setText(d.TagName, u"TAG1");
    setText(d.QualityField, nullptr); // a null string is saved as empty text
    setText(d.ValueField, u"value");
    setText(d.AdditionalFilter, u"site = 'N' /*UserFilter*/ AND x = 1");
    d.ScaleType = scalingFormula2;
    // Both scale values are exact binary fractions, so they survive a save as text and a
    // comparison as text without rounding.
    d.ScaleX = 2.5;
    d.ScaleY = -0.125;
}

// Names come back in the order the node holds them, so comparing with a list checks order as well
// as presence. A caller passes from to skip the pairs that the engine series wrote first.
std::vector<std::u16string> pairNames(const CQCPropertyNode* node, int from = 0) {
    std::vector<std::u16string> names;
    for (int i = from; i < node->getPairCount(); ++i)
        names.push_back(node->getPair(i)->getName().str());
    return names;
}

// What the engine series itself writes: its pairs and children come first.
struct EngineKeys {
    int pairs = 0;
    int children = 0;
};
// Measures the engine's share by writing a plain pen, so the tests need no fixed numbers that
// would break when the engine series gains a key. The counts fit another pen only while the engine
// series writes as many keys for it as for a plain one.
EngineKeys engineKeys() {
    PenScope plain;
    CQCPropertyNode node;
    // The qualified call bypasses the version in CSeries, which would add the pen's own pairs and
    // children to the counts.
    plain.pen->CQCSeries::writeProperties(&node);
    return {node.getPairCount(), node.getChildCount()};
}

} // namespace

// ---- the saved copy ----------------------------------------------------------------------------------

TEST(PenDefinition, ANodeWrittenAndReadBackGivesTheSameDefinitionAndSettings) {
    PenScope source;
    CSeries& pen = *source.pen;
    pen.AssignDataSourceName(u"LOG1\\T1\\TAG1");
    pen.SetDataSourceId(u"DS-0042");
    // The definition gets the same id as the pen because the two are saved apart: the pen's id as
    // a pair and as the name of the child node, the definition's as UniqueId inside that child.
    fillDefinition(pen, u"DS-0042", u"Driver=SQLite3;Database=/plant/log.db");
    // The high part of a real file time, and a low part above 2^31 that a 32-bit pair stores negative.
    pen.SetLastLoaded(0x01DB2F3A9C8B7A6Bull);
    pen.StorePlotType(TRENDBARPLOT);
    pen.SetUseClientCompression(true);
    // The top bit is set, so as a LONG this is -1073741823. The value read back is compared as a
    // DWORD to show that all 32 bits survive the signed form.
    pen.SetGoodQualValue(static_cast<LONG>(0xC0000001u));
    pen.SetUseQualSets(false);
    pen.SetQualSetName(u"Plant");
    pen.SetFailover(true);
    pen.GetBrushInfo().setStyle(3);
    pen.GetNoCalcBrushInfo().setColor(RGB(1, 2, 3));
    // A DeltaT beyond 32 bits is saved in seconds: 3e9 ms comes back as 3e6 s, the same span.
    pen.GetDeltaT().assign(CQCDuration(3000000000LL, QCDurationMilliseconds));

    CQCPropertyNode node(CString(u"Pen"));
    pen.writeProperties(&node);
    const EngineKeys engine = engineKeys();
    // LastLoaded is missing from this list on purpose: it belongs to the definition's copy and is
    // saved in that child, not among the pen's own pairs.
    EXPECT_EQ(pairNames(&node, engine.pairs),
              (std::vector<std::u16string>{u"PlotType", u"DataSourceName", u"DataSourceId", u"DeltaT_Type",
                                           u"DeltaT_Len", u"UseClientCompression", u"GoodQualValue",
                                           u"UseQualSets", u"QualSetName", u"Failover"}));
    // A fatal check, since the lines below index these children. The definition's copy comes last,
    // which TheCopyIsFoundByDataSourceId relies on when it renames the last child.
    ASSERT_EQ(node.getChildCount(), engine.children + 3);
    EXPECT_EQ(node.getChild(engine.children)->getName(), CString(u"BrushInfo"));
    EXPECT_EQ(node.getChild(engine.children + 1)->getName(), CString(u"NoCalcBrushInfo"));
    EXPECT_EQ(node.getChild(engine.children + 2)->getName(), CString(u"DS-0042"));
    // The child holds the last-loaded time in two halves, then the 17 fields of the definition.
    // Their order is that of the saved form and differs from the one in fieldsOf: KeyField, for
    // example, follows TagName here.
    EXPECT_EQ(pairNames(node.getChild(engine.children + 2)),
              (std::vector<std::u16string>{u"LastLoadedHigh", u"LastLoadedLow", u"Alias", u"UniqueId",
                                           u"ConnectionString", u"IsSPT", u"TableName", u"TimeField",
                                           u"TimeConversionType", u"IsGMTTime", u"TagNameField", u"TagName",
                                           u"KeyField", u"QualityField", u"ValueField", u"AdditionalFilter",
                                           u"ScaleType", u"ScaleX", u"ScaleY"}));

    PenScope target;
    CSeries& copy = *target.pen;
    // Cleared just before the read, so that the flag checked afterwards can only come from
    // readProperties.
    copy.clearModified();
    copy.readProperties(&node);
    EXPECT_TRUE(copy.isModified());
    EXPECT_EQ(copy.GetDataSourceName(), CString(u"LOG1\\T1\\TAG1"));
    EXPECT_EQ(copy.GetDataSourceId(), CString(u"DS-0042"));
    // Shows that the halves are joined without sign extension. The low half 0x9C8B7A6B is negative
    // as a 32-bit number; widened with its sign and or-ed in, it would turn the whole value into
    // 0xFFFFFFFF9C8B7A6B.
    EXPECT_EQ(copy.GetLastLoaded(), 0x01DB2F3A9C8B7A6Bull);
    std::vector<std::string> expected = fieldsOf(pen.GetDSDef());
    expected[11] = ""; // QualityField: null saved, empty read
    EXPECT_EQ(fieldsOf(copy.GetDSDef()), expected);
    ASSERT_NE(copy.GetDSDef().QualityField, nullptr);
    // The connection string has no password, so nothing in it was replaced on saving and the copy
    // can serve as it is.
    EXPECT_FALSE(copy.IsDSDefRedacted());
    EXPECT_EQ(copy.GetPlotType(), TRENDBARPLOT);
    EXPECT_TRUE(copy.GetUseClientCompression());
    EXPECT_EQ(static_cast<DWORD>(copy.GetGoodQualValue()), 0xC0000001u);
    EXPECT_FALSE(copy.GetUseQualSets());
    EXPECT_EQ(copy.GetQualSetName(), CString(u"Plant"));
    EXPECT_TRUE(copy.GetFailover());
    EXPECT_EQ(copy.GetBrushInfo().getStyle(), 3);
    EXPECT_EQ(copy.GetNoCalcBrushInfo().getColor(), RGB(1, 2, 3));
    EXPECT_EQ(copy.GetDeltaT().getUnit(), QCDurationSeconds);
    EXPECT_EQ(copy.GetDeltaT().getCount(), 3000000);
}

// Missing keys are treated in two ways. Plot type, name, id, DeltaT and client compression keep
// what the pen had, while the good-quality value, the quality-set settings and failover go back to
// zero, false or empty. The definition is emptied too, as the node has no child for it.
TEST(PenDefinition, AnOlderNodeKeepsTheNamesButResetsTheQualitySettings) {
    PenScope scope;
    CSeries& pen = *scope.pen;
    pen.AssignDataSourceName(u"LOG1\\T1\\TAG1");
    pen.SetDataSourceId(u"DS-1");
    fillDefinition(pen, u"DS-1", u"DSN=plant");
    // Any nonzero time will do: it lets the final check for 0 show that the read resets it.
    pen.SetLastLoaded(77);
    pen.StorePlotType(TRENDBARPLOT);
    pen.SetUseClientCompression(true);
    pen.GetDeltaT().assign(CQCDuration(5, QCDurationMinutes));
    pen.SetGoodQualValue(192);
    pen.SetFailover(true);

    CQCPropertyNode older(CString(u"Pen"));
    pen.CQCSeries::writeProperties(&older); // the engine series' keys alone
    // The node is read into the pen that was just set up and not into a fresh one; otherwise a
    // kept value could not be told from a default.
    pen.readProperties(&older);
    EXPECT_EQ(pen.GetPlotType(), TRENDBARPLOT);
    EXPECT_EQ(pen.GetDataSourceName(), CString(u"LOG1\\T1\\TAG1"));
    EXPECT_EQ(pen.GetDataSourceId(), CString(u"DS-1"));
    EXPECT_EQ(pen.GetDeltaT().getCount(), 5);
    EXPECT_EQ(pen.GetDeltaT().getUnit(), QCDurationMinutes);
    EXPECT_TRUE(pen.GetUseClientCompression());
    EXPECT_EQ(pen.GetGoodQualValue(), 0);
    EXPECT_FALSE(pen.GetUseQualSets());
    EXPECT_FALSE(pen.GetFailover());
    EXPECT_TRUE(pen.GetQualSetName().IsEmpty());
    // No copy under the pen's id: the definition is empty.
    EXPECT_EQ(fieldsOf(pen.GetDSDef()), fieldsOf(SQuodra{}));
    EXPECT_EQ(pen.GetLastLoaded(), 0u);
}

// The copy is the child named with DataSourceId, ignoring case; an empty id names an empty child.
TEST(PenDefinition, TheCopyIsFoundByDataSourceId) {
    struct Case {
        const char16_t* writtenId;
        const char16_t* childRename; // null: as written
        const char16_t* readerId;    // the reader's id when the node has none
        bool found;
    };
    // In the last case the node has an empty id and a child with an empty name. The reader keeps
    // its own DS-9, looks for a child of that name and finds none, so its definition ends up empty
    // although the node does hold a copy.
    const Case cases[] = {
        {u"DS-7", nullptr, u"", true},  {u"", nullptr, u"", true}, // empty id: the child with the empty name
        {u"", u"DS-7", u"", false},                                // empty id, no child with an empty name
        {u"DS-7", u"ds-7", u"", true},                             // ignoring case
        {u"DS-7", u"DS-8", u"", false},                            // another pen's copy
        {u"", nullptr, u"DS-9", false},                            // a node without an id keeps the reader's
    };
    for (const Case& c : cases) {
        PenScope source;
        source.pen->SetDataSourceId(c.writtenId);
        fillDefinition(*source.pen, c.writtenId, u"DSN=plant");
        // Nonzero, so that the reader's last-loaded time tells a copy that was found (5) from one
        // that was not (0).
        source.pen->SetLastLoaded(5);
        CQCPropertyNode node(CString(u"Pen"));
        source.pen->writeProperties(&node);
        // writeProperties puts the definition's copy last, after the brushes. Only the child is
        // renamed; the DataSourceId pair keeps the written id, which is how the two come to
        // differ.
        if (c.childRename) node.getChild(node.getChildCount() - 1)->setName(c.childRename);

        PenScope target;
        target.pen->SetDataSourceId(c.readerId);
        fillDefinition(*target.pen, u"OLD", u"DSN=old"); // whatever it held goes
        target.pen->readProperties(&node);
        const std::string label = vodid::toUtf8(std::u16string_view(c.writtenId));
        if (c.found) {
            // UniqueId is read from inside the child, so it equals the written id even where the
            // child's name differs from it in case.
            EXPECT_EQ(text(target.pen->GetDSDef().UniqueId), label) << label;
            EXPECT_EQ(target.pen->GetLastLoaded(), 5u) << label;
        } else {
            EXPECT_EQ(fieldsOf(target.pen->GetDSDef()), fieldsOf(SQuodra{})) << label;
            EXPECT_EQ(target.pen->GetLastLoaded(), 0u) << label;
        }
    }
}

// ---- passwords ---------------------------------------------------------------------------------------

namespace {

// A connection string and the piece of its password to search for. The piece need not be the whole
// password, but it must occur nowhere else in the output.
struct Secret {
    const char16_t* connection;
    const char* password;
};
// Each entry hides the password in another way: a plain key, a braced value containing a
// semicolon, an option list nested inside another value, and a lower-case key with spaces around
// the equals sign. For the braced one the search uses only the part after the semicolon, which is
// what would remain if the value were cut at the first semicolon.
const Secret kSecrets[] = {
    {u"DSN=plant;UID=op;PWD=s3cretA", "s3cretA"},
    {u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Password={s;3cretB}", "3cretB"},
    {u"Driver=PostgreSQL;Database=plant;pqopt={password=s3cretC sslmode=disable}", "s3cretC"},
    {u"DSN=plant; pwd = s3cretD ;UID=op", "s3cretD"},
};

// Looks for the password as single bytes and as UTF-16 with the low byte first, since a saved
// stream is raw bytes and may hold text in either form. Widening by adding a zero byte is right
// only for ASCII, so the passwords in the table must stay ASCII.
bool holds(const std::string& bytes, const char* password) {
    const std::string narrow(password);
    std::string wide;
    for (char ch : narrow) {
        wide.push_back(ch);
        wide.push_back('\0');
    }
    return bytes.find(narrow) != std::string::npos || bytes.find(wide) != std::string::npos;
}

} // namespace

TEST(PenDefinition, NoWrittenNodeHoldsAPasswordWhileTheRecordKeepsIt) {
    for (const Secret& s : kSecrets) {
        PenScope scope;
        scope.pen->SetDataSourceId(u"DS-1");
        fillDefinition(*scope.pen, u"DS-1", s.connection);
        CQCPropertyNode node(CString(u"Pen"));
        scope.pen->writeProperties(&node);
        const std::string dump = vodid::toUtf8(node.toText());
        EXPECT_FALSE(holds(dump, s.password)) << dump;
        EXPECT_NE(dump.find("***"), std::string::npos) << dump;
        // Only the written text is changed. The pen's record must keep the real password, or
        // saving a running chart would stop it from connecting again.
        EXPECT_EQ(text(scope.pen->GetDSDef().ConnectionString),
                  vodid::toUtf8(std::u16string_view(s.connection)));

        // Read back, the copy shows it cannot connect as it is.
        PenScope target;
        target.pen->SetDataSourceId(u"DS-1");
        target.pen->readProperties(&node);
        // This flag makes SetDS ask the editor for the definition even when the database is older
        // than the copy.
        EXPECT_TRUE(target.pen->IsDSDefRedacted()) << dump;
        EXPECT_FALSE(holds(text(target.pen->GetDSDef().ConnectionString), s.password));
    }
}

namespace {

// A control whose pen has a definition with a password, saved as a property bag and as a stream.
class SavedControl : public ::testing::Test, public control_test::ControlHost {
protected:
    // The registry fixture is a member, so it is in place before the control is created here and
    // goes away only after TearDown has destroyed the control.
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
    }
    void TearDown() override { destroy(); }

    // An empty registry: no data-source editor is registered, whatever the user's registry holds.
    ScopedRegistry registry_{"vodid-pen-def-registry"};

    // ASSERT macros work only in functions returning void, so a failed cast is reported with
    // EXPECT and returned as null, and the callers do the fatal check. Adding the pen to the
    // graph's series set ties it to the control, without which a put of DataSourceName does
    // nothing.
    CSeries* addPen() {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        EXPECT_NE(pen, nullptr);
        if (!pen) return nullptr;
        ctrl->GetGraph()->getSeriesSet()->add(pen);
        pen->setName(u"Flow", true);
        return pen;
    }
    // Returns the raw bytes of the control's stream form, undecoded, so that a search covers
    // everything that was written.
    std::string saveStream() {
        CComPtr<IPersistStreamInit> persist;
        object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.p));
        CComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
        EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
        ULARGE_INTEGER end{};
        // After Save the position is at the end of the data, so a seek by zero from there yields
        // the length. The second seek rewinds; without it the read would start at the end and get
        // nothing.
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_CUR, &end);
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        std::string bytes(size_t(end.QuadPart), '\0');
        ULONG read = 0;
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
        return bytes;
    }
    // Saves with all properties requested, including those at their defaults. Just the string
    // values are collected, as UTF-8 with one per line; other variant types and the property names
    // are left out of the result.
    std::string saveBag() {
        control_test::MemoryPropertyBag bag;
        CComPtr<IPersistPropertyBag> persist;
        object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
        EXPECT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
        std::string all;
        for (const auto& [name, value] : bag.values)
            if (value.vt == VT_BSTR) all += vodid::toUtf8(std::u16string_view(value.bstrVal)) + "\n";
        return all;
    }
};

} // namespace

TEST_F(SavedControl, NeitherSavedFormHoldsAPassword) {
    for (const Secret& s : kSecrets) {
        // Each round starts from an empty set, so a saved form holds one pen and a match can only
        // come from the current connection string.
        ctrl->GetGraph()->getSeriesSet()->removeAll();
        CSeries* pen = addPen();
        ASSERT_NE(pen, nullptr);
        pen->SetDataSourceId(u"DS-1");
        fillDefinition(*pen, u"DS-1", s.connection);
        const std::string stream = saveStream();
        const std::string bag = saveBag();
        EXPECT_FALSE(holds(stream, s.password));
        EXPECT_FALSE(holds(bag, s.password)) << bag;
        // Keeps the checks above from passing for the wrong reason: a bag without any definition
        // would hold no password either.
        EXPECT_NE(bag.find("ConnectionString"), std::string::npos);
        EXPECT_EQ(text(pen->GetDSDef().ConnectionString), vodid::toUtf8(std::u16string_view(s.connection)));
    }
}

// ---- the user filter -----------------------------------------------------------------------------------

namespace {

// Puts a property by name through IDispatch, the way a script would, and returns Invoke's result,
// or DISP_E_UNKNOWNNAME if the name does not resolve. GetIDispatch(FALSE) adds no reference, so
// there is none to release.
HRESULT putText(CSeries& pen, const char16_t* name, const char16_t* value) {
    IDispatch* disp = pen.GetIDispatch(FALSE);
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = DISPID_UNKNOWN;
    if (disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &id) != S_OK) return DISP_E_UNKNOWNNAME;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    // Automation requires the new value of a property put to be passed as a named argument with
    // this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&v, &named, 1, 1};
    const HRESULT hr = disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    // The caller of Invoke still owns its arguments, so the string allocated above is freed here.
    VariantClear(&v);
    return hr;
}

// The counterpart of putText. A result that is not a string comes back as "<not text>", so a wrong
// type fails the caller's comparison instead of being read as a pointer.
std::string getText(CSeries& pen, const char16_t* name) {
    IDispatch* disp = pen.GetIDispatch(FALSE);
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), S_OK);
    DISPPARAMS dp{nullptr, nullptr, 0, 0};
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &dp, &r, nullptr, nullptr), S_OK);
    // Copied out before VariantClear frees the string.
    const std::string result = r.vt == VT_BSTR ? text(r.bstrVal) : std::string("<not text>");
    VariantClear(&r);
    return result;
}

} // namespace

TEST(PenDefinition, TheFilterPutKeepsTheStoredPartAndReplacesTheUsersCondition) {
    struct Case {
        const char16_t* stored; // the definition's filter before the put
        const char16_t* put;
        const char* result;
    };
    const Case cases[] = {
        {nullptr, u"x = 1", "/*UserFilter*/x = 1"},
        {u"", u"  x = 1 ", "/*UserFilter*/  x = 1 "}, // no stored part: the text as given
        {u"A", u"x = 1", "A/*UserFilter*/ AND x = 1"},
        {u" A /*UserFilter*/ AND x = 1", u"", "A"},
        {u"A/*UserFilter*/ AND x = 1", u" y > 2 ", "A/*UserFilter*/ AND y > 2"},
        {u"/*UserFilter*/x = 1", u"   ", ""},
        {u"/*UserFilter*/x = 1", u"z = 3", "/*UserFilter*/z = 3"},
    };
    for (const Case& c : cases) {
        PenScope scope;
        CSeries& pen = *scope.pen;
        setText(pen.GetDSDef().AdditionalFilter, c.stored);
        // Both flags are cleared after the setup, so the checks below see only what the put does.
        pen.SetDefinitionChanged(false);
        pen.clearModified();
        ASSERT_EQ(putText(pen, u"AdditionalFilter", c.put), S_OK);
        EXPECT_EQ(getText(pen, u"AdditionalFilter"), c.result);
        EXPECT_EQ(text(pen.GetDSDef().AdditionalFilter), c.result);
        EXPECT_TRUE(pen.GetDefinitionChanged());
        EXPECT_TRUE(pen.isModified());
    }
    // A null text changes nothing.
    PenScope scope;
    setText(scope.pen->GetDSDef().AdditionalFilter, u"A");
    scope.pen->clearModified();
    // Null is not the same as an empty text, which counts as a put and removes the user's
    // condition.
    scope.pen->SetAdditionalFilter(nullptr);
    EXPECT_EQ(text(scope.pen->GetDSDef().AdditionalFilter), "A");
    EXPECT_FALSE(scope.pen->isModified());
}

// ---- the DataSourceName put -------------------------------------------------------------------------

namespace {

// Adds a pen inside a control, named LOG1\T1\TAG1 with a matching definition. The inherited empty
// registry means that no editor can resolve a new name, so any change to the pen comes from the
// pen itself.
class RenamedPen : public SavedControl {
protected:
    void SetUp() override {
        SavedControl::SetUp();
        pen = addPen();
        ASSERT_NE(pen, nullptr);
        // Sets the name directly, without the resolving that a put of DataSourceName does.
        pen->AssignDataSourceName(u"LOG1\\T1\\TAG1");
        pen->SetDataSourceId(u"DS-1");
        fillDefinition(*pen, u"DS-1", u"DSN=plant");
        pen->SetDefinitionChanged(false);
        pen->clearModified();
    }
    CSeries* pen = nullptr;
};

} // namespace

// The first component decides. "log1" matches the pen's LOG1 without regard to case, so the source
// stays the same and the other two parts are written into the definition: T2 as the table, TAG2 as
// the tag and the value column. The ids and the remaining fields stay, and the name keeps the case
// it was given.
TEST_F(RenamedPen, WithRuntimeChangesNotSavedASourcesOwnNameChangesTableAndTagOnTheFly) {
    ctrl->GetGraph()->setSaveRuntimeConfig(false);
    ASSERT_EQ(putText(*pen, u"DataSourceName", u"log1\\T2\\TAG2"), S_OK);
    EXPECT_EQ(pen->GetDataSourceName(), CString(u"log1\\T2\\TAG2"));
    EXPECT_EQ(pen->GetDataSourceId(), CString(u"DS-1"));
    // A reference to the live record, so the checks after the second put see that put's result as
    // well.
    const SQuodra& d = pen->GetDSDef();
    EXPECT_EQ(text(d.AliasName), "log1\\T2\\TAG2");
    EXPECT_EQ(text(d.TableName), "T2");
    EXPECT_EQ(text(d.TagName), "TAG2");
    EXPECT_EQ(text(d.ValueField), "TAG2");
    EXPECT_EQ(text(d.UniqueId), "DS-1");
    EXPECT_EQ(text(d.TimeField), "stamp");
    EXPECT_TRUE(pen->GetDefinitionChanged());
    EXPECT_TRUE(pen->isModified());

    // With a pass-through query the value column is not the tag's.
    pen->GetDSDef().IsSPT = 1;
    ASSERT_EQ(putText(*pen, u"DataSourceName", u"LOG1\\T3\\TAG3"), S_OK);
    EXPECT_EQ(text(d.TagName), "TAG3");
    EXPECT_EQ(text(d.ValueField), "TAG2");
}

// Every other name is the editor component's to resolve; with none registered the pen keeps name and
// id.
TEST_F(RenamedPen, OtherRenamesAreLeftToTheEditor) {
    struct Case {
        bool saveRuntimeConfig;
        const char16_t* name;
    };
    const Case cases[] = {
        {false, u"LOG2\\T1\\TAG1"}, // another logging source
        {false, u"LOG1\\T2"},       // no third component
        {false, u"\\T2\\TAG2"},     // no first component
        {false, u"log1\\t1\\tag1"}, // the same name ignoring case
        {true, u"LOG1\\T2\\TAG2"},  // run-time changes are saved: the editor decides
    };
    // One pen serves all the cases, since each must leave it exactly as it was.
    for (const Case& c : cases) {
        ctrl->GetGraph()->setSaveRuntimeConfig(c.saveRuntimeConfig);
        // The put reports S_OK even when the name cannot be resolved, so the outcome shows only in
        // the pen's state.
        ASSERT_EQ(putText(*pen, u"DataSourceName", c.name), S_OK);
        const std::string label = vodid::toUtf8(std::u16string_view(c.name));
        EXPECT_EQ(pen->GetDataSourceName(), CString(u"LOG1\\T1\\TAG1")) << label;
        EXPECT_EQ(pen->GetDataSourceId(), CString(u"DS-1")) << label;
        EXPECT_EQ(text(pen->GetDSDef().TableName), "T1") << label;
        EXPECT_FALSE(pen->GetDefinitionChanged()) << label;
        EXPECT_FALSE(pen->isModified()) << label;
    }
}

TEST_F(RenamedPen, ABlankNameEmptiesThePenAndTheHostIsAskedToSaveAfterwards) {
    CQCData* data = pen->getData();
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 3; ++i) {
        CQCDataPoint* point = QCGetGraphClassFactory()->createDataPoint();
        point->setValue(i);
        data->addPoint(point, i == 2);
    }
    // Makes sure there is data to lose; otherwise the count of 0 at the end would prove nothing.
    ASSERT_EQ(data->getCount(), 3);
    setUserMode(TRUE);
    // What the host would save when asked: the name the pen has at that moment.
    std::vector<CString> namesWhenAsked;
    // Reads the name while the event is being fired, which is what reveals the order. If the pen
    // notified before changing, the old name would be recorded.
    sink.onFire = [&](const control_test::FiredEvent&) {
        namesWhenAsked.push_back(pen->GetDataSourceName());
    };
    ASSERT_EQ(putText(*pen, u"DataSourceName", u""), S_OK);
    // The callback refers to a local vector, while the control is destroyed only in TearDown,
    // after this function has returned. An event fired then would write to a vector that is gone.
    sink.onFire = nullptr;
    // One put gives one notification, although it clears the name, the id and the data.
    ASSERT_EQ(namesWhenAsked.size(), 1u);
    EXPECT_TRUE(namesWhenAsked[0].IsEmpty());
    EXPECT_TRUE(pen->GetDataSourceName().IsEmpty());
    EXPECT_TRUE(pen->GetDataSourceId().IsEmpty());
    EXPECT_TRUE(pen->GetDefinitionChanged());
    EXPECT_TRUE(pen->isModified());
    EXPECT_EQ(data->getCount(), 0);
}

// Without a control the put does nothing.
TEST(PenDefinition, ANameOutsideAControlIsNotChanged) {
    PenScope scope;
    scope.pen->AssignDataSourceName(u"LOG1\\T1\\TAG1");
    // A blank name is the telling choice: inside a control it empties the pen without help from an
    // editor, so only the missing control can explain why the name stays.
    ASSERT_EQ(putText(*scope.pen, u"DataSourceName", u""), S_OK);
    EXPECT_EQ(scope.pen->GetDataSourceName(), CString(u"LOG1\\T1\\TAG1"));
}

// The pen's traces of saving, loading and changing a definition name the id, never a password.
TEST(PenDefinition, TracesOfTheDefinitionHoldNoPassword) {
    // The process id in the name keeps test processes running at the same time from sharing a
    // trace file.
    const std::string path =
        (QDir::tempPath() + QStringLiteral("/pen_trace_%1.log").arg(::getpid())).toStdString();
    std::remove(path.c_str());
    const char* outer = std::getenv("VODID_TRACE");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string saved = outer ? outer : "";
    setenv("VODID_TRACE", path.c_str(), 1);
    vodid::traceReconfigure();
    for (const Secret& s : kSecrets) {
        PenScope scope;
        scope.pen->SetDataSourceId(u"DS-1");
        fillDefinition(*scope.pen, u"DS-1", s.connection);
        CQCPropertyNode node(CString(u"Pen"));
        scope.pen->writeProperties(&node);
        scope.pen->readProperties(&node);
        scope.pen->SetAdditionalFilter(u"x = 1");
    }
    // Puts back what the process started with. A variable that was not set is removed again, not
    // left set to an empty value.
    if (outer)
        setenv("VODID_TRACE", saved.c_str(), 1);
    else
        unsetenv("VODID_TRACE");
    vodid::traceReconfigure(); // closes the file
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string trace = file.readAll().toStdString();
    file.close();
    std::remove(path.c_str());
    // These two checks show that the saving and loading traces were really written; an empty file
    // would pass the password search below.
    EXPECT_NE(trace.find("Saved definition for DS-1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Loaded persisted DataSource definition for DS-1"), std::string::npos) << trace;
    for (const Secret& s : kSecrets)
        EXPECT_FALSE(holds(trace, s.password)) << trace;
}
