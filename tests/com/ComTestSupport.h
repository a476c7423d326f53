// Helpers of the COM layer's tests: BSTRs for a test's scope, texts out of
// BSTRs, the thread's error description, and late-bound calls through
// IDispatch by member name.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"

namespace comtest
{

// A record field by value. Fields of the packed records may stand unaligned,
// and the test macros bind references to what they compare.
template <class T>
T Val(T value)
{
    return value;
}

// A BSTR for the scope of a test. A string that cannot be made (a failing
// allocation armed around it) throws std::bad_alloc: a test's own text is
// never handed on as a null one.
class Bstr
{
public:
    explicit Bstr(const std::u16string& s) : m_b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size())))
    {
        if (!m_b)
            throw std::bad_alloc();
    }
    explicit Bstr(const char* ascii) : Bstr(Widen(ascii)) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_b; }

    static std::u16string Widen(const char* ascii)
    {
        std::u16string s;
        for (; *ascii; ++ascii)
            s += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
        return s;
    }

private:
    BSTR m_b;
};

// The text of a BSTR (ASCII expected), which is freed; "<null>" for null.
inline std::string Take(BSTR b)
{
    if (!b)
        return "<null>";
    std::string s;
    for (UINT i = 0; i < SysStringLen(b); ++i)
        s += b[i] < 0x80 ? static_cast<char>(b[i]) : '?';
    SysFreeString(b);
    return s;
}

// The description of the calling thread's error info, which is cleared;
// "<none>" when there is none.
inline std::string TakeErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "<none>";
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    return Take(d);
}

// A VARIANT for the scope of a test.
class Var
{
public:
    Var() { VariantInit(&v); }
    explicit Var(LONG l) : Var()
    {
        v.vt = VT_I4;
        v.lVal = l;
    }
    explicit Var(const char* text) : Var()
    {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(Bstr::Widen(text).c_str());
    }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    VARIANT v;
};

// The DISPID of a member name, or DISPID_UNKNOWN.
inline DISPID IdOf(IDispatch* object, const char* name)
{
    std::u16string wide = Bstr::Widen(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// What a late-bound call gave.
struct SCall
{
    HRESULT hr = E_UNEXPECTED;
    HRESULT scode = S_OK; // the member's own failure, for DISP_E_EXCEPTION
    std::string description;
};

// Gets the property `name` into *result (the caller clears it).
inline SCall GetByName(IDispatch* object, const char* name, VARIANT* result, std::vector<VARIANT> args = {})
{
    SCall call;
    const DISPID id = IdOf(object, name);
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO info{};
    UINT argErr = 0;
    call.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params, result,
                             &info, &argErr);
    call.scode = info.scode;
    call.description = info.bstrDescription ? Take(info.bstrDescription) : "";
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return call;
}

// Puts value into the property `name`.
inline SCall PutByName(IDispatch* object, const char* name, VARIANT value)
{
    SCall call;
    const DISPID id = IdOf(object, name);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    EXCEPINFO info{};
    UINT argErr = 0;
    call.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &info, &argErr);
    call.scode = info.scode;
    call.description = info.bstrDescription ? Take(info.bstrDescription) : "";
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return call;
}

// The interface I of an object, with one reference the caller releases.
template <class I>
I* As(IUnknown* object)
{
    void* p = nullptr;
    if (!object || FAILED(object->QueryInterface(*I::kIid, &p)))
        return nullptr;
    return static_cast<I*>(p);
}

} // namespace comtest
