#include "com/KavelError.h"

#include <string>

#include "platform/com/ErrorInfo.h"
#include "platform/win32/CodePage.h"

namespace
{

// The 8-bit text in UTF-16 through the thread's ANSI code page.
std::u16string Widen(const char* text)
{
    std::u16string out;
    if (!text || !*text)
        return out;
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, out.data(), n);
    out.pop_back(); // the terminating zero
    return out;
}

// Sets the calling thread's error object (see ReportKavelError).
void SetKavelErrorInfo(const char* text)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    std::u16string description = Widen(text);
    std::u16string source = Widen(kMainObjectProgId);
    create->SetDescription(description.data());
    create->SetSource(source.data());
    create->SetGUID(GUID_NULL);
    create->SetHelpContext(0);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
    {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

} // namespace

HRESULT ReportKavelError(const char* text)
{
    SetKavelErrorInfo(text);
    return DISP_E_EXCEPTION;
}

HRESULT ReportKavelFailure(const char* text)
{
    SetKavelErrorInfo(text);
    return E_FAIL;
}
