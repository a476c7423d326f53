/*
 * Checks the per-thread error object. MakeError builds one through ICreateErrorInfo and queries it
 * for IErrorInfo. SetErrorInfo and GetErrorInfo hand that object to the current thread and take it
 * back. AtlReportError fills one from a narrow message and a CLSID. Description copies out and
 * frees the BSTR, so the tests compare only plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TempRegistry.h"
#include "platform/com/Com.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"

namespace
{

IErrorInfo* MakeError(const char16_t* description)
{
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    // Copied into a writable buffer because SetDescription takes a non-const string pointer.
    std::u16string text = description;
    create->SetDescription(text.data());
    IErrorInfo* info = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // The ICreateErrorInfo reference is dropped here, and the returned IErrorInfo reference keeps
    // the object alive.
    create->Release();
    return info;
}

std::u16string Description(IErrorInfo* info)
{
    BSTR b = nullptr;
    EXPECT_EQ(info->GetDescription(&b), S_OK);
    // A null BSTR reads as an empty description.
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
    SysFreeString(b);
    return s;
}

TEST(ErrorInfoTest, ErrorInfoBelongsToItsThread)
{
    IErrorInfo* info = MakeError(u"failed here");
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release(); // the thread holds its own reference

    HRESULT otherHr = S_OK;
    // A non-null sentinel, so the check below shows that GetErrorInfo clears the out pointer when
    // the thread holds nothing.
    IErrorInfo* otherInfo = reinterpret_cast<IErrorInfo*>(1);
    std::thread([&] {
        otherHr = GetErrorInfo(0, &otherInfo);
        // The other thread's own error info ends with that thread.
        IErrorInfo* other = MakeError(u"other");
        SetErrorInfo(0, other);
        other->Release();
    }).join();
    // The new thread sees none of the main thread's error info: it gets S_FALSE with null.
    EXPECT_EQ(otherHr, S_FALSE);
    EXPECT_EQ(otherInfo, nullptr);

    IErrorInfo* mine = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &mine), S_OK);
    EXPECT_EQ(Description(mine), u"failed here");
    mine->Release();
    // Taken once: the thread has none now.
    EXPECT_EQ(GetErrorInfo(0, &mine), S_FALSE);
    EXPECT_EQ(mine, nullptr);
    // Only a reserved value of zero is accepted.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(ErrorInfoTest, ReportedErrorCarriesSourceAndConvertedText)
{
    TempRegistry reg;
    const CLSID clsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    char key[64];
    Q9GuidToText(clsid, key);
    const std::string progIdKey = std::string("CLSID\\") + key + "\\ProgID";
    HKEY h;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, progIdKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    // 22 bytes: the 21 characters of the ProgID plus its NUL.
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("tq4ls_dll.COleKavel.3"), 22);
    RegCloseKey(h);

    // "Фирма" in 1251, converted with the thread's code page.
    EXPECT_EQ(AtlReportError(clsid, "Wrong input parameters: \xD4\xE8\xF0\xEC\xE0"), DISP_E_EXCEPTION);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(Description(info), u"Wrong input parameters: \u0424\u0438\u0440\u043C\u0430");
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    // The source is the ProgID read from the class's CLSID\{...}\ProgID key written above.
    EXPECT_EQ(std::u16string(source), u"tq4ls_dll.COleKavel.3");
    SysFreeString(source);
    GUID guid = clsid;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    // The GUID, help context and help file all come back empty, each out value having been seeded
    // with something else first.
    EXPECT_EQ(guid, GUID_NULL);
    DWORD context = 7;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0u);
    BSTR helpFile = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(info->GetHelpFile(&helpFile), S_OK);
    EXPECT_EQ(helpFile, nullptr);
    ISupportErrorInfo* notThere = nullptr;
    // The error object answers for IErrorInfo but not for ISupportErrorInfo.
    EXPECT_EQ(info->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&notThere)), E_NOINTERFACE);
    info->Release();

    // An unregistered class gives no source; a result of our own is kept.
    const CLSID unknown = {0x99999999, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(AtlReportError(unknown, "x", GUID_NULL, E_FAIL), E_FAIL);
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(source, nullptr);
    info->Release();
}

} // namespace
