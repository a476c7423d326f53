// A host of the margin server, as small as a trading application can be: it
// links the runtime only, finds the main object's class by its ProgID in the
// registry (where kavelctl register put the module), creates it and calls it
// early-bound through the typed interface of <tq4ls/Kavel.h>. The session:
// Init, the market from the server, its pre-calculation, a book replayed from
// a journal, then CalcGO for one client and instrument, GetClientGO and
// DeInit.
//
//   kavel_host INI USER JOURNAL CLIENT INSTRUMENT
//
// The password comes from the environment variable KAVEL_PASSWORD. It prints
// each call with its result and the line "GetClientGO <client> <instrument>
// <GO>"; exit status 0 when every call succeeded.
#include <tq4ls/Kavel.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// Text of len characters, or up to its terminating zero when len is -1.
std::string Utf8(LPCOLESTR text, int len)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, len, out.data(), n, nullptr, nullptr);
    if (len < 0 && !out.empty())
        out.pop_back(); // the terminating zero
    return out;
}

std::string Utf8(BSTR text)
{
    return Utf8(text, static_cast<int>(SysStringLen(text)));
}

// A text argument, freed at the end of the scope.
class CText
{
public:
    explicit CText(const char* text) : m_text(SysAllocString(Utf16(text).c_str())) {}
    ~CText() { SysFreeString(m_text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// Prints a call and its result; a failed call's text is the error object it
// left on the thread.
bool Report(const char* name, HRESULT hr)
{
    std::string error;
    IErrorInfo* info = nullptr;
    if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK && info)
    {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description)
            error = ": " + Utf8(description);
        SysFreeString(description);
        info->Release();
    }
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
    const CText ini(argv[1]), user(argv[2]), secret(password), journal(argv[3]), client(argv[4]), instrument(argv[5]);

    CoInitialize(nullptr);
    // The registry's class for the ProgID is the one the header names.
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(tq4ls::ProgID_COleKavel, &clsid);
    if (SUCCEEDED(hr) && clsid != tq4ls::CLSID_COleKavel)
        hr = REGDB_E_CLASSNOTREG;
    IOleKavel* kavel = nullptr;
    if (SUCCEEDED(hr))
        hr = tq4ls::CreateObject(clsid, &kavel);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "kavel_host: cannot create %s: 0x%08X\n", Utf8(tq4ls::ProgID_COleKavel, -1).c_str(),
                     static_cast<unsigned>(hr));
        CoUninitialize();
        return 1;
    }

    BSTR go = nullptr;
    bool ok = Report("Init", kavel->Init(ini, user, secret)) &&
              Report("GetInstrumentParameters", kavel->GetInstrumentParameters()) &&
              Report("PreCalcBCAll", kavel->PreCalcBCAll()) && Report("Serialize", kavel->Serialize(journal)) &&
              Report("CalcGO", kavel->CalcGO(client, instrument)) && Report("GetClientGO", kavel->GetClientGO(&go));
    // A decimal comes back as its text.
    if (ok && go)
        std::printf("GetClientGO %s %s %s\n", argv[4], argv[5], Utf8(go).c_str());
    else
        ok = false;
    SysFreeString(go);
    ok = Report("DeInit", kavel->DeInit()) && ok;

    kavel->Release();
    CoUninitialize();
    return ok ? 0 : 1;
}
