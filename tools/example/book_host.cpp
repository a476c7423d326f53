// An example host of the margin server: it builds a small book call by call,
// early-bound through <tq4ls/Kavel.h>, and prints the client's GO.
//
//   KAVEL_PASSWORD=... book_host INI USER
//
// The module must be registered (kavelctl register MODULE) and the server of
// the ini file's [mq] port must answer with the demo's market
// (share/tq4ls/demo/market.xml). The session: Init; the market loaded and
// pre-calculated; a firm, a client of it and the client's position, with
// CalcGO for it; a buy order and CalcGO for it; GetClientGO; DeInit. It
// prints each call with its result, then "GO <client> <instrument> <GO>";
// exit status 0 when every call succeeded.
// book.kavel beside it makes the same calls through kavelctl.
#include <tq4ls/Kavel.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/CodePage.h"

namespace
{

// A text argument or property value, freed at the end of the scope.
class CText
{
public:
    explicit CText(const char* utf8)
    {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
        std::u16string text(n > 0 ? static_cast<size_t>(n) : 1u, u'\0');
        if (n > 0)
            MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
        m_text = SysAllocString(text.c_str());
    }
    ~CText() { SysFreeString(m_text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

std::string Utf8(BSTR text)
{
    const int len = static_cast<int>(SysStringLen(text));
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, len, out.data(), n, nullptr, nullptr);
    return out;
}

// Prints a call and its result, with the text of a failure; false when it
// failed.
bool Report(const char* call, HRESULT hr)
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
    std::printf("%s -> 0x%08X%s\n", call, static_cast<unsigned>(hr), error.c_str());
    return SUCCEEDED(hr);
}

// The book's firm and client: a firm is a participant whose Code is its Firm.
HRESULT InsertPart(IOleKavel* kavel, const char* firm, const char* code)
{
    IOlePart* part = nullptr;
    HRESULT hr = tq4ls::CreateObject(tq4ls::CLSID_COlePart, &part);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(hr = part->put_Firm(CText(firm))) && SUCCEEDED(hr = part->put_Code(CText(code))))
        hr = kavel->InsertPart(part);
    part->Release();
    return hr;
}

// A position: the client, the instrument, the quantity and the price it was
// opened at; the rest is filled from the client and the instrument.
HRESULT InsertPosition(IOleKavel* kavel, const char* client, const char* instr, LONG quantity, const char* price)
{
    IOlePosition* position = nullptr;
    HRESULT hr = tq4ls::CreateObject(tq4ls::CLSID_COlePosition, &position);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(hr = position->put_Code(CText(client))) && SUCCEEDED(hr = position->put_Instr(CText(instr))) &&
        SUCCEEDED(hr = position->put_Quantity(quantity)) && SUCCEEDED(hr = position->put_WAPrice(CText(price))))
        hr = kavel->InsertPosition(position);
    position->Release();
    return hr;
}

// An order: firm, client, instrument, direction, quantity and price; the
// module gives it its number.
HRESULT InsertOrder(IOleKavel* kavel, const char* firm, const char* client, const char* instr, BYTE direction,
                    LONG quantity, const char* price, LONGLONG* ordNum)
{
    IOleOrder* order = nullptr;
    HRESULT hr = tq4ls::CreateObject(tq4ls::CLSID_COleOrder, &order);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(hr = order->put_Firm(CText(firm))) && SUCCEEDED(hr = order->put_Client(CText(client))) &&
        SUCCEEDED(hr = order->put_Instr(CText(instr))) && SUCCEEDED(hr = order->put_Direction(direction)) &&
        SUCCEEDED(hr = order->put_Quantity(quantity)) && SUCCEEDED(hr = order->put_Price(CText(price))))
        hr = kavel->InsertOrder(order, ordNum);
    order->Release();
    return hr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* password = std::getenv("KAVEL_PASSWORD");
    if (argc != 3 || !password)
    {
        std::fprintf(stderr, "usage: KAVEL_PASSWORD=... book_host INI USER\n");
        return 2;
    }
    CoInitialize(nullptr);
    CLSID clsid;
    IOleKavel* kavel = nullptr;
    HRESULT hr = CLSIDFromProgID(tq4ls::ProgID_COleKavel, &clsid);
    if (SUCCEEDED(hr))
        hr = tq4ls::CreateObject(clsid, &kavel);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "book_host: cannot create the main object (0x%08X): is the module registered?\n",
                     static_cast<unsigned>(hr));
        CoUninitialize();
        return 1;
    }

    const char* instr = "MTL-6.25";
    LONGLONG ordNum = 0;
    BSTR go = nullptr;
    const bool ok =
        Report("Init", kavel->Init(CText(argv[1]), CText(argv[2]), CText(password))) &&
        Report("GetInstrumentParameters", kavel->GetInstrumentParameters()) &&
        Report("PreCalcBCAll", kavel->PreCalcBCAll()) && Report("BeginTrans", kavel->BeginTrans()) &&
        Report("InsertPart F1", InsertPart(kavel, "F1", "F1")) &&
        Report("InsertPart C1", InsertPart(kavel, "F1", "C1")) &&
        Report("InsertPosition", InsertPosition(kavel, "C1", instr, 15, "2345.6")) &&
        Report("CalcGO", kavel->CalcGO(CText("C1"), CText(instr))) && Report("Commit", kavel->Commit()) &&
        Report("BeginTrans", kavel->BeginTrans()) &&
        Report("InsertOrder", InsertOrder(kavel, "F1", "C1", instr, tq4ls::Direction_Buy, 10, "2340.5", &ordNum)) &&
        Report("CalcGO", kavel->CalcGO(CText("C1"), CText(instr))) && Report("Commit", kavel->Commit()) &&
        Report("GetClientGO", kavel->GetClientGO(&go));
    if (ok)
        std::printf("GO C1 %s %s\n", instr, Utf8(go).c_str()); // a decimal comes as its text
    SysFreeString(go);
    const bool closed = Report("DeInit", kavel->DeInit());
    kavel->Release();
    CoUninitialize();
    return ok && closed ? 0 : 1;
}
