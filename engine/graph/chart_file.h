// Chart files: the whole configuration of one graph as the text dump of its property-node tree, after
// a comment line with the local date and time of saving and an empty line. UTF-8 with CR LF line ends;
// older Windows-1252 files are read too.
#pragma once

#include "platform/base/cstring.h"

class CQCGraph;

// Writes the graph's tree under the root name. With the dialog the chosen path is used, and a name
// without extension gets "." and the chart-file extension. The old file is replaced only by a complete
// new one. 1 when written; 0 when the dialog was cancelled, the file could not be created, or a file
// error occurred (that one after the standard file-error message box).
int saveChartFile(CQCGraph* graph, const CString& path, const CString& rootName, bool showDialog);

// Reads a chart file and gives its tree to the graph's readProperties when it is one whole tree whose
// root has the root name (ignoring case). 1 when the graph was loaded; 0 when the dialog was cancelled,
// the file could not be opened, a file error occurred (after its message box), or the file loaded
// nothing: another root, unbalanced braces, nesting deeper than kChartFileMaxDepth, not text. The graph
// draws nothing while the file is read and is repainted after a read to the end.
int loadChartFile(CQCGraph* graph, const CString& path, const CString& rootName, bool showDialog);

// Nodes open at once that a chart file may hold; a deeper file loads nothing.
inline constexpr int kChartFileMaxDepth = 256;

// Removes every occurrence of the character, keeping the order of the others.
void stripChar(CString& text, char16_t ch);
