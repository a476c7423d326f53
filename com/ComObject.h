// TComObject: the COM object frame shared by the module's coclasses.
//
// An object implements one dual interface I (derived from IDispatch) and
// ISupportErrorInfo. Its IDispatch side is served from the member table that
// Derived::GetDispInterface() returns (com/Dispatch.h), its type information
// from the module's type library (com/ComTypeInfo.h).
//
// Objects are apartment-threaded: the reference count is a plain counter.
// They can be aggregated: an object made with an outer object hands every
// IUnknown call of its interfaces to the outer one and gives the outer
// object its own, non-delegating IUnknown; a standalone object's identity
// IUnknown is its interface I. Every live object holds one lock
// on the module (ComModuleLockCount), so the module is not unloaded under it.
#pragma once

#include <new>

#include "com/ComTypeInfo.h"
#include "com/Dispatch.h"
#include "com/KavelError.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/ModuleLock.h"

// The lock count of the module: one for each live object (and each locked
// class factory, which the module's factories add).
CModuleLockCount& ComModuleLockCount();

template <class Derived, class I>
class TComObject : public I, public ISupportErrorInfo
{
public:
    typedef I Interface;

    // A new standalone object holding one reference; null when memory runs
    // out (in the allocation or in a member's construction).
    static Derived* New() noexcept
    {
        Derived* object = nullptr;
        try
        {
            object = new (std::nothrow) Derived;
        }
        catch (...)
        {
            return nullptr;
        }
        if (object)
            object->m_inner.AddRef();
        return object;
    }

    // What a class factory does: a new object, standalone or aggregated by
    // outer (an aggregated object is asked for IUnknown only, else
    // CLASS_E_NOAGGREGATION), asked for riid.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        Derived* created = nullptr;
        try
        {
            created = new (std::nothrow) Derived;
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
        if (!created)
            return E_OUTOFMEMORY;
        if (outer)
            created->m_controlling = outer;
        // The inner reference keeps the object alive while it is asked.
        created->m_inner.AddRef();
        const HRESULT hr = created->m_inner.QueryInterface(riid, object);
        created->m_inner.Release();
        return hr;
    }

    // IUnknown, through the controlling unknown.
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        return m_controlling->QueryInterface(riid, object);
    }
    STDMETHOD_(ULONG, AddRef)() override { return m_controlling->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_controlling->Release(); }

    // IDispatch, from the member table and the type library, each under a
    // handler: what it throws (an argument that cannot be copied, a name
    // that cannot be compared) becomes its HRESULT (KavelMethodThrew). A
    // member that Invoke calls answers for itself.
    STDMETHOD(GetTypeInfoCount)(UINT* count) noexcept override
    {
        try
        {
            return ComTypeInfoCount(*ComIidOf<I>(), count);
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo** typeInfo) noexcept override
    {
        try
        {
            return ComGetTypeInfo(*ComIidOf<I>(), index, typeInfo);
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override
    {
        try
        {
            return DispGetIDsOfNames(Derived::GetDispInterface(), riid, names, count, ids);
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }
    STDMETHOD(Invoke)
    (DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
     UINT* argErr) noexcept override
    {
        try
        {
            return DispInvoke(Derived::GetDispInterface(), static_cast<I*>(this), dispid, riid, flags, params, result,
                              excepInfo, argErr);
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }

    // ISupportErrorInfo: errors are reported on the object's own interface.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override
    {
        return IsEqualIID(riid, *ComIidOf<I>()) ? S_OK : S_FALSE;
    }

    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

protected:
    TComObject() : m_inner(this) { ComModuleLockCount().Lock(); }
    virtual ~TComObject() { ComModuleLockCount().Unlock(); }

private:
    // The non-delegating IUnknown: it alone counts references and answers
    // for the object's interfaces.
    class CInner final : public IUnknown
    {
    public:
        explicit CInner(TComObject* owner) : m_owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID riid, void** object) override
        {
            if (!object)
                return E_POINTER;
            // A standalone object's identity is its interface part; an
            // aggregated one gives its outer object this non-delegating
            // IUnknown.
            if (IsEqualIID(riid, IID_IUnknown) && m_owner->m_controlling == this)
                *object = static_cast<IUnknown*>(static_cast<I*>(m_owner));
            else if (IsEqualIID(riid, IID_IUnknown))
                *object = static_cast<IUnknown*>(this);
            else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, *ComIidOf<I>()))
                *object = static_cast<I*>(m_owner);
            else if (IsEqualIID(riid, IID_ISupportErrorInfo))
                *object = static_cast<ISupportErrorInfo*>(m_owner);
            else
            {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        STDMETHOD_(ULONG, AddRef)() override { return ++m_owner->m_refs; }
        STDMETHOD_(ULONG, Release)() override
        {
            const ULONG refs = --m_owner->m_refs;
            if (refs == 0)
                delete m_owner;
            return refs;
        }

    private:
        TComObject* m_owner;
    };

    CInner m_inner;
    IUnknown* m_controlling = &m_inner;
    ULONG m_refs = 0;
};
