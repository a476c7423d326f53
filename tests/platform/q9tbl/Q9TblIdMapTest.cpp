// The map of row ids a table still has to write, against std::map: adds,
// flags, removals (which move later ids of a probe run back), emptying, and
// a walk that sees every id once. The map of row slots by id likewise, and
// the hash of slots by key.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <new>
#include <random>
#include <vector>

#include "platform/q9tbl/Q9TblIdMap.h"
#include "platform/q9tbl/Q9TblKeyHash.h"
#include "platform/q9tbl/Q9TblSlotMap.h"
#include "tests/support/FailingAllocator.h"

namespace
{

void ExpectSame(const q9tbl::IdMap& m, const std::map<int64_t, bool>& model)
{
    ASSERT_EQ(model.size(), m.Size());
    EXPECT_EQ(model.empty(), m.Empty());
    std::map<int64_t, bool> seen;
    EXPECT_EQ(0u, m.ForEach([&](int64_t id, bool flag) {
        EXPECT_TRUE(seen.emplace(id, flag).second) << "id " << id << " walked twice";
        return 0u;
    }));
    EXPECT_EQ(model, seen);
    for (const auto& kv : model)
        EXPECT_TRUE(m.Contains(kv.first)) << kv.first;
}

TEST(TblIdMap, RandomChangesMatchAPlainMap)
{
    std::mt19937_64 rng(99);
    q9tbl::IdMap m;
    std::map<int64_t, bool> model;
    // Few distinct ids, so adds meet present ids and removals meet runs;
    // ids spaced by powers of two collide in the hash's low bits less
    // evenly than consecutive ones.
    auto randomId = [&]() -> int64_t {
        switch (rng() % 4)
        {
        case 0:
            return static_cast<int64_t>(rng() % 3000) - 1500;
        case 1:
            return static_cast<int64_t>(rng() % 64) << 32;
        case 2:
            return static_cast<int64_t>(rng() % 200) * 1024;
        default:
            return rng() % 2 ? INT64_MIN + static_cast<int64_t>(rng() % 3)
                             : INT64_MAX - static_cast<int64_t>(rng() % 3);
        }
    };
    for (int round = 0; round < 8; ++round)
    {
        for (int step = 0; step < 20000; ++step)
        {
            const int64_t id = randomId();
            if (rng() % 3 != 0)
            {
                const bool flag = rng() % 2 != 0;
                bool stored = !flag;
                const bool added = m.TryEmplace(id, flag, &stored);
                auto [it, fresh] = model.try_emplace(id, flag);
                ASSERT_EQ(fresh, added) << id;
                ASSERT_EQ(it->second, stored) << id;
            }
            else
            {
                m.Erase(id);
                model.erase(id);
            }
            ASSERT_EQ(model.count(id) != 0, m.Contains(id)) << id;
        }
        ExpectSame(m, model);
        if (round % 3 == 2)
        {
            m.Clear();
            model.clear();
            ExpectSame(m, model);
        }
    }
}

TEST(TblIdMap, WalkStopsAtTheFirstFailure)
{
    q9tbl::IdMap m;
    for (int64_t id = 1; id <= 100; ++id)
        m.Insert(id);
    int calls = 0;
    EXPECT_EQ(7u, m.ForEach([&](int64_t, bool) { return ++calls == 5 ? 7u : 0u; }));
    EXPECT_EQ(5, calls);
}

TEST(TblIdMap, EmptiedLargeMapTakesIdsAgain)
{
    q9tbl::IdMap m;
    for (int64_t id = 0; id < 50000; ++id)
        m.Insert(id * 7);
    EXPECT_EQ(50000u, m.Size());
    m.Clear();
    EXPECT_TRUE(m.Empty());
    EXPECT_FALSE(m.Contains(7));
    bool stored = false;
    EXPECT_TRUE(m.TryEmplace(7, true, &stored));
    EXPECT_TRUE(stored);
    EXPECT_FALSE(m.TryEmplace(7, false, &stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(1u, m.Size());
}

} // namespace

// The slots of rows by id against std::map: ids handed out from 1 upwards
// (the direct array), ids given far above them, zero and negative ones (the
// hash table), deletes, ids taken again after a delete, and the direct array
// growing over ids that were hashed before.
namespace
{

void ExpectSameSlots(const q9tbl::SlotMap& m, const std::map<int64_t, uint32_t>& model,
                     const std::vector<int64_t>& probes)
{
    ASSERT_EQ(model.size(), m.Size());
    for (const auto& kv : model)
        ASSERT_EQ(kv.second, m.Find(kv.first)) << kv.first;
    for (int64_t id : probes)
    {
        auto it = model.find(id);
        ASSERT_EQ(it == model.end() ? q9tbl::SlotMap::kNone : it->second, m.Find(id)) << id;
    }
}

TEST(TblSlotMap, RandomChangesMatchAPlainMap)
{
    std::mt19937_64 rng(4242);
    q9tbl::SlotMap m;
    std::map<int64_t, uint32_t> model;
    int64_t next = 1;
    uint32_t slot = 0;
    std::vector<int64_t> added;
    auto randomId = [&]() -> int64_t {
        switch (rng() % 6)
        {
        case 0:
        case 1:
            return next++; // handed out in order
        case 2:
            return static_cast<int64_t>(rng() % static_cast<uint64_t>(next + 200)); // near them, 0 included
        case 3:
            return -static_cast<int64_t>(rng() % 500); // not positive
        case 4:
            return static_cast<int64_t>(rng() % 64) << 32; // far above, spaced by powers of two
        default:
            return rng() % 2 ? INT64_MIN + static_cast<int64_t>(rng() % 3)
                             : INT64_MAX - static_cast<int64_t>(rng() % 3);
        }
    };
    std::vector<int64_t> probes = {0, 1, -1, INT64_MIN, INT64_MAX, int64_t{1} << 32};
    for (int round = 0; round < 10; ++round)
    {
        for (int step = 0; step < 20000; ++step)
        {
            const int64_t id = randomId();
            if (rng() % 3 != 0)
            {
                if (model.count(id) != 0)
                    continue; // the table never adds a present id
                m.Insert(id, slot);
                model[id] = slot++;
                added.push_back(id);
            }
            else
            {
                // Half the removals take an id added before (mostly there).
                int64_t gone = id;
                if (rng() % 2 != 0 && !added.empty())
                    gone = added[rng() % added.size()];
                m.Erase(gone);
                model.erase(gone);
            }
            ASSERT_EQ(model.count(id) != 0 ? model[id] : q9tbl::SlotMap::kNone, m.Find(id)) << id;
        }
        probes.push_back(next);
        probes.push_back(next + 1000);
        ExpectSameSlots(m, model, probes);
        // Every id goes in some rounds, and the ids come back in others.
        if (round % 4 == 3)
        {
            while (!model.empty())
            {
                m.Erase(model.begin()->first);
                model.erase(model.begin());
            }
            ExpectSameSlots(m, model, probes);
        }
    }
}

TEST(TblSlotMap, IdsGivenAheadMoveIntoTheDirectArrayAsItGrows)
{
    q9tbl::SlotMap m;
    m.Insert(1, 1);
    // Ids far ahead of the rows: hashed at first.
    for (int64_t id = 5000; id < 5100; ++id)
        m.Insert(id, static_cast<uint32_t>(id));
    // The rows handed out one by one reach them; the array takes them over.
    for (int64_t id = 2; id < 5000; ++id)
        m.Insert(id, static_cast<uint32_t>(id));
    for (int64_t id = 5100; id < 12000; ++id)
        m.Insert(id, static_cast<uint32_t>(id));
    EXPECT_EQ(11999u, m.Size());
    for (int64_t id = 1; id < 12000; ++id)
        ASSERT_EQ(static_cast<uint32_t>(id), m.Find(id)) << id;
    EXPECT_EQ(q9tbl::SlotMap::kNone, m.Find(0));
    EXPECT_EQ(q9tbl::SlotMap::kNone, m.Find(12000));
    // A removed id is gone and may be added again with another slot.
    m.Erase(5050);
    m.Erase(5050);
    EXPECT_EQ(q9tbl::SlotMap::kNone, m.Find(5050));
    EXPECT_EQ(11998u, m.Size());
    m.Insert(5050, 7);
    EXPECT_EQ(7u, m.Find(5050));
    EXPECT_EQ(11999u, m.Size());
}

// After a table is emptied its ids go on from where they were; ids below the
// first one of the emptied map, the most negative one and the largest one
// are kept apart and found all the same.
TEST(TblSlotMap, AnEmptiedMapStartsItsArrayAtTheNextId)
{
    q9tbl::SlotMap m;
    for (int64_t id = 1; id <= 3000; ++id)
        m.Insert(id, static_cast<uint32_t>(id));
    for (int64_t id = 1; id <= 3000; ++id)
        m.Erase(id);
    EXPECT_EQ(0u, m.Size());
    const int64_t first = int64_t{1} << 33;
    for (int64_t k = 0; k < 5000; ++k)
        m.Insert(first + k, static_cast<uint32_t>(k));
    for (int64_t id : {int64_t{1}, int64_t{-1}, INT64_MIN, INT64_MAX, first - 1})
        m.Insert(id, 9);
    EXPECT_EQ(5005u, m.Size());
    for (int64_t k = 0; k < 5000; ++k)
        ASSERT_EQ(static_cast<uint32_t>(k), m.Find(first + k)) << k;
    for (int64_t id : {int64_t{1}, int64_t{-1}, INT64_MIN, INT64_MAX, first - 1})
        EXPECT_EQ(9u, m.Find(id)) << id;
    EXPECT_EQ(q9tbl::SlotMap::kNone, m.Find(first + 5000));
    EXPECT_EQ(q9tbl::SlotMap::kNone, m.Find(2));
}

// Ids taken out for undo steps come back without taking memory, whatever
// came between: ids of the direct array and hashed ones, the map emptied
// and filled with new ids, other ids added and removed. Once every such id
// is forgotten, the array moves up to the ids in use, so that replacing the
// rows once more takes no memory either.
TEST(TblSlotMap, IdsOutForUndoStepsComeBackWithoutMemory)
{
    struct Case
    {
        const char* name;
        bool emptied; // every id taken out before the new ones go in
        bool undone;  // the ids come back (else they are forgotten)
    };
    const Case cases[] = {
        {"some out, back", false, true},
        {"all out, new ids, back", true, true},
        {"all out, new ids, forgotten", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        q9tbl::SlotMap m;
        std::map<int64_t, uint32_t> model;
        int64_t next = 1;
        for (; next <= 3000; ++next)
        {
            m.Insert(next, static_cast<uint32_t>(next));
            model[next] = static_cast<uint32_t>(next);
        }
        // Hashed ones: far above and below.
        for (int64_t id : {int64_t{1} << 40, (int64_t{1} << 40) + 5, int64_t{-7}, INT64_MIN})
        {
            m.Insert(id, 77);
            model[id] = 77;
        }
        std::vector<std::pair<int64_t, uint32_t>> out;
        for (auto it = model.begin(); it != model.end();)
        {
            if (c.emptied || it->first % 3 == 0 || it->first < 0)
            {
                m.EraseKept(it->first);
                out.push_back(*it);
                it = model.erase(it);
            }
            else
            {
                ++it;
            }
        }
        // New rows, and some of them gone again.
        std::vector<int64_t> added;
        for (int k = 0; k < 4000; ++k, ++next)
        {
            m.Insert(next, static_cast<uint32_t>(next));
            added.push_back(next);
        }
        for (size_t k = 0; k < added.size(); k += 2)
            m.Erase(added[k]);
        if (c.undone)
        {
            for (size_t k = 1; k < added.size(); k += 2)
                m.Erase(added[k]);
            ASSERT_EQ(0u, q9test::RefusedAllocations([&] {
                          try
                          {
                              for (auto it = out.rbegin(); it != out.rend(); ++it)
                                  m.InsertKept(it->first, it->second);
                          }
                          catch (const std::bad_alloc&)
                          {
                          }
                      }));
            for (const auto& kv : out)
                model.insert(kv);
        }
        else
        {
            for (size_t k = 0; k < out.size(); ++k)
                m.ForgetKept();
            for (size_t k = 1; k < added.size(); k += 2)
                model[added[k]] = static_cast<uint32_t>(added[k]);
            // Replaced once more: every id out, as many new ones in.
            for (auto& kv : model)
                m.EraseKept(kv.first);
            model.clear();
            ASSERT_EQ(0u, q9test::RefusedAllocations([&] {
                          try
                          {
                              for (int k = 0; k < 2000; ++k, ++next)
                                  m.Insert(next, static_cast<uint32_t>(k));
                          }
                          catch (const std::bad_alloc&)
                          {
                          }
                      }));
            for (int k = 0; k < 2000; ++k)
                model[next - 2000 + k] = static_cast<uint32_t>(k);
        }
        ExpectSameSlots(m, model, {0, 1, 2999, 3000, next, next - 1, INT64_MIN, INT64_MAX, int64_t{1} << 40});
    }
}

} // namespace

// Room kept in the map of ids to write: ids added while it is kept take no
// memory, and emptying the map keeps its array.
TEST(TblIdMap, RoomKeptTakesIdsWithoutMemory)
{
    q9tbl::IdMap m;
    for (int64_t id = 1; id <= 5000; ++id)
        m.Insert(id);
    m.SetRoom(3000);
    m.Clear();
    ASSERT_EQ(0u, q9test::RefusedAllocations([&] {
                  try
                  {
                      for (int64_t id = 1; id <= 3000; ++id)
                      {
                          bool stored;
                          m.SetRoom(3000 - static_cast<size_t>(id));
                          m.TryEmplace(id * 7, true, &stored);
                      }
                  }
                  catch (const std::bad_alloc&)
                  {
                  }
              }));
    EXPECT_EQ(3000u, m.Size());
    for (int64_t id = 1; id <= 3000; ++id)
        EXPECT_TRUE(m.Contains(id * 7)) << id;
    EXPECT_FALSE(m.Contains(3));
}

// Slots by key hash against a plain map: few hashes for many slots (probe
// runs that wrap around the array and removals that move cells back),
// growth with cells already in, cells found again and changed in place.
TEST(TblKeyHash, RandomChangesMatchAPlainMap)
{
    std::mt19937_64 rng(99);
    q9tbl::KeyHash h;
    std::map<uint32_t, uint32_t> model; // slot: hash
    uint32_t nextSlot = 0;
    auto check = [&] {
        ASSERT_EQ(model.size(), h.Size());
        for (const auto& [slot, hash] : model)
        {
            const uint32_t s = slot;
            ASSERT_EQ(s, h.Find(hash, [&](uint32_t x) { return x == s; })) << s;
        }
    };
    for (int round = 0; round < 6; ++round)
    {
        for (int step = 0; step < 5000; ++step)
        {
            // Hashes of a narrow range, and some near the top of 32 bits:
            // every home of the array, the last one included.
            const uint32_t hash =
                rng() % 2 ? static_cast<uint32_t>(rng() % 97) : ~uint32_t{0} - static_cast<uint32_t>(rng() % 5);
            switch (rng() % 5)
            {
            case 0:
            case 1: {
                h.Reserve(h.Size() + 1);
                h.Insert(hash, nextSlot);
                model[nextSlot++] = hash;
                break;
            }
            case 2: { // a cell changed in place: the slot of the first cell of a hash
                const size_t cell = h.FindCell(hash, [](uint32_t) { return true; });
                if (cell == q9tbl::KeyHash::kNoCell)
                {
                    ASSERT_EQ(q9tbl::KeyHash::kNone, h.Find(hash, [](uint32_t) { return true; }));
                    break;
                }
                const uint32_t old = h.SlotAt(cell);
                ASSERT_EQ(hash, model.at(old));
                model.erase(old);
                h.SetSlotAt(cell, nextSlot);
                model[nextSlot++] = hash;
                break;
            }
            default: { // a slot removed, mostly one that is there
                if (model.empty())
                    break;
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                const uint32_t slot = it->first;
                const size_t cell = h.FindCell(it->second, [&](uint32_t x) { return x == slot; });
                ASSERT_NE(q9tbl::KeyHash::kNoCell, cell);
                h.EraseAt(cell);
                model.erase(it);
                break;
            }
            }
        }
        check();
        if (HasFatalFailure())
            return;
        if (round % 3 == 2)
        {
            while (!model.empty())
            {
                const auto [slot, hash] = *model.begin();
                const uint32_t s = slot;
                h.EraseAt(h.FindCell(hash, [&](uint32_t x) { return x == s; }));
                model.erase(model.begin());
            }
            check();
            EXPECT_TRUE(h.Empty());
        }
    }
}
