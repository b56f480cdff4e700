// A node of the property tree: the one persistence model of the chart.
#pragma once

#include "platform/base/cstring.h"

#include <functional>
#include <memory>
#include <vector>

class CQCPropertyValuePair;
class IStream;

// A named node with ordered pairs and ordered child nodes, all owned by the node. Names need not be
// unique among siblings; lookups by name ignore letter case and answer the first match.
class CQCPropertyNode {
public:
    explicit CQCPropertyNode(const CString& name = CString());
    CQCPropertyNode(const CQCPropertyNode&) = delete;
    CQCPropertyNode& operator=(const CQCPropertyNode&) = delete;
    virtual ~CQCPropertyNode();

    const CString& getName() const { return m_name; }
    void setName(const CString& name) { m_name = name; }
    int getDepth() const { return m_depth; }
    void setDepth(int depth) { m_depth = depth; }

    // Takes ownership; the child's depth becomes this node's depth + 1.
    void addChild(CQCPropertyNode* child);
    // Takes ownership.
    void addPair(CQCPropertyValuePair* pair);

    // Positional access; an index outside [0, count) answers null.
    int getChildCount() const { return static_cast<int>(m_children.size()); }
    CQCPropertyNode* getChild(int index) const;
    int getPairCount() const { return static_cast<int>(m_pairs.size()); }
    CQCPropertyValuePair* getPair(int index) const;

    // The first direct child (grandchildren are not searched) or pair of that name, ignoring case.
    CQCPropertyNode* findChild(const char16_t* name) const;
    CQCPropertyValuePair* findPair(const char16_t* name) const;
    // The text of the first pair of that name with "||eq||" restored; empty when there is none.
    CString getValue(const char16_t* name) const;

    // Deletes every node of that name (ignoring case) below this node, with its subtree.
    void removeChild(const char16_t* name);

    // The indented text dump: "[name]", "{", the pairs as "name = value", the children, "}"; one item a
    // line, line breaks in values written as "||lf||" (and CR as "||cr||").
    CString toText() const;

    // The subtree as the object stream, in the form the stream's mode selects (object_stream.h).
    // parentName is accepted for the callers that name the tree's place; it is not stored.
    HRESULT write(IStream* stream, const char16_t* parentName = nullptr) const;
    // Reads one subtree from the stream's current position and appends its pairs and children to this
    // node, whose name it sets. On failure nothing is appended and the name is kept.
    HRESULT read(IStream* stream);

private:
    void appendText(std::u16string& out) const;
    // Deletes the pairs and children from the given positions on.
    void truncate(size_t pairCount, size_t childCount);

    CString m_name;
    int m_depth = 0;
    std::vector<std::unique_ptr<CQCPropertyNode>> m_children;
    std::vector<std::unique_ptr<CQCPropertyValuePair>> m_pairs;
};

// Hands the numbered children "<prefix>1" .. "<prefix>N" of node to readOne in order, N being the
// node's "Count"; stops at the first missing child or when readOne answers false. A null node or an
// absent "Count" reads nothing.
void QCReadNumberedChildren(const CQCPropertyNode* node, const char16_t* prefix,
                            const std::function<bool(CQCPropertyNode*)>& readOne);

// Writes "Count" = count to node and then count children "<prefix>1" .. "<prefix><count>", each added
// to node before writeOne fills it with the element of that zero-based index.
void QCWriteNumberedChildren(CQCPropertyNode* node, const char16_t* prefix, int count,
                             const std::function<void(int, CQCPropertyNode*)>& writeOne);
