/*
 * Pairs OLE DB result codes with their English texts and hands the pairs to the message registry
 * as one named module. The table is a compile-time constant, so it is complete before the
 * initializer of kRegistered runs and passes it on during start-up; no other code has to call
 * first. The failures come first, with the top bit set (0x80040Exx), then the successes
 * (0x00040Exx). Codes ascend within each group but not over the whole table, and there are gaps,
 * such as the one after 0x80040E60, so a code can't be turned into an index.
 */
#include "platform/db/oledb_messages.h"

#include "platform/base/format_message.h"

namespace vodid::db {

namespace {

// The DB_E_ and DB_SEC_E_ errors and the DB_S_ successes, with the codes this layer raises among them
// (ado_types.h).
constexpr MessageEntry kOleDbMessages[] = {
    {0x80040E00, u"Accessor is invalid."},
    {0x80040E01, u"Row could not be inserted into the rowset without exceeding provider's maximum number of "
                 u"active rows."},
    {0x80040E02, u"Accessor is read-only. Operation failed."},
    {0x80040E03, u"Values violate the database schema."},
    {0x80040E04, u"Row handle is invalid."},
    {0x80040E05, u"Object was open."},
    {0x80040E06, u"Chapter is invalid."},
    {0x80040E07,
     u"Data or literal value could not be converted to the type of the column in the data source, "
     u"and the provider was unable to determine which columns could not be converted.  Data "
     u"overflow or sign mismatch was not the cause."},
    {0x80040E08, u"Binding information is invalid."},
    {0x80040E09, u"Permission denied."},
    {0x80040E0A, u"Column does not contain bookmarks or chapters."},
    {0x80040E0B, u"Cost limits were rejected."},
    {0x80040E0C, u"Command text was not set for the command object."},
    {0x80040E0D, u"Query plan within the cost limit cannot be found."},
    {0x80040E0E, u"Bookmark is invalid."},
    {0x80040E0F, u"Lock mode is invalid."},
    {0x80040E10, u"No value given for one or more required parameters."},
    {0x80040E11, u"Column ID is invalid."},
    {0x80040E12, u"Numerator was greater than denominator. Values must express ratio between zero and 1."},
    {0x80040E13, u"Value is invalid."},
    {0x80040E14, u"One or more errors occurred during processing of command."},
    {0x80040E15, u"Command cannot be canceled."},
    {0x80040E16, u"Command dialect is not supported by this provider."},
    {0x80040E17, u"Data source object could not be created because the named data source already exists."},
    {0x80040E18, u"Rowset position cannot be restarted."},
    {0x80040E19, u"Object or data matching the name, range, or selection criteria was not found within the "
                 u"scope of this operation."},
    {0x80040E1A, u"Provider has ownership of this tree."},
    {0x80040E1B, u"Identity cannot be determined for newly inserted rows."},
    {0x80040E1C,
     u"Goal was rejected because no nonzero weights were specified for any goals supported. Current "
     u"goal was not changed."},
    {0x80040E1D, u"Requested conversion is not supported."},
    {0x80040E1E, u"No rows were returned because the offset value moves the position before the beginning or "
                 u"after the end of the rowset."},
    {0x80040E1F, u"Information was requested for a query and the query was not set."},
    {0x80040E20, u"Consumer's event handler called a non-reentrant method in the provider."},
    {0x80040E21, u"Multiple-step OLE DB operation generated errors. Check each OLE DB status value, if "
                 u"available. No work was done."},
    {0x80040E22, u"Non-NULL controlling IUnknown was specified, and either the requested interface was not "
                 u"IUnknown, or the provider does not support COM aggregation."},
    {0x80040E23, u"Row handle referred to a deleted row or a row marked for deletion."},
    {0x80040E24, u"Rowset does not support fetching backward."},
    {0x80040E25, u"Row handles must all be released before new ones can be obtained."},
    {0x80040E26, u"One or more storage flags are not supported."},
    {0x80040E27, u"Comparison operator is invalid."},
    {0x80040E28, u"Status flag was neither DBCOLUMNSTATUS_OK nor DBCOLUMNSTATUS_ISNULL."},
    {0x80040E29, u"Rowset does not support scrolling backward."},
    {0x80040E2A, u"Region handle is invalid."},
    {0x80040E2B, u"Set of rows is not contiguous to, or does not overlap, the rows in the watch region."},
    {0x80040E2C, u"Transition from ALL* to MOVE* or EXTEND* was specified."},
    {0x80040E2D, u"Region is not a proper subregion of the region identified by the watch region handle."},
    {0x80040E2E, u"Multiple-statement commands are not supported by this provider."},
    {0x80040E2F, u"Value violated the integrity constraints for a column or table."},
    {0x80040E30, u"Type name is invalid."},
    {0x80040E31, u"Execution stopped because a resource limit was reached. No results were returned."},
    {0x80040E32, u"Command object whose command tree contains a rowset or rowsets cannot be cloned."},
    {0x80040E33, u"Current tree cannot be represented as text."},
    {0x80040E34, u"Index already exists."},
    {0x80040E35, u"Index does not exist."},
    {0x80040E36, u"Index is in use."},
    {0x80040E37, u"Table does not exist."},
    {0x80040E38,
     u"Rowset used optimistic concurrency and the value of a column has changed since it was last "
     u"read."},
    {0x80040E39, u"Errors detected during the copy."},
    {0x80040E3A, u"Precision is invalid."},
    {0x80040E3B, u"Scale is invalid."},
    {0x80040E3C, u"Table ID is invalid."},
    {0x80040E3D, u"Type is invalid."},
    {0x80040E3E, u"Column ID already exists or occurred more than once in the array of columns."},
    {0x80040E3F, u"Table already exists."},
    {0x80040E40, u"Table is in use."},
    {0x80040E41, u"Locale ID is not supported."},
    {0x80040E42, u"Record number is invalid."},
    {0x80040E43, u"Form of bookmark is valid, but no row was found to match it."},
    {0x80040E44, u"Property value is invalid."},
    {0x80040E45, u"Rowset is not chaptered."},
    {0x80040E46, u"One or more accessor flags were invalid."},
    {0x80040E47, u"One or more storage flags are invalid."},
    {0x80040E48, u"Reference accessors are not supported by this provider."},
    {0x80040E49, u"Null accessors are not supported by this provider."},
    {0x80040E4A, u"Command was not prepared."},
    {0x80040E4B, u"Accessor is not a parameter accessor."},
    {0x80040E4C, u"Accessor is write-only."},
    {0x80040E4D, u"Authentication failed."},
    {0x80040E4E, u"Operation was canceled."},
    {0x80040E4F, u"Rowset is single-chaptered. The chapter was not released."},
    {0x80040E50, u"Source handle is invalid."},
    {0x80040E51, u"Provider cannot derive parameter information and SetParameterInfo has not been called."},
    {0x80040E52, u"Data source object is already initialized."},
    {0x80040E53, u"Method is not supported by this provider."},
    {0x80040E54, u"Number of rows with pending changes exceeded the limit."},
    {0x80040E55, u"Column does not exist."},
    {0x80040E56, u"Pending changes exist on a row with a reference count of zero."},
    {0x80040E57, u"Literal value in the command exceeded the range of the type of the associated column."},
    {0x80040E58, u"HRESULT is invalid."},
    {0x80040E59, u"Lookup ID is invalid."},
    {0x80040E5A, u"DynamicError ID is invalid."},
    {0x80040E5B, u"Most recent data for a newly inserted row could not be retrieved because the insert is "
                 u"pending."},
    {0x80040E5C, u"Conversion flag is invalid."},
    {0x80040E5D, u"Parameter name is unrecognized."},
    {0x80040E5E, u"Multiple storage objects cannot be open simultaneously."},
    {0x80040E5F, u"Filter cannot be opened."},
    {0x80040E60, u"Order cannot be opened."},
    {0x80040E72, u"Index ID is invalid."},
    {0x80040E73, u"Format of the initialization string is not in the form OLE DB accepts."},
    {0x80040E74, u"No OLE DB providers of this source type are registered."},
    {0x80040E75, u"Initialization string specifies a provider that does not match the active provider."},
    // DB_S_*
    {0x00040EC0,
     u"Fetching requested number of rows will exceed total number of active rows supported by the "
     u"rowset."},
    {0x00040EC1, u"One or more column types are incompatible. Conversion errors will occur during copying."},
    {0x00040EC2, u"Parameter type information was overridden by caller."},
    {0x00040EC3, u"Bookmark was skipped for deleted or nonmember row."},
    {0x00040EC5, u"No more rowsets."},
    {0x00040EC6, u"Start or end of rowset or chapter was reached."},
    {0x00040EC7, u"Provider re-executed the command."},
    {0x00040EC8, u"Variable data buffer is full."},
    {0x00040EC9, u"No more results."},
    {0x00040ECA, u"Server cannot release or downgrade a lock until the end of the transaction."},
    {0x00040ECB,
     u"Weight is not supported or exceeded the supported limit, and was set to 0 or the supported "
     u"limit."},
    {0x00040ECC, u"Consumer does not want to receive further notification calls for this operation."},
    {0x00040ECD, u"Input dialect was ignored and command was processed using default dialect."},
    {0x00040ECE, u"Consumer does not want to receive further notification calls for this phase."},
    {0x00040ECF, u"Consumer does not want to receive further notification calls for this reason."},
    {0x00040ED0, u"Operation is being processed asynchronously."},
    {0x00040ED1, u"Command was executed to reposition to the start of the rowset. Either the order of the "
                 u"columns changed, or columns were added to or removed from the rowset."},
    {0x00040ED2, u"Method had some errors, which were returned in the error array."},
    {0x00040ED3, u"Row handle is invalid."},
    {0x00040ED4, u"Row handle referred to a deleted row."},
    {0x00040ED5,
     u"Provider cannot keep track of all the changes. Client must refetch the data associated with "
     u"the watch region by using another method."},
    {0x00040ED6, u"Execution stopped because a resource limit was reached. Results obtained so far were "
                 u"returned, but execution cannot resume."},
    {0x00040ED7, u"Row object was requested on a non-singleton result. First row was returned."},
    {0x00040ED8, u"Lock was upgraded from the value specified."},
    {0x00040ED9, u"One or more properties were changed as allowed by provider."},
    {0x00040EDA, u"Multiple-step operation completed with one or more errors. Check each status value."},
    {0x00040EDB, u"Parameter is invalid."},
    {0x00040EDC, u"Updating a row caused more than one row to be updated in the data source."},
};

// Loading the library registers the module, so that every program that holds it can read the texts.
const bool kRegistered = (registerOleDbMessages(), true);

} // namespace

// The initializer of kRegistered calls this while static objects are still being set up, in an
// order that C++ doesn't fix between source files. The body must therefore not lean on a
// dynamically initialized object of another file; the table it passes is constant data and meets
// that rule. The function returns nothing, which is why the initializer uses a comma expression to
// get a value for the constant. It stands outside the unnamed namespace because the header offers
// it to other code as well.
void registerOleDbMessages() {
    // The name has to stay the same as the one programs pass to LoadLibraryExW, or their lookup no
    // longer leads to these texts. The table and its string literals have static storage, so
    // pointers into them stay good after this call returns. As an example of what is handed over,
    // 0x80040E37 goes with "Table does not exist."; texts written as several adjacent literals are
    // joined by the compiler into one, so a space at a seam must be inside one of the pieces.
    registerMessageModule(u"oledb32r.dll", kOleDbMessages);
}

} // namespace vodid::db
