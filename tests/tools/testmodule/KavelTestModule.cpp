// A small in-process server for the host program's tests: a main object with
// methods, a property, a collection result and a timer; a value object with
// one property; registration of both by ProgID.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/SingleInterface.h"
#include "platform/win32/Win32Messages.h"
#include "tests/support/TestModuleFactory.h"

// An in-process server for tests that hands out two classes through DllGetClassObject, each from a
// static class factory: a main object whose methods cover arithmetic, text, failures, a property,
// a collection of items and a thread timer, and a value object with one text property. CDispatch
// gives every object IDispatch over a name table with case-insensitive lookup. Subclasses supply
// only the table and a Call that switches on the DISPID. Every live object holds the shared module
// lock, which DllCanUnloadNow consults. Registration writes a table of registry entries whose
// placeholders are filled with the module path and the two CLSIDs as text.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// {7B2C8D30-4E5F-4061-9B72-8394A5B6C7D8}
constexpr CLSID CLSID_KavelTestMain = {0x7B2C8D30, 0x4E5F, 0x4061, {0x9B, 0x72, 0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8}};
// {7B2C8D31-4E5F-4061-9B72-8394A5B6C7D8}
constexpr CLSID CLSID_KavelTestValue = {0x7B2C8D31, 0x4E5F, 0x4061, {0x9B, 0x72, 0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8}};

// Shared by every dispatch object, which locks it for its lifetime, and by both factories;
// DllCanUnloadNow answers S_OK only when it is zero.
CModuleLockCount g_lock;
// One counter for all main objects: StartTicks resets it to zero, each timer tick adds one, and
// Ticks reads it.
int g_ticks = 0;

void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_ticks;
}

// One entry of a member table; each table ends with an entry whose name is nullptr.
struct Member
{
    const char* name;
    DISPID id;
};

// Case-insensitive for ASCII letters only, so u"ITEM" matches "Item"; true only when both strings
// end together, so "Count" against "Counts" is false.
bool SameName(const char16_t* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        char16_t x = *a;
        char y = *b;
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != static_cast<char16_t>(y))
            return false;
    }
    return *a == 0 && *b == 0;
}

// Built from the length rather than a terminator, so embedded zeros are kept; the caller owns the
// returned BSTR.
BSTR Bstr(const std::u16string& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Widens each byte to one UTF-16 unit, which suits the ASCII text it is given here, such as
// digits.
std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Argument k (from the first) of a call, converted to vt.
HRESULT ArgAs(DISPPARAMS* params, UINT k, VARTYPE vt, VARIANT* out)
{
    // out is initialised before any early return, so it is empty whenever the call fails.
    VariantInit(out);
    if (!params || k >= params->cArgs)
        return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the arguments last first: with cArgs 2, argument 0 is rgvarg[1] and argument 1
    // is rgvarg[0].
    return VariantChangeType(out, &params->rgvarg[params->cArgs - 1 - k], 0, vt);
}

// IDispatch over a table of members; the object answers IUnknown and
// IDispatch and counts in the module's lock.
class CDispatch : public CSingleInterface<IDispatch, IID_IDispatch>
{
public:
    // Each object holds the module lock from construction to destruction, so the module cannot be
    // unloaded while one lives.
    CDispatch() : CSingleInterface(0) { g_lock.Lock(); }
    virtual ~CDispatch() { g_lock.Unlock(); }

    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Only single-name lookups are served; named-argument DISPIDs are not resolved.
        if (!names || !ids || count != 1)
            return E_INVALIDARG;
        for (const Member* m = Members(); m->name; ++m)
            if (SameName(names[0], m->name))
            {
                ids[0] = m->id;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT*) override
    {
        // The result is emptied before Call, so a subclass can assign it without clearing it
        // first.
        if (result)
            VariantInit(result);
        return Call(id, flags, params, result, info);
    }

protected:
    virtual const Member* Members() const = 0;
    virtual HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info) = 0;

    // A put only when exactly one argument is passed and it is the named DISPID_PROPERTYPUT
    // argument; any other call is treated as a get or a method call.
    static bool IsPut(WORD flags, DISPPARAMS* params)
    {
        return (flags & DISPATCH_PROPERTYPUT) && params && params->cNamedArgs == 1 &&
               params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT && params->cArgs == 1;
    }

private:
};

