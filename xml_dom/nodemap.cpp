/*
 * Implements the attribute map declared in nodemap.h. FindEntry locates a name in its bucket and
 * records the sum and bucket, which setNamedItem reuses when it appends a new entry. The mutable
 * cursor holds the last entry and index reached by FindEntry or ItemImp, so ItemImp can step from
 * it. setNamedItem, removeNamedItem and Clear reset the cursor. Removal hands a node back to the
 * caller, while Clear releases every node still held.
 */
#include "xml_dom/nodemap.h"

#include "xml_dom/node.h"

#include <new>

namespace xml_dom
{

// A cursor index of -1 means there is no cursor position.
NamedNodeMapImp::NamedNodeMapImp(unsigned short acceptedType, NodeImp* owner)
    : m_acceptedType(acceptedType), m_buckets{}, m_count(0), m_cursor(nullptr), m_cursorIndex(-1), m_lastSum(0),
      m_lastBucket(0), m_owner(owner)
{
}

NamedNodeMapImp::~NamedNodeMapImp()
{
    Clear();
}

// Example: "id" sums 105 + 100 = 205, and 205 % 23 = 21 selects bucket 21. Bytes above 127 add
// negative values, and the sum wraps modulo 2^32.
uint32_t NamedNodeMapImp::NameSum(const std::string& name)
{
    uint32_t sum = 0;
    for (const char c : name)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return sum;
}

void NamedNodeMapImp::ResetCursor() const
{
    m_cursor = nullptr;
    m_cursorIndex = -1;
}

// Walks the name's bucket comparing the stored sum before the name; leaves
// the cursor on the entry found.
NamedNodeMapImp::Entry* NamedNodeMapImp::FindEntry(const std::string& name, uint32_t* bucket) const
{
    m_lastSum = NameSum(name);
    m_lastBucket = m_lastSum % kBuckets;
    if (bucket != nullptr)
        *bucket = m_lastBucket;
    // Starts from the number of entries in all earlier buckets, so the cursor index matches the
    // position item() uses.
    int64_t index = 0;
    for (unsigned b = 0; b < m_lastBucket; ++b)
        index += m_buckets[b].count;
    for (Entry* e = m_buckets[m_lastBucket].first; e != nullptr; e = e->next, ++index)
    {
        if (e->sum == m_lastSum && e->node->m_name == name)
        {
            m_cursor = e;
            m_cursorIndex = index;
            return e;
        }
    }
    return nullptr;
}

NodeImp* NamedNodeMapImp::Find(const std::string& name) const
{
    Entry* e = FindEntry(name, nullptr);
    return e != nullptr ? e->node : nullptr;
}

Node* NamedNodeMapImp::getNamedItem(const std::string& name) const
{
    return NodeImp::SelfOf(Find(name));
}

Node* NamedNodeMapImp::setNamedItem(Node* node)
{
    NodeImp* n = NodeImp::Of(node);
    // Checks run in a fixed order: a null node or wrong type gives 3, a node of another
    // implementation or document gives 4, a node that already has a parent gives 10, and a
    // read-only owner gives 7.
    if (node == nullptr || node->getNodeType() != m_acceptedType)
        ThrowDOMException(3);
    if (n == nullptr || n->m_owner != m_owner->m_owner)
        ThrowDOMException(4);
    if (n->m_parent != nullptr)
        ThrowDOMException(10);
    if (m_owner->m_readOnly)
        ThrowDOMException(7);
    uint32_t bucket = 0;
    Entry* e = FindEntry(n->m_name, &bucket);
    ResetCursor();
    // A replacement keeps the entry in its place and returns the old node with its links cleared
    // but not released; the caller now owns it.
    if (e != nullptr)
    {
        NodeImp* old = e->node;
        e->node = n;
        n->m_parent = m_owner;
        old->m_parent = nullptr;
        old->m_previous = nullptr;
        old->m_next = nullptr;
        return old->m_self;
    }
    // The new entry goes at the tail of its bucket, carrying the sum that FindEntry just computed.
    e = new (std::nothrow) Entry{nullptr, m_buckets[bucket].last, n, m_lastSum};
    if (e == nullptr)
        ThrowDOMException(501);
    Bucket& b = m_buckets[bucket];
    if (b.last != nullptr)
        b.last->next = e;
    else
        b.first = e;
    b.last = e;
    ++b.count;
    ++m_count;
    n->m_parent = m_owner;
    return nullptr;
}

// A missing name throws 8. The node is unlinked and returned with no parent and not released.
Node* NamedNodeMapImp::removeNamedItem(const std::string& name)
{
    uint32_t bucket = 0;
    Entry* e = FindEntry(name, &bucket);
    ResetCursor();
    if (e == nullptr)
        ThrowDOMException(8);
    Bucket& b = m_buckets[bucket];
    if (e->previous != nullptr)
        e->previous->next = e->next;
    else
        b.first = e->next;
    if (e->next != nullptr)
        e->next->previous = e->previous;
    else
        b.last = e->previous;
    --b.count;
    --m_count;
    // The node pointer is read out before the entry is deleted.
    NodeImp* node = e->node;
    delete e;
    node->m_parent = nullptr;
    return node->m_self;
}

NodeImp* NamedNodeMapImp::ItemImp(unsigned index) const
{
    // Fast path: asking for the index right after the cursor, inside the same bucket, takes one
    // step. At a bucket's end it falls back to the full walk below.
    if (m_cursor != nullptr && m_cursorIndex + 1 == static_cast<int64_t>(index) && m_cursor->next != nullptr)
    {
        m_cursor = m_cursor->next;
        m_cursorIndex = index;
        return m_cursor->node;
    }
    if (index >= m_count)
        return nullptr;
    // Skips whole buckets by their counts. With bucket counts 2 and 3 and index 3, bucket 0 is
    // skipped (base becomes 2), then one step is taken from the first entry of bucket 1.
    unsigned b = 0;
    uint32_t base = 0;
    while (base + m_buckets[b].count <= index)
        base += m_buckets[b++].count;
    Entry* e = m_buckets[b].first;
    for (uint32_t i = base; i < index; ++i)
        e = e->next;
    m_cursor = e;
    m_cursorIndex = index;
    return e->node;
}

Node* NamedNodeMapImp::item(unsigned index) const
{
    return NodeImp::SelfOf(ItemImp(index));
}

unsigned NamedNodeMapImp::getLength() const
{
    return m_count;
}

// Runs from the destructor as well. Each bucket is emptied before its entries are walked, and each
// node loses its parent before it is released.
void NamedNodeMapImp::Clear()
{
    ResetCursor();
    for (Bucket& b : m_buckets)
    {
        Entry* e = b.first;
        b = Bucket{nullptr, nullptr, 0};
        while (e != nullptr)
        {
            Entry* next = e->next;
            e->node->m_parent = nullptr;
            e->node->ReleaseNode();
            delete e;
            e = next;
        }
    }
    m_count = 0;
}

} // namespace xml_dom
