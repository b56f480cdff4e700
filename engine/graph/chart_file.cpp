#include "engine/graph/chart_file.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ref.h"
#include "engine/core/tokenizer.h"
#include "engine/graph/graph.h"
#include "platform/base/ctime.h"
#include "platform/base/stdio_file.h"
#include "platform/ui/file_dialog.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

// The chosen path, or empty when the dialog was not answered with OK.
CString askPath(bool open) {
    const CString ext = CQCGraph::getChartFileExtension();
    const CString filter = u"Chart Files (*." + ext + u")|*." + ext + u"|All Files (*.*)|*.*||";
    CFileDialog dialog(open ? TRUE : FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       filter.GetString(), nullptr);
    if (dialog.DoModal() != IDOK) return CString();
    CString path = dialog.GetPathName();
    if (!open && !path.IsEmpty() && dialog.GetFileExt().IsEmpty()) path += u"." + ext;
    return path;
}

// The graph's redraw flag is off while a file is read, and back on however the read ends.
class RedrawOff {
public:
    explicit RedrawOff(CQCGraph* graph) : m_graph(graph) { m_graph->setRedraw(false); }
    ~RedrawOff() { m_graph->setRedraw(true); }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    CQCGraph* m_graph;
};

// The tree of a chart file, built line by line. The outermost node is never closed, so a block after
// the root's closing brace becomes the root's child.
class ChartFileReader {
public:
    // False once the file cannot be a chart file (no text, too deep); the rest need not be read.
    bool readLine(CString line) {
        if (line.Find(u'\0') >= 0) return fail();
        line.Trim();
        if (line.IsEmpty()) return true;
        switch (line[0]) {
        case u';':
            return true;
        case u'[': {
            CQCTokenizer tokens(line, CString(u"[]"));
            m_section = tokens.getToken(0).Trim();
            return true;
        }
        case u'{': {
            if (m_open.size() >= size_t(kChartFileMaxDepth)) return fail();
            auto* node = new CQCPropertyNode(m_section);
            if (m_open.empty())
                m_root.reset(node);
            else
                m_open.back()->addChild(node);
            m_open.push_back(node);
            return true;
        }
        case u'}':
            if (m_open.size() > 1) m_open.pop_back();
            return true;
        default:
            break;
        }
        if (line.Find(u'=') < 0 || m_open.empty()) return true;
        CQCTokenizer tokens(line, CString(u"="));
        if (tokens.getCount() != 2) return true;
        CString name = tokens.getToken(0).Trim();
        CString value = tokens.getToken(1).Trim();
        stripChar(value, u'"');
        m_open.back()->addPair(new CQCPropertyValuePair(name, QCPropertyText::restoreLineBreaks(value)));
        return true;
    }

    // The whole tree when the file held exactly one open node of that name.
    CQCPropertyNode* tree(const CString& rootName) const {
        if (m_failed || m_open.size() != 1 || m_root->getName().CompareNoCase(rootName) != 0) return nullptr;
        return m_root.get();
    }

private:
    bool fail() {
        m_failed = true;
        return false;
    }

    CString m_section;
    std::unique_ptr<CQCPropertyNode> m_root;
    std::vector<CQCPropertyNode*> m_open; // owned by their parents (the first by m_root)
    bool m_failed = false;
};

} // namespace

void stripChar(CString& text, char16_t ch) {
    text.Remove(ch);
}

int saveChartFile(CQCGraph* graph, const CString& path, const CString& rootName, bool showDialog) {
    if (!graph) return 0;
    CString target = path;
    if (showDialog) {
        target = askPath(false);
        if (target.IsEmpty()) return 0;
    }
    CStdioFile file;
    if (!file.Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::shareExclusive |
                               CFile::modeReplaceOnClose))
        return 0;
    try {
        file.WriteString(u";" + CTime::GetCurrentTime().Format(u"%m/%d/%Y  %H:%M") + u"\n\n");
        CQCAutoPtr<CQCPropertyNode> root(new CQCPropertyNode(rootName));
        graph->writeProperties(root.get());
        file.WriteString(root->toText());
        file.Close();
    } catch (const CFileException& e) {
        file.Abort();
        e.ReportError();
        return 0;
    }
    return 1;
}

int loadChartFile(CQCGraph* graph, const CString& path, const CString& rootName, bool showDialog) {
    if (!graph) return 0;
    CString source = path;
    if (showDialog) {
        source = askPath(true);
        if (source.IsEmpty()) return 0;
    }
    CStdioFile file;
    if (!file.Open(source, CFile::modeRead | CFile::typeText | CFile::shareDenyWrite)) return 0;
    bool loaded = false;
    std::optional<CFileException> error;
    {
        RedrawOff redrawOff(graph);
        ChartFileReader reader;
        try {
            CString line;
            while (file.ReadString(line))
                if (!reader.readLine(line)) break;
            file.Close();
        } catch (const CFileException& e) {
            file.Abort();
            error = e;
        }
        if (!error) {
            if (CQCPropertyNode* tree = reader.tree(rootName)) {
                graph->readProperties(tree);
                loaded = true;
            }
        }
    }
    if (error) {
        error->ReportError(); // with the graph drawing again
        return 0;
    }
    graph->invalidate();
    return loaded ? 1 : 0;
}
