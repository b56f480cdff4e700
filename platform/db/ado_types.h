// Constants of the ADO-style database layer: cursor, lock, command, state, schema and data-type
// enumerations with their platform values, and the OLE DB and ADO result codes the layer raises.
#pragma once

#include "platform/base/win_types.h"

namespace vodid::db {

enum CursorLocationEnum : LONG { adUseNone = 1, adUseServer = 2, adUseClient = 3 };

enum CursorTypeEnum : LONG {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : LONG {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CommandTypeEnum : LONG {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
};

enum ParameterDirectionEnum : LONG { adParamUnknown = 0, adParamInput = 1 };

// Execute options that may be or-ed into the command type.
enum ExecuteOptionEnum : LONG { adExecuteNoRecords = 0x80 };

enum ObjectStateEnum : LONG { adStateClosed = 0, adStateOpen = 1 };

enum ConnectOptionEnum : LONG { adConnectUnspecified = -1, adAsyncConnect = 0x10 };

// adModeRead makes the connection read-only where the driver or the DBMS can enforce it.
enum ConnectModeEnum : LONG {
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
    adModeShareDenyRead = 4,
    adModeShareDenyWrite = 8,
    adModeShareExclusive = 12,
    adModeShareDenyNone = 16,
};

enum SchemaEnum : LONG {
    adSchemaColumns = 4,
    adSchemaIndexes = 12,
    adSchemaTables = 20,
    adSchemaPrimaryKeys = 28,
};

enum DataTypeEnum : LONG {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// ---- result codes ---------------------------------------------------------------------------
// OLE DB provider errors.
inline constexpr HRESULT DB_E_CANTCONVERTVALUE = HR(0x80040E07);
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = HR(0x80040E14);
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION = HR(0x80040E2F);
inline constexpr HRESULT DB_E_ABORTLIMITREACHED = HR(0x80040E31); // the command timed out
inline constexpr HRESULT DB_E_NOTABLE = HR(0x80040E37);
inline constexpr HRESULT DB_SEC_E_AUTH_FAILED = HR(0x80040E4D);
inline constexpr HRESULT DB_E_DATAOVERFLOW = HR(0x80040E57);
inline constexpr HRESULT DB_E_BADINITSTRING = HR(0x80040E73); // a connection string that is refused
// ADO's own errors (facility control, 0x800A0000 + error number).
inline constexpr HRESULT adErrNoCurrentRecord = HR(0x800A0BCD);     // 3021: BOF or EOF is true
inline constexpr HRESULT adErrItemNotFound = HR(0x800A0CC1);        // 3265: no such field or item
inline constexpr HRESULT adErrObjectClosed = HR(0x800A0E78);        // 3704
inline constexpr HRESULT adErrObjectOpen = HR(0x800A0E79);          // 3705
inline constexpr HRESULT adErrInvalidConnection = HR(0x800A0E7D);   // 3709
inline constexpr HRESULT adErrInvalidArgument = HR(0x800A0BB9);     // 3001
inline constexpr HRESULT adErrFeatureNotAvailable = HR(0x800A0CB3); // 3251

} // namespace vodid::db
