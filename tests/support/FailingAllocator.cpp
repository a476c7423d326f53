// The global operator new and delete of a test program that links this file
// (see FailingAllocator.h). Every form that is not aligned is replaced, so that
// memory is always taken from and given back to malloc in pairs (a
// sanitizer that checks the pairs sees them match). The COM runtime's string
// allocations are asked about through its test hook.
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

#include "platform/com/Bstr.h"

namespace
{

// The state of the thread that armed a failing allocation.
struct SArmed
{
    bool armed = false;
    uint64_t count = 0;
    uint64_t failAt = 0;
    bool (*when)(void*) = nullptr;
    void* context = nullptr;
    bool every = false;
    bool reached = false;
};

thread_local SArmed t_armed;

// True when this allocation is the one to fail.
bool FailsNow()
{
    SArmed& a = t_armed;
    if (!a.armed || (a.reached && !a.every))
        return false;
    ++a.count;
    if (a.every || (a.failAt != 0 && a.count == a.failAt) || (a.when != nullptr && a.when(a.context)))
    {
        a.reached = true;
        return true;
    }
    return false;
}

// Arms the thread's state afresh, and has the runtime ask FailsNow before
// each string it makes: a string is one more allocation of the thread.
void Arm(const SArmed& armed)
{
    t_armed = armed;
    t_armed.armed = true;
    Q9BstrFaultForTest(&FailsNow);
}

void* Allocate(std::size_t size)
{
    if (FailsNow())
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    for (;;)
    {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

} // namespace

namespace q9test
{

FailingAllocation::FailingAllocation(uint64_t n)
{
    SArmed armed;
    armed.failAt = n;
    Arm(armed);
}

FailingAllocation::FailingAllocation(bool (*when)(void* context), void* context)
{
    SArmed armed;
    armed.when = when;
    armed.context = context;
    Arm(armed);
}

FailingAllocation::FailingAllocation(SEveryAllocation)
{
    SArmed armed;
    armed.every = true;
    Arm(armed);
}

FailingAllocation::~FailingAllocation()
{
    t_armed.armed = false;
}

uint64_t FailingAllocation::Count() const
{
    return t_armed.count;
}

bool FailingAllocation::Reached() const
{
    return t_armed.reached;
}

} // namespace q9test

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
