#pragma once

#include "xml_dom/dom.h"

#include <cstdint>
#include <string>

namespace xml_dom
{

class NodeImp;

// The attributes of an element: 23 hash buckets chosen by the byte sum of
// the name (bytes taken as signed values, sum kept in 32 bits, modulo 23),
// each bucket in insertion order. item(i) walks bucket 0 to 22 in that order;
// a cursor makes sequential item calls cost one step each.
class NamedNodeMapImp : public NamedNodeMap
{
public:
    static constexpr unsigned kBuckets = 23;

    NamedNodeMapImp(unsigned short acceptedType, NodeImp* owner);
    ~NamedNodeMapImp() override;
    NamedNodeMapImp(const NamedNodeMapImp&) = delete;
    NamedNodeMapImp& operator=(const NamedNodeMapImp&) = delete;

    Node* getNamedItem(const std::string& name) const override;
    Node* setNamedItem(Node* node) override;
    Node* removeNamedItem(const std::string& name) override;
    Node* item(unsigned index) const override;
    unsigned getLength() const override;

    NodeImp* Find(const std::string& name) const;
    NodeImp* ItemImp(unsigned index) const;
    // Releases every node of the map.
    void Clear();

    static uint32_t NameSum(const std::string& name);

private:
    struct Entry
    {
        Entry* next;
        Entry* previous;
        NodeImp* node;
        uint32_t sum;
    };
    struct Bucket
    {
        Entry* first;
        Entry* last;
        uint32_t count;
    };

    Entry* FindEntry(const std::string& name, uint32_t* bucket) const;
    void ResetCursor() const;

    unsigned short m_acceptedType;
    Bucket m_buckets[kBuckets];
    uint32_t m_count;
    mutable Entry* m_cursor;
    mutable int64_t m_cursorIndex;
    mutable uint32_t m_lastSum;
    mutable uint32_t m_lastBucket;
    NodeImp* m_owner;
};

} // namespace xml_dom
