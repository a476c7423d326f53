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
// Open addressing with linear probing over a power-of-two table, at most half
// full. Names are hashed with SipHash-1-3 under a key drawn once per process,
// so that a text cannot choose names that all fall into one probe run. The
// caller keeps each entry's hash beside its record and tells it through the
// hashOf and equal callbacks. Emptying the index for the next tag is one step
// of a generation counter: a slot holds an entry only when it carries the
// current generation. Allocation failure throws DOMException 501.
class AttributeIndex
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    static uint32_t Hash(const char* name, size_t length);

    // The record index entered under `hash` for which equal(index) holds;
    // kNone when there is none.
    template <class Equal>
    uint32_t Find(uint32_t hash, Equal&& equal) const
    {
        if (m_slots.empty())
            return kNone;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            const Slot& s = m_slots[i];
            if (s.generation != m_generation)
                return kNone;
            if (equal(s.index))
                return s.index;
        }
    }

    // Enters record `index` under `hash` (the caller has made sure that its
    // name is not entered yet); hashOf(i) gives the hash of an entered record.
    template <class HashOf>
    void Insert(uint32_t hash, uint32_t index, HashOf&& hashOf)
    {
        if ((m_count + 1) * 2 > m_slots.size())
        {
            std::vector<Slot> slots = NewTable();
            for (const Slot& s : m_slots)
            {
                if (s.generation == m_generation)
                    Place(slots, hashOf(s.index), Slot{s.index, 1});
            }
            m_slots.swap(slots);
            m_generation = 1;
        }
        Place(m_slots, hash, Slot{index, m_generation});
        ++m_count;
    }

    // Forgets every entry.
    void Clear();

private:
    struct Slot
    {
        uint32_t index;
        uint32_t generation;
    };

    // An empty table of twice the size (16 slots at first).
    std::vector<Slot> NewTable() const;
    static void Place(std::vector<Slot>& slots, uint32_t hash, const Slot& entry);

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    uint32_t m_generation = 1;
};

} // namespace xml_dom
