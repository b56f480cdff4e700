/*
 * Runs connection text through parsing, composing, key lookup and redaction, mostly from tables of
 * input and expected output. Parsing yields an ordered list of key and value pairs plus an error
 * text, which is empty on success. Composed text has to parse back to the same pairs, and error
 * texts are searched for pieces of the password.
 */
#include "platform/base/connection_string.h"

#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

using vodid::ConnectionAttribute;
using vodid::parseConnectionString;

namespace {

// Flattens the parsed attributes into one string, so a single comparison covers their number,
// order and exact spaces. It drops the error, which has to be checked separately.
std::string pairs(std::u16string_view text) {
    std::string out;
    for (const ConnectionAttribute& a : parseConnectionString(text).attributes) {
        out += '[';
        out += vodid::toUtf8(a.key);
        out += '|';
        out += vodid::toUtf8(a.value);
        out += ']';
    }
    return out;
}

} // namespace

TEST(ConnectionString, ParsesByTheOdbcRules) {
    struct Case {
        std::u16string_view text;
        const char* pairs;
    };
    // Braces protect semicolons and spaces, and }} inside them stands for one }, so {a;b}}c} gives
    // a;b}c. Blanks outside braces are trimmed, empty pieces are skipped, and the first = ends the
    // key, so A=x=y has the value x=y.
    const Case cases[] = {
        {u"Driver=SQLite3;Database=/tmp/a.db", "[Driver|SQLite3][Database|/tmp/a.db]"},
        {u" Driver = SQLite3 ;; Database= /tmp/a b.db ;", "[Driver|SQLite3][Database|/tmp/a b.db]"},
        {u"DRIVER={PostgreSQL Unicode};PWD = {a;b}}c} ;X=1", "[DRIVER|PostgreSQL Unicode][PWD|a;b}c][X|1]"},
        {u"A={};B= { x } ", "[A|][B| x ]"},
        {u"A=x=y;B=}", "[A|x=y][B|}]"},
        {u"A=\"1;LoadExt=x\"", "[A|\"1][LoadExt|x\"]"}, // quotes are no ODBC quoting
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pairs(c.text), c.pairs) << vodid::toUtf8(c.text);
        EXPECT_TRUE(parseConnectionString(c.text).error.empty()) << vodid::toUtf8(c.text);
    }
}

TEST(ConnectionString, MalformedTextIsReportedWithoutItsValues) {
    // In PWD={a}};Database=d the }} counts as an escaped brace, so the value never closes.
    const std::u16string_view malformed[] = {
        u"garbage",
        u"Driver=SQLite3;secret",
        u"=x",
        u"PWD={secret",
        u"PWD={secret}x;Database=d",
        u"PWD={a}};Database=d",
        u"K{=secret",
        u"PWD=sec\nret",
        u"Database=x;\u0001=1",
    };
    for (std::u16string_view text : malformed) {
        const vodid::ParsedConnectionString p = parseConnectionString(text);
        EXPECT_FALSE(p.error.empty()) << vodid::toUtf8(text);
        EXPECT_EQ(p.error.find(u"secret"), std::u16string::npos) << vodid::toUtf8(p.error);
        // The shorter search also catches the value sec\nret, whose line break keeps it from
        // matching the whole word.
        EXPECT_EQ(p.error.find(u"sec"), std::u16string::npos) << vodid::toUtf8(p.error);
    }
}

