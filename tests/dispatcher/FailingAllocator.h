// A failing allocation for the dispatcher's tests: this test program
// replaces the global operator new and new[] (FailingAllocator.cpp) with
// ones that count the allocations of the thread that armed them and make one
// of them fail with std::bad_alloc, as when memory runs out. Off, they
// allocate as the library does; nothing is counted.
//
//   {
//       dispatcher_test::FailingAllocation failing(5);  // the 5th fails
//       holder.CalcGO("C01", "F1");
//       if (!failing.Reached()) ...                    // fewer than 5 made
//   }
//
// One allocation fails at most: the ones after it succeed again.
#pragma once

#include <cstdint>

namespace dispatcher_test
{

class FailingAllocation
{
public:
    // Fails the n-th allocation from now (1: the next one); 0 only counts.
    explicit FailingAllocation(uint64_t n);
    // Fails the first allocation for which when(context) is true (it is
    // asked before each allocation and must allocate nothing itself).
    FailingAllocation(bool (*when)(void* context), void* context);
    // Disarms: allocations are no longer counted nor failed.
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations made since the constructor, the failed one included.
    uint64_t Count() const;
    // True once the allocation chosen has failed.
    bool Reached() const;
};

} // namespace dispatcher_test