class CItem final : public CDispatch
{
public:
    explicit CItem(int index = 0) : m_index(index) {}

protected:
    const Member* Members() const override
    {
        static const Member kMembers[] = {{"Index", 1},  {"Label", 2},  {"Value", 3},
                                          {"Broken", 4}, {"Number", 5}, {nullptr, 0}};
        return kMembers;
    }
    // Flags and parameters are ignored, so any kind of invocation returns the member's value.
    HRESULT Call(DISPID id, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) override
    {
        if (!result)
            return E_POINTER;
        switch (id)
        {
        case 1:
            result->vt = VT_I4;
            result->lVal = m_index;
            return S_OK;
        case 2:
            result->vt = VT_BSTR;
            // Index 3 gives "item 3", and Value gives 3 * 1.5 = 4.5.
            result->bstrVal = Bstr(u"item " + Ascii(std::to_string(m_index)));
            return S_OK;
        case 3:
            result->vt = VT_R8;
            result->dblVal = m_index * 1.5;
            return S_OK;
        case 4:
            // Broken always fails, giving callers a member whose read does not succeed.
            return E_NOTIMPL;
        case 5:
            // A 64-bit number as text, as the _AsString twins give them.
            result->vt = VT_BSTR;
            // The product is taken in 64 bits: index 3 gives "1500000".
            result->bstrVal = Bstr(Ascii(std::to_string(m_index * int64_t{500000})));
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    int m_index;
};

class CCollection final : public CDispatch
{
public:
    explicit CCollection(int count = 0) : m_count(count) {}

protected:
    const Member* Members() const override
    {
        // Item has DISPID 0, the default member, so the collection can be indexed directly.
        static const Member kMembers[] = {{"Count", 1}, {"Item", 0}, {nullptr, 0}};
        return kMembers;
    }
    HRESULT Call(DISPID id, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*) override
    {
        if (!result)
            return E_POINTER;
        if (id == 1)
        {
            result->vt = VT_I4;
            result->lVal = m_count;
            return S_OK;
        }
        if (id != 0)
            return DISP_E_MEMBERNOTFOUND;
        VARIANT index;
        const HRESULT hr = ArgAs(params, 0, VT_I4, &index);
        if (FAILED(hr))
            return hr;
        // Valid indexes run from 0 to count - 1: Items(3) accepts 0, 1 and 2, and a count of zero
        // or less rejects every index.
        if (index.lVal < 0 || index.lVal >= m_count)
            return E_INVALIDARG;
        CItem* item = new (std::nothrow) CItem(index.lVal);
        if (!item)
            return E_OUTOFMEMORY;
        // The one reference taken here is handed to the caller through the result.
        item->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = item;
        return S_OK;
    }

private:
    int m_count;
};

class CValue final : public CDispatch
{
protected:
    const Member* Members() const override
    {
        static const Member kMembers[] = {{"Code", 1}, {nullptr, 0}};
        return kMembers;
    }
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*) override
    {
        if (id != 1)
            return DISP_E_MEMBERNOTFOUND;
        // A put stores the text; any other call returns the current Code.
        if (IsPut(flags, params))
        {
            VARIANT v;
            const HRESULT hr = ArgAs(params, 0, VT_BSTR, &v);
            if (FAILED(hr))
                return hr;
            // A null BSTR is stored as an empty string.
            m_code.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
            VariantClear(&v);
            return S_OK;
        }
        if (!result)
            return E_POINTER;
        result->vt = VT_BSTR;
        result->bstrVal = Bstr(m_code);
        return S_OK;
    }

private:
    std::u16string m_code;
};

class CMain final : public CDispatch
{
public:
    ~CMain() override
    {
        if (m_timer)
            KillTimer(nullptr, m_timer);
    }

protected:
    const Member* Members() const override
    {
        static const Member kMembers[] = {
            {"Add", 1},     {"Echo", 2},   {"Length", 3}, {"Fail", 4},       {"FailWithErrorInfo", 5},
            {"NotDone", 6}, {"Name", 7},   {"Items", 8},  {"StartTicks", 9}, {"Ticks", 10},
            {"CodeOf", 11}, {"Twice", 12}, {nullptr, 0}};
        return kMembers;
    }
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info) override
    {
        // Only a property put may come without a result.
        if (!result && !IsPut(flags, params))
            return E_POINTER;
        VARIANT a, b;
        HRESULT hr = S_OK;
        switch (id)
        {
        case 1: // Add(a, b): a + b
            if (FAILED(hr = ArgAs(params, 0, VT_I4, &a)) || FAILED(hr = ArgAs(params, 1, VT_I4, &b)))
                return hr;
            result->vt = VT_I4;
            result->lVal = a.lVal + b.lVal;
            return S_OK;
        case 2: // Echo(text): the text
            if (FAILED(hr = ArgAs(params, 0, VT_BSTR, &a)))
                return hr;
            *result = a;
            return S_OK;
        case 3: // Length(text): its characters
            if (FAILED(hr = ArgAs(params, 0, VT_BSTR, &a)))
                return hr;
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(SysStringLen(a.bstrVal));
            VariantClear(&a);
            return S_OK;
        case 4: // Fail(text): DISP_E_EXCEPTION carrying the text
            if (FAILED(hr = ArgAs(params, 0, VT_BSTR, &a)))
                return hr;
            if (info)
            {
                // With info present the text moves into bstrDescription and a is reinitialised, so
                // the VariantClear below frees nothing; without info it frees the text.
                std::memset(info, 0, sizeof *info);
                info->bstrSource = Bstr(u"KavelTest.Main.1");
                info->bstrDescription = a.bstrVal;
                info->scode = E_FAIL;
                VariantInit(&a);
            }
            VariantClear(&a);
            return DISP_E_EXCEPTION;
        case 5: { // FailWithErrorInfo(text): E_FAIL with the thread's error object
            if (FAILED(hr = ArgAs(params, 0, VT_BSTR, &a)))
                return hr;
            ICreateErrorInfo* create = nullptr;
            // The error object is set on the calling thread, where the caller can fetch it after
            // the E_FAIL.
            if (SUCCEEDED(CreateErrorInfo(&create)))
            {
                create->SetDescription(a.bstrVal);
                create->SetSource(const_cast<LPOLESTR>(u"KavelTest.Main.1"));
                IErrorInfo* error = nullptr;
                if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error))))
                {
                    SetErrorInfo(0, error);
                    error->Release();
                }
                create->Release();
            }
            VariantClear(&a);
            return E_FAIL;
        }
        case 6:
            // NotDone always fails with E_NOTIMPL.
            return E_NOTIMPL;
        case 7: // Name: a property
            if (IsPut(flags, params))
            {
                if (FAILED(hr = ArgAs(params, 0, VT_BSTR, &a)))
                    return hr;
                m_name.assign(a.bstrVal ? a.bstrVal : u"", SysStringLen(a.bstrVal));
                VariantClear(&a);
                return S_OK;
            }
            result->vt = VT_BSTR;
            result->bstrVal = Bstr(m_name);
            return S_OK;
        case 8: { // Items(n): a collection of n items
            if (FAILED(hr = ArgAs(params, 0, VT_I4, &a)))
                return hr;
            // A negative n is kept as given: Count reports it and Item rejects every index.
            CCollection* c = new (std::nothrow) CCollection(a.lVal);
            if (!c)
                return E_OUTOFMEMORY;
            c->AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = c;
            return S_OK;
        }
        case 9: // StartTicks(ms): a thread timer counting into Ticks
            // The interval is taken as unsigned milliseconds, and the tick counter starts again
            // from zero.
            if (FAILED(hr = ArgAs(params, 0, VT_UI4, &a)))
                return hr;
            g_ticks = 0;
            // No window is given, so OnTick runs on the thread that dispatches this thread's
            // messages; the destructor kills the timer held in m_timer.
            m_timer = SetTimer(nullptr, 0, a.ulVal, OnTick);
            return m_timer ? S_OK : E_FAIL;
        case 10:
            result->vt = VT_I4;
            result->lVal = g_ticks;
            return S_OK;
        case 11: { // CodeOf(object): the object's Code property
            // Exactly one argument is demanded here, where ArgAs alone would also accept extra
            // arguments.
            if (!params || params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            if (FAILED(hr = ArgAs(params, 0, VT_DISPATCH, &a)))
                return hr;
            if (!a.pdispVal)
                return E_POINTER;
            std::u16string name = u"Code";
            LPOLESTR names[] = {name.data()};
            DISPID codeId = 0;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            // Code is looked up by name on whatever object is passed, for example a
            // KavelTest.Value.1, then read as a property get with no arguments straight into the
            // result; the object's reference from a is released afterwards.
            hr = a.pdispVal->GetIDsOfNames(IID_NULL, names, 1, 0, &codeId);
            if (SUCCEEDED(hr))
                hr = a.pdispVal->Invoke(codeId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
            VariantClear(&a);
            return hr;
        }
        case 12: // Twice(i8): 2 * the value, as a 64-bit integer
            if (FAILED(hr = ArgAs(params, 0, VT_I8, &a)))
                return hr;
            result->vt = VT_I8;
            // Twice(21) gives 42 as VT_I8.
            result->llVal = a.llVal * 2;
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    std::u16string m_name;
    UINT_PTR m_timer = 0;
};

// Both factories count in the same module lock as the objects they create.
testmodule::CStaticClassFactory<CMain> g_mainFactory(g_lock);
testmodule::CStaticClassFactory<CValue> g_valueFactory(g_lock);

// %MODULE%, %MAIN% and %VALUE% are placeholders that Register fills in; each class gets a ProgID
// key that points to its CLSID, a CLSID key that points back, and an apartment-threaded in-process
// server path.
const Q9RegEntry kEntries[] = {
    {"KavelTest.Main.1", nullptr, "Kavel test main object", 0},
    {"KavelTest.Main.1\\CLSID", nullptr, "%MAIN%", 0},
    {"CLSID\\%MAIN%", nullptr, "Kavel test main object", Q9REG_REPLACE_KEY},
    {"CLSID\\%MAIN%\\ProgID", nullptr, "KavelTest.Main.1", 0},
    {"CLSID\\%MAIN%\\InprocServer32", nullptr, "%MODULE%", 0},
    {"CLSID\\%MAIN%\\InprocServer32", "ThreadingModel", "Apartment", 0},
    {"KavelTest.Value.1", nullptr, "Kavel test value object", 0},
    {"KavelTest.Value.1\\CLSID", nullptr, "%VALUE%", 0},
    {"CLSID\\%VALUE%", nullptr, "Kavel test value object", Q9REG_REPLACE_KEY},
    {"CLSID\\%VALUE%\\ProgID", nullptr, "KavelTest.Value.1", 0},
    {"CLSID\\%VALUE%\\InprocServer32", nullptr, "%MODULE%", 0},
    {"CLSID\\%VALUE%\\InprocServer32", "ThreadingModel", "Apartment", 0},
};

HRESULT Register(bool install, BOOL perUser)
{
    char path[4096];
    // The module's path is found from the address of a function inside it; a zero return counts as
    // failure.
    if (Q9GetModulePath(reinterpret_cast<const void*>(&Register), path, sizeof path) == 0)
        return E_FAIL;
    // A braced GUID is 38 characters, plus the terminator.
    char main[39];
    char value[39];
    Q9GuidToText(CLSID_KavelTestMain, main);
    Q9GuidToText(CLSID_KavelTestValue, value);
    // The count of 3 passed below must match the entries of this array.
    const Q9RegReplacement repl[] = {{"MODULE", path}, {"MAIN", main}, {"VALUE", value}};
    const size_t n = sizeof kEntries / sizeof kEntries[0];
    // The same entry table is used both to register and to unregister.
    return install ? Q9RegisterEntries(kEntries, n, repl, 3, perUser)
                   : Q9UnregisterEntries(kEntries, n, repl, 3, perUser);
}

} // namespace

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    // *object is cleared first, so every failing path leaves it null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the two classes of this module are served; any other CLSID gets
    // CLASS_E_CLASSNOTAVAILABLE.
    if (clsid == CLSID_KavelTestMain)
        return g_mainFactory.QueryInterface(riid, object);
    if (clsid == CLSID_KavelTestValue)
        return g_valueFactory.QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

EXPORT HRESULT DllCanUnloadNow()
{
    // S_FALSE while any object or factory lock is outstanding.
    return g_lock.GetLockCount() == 0 ? S_OK : S_FALSE;
}

EXPORT HRESULT DllRegisterServer()
{
    // DllRegisterServer and DllUnregisterServer always pass FALSE for perUser.
    return Register(true, FALSE);
}

EXPORT HRESULT DllUnregisterServer()
{
    return Register(false, FALSE);
}

EXPORT HRESULT DllInstall(BOOL install, LPCWSTR cmdLine)
{
    // The command line decides between a per-user and the other registration, and install chooses
    // between registering and unregistering.
    const bool user = testmodule::IsUserInstall(cmdLine);
    return Register(install != FALSE, user ? TRUE : FALSE);
}