TEST(ConnectionString, ComposedTextReadsBackAsTheSamePairs) {
    const std::vector<ConnectionAttribute> attrs = {{u"Driver", u"PostgreSQL Unicode"},
                                                    {u"PWD", u"a;b}c"},
                                                    {u"Database", u"{x"},
                                                    {u"Server", u" h "},
                                                    {u"Empty", u""},
                                                    {u"Port", u"5432"}};
    const std::u16string text = vodid::composeConnectionString(attrs);
    // Only values that need it get braces: for a semicolon, a leading brace or outer blanks. A }
    // inside is doubled, a { is not.
    EXPECT_EQ(text, u"Driver=PostgreSQL Unicode;PWD={a;b}}c};Database={{x};Server={ h };Empty=;Port=5432;");
    const vodid::ParsedConnectionString back = parseConnectionString(text);
    EXPECT_TRUE(back.error.empty());
    ASSERT_EQ(back.attributes.size(), attrs.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
        EXPECT_EQ(back.attributes[i].key, attrs[i].key);
        EXPECT_EQ(back.attributes[i].value, attrs[i].value);
    }
}

TEST(ConnectionString, RedactionHidesEveryFormOfAPassword) {
    struct Case {
        std::u16string_view text;
        std::u16string_view redacted;
    };
    // Inside pqopt an unquoted password is masked up to the next semicolon, taking host=h} with
    // it, while a quoted one ends at its closing quote and leaves sslmode=x}. An unterminated
    // brace is masked to the end of the text. The word password with no = after it stays.
    const Case cases[] = {
        {u"Driver=PostgreSQL;Server=h;UID=u;PWD=s3cr;et", u"Driver=PostgreSQL;Server=h;UID=u;PWD=***;et"},
        {u"DSN=x; password ={a;b}}c};Database=d", u"DSN=x; password =***;Database=d"},
        {u"Pwd = \"se cret\";Port=1", u"Pwd = ***;Port=1"},
        {u"PASSWORD='it''s';Port=1", u"PASSWORD=***;Port=1"},
        {u"pqopt={password=secret host=h};Port=1", u"pqopt={password=***;Port=1"},
        {u"pqopt={password='se\\'cret' sslmode=x}", u"pqopt={password=*** sslmode=x}"},
        {u"pqopt={sslpassword=secret}", u"pqopt={sslpassword=***"},
        {u"cannot connect to \"Driver=x;PWD={a;b}\"\nnext line",
         u"cannot connect to \"Driver=x;PWD=***\"\nnext line"},
        {u"PWD={unterminated;Database=d", u"PWD=***"},
        {u"PWD=", u"PWD=***"},
        {u"Driver=SQLite3;Database=/tmp/a.db", u"Driver=SQLite3;Database=/tmp/a.db"},
        {u"password authentication failed for user \"postgres\"",
         u"password authentication failed for user \"postgres\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vodid::toUtf8(vodid::redactConnectionString(c.text)), vodid::toUtf8(c.redacted));
        EXPECT_EQ(vodid::redactConnectionString(vodid::toUtf8(c.text)), vodid::toUtf8(c.redacted));
    }
}

TEST(ConnectionString, AttributesByKey) {
    const std::u16string s = u"Driver={PostgreSQL Unicode};Server=h; pwd = {a;b}}c} ;Database=x";
    EXPECT_EQ(vodid::connectionAttribute(s, u"DRIVER"), u"PostgreSQL Unicode");
    EXPECT_EQ(vodid::connectionAttribute(s, u"PWD"), u"a;b}c");
    EXPECT_EQ(vodid::connectionAttribute(s, u"database"), u"x");
    // An absent key reads as empty text, just as an empty value would, so hasConnectionAttribute
    // is needed to tell them apart.
    EXPECT_EQ(vodid::connectionAttribute(s, u"Port"), u"");
    EXPECT_FALSE(vodid::hasConnectionAttribute(s, u"Port"));

    std::u16string t = u"Driver=SQLite3";
    vodid::appendConnectionAttribute(t, u"UID", u"bob");
    vodid::appendConnectionAttribute(t, u"PWD", u"x;y}");
    // The first append supplies the missing semicolon after SQLite3. In {x;y}}} two of the closing
    // braces are the doubled } and the third ends the value.
    EXPECT_EQ(t, u"Driver=SQLite3;UID=bob;PWD={x;y}}};");
    EXPECT_EQ(vodid::connectionAttribute(t, u"pwd"), u"x;y}");
}
