#include "com/KavelError.h"

#include <exception>
#include <new>
#include <string>

#include "platform/com/ErrorInfo.h"

namespace
{

// Sets the calling thread's error object (see ReportKavelError). The texts
// are made first, so that a text that cannot be made leaves no half-made
// object behind; one that the error object cannot take sets none.
void SetKavelErrorInfo(const char* text)
{
    std::u16string description = Widen(text);
    std::u16string source = Widen(kMainObjectProgId);
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->SetDescription(description.data())) && SUCCEEDED(create->SetSource(source.data())) &&
        SUCCEEDED(create->SetGUID(GUID_NULL)) && SUCCEEDED(create->SetHelpContext(0)) &&
        SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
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

SKavelException CurrentKavelException() noexcept
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc& e)
    {
        return SKavelException{E_OUTOFMEMORY, "Out of memory", e.what()};
    }
    catch (const std::exception& e)
    {
        return SKavelException{E_UNEXPECTED, "Unexpected exception", e.what()};
    }
    catch (...)
    {
        return SKavelException{E_UNEXPECTED, "Unexpected exception", ""};
    }
}

HRESULT ReportKavelException(const SKavelException& thrown) noexcept
{
    try
    {
        SetKavelErrorInfo(KavelErrorText(thrown.text, thrown.what ? thrown.what : "").c_str());
    }
    catch (...)
    {
        // An error object of an earlier step of the call would give the
        // wrong reason: the caller gets none.
        SetErrorInfo(0, nullptr);
    }
    return thrown.hr;
}

HRESULT KavelMethodThrew() noexcept
{
    return ReportKavelException(CurrentKavelException());
}
