#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xml_dom
{

// Index of the attribute names of the pull reader's current tag: finds the
// attribute record of a name, and so a repeated name, in constant time
// however many attributes the tag has and however their names are ordered.
//
// Open addressing with linear probing over a power-of-two table of record
// indexes, at most half full. Names are hashed with SipHash-1-3 under a key
// drawn once per process, so that a text cannot choose names that all fall
// into one probe run. Each record keeps its name's hash (nameHash) and its
// slot in the table (slot); a slot holds an entry only when the record it
// names exists and names that slot back. So the index is empty as soon as
// the records are, and nothing needs clearing between tags. Allocation
// failure throws DOMException 501.
class AttributeIndex
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    static uint32_t Hash(const char* name, size_t length);

    // The index of the record entered under `hash` for which equal(index)
    // holds; kNone when there is none.
    template <class Record, class Equal>
    uint32_t Find(uint32_t hash, const std::vector<Record>& records, Equal&& equal) const
    {
        if (m_slots.empty())
            return kNone;
        const size_t mask = m_slots.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask)
        {
            const uint32_t i = m_slots[s];
            if (i >= records.size() || records[i].slot != s)
                return kNone;
            if (records[i].nameHash == hash && equal(i))
                return i;
        }
    }

    // Enters the last record, whose name is not entered yet and whose slot
    // field is kNone.
    template <class Record>
    void InsertLast(std::vector<Record>& records)
    {
        if (records.size() * 2 > m_slots.size())
        {
            // A table of twice the size takes every record again.
            Resize(m_slots.empty() ? 16 : m_slots.size() * 2);
            for (size_t i = 0; i < records.size(); ++i)
                Place(records, i);
        }
        else
        {
            Place(records, records.size() - 1);
        }
    }

private:
    // Enters record `index` at the first slot from its hash's on that holds
    // no entry. A record not entered yet is taken for no entry on the way:
    // no slot of a new table names it, and its slot field is kNone until then.
    template <class Record>
    void Place(std::vector<Record>& records, size_t index)
    {
        const size_t mask = m_slots.size() - 1;
        size_t s = records[index].nameHash & mask;
        for (;; s = (s + 1) & mask)
        {
            const uint32_t i = m_slots[s];
            if (i >= records.size() || records[i].slot != s)
                break;
        }
        m_slots[s] = static_cast<uint32_t>(index);
        records[index].slot = static_cast<uint32_t>(s);
    }

    void Resize(size_t slots);

    std::vector<uint32_t> m_slots;
};

} // namespace xml_dom
