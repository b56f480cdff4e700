#include "platform/db/connection_string_check.h"

#include "platform/db/odbc_support.h"

#include <mutex>
#include <optional>

namespace vodid::db {

namespace {

struct RefusedKey {
    std::u16string_view key;
    std::u16string_view why;
};

// Keys ignored by a driver that does not know them are refused for every driver: the list is short and
// a key that loads code under one driver has no harmless meaning under another.
constexpr RefusedKey kRefusedKeys[] = {
    {u"FILEDSN", u"reads a file data source, which may name any library as its driver"},
    {u"SAVEFILE", u"writes a file"},
    {u"DMConnAttr", u"sets attributes of the driver manager"},
    {u"DMStmtAttr", u"sets attributes of the driver manager"},
    {u"DMEnvAttr", u"sets attributes of the driver manager"},
    {u"Setup", u"names a library"},
    {u"Setup64", u"names a library"},
    {u"Driver64", u"names a library"},
    {u"Translate", u"names a library"},
    {u"TranslateDLL", u"names a library"},
    {u"TranslationDLL", u"names a library"},
    {u"TranslationName", u"names a library"},
    {u"TranslationOption", u"belongs to a translation library"},
    // SQLite driver
    {u"LoadExt", u"loads SQLite extensions"},
    {u"Tracefile", u"writes a file"},
    {u"JournalMode", u"changes the database file at connect"},
    // psqlODBC, with its short names
    {u"ConnSettings", u"runs statements at connect"},
    {u"A6", u"runs statements at connect"},
    {u"pqopt", u"passes options to the PostgreSQL client library"},
    {u"D5", u"passes options to the PostgreSQL client library"},
    {u"Debug", u"writes a file"},
    {u"B2", u"writes a file"},
    {u"CommLog", u"writes a file"},
    {u"B3", u"writes a file"},
    {u"CX", u"holds flags that write files"},
    {u"Logdir", u"names where files are written"},
};

struct RegisteredDriver {
    std::u16string name;
    std::u16string library; // its "Driver=" attribute
};

std::u16string wideText(const SQLWCHAR* s, size_t max) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s);
    size_t n = 0;
    while (n < max && p[n])
        ++n;
    return std::u16string(p, n);
}

// The driver manager keeps one enumeration position per environment, and every connection of the
// process shares one environment: enumerations take turns.
std::mutex& enumerationLock() {
    static std::mutex lock;
    return lock;
}

std::vector<RegisteredDriver> registeredDrivers() {
    std::lock_guard<std::mutex> turn(enumerationLock());
    std::vector<RegisteredDriver> out;
    SQLWCHAR name[256], attrs[4096];
    SQLSMALLINT nameLen = 0, attrsLen = 0;
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDriversW(odbcEnvironment(), dir, name, 256, &nameLen, attrs, 4096, &attrsLen));
         dir = SQL_FETCH_NEXT) {
        RegisteredDriver d;
        d.name = wideText(name, 256);
        // "key=value" entries, each ended by a NUL, the list by a second one.
        const char16_t* a = reinterpret_cast<const char16_t*>(attrs);
        const size_t total = std::min<size_t>(std::max<SQLSMALLINT>(attrsLen, 0), 4096);
        for (size_t i = 0; i < total && a[i];) {
            std::u16string entry = wideText(reinterpret_cast<const SQLWCHAR*>(a + i), total - i);
            i += entry.size() + 1;
            if (entry.size() > 7 && equalsNoCase(std::u16string_view(entry).substr(0, 7), u"Driver="))
                d.library = entry.substr(7);
        }
        out.push_back(std::move(d));
    }
    return out;
}

// The driver (as named in the driver list) of a registered data source.
std::optional<std::u16string> dataSourceDriver(std::u16string_view dsn) {
    std::lock_guard<std::mutex> turn(enumerationLock());
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1], desc[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST; SQL_SUCCEEDED(SQLDataSourcesW(
             odbcEnvironment(), dir, name, SQL_MAX_DSN_LENGTH + 1, &nameLen, desc, 512, &descLen));
         dir = SQL_FETCH_NEXT) {
        if (equalsNoCase(wideText(name, SQL_MAX_DSN_LENGTH + 1), dsn)) {
            // Ends the enumeration, so that the next one starts at the top again.
            while (SQL_SUCCEEDED(SQLDataSourcesW(odbcEnvironment(), SQL_FETCH_NEXT, name,
                                                 SQL_MAX_DSN_LENGTH + 1, &nameLen, desc, 512, &descLen)))
                ;
            return wideText(desc, 512);
        }
    }
    return std::nullopt;
}

