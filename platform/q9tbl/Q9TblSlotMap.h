// The slot of every row of a table by its replID, so that a row is found by
// its id without a search of the id index.
//
// The ids a table hands out itself run up one by one, so the ids from the
// first one added to an empty map up to a bound that grows with the table
// sit in a direct array, 4 bytes each, where the rows inserted and changed
// together lie together. Any other id (one below the first, or one a caller
// gave far above the rest) goes to an open-addressed hash table (linear
// probing, deletion by backward shift). The array grows by doubling, and
// only to ids within a few entries per row, so scattered ids cost no more
// memory than the rows they name.
//
// Ids erased under an undo step (EraseKept) come back without taking
// memory (InsertKept): while any is out, the array keeps its first id (it
// only grows, and may grow over the ids out as well as those in), so an id
// of the array finds its entry there, and the hash table keeps the room
// of each hashed one. Once none is out, the array moves up to its first id
// in use, without taking memory, so that a table whose rows are replaced
// again and again under undo steps keeps one array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace q9tbl
{

class SlotMap
{
public:
    static constexpr uint32_t kNone = ~uint32_t{0};

    // The slot of `id`, or kNone.
    uint32_t Find(int64_t id) const
    {
        const uint64_t d = Offset(id);
        if (d < m_dense.size())
            return m_dense[d];
        return m_hashed == 0 ? kNone : FindHashed(id);
    }
    // Adds `id` (not present) at `slot` (not kNone). Throws std::bad_alloc
    // with the map unchanged.
    void Insert(int64_t id, uint32_t slot)
    {
        if (m_size == 0 && m_kept == 0)
            m_base = id; // every entry of the array is free
        const uint64_t d = Offset(id);
        if (d >= m_dense.size() && d < DenseLimit())
            GrowDense(d);
        if (d < m_dense.size())
            m_dense[d] = slot;
        else
            InsertHashed(id, slot);
        ++m_size;
    }
    // Removes `id` when present.
    void Erase(int64_t id)
    {
        const uint64_t d = Offset(id);
        if (d < m_dense.size())
        {
            if (m_dense[d] != kNone)
            {
                m_dense[d] = kNone;
                --m_size;
            }
            return;
        }
        if (m_hashed != 0 && EraseHashed(id))
            --m_size;
    }
    size_t Size() const { return m_size; }

    // Erases `id` (present) for an undo step that may give it back. Takes
    // no memory: a hashed id leaves its room behind.
    void EraseKept(int64_t id)
    {
        const bool hashed = Offset(id) >= m_dense.size();
        Erase(id);
        ++m_kept;
        if (hashed)
            ++m_keptRoom;
    }
    // Gives back an id EraseKept took out (not present since), taking no
    // memory: outside the array it takes one of the hash table's cells kept
    // for such ids (it was hashed when it went; the array covers every
    // other).
    void InsertKept(int64_t id, uint32_t slot)
    {
        --m_kept;
        const uint64_t d = Offset(id);
        if (d < m_dense.size())
        {
            m_dense[d] = slot;
        }
        else
        {
            if ((m_hashed + 1) * 4 > m_slots.size() * 3)
                GrowHashed(); // not reached: the room was kept
            PutHashed(id, slot);
            if (m_keptRoom > 0)
                --m_keptRoom;
        }
        if (m_keptRoom > m_kept)
            m_keptRoom = m_kept;
        ++m_size;
    }
    // An id EraseKept took out stays out.
    void ForgetKept()
    {
        --m_kept;
        if (m_keptRoom > m_kept)
            m_keptRoom = m_kept;
        if (m_kept == 0)
            MoveUp();
    }

    // Calls f(slot) for every id.
    template <class F>
    void ForEachSlot(F f) const
    {
        for (const uint32_t s : m_dense)
            if (s != kNone)
                f(s);
        for (const uint32_t s : m_slots)
            if (s != kNone)
                f(s);
    }

private:
    // The place of `id` in the direct array (huge for ids below the first).
    uint64_t Offset(int64_t id) const { return static_cast<uint64_t>(id) - static_cast<uint64_t>(m_base); }
    // The places the direct array may grow to cover: a few per row (the
    // rows out under undo steps counted).
    uint64_t DenseLimit() const { return 2 * static_cast<uint64_t>(m_size + m_kept) + 64; }

    // The array starts at its first id in use; the hashed ids it then
    // covers move into it. Takes no memory.
    void MoveUp()
    {
        // Only when a quarter of the array or more lies free before its
        // first id in use (then the move costs less than the ids it gave
        // room for): two looks tell most arrays apart.
        const size_t quarter = m_dense.size() / 4;
        if (quarter == 0 || m_dense[0] != kNone || m_dense[quarter - 1] != kNone)
            return;
        size_t first = 0;
        while (first < m_dense.size() && m_dense[first] == kNone)
            ++first;
        if (first < quarter || first == m_dense.size())
            return;
        std::copy(m_dense.begin() + static_cast<std::ptrdiff_t>(first), m_dense.end(), m_dense.begin());
        std::fill(m_dense.end() - static_cast<std::ptrdiff_t>(first), m_dense.end(), kNone);
        m_base += static_cast<int64_t>(first);
        MoveCoveredIntoDense(0);
    }

    size_t Home(int64_t id) const
    {
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    uint32_t FindHashed(int64_t id) const
    {
        for (size_t i = Home(id); m_slots[i] != kNone; i = (i + 1) & m_mask)
            if (m_ids[i] == id)
                return m_slots[i];
        return kNone;
    }

    void InsertHashed(int64_t id, uint32_t slot)
    {
        while ((m_hashed + m_keptRoom + 1) * 4 > m_slots.size() * 3)
            GrowHashed();
        PutHashed(id, slot);
    }
    // Room is there.
    void PutHashed(int64_t id, uint32_t slot)
    {
        size_t i = Home(id);
        while (m_slots[i] != kNone)
            i = (i + 1) & m_mask;
        m_ids[i] = id;
        m_slots[i] = slot;
        ++m_hashed;
    }

    bool EraseHashed(int64_t id)
    {
        size_t i = Home(id);
        for (; m_slots[i] != kNone; i = (i + 1) & m_mask)
            if (m_ids[i] == id)
                break;
        if (m_slots[i] == kNone)
            return false;
        // Move later entries of the probe run back into the gap, unless
        // their home lies after the gap (cyclically) up to where they are.
        for (size_t j = (i + 1) & m_mask; m_slots[j] != kNone; j = (j + 1) & m_mask)
        {
            const size_t home = Home(m_ids[j]);
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays)
                continue;
            m_ids[i] = m_ids[j];
            m_slots[i] = m_slots[j];
            i = j;
        }
        m_slots[i] = kNone;
        --m_hashed;
        return true;
    }

    // Doubles the hash table (16 entries at first).
    void GrowHashed()
    {
        size_t capacity = 16;
        int shift = 60;
        if (!m_slots.empty())
        {
            capacity = m_slots.size() * 2;
            shift = m_shift - 1;
        }
        std::vector<int64_t> ids(capacity);
        std::vector<uint32_t> slots(capacity, kNone);
        ids.swap(m_ids);
        slots.swap(m_slots);
        m_mask = capacity - 1;
        m_shift = shift;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (slots[i] == kNone)
                continue;
            size_t j = Home(ids[i]);
            while (m_slots[j] != kNone)
                j = (j + 1) & m_mask;
            m_ids[j] = ids[i];
            m_slots[j] = slots[i];
        }
    }

    // Extends the direct array over place `d` (at least doubling it) and
    // moves the hashed ids it now covers into it.
    void GrowDense(uint64_t d)
    {
        uint64_t size = m_dense.size() * 2;
        if (size <= d)
            size = d + 1;
        std::vector<uint32_t> dense;
        dense.reserve(size);
        dense.assign(m_dense.begin(), m_dense.end());
        dense.resize(size, kNone);
        const uint64_t from = m_dense.size();
        m_dense.swap(dense);
        MoveCoveredIntoDense(from);
    }

    // Moves the hashed ids the array covers from place `from` on into it.
    void MoveCoveredIntoDense(uint64_t from)
    {
        if (m_hashed == 0)
            return;
        for (size_t i = 0; i < m_slots.size();)
        {
            const uint64_t at = Offset(m_ids[i]);
            if (m_slots[i] != kNone && at >= from && at < m_dense.size())
            {
                m_dense[at] = m_slots[i];
                EraseHashed(m_ids[i]); // may move a later entry into i
                continue;
            }
            ++i;
        }
    }

    int64_t m_base = 0;
    std::vector<uint32_t> m_dense; // slot of id m_base + d, or kNone
    std::vector<int64_t> m_ids;
    std::vector<uint32_t> m_slots; // kNone: a free entry
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_hashed = 0;
    size_t m_size = 0;
    // Ids out under undo steps, and how many of them the hash table keeps
    // room for (those hashed when they went; never more than are out).
    size_t m_kept = 0;
    size_t m_keptRoom = 0;
};

} // namespace q9tbl
