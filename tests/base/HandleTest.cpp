/*
 * Checks the handle holders with a free function that records each pointer it receives. CHandle
 * must free its handle on destruction and before Attach replaces it, but not after Detach or
 * across Swap. CKeeper only stores a handle and never frees it. CGuard must lock once on entry and
 * unlock once on exit.
 */
#include "base/Handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Lock.h"

namespace
{

// Holds the pointers passed to FreeInt, in call order; SetUp clears it so each test compares only
// its own frees.
std::vector<int*> g_freed;
// The free function given to both holders: it records the pointer and returns 0.
uint32_t FreeInt(int* h)
{
    g_freed.push_back(h);
    return 0;
}

using IntHandle = tq4base::CHandle<int*, FreeInt>;
using IntKeeper = tq4base::CKeeper<int*, FreeInt>;

class HandleTest : public ::testing::Test
{
protected:
    void SetUp() override { g_freed.clear(); }
    int a = 1, b = 2;
};

} // namespace

TEST_F(HandleTest, DestructorFreesAHeldHandle)
{
    {
        IntHandle h(&a);
    }
    {
        // An empty holder must not call the free function, so only &a is recorded.
        IntHandle empty;
    }
    EXPECT_EQ(g_freed, std::vector<int*>{&a});
}

TEST_F(HandleTest, AttachFreesTheOldHandleFirst)
{
    IntHandle h;
    h.Attach(&a);
    EXPECT_TRUE(g_freed.empty());
    // Attaching &b first frees &a, then holds &b.
    h.Attach(&b);
    EXPECT_EQ(g_freed, std::vector<int*>{&a});
    EXPECT_EQ(h.Get(), &b);
}

TEST_F(HandleTest, DetachLeavesTheHolderEmpty)
{
    {
        IntHandle h(&a);
        EXPECT_EQ(h.Detach(), &a);
        EXPECT_TRUE(h.IsNull());
    }
    // After Detach the holder owns nothing, so leaving the scope frees nothing.
    EXPECT_TRUE(g_freed.empty());
}

TEST_F(HandleTest, SwapExchanges)
{
    IntHandle x(&a), y(&b);
    x.Swap(y);
    EXPECT_EQ(x.Get(), &b);
    EXPECT_EQ(y.Get(), &a);
    EXPECT_TRUE(g_freed.empty());
}

TEST_F(HandleTest, KeeperNeverClosesItsHandle)
{
    {
        IntKeeper k(&a);
        k.Attach(&b);
        // VCallAttach replaces the keeper's handle without freeing the old one.
        IntKeeper::VCallAttach(k, &a);
        EXPECT_EQ(k.Get(), &a);
        IntKeeper copy(k); // copies share the handle
        EXPECT_EQ(copy.Get(), &a);
        EXPECT_EQ(copy.Detach(), &a);
        EXPECT_TRUE(copy.IsNull());
        IntKeeper other(&b);
        EXPECT_EQ(k.Swap(other), &a); // returns the keeper's previous handle
        EXPECT_EQ(k.Get(), &b);
        EXPECT_EQ(other.Get(), &a);
        // copy was emptied by Detach, so it returns null and takes &b, leaving k null.
        EXPECT_EQ(copy.Swap(k), nullptr);
        EXPECT_EQ(copy.Get(), &b);
        EXPECT_TRUE(k.IsNull());
    }
    EXPECT_TRUE(g_freed.empty());
}

TEST(Lock, GuardLocksAndUnlocksOnce)
{
    struct Counting : tq4base::CSyncObj
    {
        int locks = 0, unlocks = 0;
        void Lock() override { ++locks; }
        void Unlock() override { ++unlocks; }
    } lock;
    {
        tq4base::CGuard g(lock);
        EXPECT_EQ(lock.locks, 1);
        EXPECT_EQ(lock.unlocks, 0);
    }
    EXPECT_EQ(lock.unlocks, 1);
    tq4base::CNoLock none;
    tq4base::CGuard g(none); // does nothing
}
