// Row ids with a flag each, for the rows a table still has to write to the
// database: one flat open-addressed array (linear probing, deletion by
// backward shift), so marking a row costs no allocation of its own and the
// ids of many rows take few pages.
//
// Room can be kept (SetRoom) for ids to come back without taking memory:
// those an undo notes again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace q9tbl
{

class IdMap
{
public:
    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }

    // Adds `id` with `flag` unless present. Returns true when added; sets
    // *stored to the flag the id has now.
    bool TryEmplace(int64_t id, bool flag, bool* stored)
    {
        if ((m_size + 1 + m_room) * 4 > Cap() * 3)
            Grow(m_size + 1 + m_room);
        size_t i = Home(id);
        for (; m_state[i] != kEmpty; i = (i + 1) & m_mask)
        {
            if (m_ids[i] == id)
            {
                *stored = m_flags[i] != 0;
                return false;
            }
        }
        m_ids[i] = id;
        m_state[i] = kUsed;
        m_flags[i] = flag;
        ++m_size;
        *stored = flag;
        return true;
    }
    void Insert(int64_t id)
    {
        bool stored;
        TryEmplace(id, false, &stored);
    }
    bool Contains(int64_t id) const { return Find(id) != kNone; }
    // Keeps room for `room` ids more than the map holds, through every
    // change and Clear. Growing it throws std::bad_alloc with the map
    // unchanged; lowering it takes no memory. An id added with room kept
    // (the room lowered by one first) takes no memory either.
    void SetRoom(size_t room)
    {
        if ((m_size + room) * 4 > Cap() * 3)
            Grow(m_size + room);
        m_room = room;
    }
    size_t Room() const { return m_room; }
    // Room for `count` ids more beside the room kept, so that as many
    // TryEmplace calls take no memory. Throws std::bad_alloc with the map
    // unchanged.
    void Reserve(size_t count)
    {
        if ((m_size + count + m_room) * 4 > Cap() * 3)
            Grow(m_size + count + m_room);
    }
    void Erase(int64_t id)
    {
        size_t i = Find(id);
        if (i == kNone)
            return;
        // Move later entries of the probe run back into the gap, unless
        // their home lies after the gap (cyclically) up to where they are.
        for (size_t j = (i + 1) & m_mask; m_state[j] != kEmpty; j = (j + 1) & m_mask)
        {
            const size_t home = Home(m_ids[j]);
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays)
                continue;
            m_ids[i] = m_ids[j];
            m_flags[i] = m_flags[j];
            i = j;
        }
        m_state[i] = kEmpty;
        --m_size;
    }
    // Empties the map, taking no memory: a large array is given back when
    // no room is kept, else the map goes on in as much of it as the room
    // needs (the rest is kept, untouched, until the map grows).
    void Clear()
    {
        if (m_ids.size() > kKeep && m_room == 0)
        {
            std::vector<int64_t>().swap(m_ids);
            std::vector<uint8_t>().swap(m_state);
            std::vector<uint8_t>().swap(m_flags);
            m_mask = 0;
        }
        else if (!m_ids.empty())
        {
            size_t capacity = 16;
            while (m_room * 4 > capacity * 3)
                capacity *= 2;
            if (capacity < Cap())
                m_mask = capacity - 1;
            std::fill(m_state.begin(), m_state.begin() + static_cast<std::ptrdiff_t>(Cap()), kEmpty);
        }
        m_size = 0;
    }
    // Calls f(id, flag) for every id until f returns non-zero; returns that.
    template <class F>
    uint32_t ForEach(F f) const
    {
        for (size_t i = 0; i < Cap(); ++i)
        {
            if (m_state[i] != kEmpty)
            {
                const uint32_t st = f(m_ids[i], m_flags[i] != 0);
                if (st != 0)
                    return st;
            }
        }
        return 0;
    }

private:
    static constexpr uint8_t kEmpty = 0;
    static constexpr uint8_t kUsed = 1;
    static constexpr size_t kNone = ~size_t{0};
    static constexpr size_t kKeep = 1024;

    // The cells in use: the first m_mask + 1 of the arrays.
    size_t Cap() const { return m_ids.empty() ? 0 : m_mask + 1; }
    size_t Home(int64_t id) const
    {
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }
    size_t Find(int64_t id) const
    {
        if (m_size == 0)
            return kNone;
        for (size_t i = Home(id); m_state[i] != kEmpty; i = (i + 1) & m_mask)
            if (m_ids[i] == id)
                return i;
        return kNone;
    }
    // At least doubles the array, to hold `count` ids.
    void Grow(size_t count)
    {
        const size_t old = Cap();
        size_t capacity = m_ids.empty() ? 16 : old * 2;
        while (count * 4 > capacity * 3)
            capacity *= 2;
        std::vector<int64_t> ids(capacity);
        std::vector<uint8_t> state(capacity, kEmpty);
        std::vector<uint8_t> flags(capacity, 0);
        ids.swap(m_ids);
        state.swap(m_state);
        flags.swap(m_flags);
        m_mask = capacity - 1;
        for (size_t i = 0; i < old; ++i)
        {
            if (state[i] == kEmpty)
                continue;
            size_t j = Home(ids[i]);
            while (m_state[j] != kEmpty)
                j = (j + 1) & m_mask;
            m_ids[j] = ids[i];
            m_state[j] = kUsed;
            m_flags[j] = flags[i];
        }
    }

    std::vector<int64_t> m_ids;
    std::vector<uint8_t> m_state;
    std::vector<uint8_t> m_flags;
    size_t m_mask = 0;
    size_t m_size = 0;
    size_t m_room = 0;
};

} // namespace q9tbl
