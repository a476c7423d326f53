// A host of the margin server, as small as a trading application can be: it
// links the runtime only, creates the main object by its ProgID through the
// registry (where kavelctl register put the module), and calls it late bound,
// by name, as a script does. The session: Init, the market from the server,
// its pre-calculation, a book replayed from a journal, then CalcGO for one
// client and instrument, GetClientGO and DeInit.
//
//   kavel_host INI USER JOURNAL CLIENT INSTRUMENT
//
// The password comes from the environment variable KAVEL_PASSWORD. It prints
// each call with its result and the line "GetClientGO <client> <instrument>
// <GO>"; exit status 0 when every call succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/win32/CodePage.h"

namespace
{

std::u16string Utf16(const char* text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::u16string out(n > 0 ? static_cast<size_t>(n) : 1u, u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.pop_back(); // the terminating zero
    return out;
}

std::string Utf8(BSTR text)
{
    const int len = static_cast<int>(SysStringLen(text));
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, len, out.data(), n, nullptr, nullptr);
    return out;
}

// A text argument.
VARIANT Text(const char* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(Utf16(text).c_str());
    return v;
}

// Calls a method of the object by name with its arguments in their natural
// order, prints the call and its result, and clears the arguments. Invoke
// takes the arguments last first; a failed call's text comes in EXCEPINFO.
bool Call(IDispatch* object, const char* name, std::vector<VARIANT> args = {}, VARIANT* result = nullptr)
{
    std::u16string wide = Utf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    std::string error;
    if (SUCCEEDED(hr))
    {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO info;
        std::memset(&info, 0, sizeof info);
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, nullptr);
        if (hr == DISP_E_EXCEPTION && info.bstrDescription)
            error = ": " + Utf8(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    for (VARIANT& a : args)
        VariantClear(&a);
    std::printf("%s -> 0x%08X%s\n", name, static_cast<unsigned>(hr), error.c_str());
    return SUCCEEDED(hr);
}

} // namespace

int main(int argc, char** argv)
{
    const char* password = std::getenv("KAVEL_PASSWORD");
    if (argc != 6 || !password)
    {
        std::fprintf(stderr, "usage: KAVEL_PASSWORD=... kavel_host INI USER JOURNAL CLIENT INSTRUMENT\n");
        return 2;
    }
    const char *ini = argv[1], *user = argv[2], *journal = argv[3], *client = argv[4], *instrument = argv[5];

    CoInitialize(nullptr);
    CLSID clsid;
    IDispatch* kavel = nullptr;
    HRESULT hr = CLSIDFromProgID(u"tq4ls_dll.COleKavel.3", &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&kavel));
    if (FAILED(hr))
    {
        std::fprintf(stderr, "kavel_host: cannot create tq4ls_dll.COleKavel.3: 0x%08X\n", static_cast<unsigned>(hr));
        CoUninitialize();
        return 1;
    }

    VARIANT go;
    VariantInit(&go);
    bool ok = Call(kavel, "Init", {Text(ini), Text(user), Text(password)}) && Call(kavel, "GetInstrumentParameters") &&
              Call(kavel, "PreCalcBCAll") && Call(kavel, "Serialize", {Text(journal)}) &&
              Call(kavel, "CalcGO", {Text(client), Text(instrument)}) && Call(kavel, "GetClientGO", {}, &go);
    // A decimal comes back as its text.
    if (ok && go.vt == VT_BSTR)
        std::printf("GetClientGO %s %s %s\n", client, instrument, Utf8(go.bstrVal).c_str());
    else
        ok = false;
    VariantClear(&go);
    ok = Call(kavel, "DeInit") && ok;

    kavel->Release();
    CoUninitialize();
    return ok ? 0 : 1;
}
