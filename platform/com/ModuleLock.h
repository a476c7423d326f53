// The lock count of an in-process server module: one for each live object
// and each IClassFactory::LockServer(TRUE). DllCanUnloadNow answers S_OK
// only at 0. Each module keeps its own count (this runtime is shared by
// every module of the process).
#pragma once

#include <atomic>

#include "platform/win32/WinTypes.h"

class CModuleLockCount
{
public:
    LONG Lock() { return ++m_count; }
    LONG Unlock() { return --m_count; }
    LONG GetLockCount() const { return m_count.load(); }

private:
    std::atomic<LONG> m_count{0};
};
