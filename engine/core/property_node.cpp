/*
 * Keeps a tree of named nodes, each owning its pairs and children, and turns it into indented
 * text. Trees are built by handing new objects to addChild and addPair and read back by name;
 * getValue gives the same empty answer for an absent pair and an empty value. The two functions at
 * the end store a list as a Count pair plus numbered children through that same interface.
 */
#include "engine/core/property_node.h"

#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

#include <string>

CQCPropertyNode::CQCPropertyNode(const CString& name) : m_name(name) {}

CQCPropertyNode::~CQCPropertyNode() {
    // Children first, then pairs. The subtree is taken apart with a work list rather than by
    // recursion, so that no depth of tree can exhaust the stack.
    std::vector<std::unique_ptr<CQCPropertyNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<CQCPropertyNode> node = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before the node is destroyed at the end of this pass, so its
        // own destructor finds an empty list and goes no deeper.
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
    m_pairs.clear();
}

void CQCPropertyNode::addChild(CQCPropertyNode* child) {
    if (!child) return;
    // Only the child's own depth is set; nodes already below it keep theirs. Attach from the top
    // down, since the text dump indents by the stored depth.
    child->m_depth = m_depth + 1;
    m_children.emplace_back(child);
}

void CQCPropertyNode::addPair(CQCPropertyValuePair* pair) {
    if (!pair) return;
    m_pairs.emplace_back(pair);
}

CQCPropertyNode* CQCPropertyNode::getChild(int index) const {
    return index >= 0 && index < getChildCount() ? m_children[size_t(index)].get() : nullptr;
}

CQCPropertyValuePair* CQCPropertyNode::getPair(int index) const {
    return index >= 0 && index < getPairCount() ? m_pairs[size_t(index)].get() : nullptr;
}

CQCPropertyNode* CQCPropertyNode::findChild(const char16_t* name) const {
    for (const auto& child : m_children)
        if (child->m_name.CompareNoCase(name) == 0) return child.get();
    return nullptr;
}

CQCPropertyValuePair* CQCPropertyNode::findPair(const char16_t* name) const {
    for (const auto& pair : m_pairs)
        if (pair->getName().CompareNoCase(name) == 0) return pair.get();
    return nullptr;
}

CString CQCPropertyNode::getValue(const char16_t* name) const {
    const CQCPropertyValuePair* pair = findPair(name);
    return pair ? pair->valueAsString(true) : CString();
}

void CQCPropertyNode::removeChild(const char16_t* name) {
    // One depth-first pass over the subtree; the nodes still to visit are kept in a work list.
    std::vector<CQCPropertyNode*> pending{this};
    while (!pending.empty()) {
        CQCPropertyNode* node = pending.back();
        pending.pop_back();
        auto& children = node->m_children;
        std::erase_if(children, [name](const std::unique_ptr<CQCPropertyNode>& child) {
            return child->m_name.CompareNoCase(name) == 0;
        });
        // Matching children are already erased at this point, so no pointer to a deleted node
        // enters the work list.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
}

// Given the counts from before some appends, this undoes them; a list already at or below its
// count is left alone.
void CQCPropertyNode::truncate(size_t pairCount, size_t childCount) {
    if (m_pairs.size() > pairCount) m_pairs.resize(pairCount);
    if (m_children.size() > childCount) m_children.resize(childCount);
}

void CQCPropertyNode::appendText(std::u16string& out) const {
    const std::u16string indent(size_t(m_depth > 0 ? m_depth : 0) * 2, u' ');
    out += indent;
    out += u'[';
    out += m_name.str();
    out += u"]\n";
    out += indent;
    out += u"{\n";
    for (const auto& pair : m_pairs) {
        out += indent;
        out += u"  ";
        out += pair->getName().str();
        // The value is taken unrestored: the text "a=b" prints as a||eq||b, so its equals sign
        // cannot be mistaken for this separator.
        out += u" = ";
        // A value keeps to its line: a line break in it would end the pair for a reader.
        out += QCPropertyText::escapeLineBreaks(pair->valueAsString(false)).str();
        out += u'\n';
    }
    for (const auto& child : m_children)
        child->appendText(out);
    out += indent;
    out += u"}\n";
}

CString CQCPropertyNode::toText() const {
    std::u16string out;
    appendText(out);
    return CString(std::move(out));
}

void QCReadNumberedChildren(const CQCPropertyNode* node, const char16_t* prefix,
                            const std::function<bool(CQCPropertyNode*)>& readOne) {
    if (!node) return;
    const CString countText = node->getValue(u"Count");
    if (countText.IsEmpty()) return;
    const LONG count = ParseLong(countText);
    // A gap ends the reading: with Count 3 and only children 1 and 3 present, just the first is
    // read. A count of zero or less reads none.
    for (LONG i = 1; i <= count; ++i) {
        CQCPropertyNode* child = node->findChild(CString(prefix) + CString(std::to_string(i).c_str()));
        if (!child || !readOne(child)) return;
    }
}

void QCWriteNumberedChildren(CQCPropertyNode* node, const char16_t* prefix, int count,
                             const std::function<void(int, CQCPropertyNode*)>& writeOne) {
    // Unlike the reader, this needs a non-null node. It should hold no Count yet, since lookups
    // answer the first pair of a name.
    node->addPair(new CQCPropertyValuePair(CString(u"Count"), count));
    for (int i = 0; i < count; ++i) {
        auto* child = new CQCPropertyNode(CString(prefix) + CString(std::to_string(i + 1).c_str()));
        // Attached before it is filled, so the child has its depth when writeOne adds nodes below
        // it.
        node->addChild(child);
        writeOne(i, child);
    }
}
