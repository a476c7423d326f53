// What the in-process servers built for the tests write alike: a new object
// handed out through one of its interfaces, the class factory of a class, and
// the "user" word of DllInstall.
#pragma once

#include <new>

#include "platform/com/Com.h"

namespace testmodule
{

// A new T as the interface riid; the object is freed again when it does not
// have that interface.
template <typename T>
HRESULT CreateObject(REFIID riid, void** object)
{
    T* o = new (std::nothrow) T();
    if (!o)
        return E_OUTOFMEMORY;
    o->AddRef();
    const HRESULT hr = o->QueryInterface(riid, object);
    o->Release();
    return hr;
}

// The class factory of T, one static object per class: its references do not
// keep the module; LockServer counts in the module's lock.
template <typename T>
class CStaticClassFactory final : public IClassFactory
{
public:
    explicit CStaticClassFactory(CModuleLockCount& lock) : m_lock(lock) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreateObject<T>(riid, object);
    }
    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock)
            m_lock.Lock();
        else
            m_lock.Unlock();
        return S_OK;
    }

private:
    CModuleLockCount& m_lock;
};

// True when DllInstall's command line is "user" (any case): register in the
// current user's classes.
inline bool IsUserInstall(LPCWSTR cmdLine)
{
    if (!cmdLine)
        return false;
    const char16_t word[] = u"user";
    size_t i = 0;
    for (; word[i] && cmdLine[i]; ++i)
        if ((cmdLine[i] | 0x20) != word[i])
            break;
    return word[i] == 0 && cmdLine[i] == 0;
}

} // namespace testmodule