const RegisteredDriver* findDriver(const std::vector<RegisteredDriver>& drivers, std::u16string_view name) {
    for (const RegisteredDriver& d : drivers)
        if (equalsNoCase(d.name, name)) return &d;
    return nullptr;
}

DriverFamily familyOfLibrary(std::u16string_view library) {
    const size_t slash = library.rfind(u'/');
    const std::u16string_view file = slash == std::u16string_view::npos ? library : library.substr(slash + 1);
    if (containsNoCase(file, u"sqlite")) return DriverFamily::SQLite;
    if (containsNoCase(file, u"psqlodbc")) return DriverFamily::PostgreSQL;
    return DriverFamily::Unknown;
}

} // namespace

DriverFamily driverFamily(const std::vector<ConnectionAttribute>& attributes) {
    const std::vector<RegisteredDriver> drivers = registeredDrivers();
    std::u16string driver;
    if (const ConnectionAttribute* a = findConnectionAttribute(attributes, u"Driver")) {
        driver = a->value;
    } else if (const ConnectionAttribute* d = findConnectionAttribute(attributes, u"DSN")) {
        std::optional<std::u16string> named = dataSourceDriver(d->value);
        if (!named) return DriverFamily::Unknown;
        driver = std::move(*named);
    }
    const RegisteredDriver* known = findDriver(drivers, driver);
    return familyOfLibrary(known ? known->library : driver);
}

CheckedConnectionString checkConnectionString(std::u16string_view text) {
    CheckedConnectionString out;
    ParsedConnectionString parsed = parseConnectionString(text);
    if (!parsed.error.empty()) {
        out.refusal = std::move(parsed.error);
        return out;
    }
    std::vector<ConnectionAttribute>& attributes = parsed.attributes;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const std::u16string& key = attributes[i].key;
        for (size_t j = 0; j < i; ++j)
            if (sameConnectionKey(attributes[j].key, key)) {
                out.refusal = u"the key \"" + key + u"\" appears more than once";
                return out;
            }
        for (const RefusedKey& r : kRefusedKeys)
            if (sameConnectionKey(key, r.key)) {
                out.refusal = u"the key \"" + key + u"\" " + std::u16string(r.why);
                return out;
            }
    }

    const std::vector<RegisteredDriver> drivers = registeredDrivers();
    // No key appears twice (refused above), so the first of a name is the only one.
    ConnectionAttribute* driver = findConnectionAttribute(attributes, u"Driver");
    ConnectionAttribute* dsn = findConnectionAttribute(attributes, u"DSN");
    if (!driver && !dsn) {
        out.refusal = u"the connection string names neither a driver nor a data source";
        return out;
    }
    std::optional<DriverFamily> family;
    if (driver) {
        const RegisteredDriver* known = findDriver(drivers, driver->value);
        if (!known) {
            out.refusal = u"the driver is not one registered with the driver manager";
            return out;
        }
        driver->key = u"Driver";
        driver->value = known->name;
        family = familyOfLibrary(known->library);
    }
    if (dsn) {
        std::optional<std::u16string> named = dataSourceDriver(dsn->value);
        if (!named) {
            out.refusal = u"the data source is not one registered with the driver manager";
            return out;
        }
        const RegisteredDriver* known = findDriver(drivers, *named);
        const DriverFamily f = familyOfLibrary(known ? known->library : *named);
        // With both, the rules of either driver must hold.
        family = family && *family != f ? DriverFamily::Unknown : f;
    }
    out.family = *family;

    // A driver that does not read braces splits a value at its ";" and would find the rest a key.
    if (out.family != DriverFamily::PostgreSQL)
        for (const ConnectionAttribute& a : attributes)
            if (a.value.find(u';') != std::u16string::npos) {
                out.refusal = u"the value of \"" + a.key + u"\" holds a \";\", which this driver would split";
                return out;
            }
    out.attributes = std::move(attributes);
    return out;
}

} // namespace vodid::db
