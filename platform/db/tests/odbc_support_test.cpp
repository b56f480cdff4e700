/*
 * Checks the conversion helpers below the database layer on fixed inputs, without a driver or a
 * connection. They turn ODBC diagnostics into HRESULTs, text into DECIMALs, calendar fields into
 * OLE dates and DBMS names into dialects that steer how a row limit is written. The last test
 * fills a ColumnStore directly and uses the decimal parser to make its input. The tests share no
 * state, so they can run in any order.
 */
#include "platform/db/ado_types.h"
#include "platform/db/column_store.h"
#include "platform/db/dialect.h"
#include "platform/db/odbc_support.h"
#include "platform/db/result_fetch.h"

#include <gtest/gtest.h>

using namespace vodid::db;

TEST(OdbcSupport, SqlStatesMapToTheCodesACallerSees) {
    struct Case {
        const char16_t* state;
        LONG native;
        const char16_t* message;
        DiagContext context;
        bool sqlite;
        HRESULT expected;
    };
    const DiagContext C = DiagContext::Connect, S = DiagContext::Statement;
    // The state alone does not decide the code. 08001 with native code 101 is E_FAIL when the
    // connection is refused but DB_SEC_E_AUTH_FAILED when the message speaks of password
    // authentication. With the SQLite flag set, HY000 with native code 1 splits by message in the
    // same way, into a missing table and a bad command.
    const Case cases[] = {
        {u"IM002", 0, u"Data source name not found", C, false, E_FAIL},
        {u"08001", 101, u"connection to server failed: Connection refused", C, false, E_FAIL},
        {u"08001", 101, u"FATAL:  password authentication failed for user \"bob\"", C, false,
         DB_SEC_E_AUTH_FAILED},
        {u"28000", 18456, u"Login failed", C, false, DB_SEC_E_AUTH_FAILED},
        {u"HY000", 14, u"[SQLite]connect failed", C, true, E_FAIL},
        {u"42P01", 1, u"relation \"x\" does not exist", S, false, DB_E_NOTABLE},
        {u"42S02", 208, u"Invalid object name", S, false, DB_E_NOTABLE},
        {u"42601", 1, u"syntax error", S, false, DB_E_ERRORSINCOMMAND},
        {u"37000", 0, u"syntax error", S, false, DB_E_ERRORSINCOMMAND},
        {u"25006", 1, u"cannot execute INSERT in a read-only transaction", S, false, DB_E_ERRORSINCOMMAND},
        {u"08S01", 35, u"connection lost", S, false, E_FAIL},
        {u"57P01", 35, u"terminating connection due to administrator command", S, false, E_FAIL},
        {u"HYT00", 0, u"Timeout expired", S, false, DB_E_ABORTLIMITREACHED},
        {u"23505", 1, u"duplicate key", S, false, DB_E_INTEGRITYVIOLATION},
        {u"22003", 1, u"out of range", S, false, DB_E_DATAOVERFLOW},
        {u"HY000", 2006, u"MySQL server has gone away", S, false, E_FAIL},
        {u"HY000", 1, u"[SQLite]no such table: x (1)", S, true, DB_E_NOTABLE},
        {u"HY000", 1, u"[SQLite]near \"selec\": syntax error (1)", S, true, DB_E_ERRORSINCOMMAND},
        {u"HY000", 26, u"[SQLite]file is not a database (26)", S, true, E_FAIL},
        {u"HY000", 8, u"[SQLite]attempt to write a readonly database (8)", S, true, DB_E_ERRORSINCOMMAND},
    };
    for (const Case& c : cases) {
        // The warning comes first so that a mapping which looked at the first record only would
        // give every case the same answer. The record that explains the failure has to be found
        // behind it.
        std::vector<DiagRecord> records{{u"01000", 0, u"a warning first"}, {c.state, c.native, c.message}};
        EXPECT_EQ(hresultFromDiagnostics(records, c.context, c.sqlite), c.expected)
            << std::string(c.message, c.message + std::char_traits<char16_t>::length(c.message)).size() << " "
            << (char)c.state[0] << (char)c.state[1] << (char)c.state[2] << (char)c.state[3]
            << (char)c.state[4];
    }
    // With no records at all the result is still a failure code, so a failed call cannot turn into
    // a success for want of diagnostics.
    EXPECT_EQ(hresultFromDiagnostics({}, DiagContext::Statement, false), E_FAIL);
}

