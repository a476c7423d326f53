// A failing allocation for the tests of what must hold when memory runs out:
// a test program that links FailingAllocator.cpp has its global operator
// new and new[] replaced by ones that count the allocations of the thread
// that armed them and make them fail with std::bad_alloc (the nothrow forms
// give null). The COM runtime's strings (BSTRs, which it takes from malloc)
// are counted with them, through the runtime's test hook
// (Q9BstrFaultForTest): the n-th allocation may be a string's, which then
// is not made (the runtime's functions give null). Off, they allocate as
// the library does; nothing is counted. A program that links this file
// links the runtime too.
//
//   {
//       q9test::FailingAllocation failing(5);  // the 5th fails, the rest not
//       holder.CalcGO("C01", "F1");
//       if (!failing.Reached()) ...            // fewer than 5 made
//   }
//   EXPECT_EQ(0u, q9test::RefusedAllocations([&] { Q9TBLRollback(connection); }));
#pragma once

#include <cstdint>

namespace q9test
{

// Every allocation fails, not one of them.
struct SEveryAllocation
{
};
inline constexpr SEveryAllocation kEveryAllocation{};

class FailingAllocation
{
public:
    // Fails the n-th allocation from now (1: the next one); the ones after
    // it succeed again. 0 only counts.
    explicit FailingAllocation(uint64_t n);
    // Fails the first allocation for which when(context) is true (it is
    // asked before each allocation and must allocate nothing itself).
    FailingAllocation(bool (*when)(void* context), void* context);
    // Fails every allocation.
    explicit FailingAllocation(SEveryAllocation);
    // Disarms: allocations are no longer counted nor failed.
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations asked for since the constructor, the failed ones included.
    uint64_t Count() const;
    // True once an allocation has failed.
    bool Reached() const;
};

// Runs the work with every allocation refused: the allocations it asked for.
template <class Work>
uint64_t RefusedAllocations(Work&& work)
{
    FailingAllocation failing(kEveryAllocation);
    work();
    return failing.Count();
}

} // namespace q9test
