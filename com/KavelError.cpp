#include "com/KavelError.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "com/ComConvert.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"

namespace
{

// Sets the calling thread's error object (see ReportKavelError) of the
// description. The source is made first, so that a text that cannot be
// made leaves no half-made object behind; one that the error object cannot
// take sets none.
void SetKavelErrorInfo(std::u16string& description)
{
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

void SetKavelErrorInfo(const char* text)
{
    std::u16string description = Widen(text);
    SetKavelErrorInfo(description);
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

void AppendKavelErrorText(const char* separator, const char* text) noexcept
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    BSTR held = nullptr;
    if (info)
        info->GetDescription(&held);
    try
    {
        std::u16string description(held ? held : u"", SysStringLen(held));
        const std::u16string added = Widen(text);
        if (description.find(added) == std::u16string::npos)
        {
            if (!description.empty())
                description += Widen(separator);
            description += added;
        }
        SetKavelErrorInfo(description);
    }
    catch (...)
    {
        // The error object as it was: the text follows with the next call.
        SetErrorInfo(0, info);
    }
    SysFreeString(held);
    if (info)
        info->Release();
}

std::string KavelErrorInfoText(bool take)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return std::string();
    // Given back to the thread however this ends, unless taken.
    struct SGiveBack
    {
        IErrorInfo* info;
        bool take;
        BSTR description = nullptr;
        ~SGiveBack()
        {
            if (!take)
                SetErrorInfo(0, info);
            info->Release();
            SysFreeString(description);
        }
    } held{info, take};
    info->GetDescription(&held.description);
    const UINT length = SysStringLen(held.description);
    if (length == 0)
        return std::string();
    // At most 4 bytes of 8-bit text for each UTF-16 unit, whatever the code
    // page.
    std::string text(size_t(length) * 4 + 1, '\0');
    if (BSTRToChar(nullptr, held.description, text.data(), static_cast<int>(text.size())) != S_OK)
        return std::string();
    text.resize(std::strlen(text.c_str()));
    return text;
}
