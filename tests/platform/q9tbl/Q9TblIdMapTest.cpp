// The map of row ids a table still has to write, against std::map: adds,
// flags, removals (which move later ids of a probe run back), emptying, and
// a walk that sees every id once.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>

#include "platform/q9tbl/Q9TblIdMap.h"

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
