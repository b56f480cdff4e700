/*
 * Loads and saves a pen group as a binary stream of property nodes: a texts node followed by a
 * pens node, or on reading a pens node alone. Both directions pass through a memory stream, which
 * keeps parsing apart from disk access. Read empties both results first and again on failure, so
 * the caller gets a whole group or nothing. Write finishes the bytes in memory, then puts them in
 * a temporary file that is renamed over the target.
 */
#include "dialogs/pen_group_file.h"

#include "engine/core/ml_strings.h"
#include "engine/core/object_stream.h"
#include "engine/core/value_format.h"
#include "engine/core/property_node.h"
#include "engine/graph/series_set.h"
#include "platform/com/file.h"

#include <vector>

namespace {

constexpr char16_t kTextsNode[] = u"MLSTRINGS";
constexpr char16_t kPensNode[] = u"SERIES_SET";

// Pen groups are always binary: the process-wide mode is set for the file and put back after it.
class BinaryObjectStream {
public:
    // The old mode is saved before the body changes it, and the destructor restores it on every
    // way out of the scope.
    BinaryObjectStream() : m_wasText(IsObjectStreamTextMode()) { SetObjectStreamTextMode(false); }
    ~BinaryObjectStream() { SetObjectStreamTextMode(m_wasText); }
    BinaryObjectStream(const BinaryObjectStream&) = delete;
    BinaryObjectStream& operator=(const BinaryObjectStream&) = delete;

private:
    bool m_wasText;
};

HRESULT readFileBytes(const CString& path, std::vector<BYTE>& bytes) {
    CStreamFile file;
    CFileException error;
    // The system error is passed on only if it is a failing HRESULT; any other value becomes
    // E_FAIL, so a failed open cannot look like success.
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error))
        return FAILED(error.m_lOsError) ? static_cast<HRESULT>(error.m_lOsError) : E_FAIL;
    try {
        const ULONGLONG length = file.GetLength();
        // Checked before the buffer is sized, so an oversized file costs no memory.
        if (length > CPenGroupFile::kMaxBytes) return E_OUTOFMEMORY;
        bytes.resize(static_cast<size_t>(length));
        // An empty file skips the read and returns S_OK with no bytes; a short read is an error.
        if (length && file.Read(bytes.data(), static_cast<UINT>(length)) != length) return STG_E_READFAULT;
    } catch (const CFileException& e) {
        return FAILED(e.m_lOsError) ? static_cast<HRESULT>(e.m_lOsError) : E_FAIL;
    }
    return S_OK;
}

// Whether the set holds every pen its node counts.
bool readWhole(CQCSeriesSet& pens, CQCPropertyNode& node) {
    const CString count = node.getValue(u"Count");
    if (count.IsEmpty()) return false;
    // Digits only: "-1" and "3a" are refused before ParseLong sees them.
    for (int i = 0; i < count.GetLength(); ++i)
        if (count[i] < u'0' || count[i] > u'9') return false;
    if (count.GetLength() > 5) return false; // a node holds at most 32767 children
    pens.readProperties(&node);
    // With a count of "3" and only two pens loaded this is false, and Read rejects the file.
    return pens.getCount() == ParseLong(count);
}

} // namespace

HRESULT CPenGroupFile::Read(const CString& path, CQCMLStrings& texts, CQCSeriesSet& pens) {
    texts.removeAll();
    pens.removeAll();
    std::vector<BYTE> bytes;
    HRESULT hr = readFileBytes(path, bytes);
    if (FAILED(hr)) return hr;
    IStream* stream = nullptr;
    hr = vodid::CreateMemoryStreamOnBytes(bytes.data(), bytes.size(), &stream);
    if (FAILED(hr) || !stream) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Must stand before the first node is read, as the mode applies to the stream reading that
    // follows.
    BinaryObjectStream binary;
    CQCPropertyNode first;
    hr = first.read(stream);
    if (SUCCEEDED(hr)) {
        if (first.getName().CompareNoCase(kTextsNode) == 0) {
            texts.readProperties(&first);
            CQCPropertyNode second;
            hr = second.read(stream);
            if (SUCCEEDED(hr))
                hr = second.getName().CompareNoCase(kPensNode) == 0 && readWhole(pens, second) ? S_OK
                                                                                               : E_INVALIDARG;
        } else {
            // Without a texts node the file must start with the pens; texts then stays empty. Both
            // the name and the count have to match for S_OK.
            hr =
                first.getName().CompareNoCase(kPensNode) == 0 && readWhole(pens, first) ? S_OK : E_INVALIDARG;
        }
    }
    stream->Release();
    // A failure can come after some texts or pens were loaded, so the partial result is dropped.
    if (FAILED(hr)) {
        texts.removeAll();
        pens.removeAll();
    }
    return hr;
}

HRESULT CPenGroupFile::Write(const CString& path, CQCMLStrings& texts, CQCSeriesSet& pens) {
    std::vector<BYTE> bytes;
    {
        IStream* stream = nullptr;
        HRESULT hr = vodid::CreateMemoryStream(&stream);
        if (FAILED(hr) || !stream) return FAILED(hr) ? hr : E_OUTOFMEMORY;
        BinaryObjectStream binary;
        CQCPropertyNode textsNode{CString(kTextsNode)};
        texts.writeProperties(&textsNode);
        hr = textsNode.write(stream, u"");
        if (SUCCEEDED(hr)) {
            CQCPropertyNode pensNode{CString(kPensNode)};
            pens.writeProperties(&pensNode);
            // Removed from the node only; the pens themselves keep their data.
            pensNode.removeChild(u"DataPoints");
            hr = pensNode.write(stream, u"");
        }
        if (SUCCEEDED(hr)) hr = vodid::GetStreamBytes(stream, bytes);
        stream->Release();
        if (FAILED(hr)) return hr;
    }
    // Written whole beside the target first: the target is replaced in one step or not at all.
    const CString temporary = path + CString(u".part");
    // For "a.tgr" the temporary is "a.tgr.part" in the same folder, so the rename stays on one
    // volume.
    CStreamFile file;
    CFileException error;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
        return FAILED(error.m_lOsError) ? static_cast<HRESULT>(error.m_lOsError) : E_FAIL;
    try {
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        // Closed before the rename, so a write error that shows up only on closing still leaves
        // the target untouched.
        file.Close();
        CStreamFile::Rename(temporary, path);
    } catch (const CFileException& e) {
        file.Close();
        try {
            // A failure to remove the temporary is swallowed so that the caller gets the first
            // error.
            CStreamFile::Remove(temporary);
        } catch (const CFileException&) {
        }
        return FAILED(e.m_lOsError) ? static_cast<HRESULT>(e.m_lOsError) : E_FAIL;
    }
    return S_OK;
}

CString CPenGroupFile::ForceExtension(const CString& path) {
    const int slash = path.ReverseFind(u'/');
    const int dot = path.ReverseFind(u'.');
    // A dot counts only after the last slash: "/a.b/pens" becomes "/a.b/pens.tgr". With neither
    // present both are -1 and the extension is added. "pens.txt" becomes "pens.tgr", while
    // "pens.TGR" stays as it is.
    if (dot <= slash) return path + CString(u".tgr");
    if (path.Mid(dot + 1).CompareNoCase(u"tgr") == 0) return path;
    return path.Left(dot) + CString(u".tgr");
}
