/*
 * Keeps COM-style error information per thread. CreateErrorInfo makes a CErrorObject that a
 * failing call fills through ICreateErrorInfo. SetErrorInfo stores it in the thread_local slot
 * with a reference of its own, and GetErrorInfo hands that reference to the caller and empties the
 * slot. AtlReportError runs this whole path in one call, converting an 8-bit description with
 * Widen. The slot is per thread, so a report is read back only on the thread that set it.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/win32/CodePage.h"

namespace
{

// The error object of CreateErrorInfo. Its reference count is atomic: an
// error object may be handed from one thread to another.
class CErrorObject final : public IErrorInfo, public ICreateErrorInfo
{
public:
    // IUnknown (one identity for both interfaces)
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown and IErrorInfo return the same pointer, so comparing IUnknown pointers
        // identifies the object whichever interface it was reached through.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The decremented value is kept in a local because after delete this the member can no
        // longer be read.
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    // IErrorInfo
    STDMETHOD(GetGUID)(GUID* guid) override
    {
        if (!guid)
            return E_INVALIDARG;
        *guid = m_guid;
        return S_OK;
    }
    STDMETHOD(GetSource)(BSTR* source) override { return Copy(m_source, source); }
    STDMETHOD(GetDescription)(BSTR* description) override { return Copy(m_description, description); }
    STDMETHOD(GetHelpFile)(BSTR* helpFile) override { return Copy(m_helpFile, helpFile); }
    STDMETHOD(GetHelpContext)(DWORD* helpContext) override
    {
        if (!helpContext)
            return E_INVALIDARG;
        *helpContext = m_helpContext;
        return S_OK;
    }

    // ICreateErrorInfo
    STDMETHOD(SetGUID)(REFGUID guid) override
    {
        m_guid = guid;
        return S_OK;
    }
    STDMETHOD(SetSource)(LPOLESTR source) override { return Set(m_source, source); }
    STDMETHOD(SetDescription)(LPOLESTR description) override { return Set(m_description, description); }
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) override { return Set(m_helpFile, helpFile); }
    STDMETHOD(SetHelpContext)(DWORD helpContext) override
    {
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    // Private, so the object is destroyed only by its last Release.
    ~CErrorObject() = default;

    // E_OUTOFMEMORY, the field kept, when the copy cannot be made.
    static HRESULT Set(std::u16string& field, LPOLESTR text)
    {
        // A null text clears the field rather than being read.
        try
        {
            if (text)
                field = text;
            else
                field.clear();
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // A null BSTR for a text that was never set, as callers expect.
    static HRESULT Copy(const std::u16string& field, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        *out = field.empty() ? nullptr : SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
        // An empty field gives S_OK with a null BSTR; a non-empty one that SysAllocStringLen could
        // not copy gives E_OUTOFMEMORY with a null BSTR.
        return field.empty() || *out ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> m_refs{1};
    GUID m_guid = GUID_NULL;
    std::u16string m_source;
    std::u16string m_description;
    std::u16string m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadError
{
    IErrorInfo* info = nullptr;
    ~ThreadError()
    {
        if (info)
            info->Release();
    }
};
thread_local ThreadError t_error;

} // namespace

std::u16string Widen(LPCSTR text)
{
    std::u16string out;
    if (!text || !*text)
        return out;
    // With length -1 the count includes the NUL: "abc" gives 4, the string is sized to 4 and the
    // trailing NUL is then removed, leaving 3 characters.
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, out.data(), n);
    out.pop_back(); // the NUL
    return out;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo)
{
    if (!errorInfo)
        return E_INVALIDARG;
    *errorInfo = new (std::nothrow) CErrorObject();
    return *errorInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo)
{
    if (reserved != 0)
        return E_INVALIDARG;
    // The new object is referenced before the old one is released, so setting the object the
    // thread already holds never drops its count to zero in between.
    if (errorInfo)
        errorInfo->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = errorInfo;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo)
{
    if (!errorInfo || reserved != 0)
        return E_INVALIDARG;
    *errorInfo = t_error.info;
    t_error.info = nullptr;
    return *errorInfo ? S_OK : S_FALSE;
}

HRESULT AtlReportError(REFCLSID clsid, LPCSTR description, REFIID iid, HRESULT result)
{
    // A result of 0 would read as success, so it is replaced; if no error object can be made, the
    // result is still returned, with no error object set.
    if (result == 0)
        result = DISP_E_EXCEPTION;
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return result;
    std::u16string text = Widen(description);
    create->SetDescription(text.data());
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // The ProgID is task memory; SetSource copies it, so it is freed right after.
    if (ProgIDFromCLSID(clsid, &progId) == S_OK)
    {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }
    IErrorInfo* info = nullptr;
    // QueryInterface and SetErrorInfo each add a reference; the two Releases below drop this
    // function's own, leaving only the thread's.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
    {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return result;
}
