// A failing allocator for the table library tests: operator new and new[]
// of the whole test program are replaced by ones that, while armed, count
// every allocation and refuse it (std::bad_alloc). Off unless armed.
#pragma once

#include <cstddef>

namespace q9test
{

// Every allocation from now on fails and is counted.
void ArmFailingAllocator();
// Back to plain allocation; returns how many allocations were refused
// since the arming.
size_t DisarmFailingAllocator();

} // namespace q9test
