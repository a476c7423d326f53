#include "com/KavelError.h"

#include <string>

#include "platform/com/ErrorInfo.h"

namespace
{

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

std::string KavelErrorText(const std::string& text, const std::string& reason)
{
    if (reason.empty())
        return text;
    const bool separated = text.size() >= 2 && text.compare(text.size() - 2, 2, ": ") == 0;
    return text + (separated ? "" : ": ") + reason;
}
