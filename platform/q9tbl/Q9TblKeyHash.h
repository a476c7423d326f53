// Slots of rows by a hash of their index key, so that a row is found by
// its whole key without a descent of the tree: one open-addressed array of
// (hash, slot) cells (linear probing, deletion by backward shift). A cell
// found by its hash is only a candidate; the caller compares the row's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace q9tbl
{

class KeyHash
{
public:
    static constexpr uint32_t kNone = ~uint32_t{0};

    // The hash of a key's bytes.
    static uint32_t Of(const uint8_t* bytes, uint32_t length)
    {
        uint64_t h = 0x243F6A8885A308D3ull ^ length;
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8)
        {
            uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        if (i < length)
        {
            uint64_t w = 0;
            std::memcpy(&w, bytes + i, length - i);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<uint32_t>(h >> 32);
    }

    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    void Clear()
    {
        m_cells.clear();
        m_cells.shrink_to_fit();
        m_mask = 0;
        m_size = 0;
    }

    // Whether `count` entries fit without growing.
    bool HasRoom(size_t count) const { return count * 4 <= m_cells.size() * 3; }
    // Empties the map and keeps its memory.
    void Reset()
    {
        for (Cell& c : m_cells)
            c.slot = kNone;
        m_size = 0;
    }

    // Room for `count` entries without growing. Throws std::bad_alloc with
    // the map unchanged.
    void Reserve(size_t count)
    {
        if (count * 4 <= m_cells.size() * 3)
            return;
        size_t cap = m_cells.empty() ? 64 : m_cells.size();
        while (count * 4 > cap * 3)
            cap *= 2;
        std::vector<Cell> cells(cap, Cell{0, kNone});
        const size_t mask = cap - 1;
        for (const Cell& c : m_cells)
        {
            if (c.slot == kNone)
                continue;
            size_t i = c.hash & mask;
            while (cells[i].slot != kNone)
                i = (i + 1) & mask;
            cells[i] = c;
        }
        m_cells.swap(cells);
        m_mask = mask;
    }

    // Adds `slot` under `hash`; room must have been reserved.
    void Insert(uint32_t hash, uint32_t slot)
    {
        size_t i = hash & m_mask;
        while (m_cells[i].slot != kNone)
            i = (i + 1) & m_mask;
        m_cells[i] = Cell{hash, slot};
        ++m_size;
    }

    // The cell of the first slot under `hash` that `match` accepts, or
    // kNone.
    template <class Match>
    size_t FindCell(uint32_t hash, Match match) const
    {
        if (m_size == 0)
            return kNoCell;
        for (size_t i = hash & m_mask; m_cells[i].slot != kNone; i = (i + 1) & m_mask)
            if (m_cells[i].hash == hash && match(m_cells[i].slot))
                return i;
        return kNoCell;
    }
    uint32_t SlotAt(size_t cell) const { return m_cells[cell].slot; }
    void SetSlotAt(size_t cell, uint32_t slot) { m_cells[cell].slot = slot; }

    // The first slot under `hash` that `match` accepts, or kNone.
    template <class Match>
    uint32_t Find(uint32_t hash, Match match) const
    {
        const size_t cell = FindCell(hash, match);
        return cell == kNoCell ? kNone : m_cells[cell].slot;
    }

    // Removes the cell.
    void EraseAt(size_t cell)
    {
        size_t i = cell;
        // Move later cells of the probe run back into the gap, unless their
        // home lies after the gap (cyclically) up to where they are.
        for (size_t j = (i + 1) & m_mask; m_cells[j].slot != kNone; j = (j + 1) & m_mask)
        {
            const size_t home = m_cells[j].hash & m_mask;
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays)
                continue;
            m_cells[i] = m_cells[j];
            i = j;
        }
        m_cells[i].slot = kNone;
        --m_size;
    }

    static constexpr size_t kNoCell = ~size_t{0};

private:
    struct Cell
    {
        uint32_t hash;
        uint32_t slot;
    };
    std::vector<Cell> m_cells;
    size_t m_mask = 0;
    size_t m_size = 0;
};

} // namespace q9tbl
