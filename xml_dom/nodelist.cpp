/*
 * Keeps a node's children as a vector of interface pointers. Reserve grows capacity ahead of
 * Insert and PushBack, so a failed allocation surfaces as DOMException 501 and no vector exception
 * escapes.
 */
#include "xml_dom/nodelist.h"

#include "xml_dom/DOMException.h"

#include <new>

namespace xml_dom
{

NodeListImp::~NodeListImp() = default;

Node* NodeListImp::item(unsigned index) const
{
    // An index past the end gives null instead of throwing.
    return index < m_nodes.size() ? m_nodes[index] : nullptr;
}

unsigned NodeListImp::getLength() const
{
    return static_cast<unsigned>(m_nodes.size());
}

// Linear search by pointer identity; npos when the node is absent.
size_t NodeListImp::IndexOf(const Node* node) const
{
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i] == node)
            return i;
    return npos;
}

void NodeListImp::Reserve(size_t extra)
{
    const size_t needed = m_nodes.size() + extra;
    if (needed <= m_nodes.capacity())
        return;
    try
    {
        // Grows to the larger of the need and double the capacity: with capacity 4, size 4 and
        // extra 1, needed is 5 and 8 is reserved.
        m_nodes.reserve(needed > 2 * m_nodes.capacity() ? needed : 2 * m_nodes.capacity());
    }
    catch (const std::exception&)
    {
        ThrowDOMException(501);
    }
}

void NodeListImp::Insert(size_t index, Node* node)
{
    Reserve(1);
    // The index must be at most Size(); Reserve has already made room for one more.
    m_nodes.insert(m_nodes.begin() + static_cast<std::ptrdiff_t>(index), node);
}

void NodeListImp::PushBack(Node* node)
{
    Reserve(1);
    m_nodes.push_back(node);
}

void NodeListImp::Erase(size_t index)
{
    // The index must be below Size().
    m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(index));
}

void NodeListImp::Clear()
{
    m_nodes.clear();
}

} // namespace xml_dom
