// Lock interface, the no-op lock and a scope guard. The system runs every
// call on its caller's thread; CNoLock marks the places that would need a
// real lock if that changed.
#pragma once

namespace tq4base
{

class CSyncObj
{
public:
    virtual ~CSyncObj() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class CNoLock : public CSyncObj
{
public:
    void Lock() override {}
    void Unlock() override {}
};

class CGuard
{
public:
    explicit CGuard(CSyncObj& lock) : m_lock(&lock) { m_lock->Lock(); }
    virtual ~CGuard() { m_lock->Unlock(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CSyncObj* m_lock;
};

} // namespace tq4base
