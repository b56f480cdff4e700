// The configuration database "TSConfig.mdb" of the data-source editor: one SQLite file with a table of
// data-source definitions, read and written through the sqlite3 API with bound parameters only, so a
// name, an id or a filter is data and never part of a statement's text.
//
// Every operation returns an HRESULT and, on failure, a description for the caller's error info.
#pragma once

#include "platform/base/win_types.h"

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vodid::host {

// "Element not found.": no definition of that id or name.
inline constexpr HRESULT kDefinitionNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// "The data is invalid.": the file is no configuration database.
inline constexpr HRESULT kNotADefinitionDatabase = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// One definition; a text that is absent (a null BSTR) is kept apart from an empty one.
struct DataSourceDefinition {
    using Text = std::optional<std::u16string>;
    Text UniqueId, AliasName, ConnectionString, TableName, KeyField, TimeField, TagNameField, TagName,
        QualityField, ValueField, AdditionalFilter;
    LONG IsSPT = 0;
    LONG IsGMTTime = 0;
    SHORT TimeConversionType = 0;
    SHORT ScaleType = 0;
    double ScaleX = 0;
    double ScaleY = 0;
};

// A data source the definitions are made from: its name and the item browser's info text.
struct DataSource {
    std::u16string name, info;
};

class DefinitionDatabase {
public:
    // The file name the control looks for in its configuration folder.
    static constexpr const char16_t* kFileName = u"TSConfig.mdb";

    DefinitionDatabase() = default;
    DefinitionDatabase(const DefinitionDatabase&) = delete;
    DefinitionDatabase& operator=(const DefinitionDatabase&) = delete;
    ~DefinitionDatabase();

    // The file a caller's path names: the path itself, or "TSConfig.mdb" in it when it is a folder.
    static std::string resolve(const std::u16string& path);

    // Makes a new, empty database readable and writable by its owner only; an existing configuration
    // database is left as it is. Does not open it.
    static HRESULT create(const std::u16string& path, std::u16string& error);

    // Opens an existing database (never creates one); closes the one open before.
    HRESULT open(const std::u16string& path, std::u16string& error);
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // The definition with that id (compared without regard to ASCII case; an exact match first):
    // S_OK, or S_FALSE when there is none.
    HRESULT find(const std::u16string& id, DataSourceDefinition& out, std::u16string& error);
    // The id of the definition with that alias (the same comparison): S_OK or kDefinitionNotFound.
    HRESULT idForName(const std::u16string& name, DataSourceDefinition::Text& id, std::u16string& error);
    // Adds the definition, or replaces the one with its id.
    HRESULT save(const DataSourceDefinition& def, std::u16string& error);
    // Removes the definition with that id: S_OK, or kDefinitionNotFound.
    HRESULT remove(const std::u16string& id, std::u16string& error);

    // The data sources in the order they were defined.
    HRESULT dataSources(std::vector<DataSource>& out, std::u16string& error);
    // Adds the data source, or replaces the one of its name (the name is not empty, without ":").
    HRESULT saveDataSource(const DataSource& source, std::u16string& error);

private:
    HRESULT ensureDataSources(std::u16string& error);
    HRESULT failure(int rc, const char* what, std::u16string& error) const;

    sqlite3* db_ = nullptr;
};

} // namespace vodid::host
