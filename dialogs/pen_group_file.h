// Pen-group files (".tgr"): the pens of one chart carried to another. A file is two property-node trees in
// the binary object stream, from its first byte: "MLSTRINGS", the multi-language texts of the pens filed
// under their ids, then "SERIES_SET", the pens as a series set without samples. A file of a series set
// alone is a pen group without texts; whatever follows the trees is ignored.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

class CQCMLStrings;
class CQCSeriesSet;

class CPenGroupFile {
public:
    // Larger files are refused unread: pen groups are small, and the whole file passes through memory.
    static constexpr ULONGLONG kMaxBytes = 64ull * 1024 * 1024;

    // Reads the file at path whole. texts (delimiters "{}") and pens are emptied first; pens gives the pens
    // read its graph. S_OK only when both trees and every pen of the set parse; on failure texts and pens
    // are empty again. Runs in the binary form whatever the process-wide mode, which is restored.
    static HRESULT Read(const CString& path, CQCMLStrings& texts, CQCSeriesSet& pens);

    // Writes texts and pens (every "DataPoints" node left out) to a new file beside path, then renames it
    // over path, so that a failure leaves the old file whole. Binary, as Read.
    static HRESULT Write(const CString& path, CQCMLStrings& texts, CQCSeriesSet& pens);

    // The path with the extension ".tgr": "tgr" in any case stays, a name without extension gets it
    // appended, any other extension is replaced.
    static CString ForceExtension(const CString& path);
};