// A DECIMAL is an integer of 96 bits, Hi32 above Lo64, divided by ten to the power of its scale,
// with the sign kept apart. "3.14" is therefore 314 with scale 2.
TEST(OdbcSupport, DecimalsFromText) {
    struct Case {
        const char* text;
        bool ok;
        int scale;
        bool negative;
        uint64_t lo;
        uint32_t hi;
    };
    // Trailing zeros count towards the scale, so "-0.50" is 50 with scale 2. An exponent moves the
    // scale: "2.5e-3" is 25 with scale 1 + 3 = 4, while "1.5E2" would need scale -1 and becomes
    // 150 with scale 0. A zero loses its minus sign.
    const Case cases[] = {
        {"3.14", true, 2, false, 314, 0},
        {"-0.50", true, 2, true, 50, 0},
        {"0", true, 0, false, 0, 0},
        {"-0.000", true, 3, false, 0, 0},
        {"12345678901234567890", true, 0, false, 12345678901234567890ull, 0},
        {"1.5E2", true, 0, false, 150, 0},
        {"2.5e-3", true, 4, false, 25, 0},
        // 2^96 - 1 fits; one more digit before the point does not; fraction digits are rounded away.
        {"79228162514264337593543950335", true, 0, false, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu},
        {"792281625142643375935439503350", false, 0, false, 0, 0},
        {"1.23456789012345678901234567895", true, 28, false, 0, 0}, // checked below
        {"NaN", false, 0, false, 0, 0},
        {"", false, 0, false, 0, 0},
        {"1.2.3", false, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        DECIMAL d{};
        ASSERT_EQ(decimalFromText(c.text, d), c.ok) << c.text;
        // Rejected text leaves no value to compare. The row with scale 28 is only checked for
        // being accepted here, since its expected digits are not in the table.
        if (!c.ok || c.scale == 28) continue;
        EXPECT_EQ(d.scale, c.scale) << c.text;
        EXPECT_EQ(d.sign == DECIMAL_NEG, c.negative) << c.text;
        EXPECT_EQ(d.Lo64, c.lo) << c.text;
        EXPECT_EQ(d.Hi32, c.hi) << c.text;
    }
    // This text has 29 fraction digits and a DECIMAL holds at most 28, so the last one is rounded
    // away. Comparing as a double checks the size of the result without fixing how the last digit
    // rounds.
    DECIMAL d{};
    ASSERT_TRUE(decimalFromText("1.23456789012345678901234567895", d));
    double v = 0;
    ASSERT_EQ(VarR8FromDec(&d, &v), S_OK);
    EXPECT_DOUBLE_EQ(v, 1.234567890123456789);
}

// An OLE date counts days from 1899-12-30, with the time of day as its fraction. 1900-01-01 is two
// days later, hence 2.0.
TEST(OdbcSupport, OleDatesFromCalendarFields) {
    EXPECT_EQ(oleDateFrom(1899, 12, 30, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(oleDateFrom(1900, 1, 1, 0, 0, 0, 0), 2.0);
    // Before day zero the fraction still runs forward in time but adds to the magnitude: 29
    // December is -1 and 06:00 is a quarter day, which gives -1.25 and not -0.75.
    EXPECT_EQ(oleDateFrom(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(oleDateFrom(1899, 12, 30, 18, 0, 0, 0), 0.75);
    // The last argument is in nanoseconds, so 678000000 is 0.678 seconds. The tolerance of 1e-9
    // days is just under a tenth of a millisecond.
    EXPECT_NEAR(oleDateFrom(2024, 1, 2, 3, 4, 5, 678000000), 45293.0 + (3 * 3600 + 4 * 60 + 5.678) / 86400.0,
                1e-9);
}

TEST(Dialect, FromDbmsNameAndRowLimits) {
    EXPECT_EQ(dialectFromDbmsName(u"Microsoft SQL Server"), Dialect::SqlServer);
    EXPECT_EQ(dialectFromDbmsName(u"microsoft sql server"), Dialect::SqlServer);
    EXPECT_EQ(dialectFromDbmsName(u"Oracle"), Dialect::Oracle);
    EXPECT_EQ(dialectFromDbmsName(u"SQLite"), Dialect::SQLite);
    EXPECT_EQ(dialectFromDbmsName(u"PostgreSQL"), Dialect::PostgreSQL);
    EXPECT_EQ(dialectFromDbmsName(u"MySQL"), Dialect::MySQL);
    EXPECT_EQ(dialectFromDbmsName(u"MariaDB"), Dialect::MySQL);
    EXPECT_EQ(dialectFromDbmsName(u"ACCESS"), Dialect::Unknown);
    EXPECT_EQ(dialectFromDbmsName(u""), Dialect::Unknown);

    // The double spaces show that the rest of the statement is left as it was: TOP 1 goes in right
    // after SELECT, and both spaces still follow it.
    const std::u16string q = u"SELECT  ID AS KEYFIELD FROM HIST  WHERE ID < 1000  ORDER BY ID DESC";
    EXPECT_EQ(withRowLimit(q, 1, Dialect::SqlServer),
              u"SELECT TOP 1  ID AS KEYFIELD FROM HIST  WHERE ID < 1000  ORDER BY ID DESC");
    EXPECT_EQ(withRowLimit(q, 1, Dialect::Unknown), withRowLimit(q, 1, Dialect::SqlServer));
    for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::MySQL})
        EXPECT_EQ(withRowLimit(q, 25, d), q + u" LIMIT 25");
    // A limit of 0 means no limit, not an empty result.
    EXPECT_EQ(withRowLimit(q, 0, Dialect::SqlServer), q);
    // TOP has to stand after DISTINCT in SQL Server's grammar. The next case makes sure that
    // DISTINCT is matched as a whole word and not as the start of a column name.
    EXPECT_EQ(withRowLimit(u"select distinct TAG from HIST", 5, Dialect::SqlServer),
              u"select distinct TOP 5 TAG from HIST");
    EXPECT_EQ(withRowLimit(u"SELECT DISTINCTNAME FROM T", 5, Dialect::SqlServer),
              u"SELECT TOP 5 DISTINCTNAME FROM T");
    // A statement that does not begin with SELECT comes back unchanged under this dialect, so a
    // caller cannot count on the limit having been applied.
    EXPECT_EQ(withRowLimit(u"WITH x AS (SELECT 1) SELECT * FROM x", 1, Dialect::SqlServer),
              u"WITH x AS (SELECT 1) SELECT * FROM x");
}

TEST(ColumnStore, RepeatedTextSharesItsCharactersAndNullsAreKept) {
    ColumnStore tags(CellKind::Text);
    // Enough rows to make sharing measurable: the characters alone, at two bytes each, would take
    // over 3 million bytes if every row kept its own copy, against a limit of 852,500 bytes below.
    const size_t rows = 100000;
    for (size_t i = 0; i < rows; ++i) {
        // Rows 999, 1999 and so on are null, which breaks each run of equal text many times. The
        // last row, 99999, is one of them, so the final text is read from rows - 2.
        if (i % 1000 == 999)
            tags.appendNull();
        else
            tags.appendText(i < rows / 2 ? u"Boiler.Temperature" : u"Boiler.Pressure");
    }
    EXPECT_EQ(tags.size(), rows);
    EXPECT_EQ(tags.text(0), u"Boiler.Temperature");
    EXPECT_TRUE(tags.isNull(999));
    EXPECT_EQ(tags.text(1000), u"Boiler.Temperature"); // after a null the text is stored again
    EXPECT_EQ(tags.text(rows - 2), u"Boiler.Pressure");
    // An 8-byte slot and a null bit per row, plus one block of slack at most.
    EXPECT_LT(tags.memoryUsed(), rows * 8 + rows / 8 + 40000);

    ColumnStore dec(CellKind::Decimal);
    DECIMAL d{};
    ASSERT_TRUE(decimalFromText("-12.5", d));
    dec.appendDecimal(d);
    dec.appendNull();
    // -12.5 is stored as 125 with its sign apart, so both parts must survive the store for the
    // value to be right.
    EXPECT_EQ(dec.decimal(0).Lo64, 125u);
    EXPECT_EQ(dec.decimal(0).sign, DECIMAL_NEG);
    EXPECT_TRUE(dec.isNull(1));
}
