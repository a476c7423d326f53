// CSingleInterface: IUnknown for an object that offers one interface.
//
// QueryInterface answers IID_IUnknown and the interface's own IID with the
// object itself (one reference more), anything else with E_NOINTERFACE;
// AddRef and Release count references and the last Release deletes the
// object. The count starts at `initialRefs` (1 for an object handed out with
// its first reference, 0 for one a class factory queries) and is atomic when
// `Count` is, for objects held by several threads.
#pragma once

#include "platform/com/ComInterfaces.h"

template <class I, const IID& kIid, class Count = ULONG>
class CSingleInterface : public I
{
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == kIid)
        {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    explicit CSingleInterface(ULONG initialRefs) : m_refs(initialRefs) {}
    virtual ~CSingleInterface() = default;

private:
    Count m_refs;
};
