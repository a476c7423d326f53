#pragma once

#include "xml_dom/dom.h"

#include <cstddef>
#include <vector>

namespace xml_dom
{

// The children of a node, in order.
class NodeListImp : public NodeList
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    NodeListImp() = default;
    ~NodeListImp() override;
    NodeListImp(const NodeListImp&) = delete;
    NodeListImp& operator=(const NodeListImp&) = delete;

    Node* item(unsigned index) const override;
    unsigned getLength() const override;

    size_t Size() const { return m_nodes.size(); }
    size_t IndexOf(const Node* node) const;
    // Room for `extra` more nodes, so that the next inserts cannot fail (501).
    void Reserve(size_t extra);
    void Insert(size_t index, Node* node);
    void PushBack(Node* node);
    void Erase(size_t index);
    void Clear();

private:
    std::vector<Node*> m_nodes;
};

} // namespace xml_dom
