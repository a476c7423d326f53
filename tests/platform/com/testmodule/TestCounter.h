// The class the test module serves: a counter behind a custom interface.
#pragma once

#include "platform/com/ComInterfaces.h"

// {6A1B7C20-3D4E-4F50-8A61-72839405A6B7}
constexpr CLSID CLSID_TestCounter = {0x6A1B7C20, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0x83, 0x94, 0x05, 0xA6, 0xB7}};
// {6A1B7C21-3D4E-4F50-8A61-72839405A6B7}
constexpr IID IID_ITestCounter = {0x6A1B7C21, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0x83, 0x94, 0x05, 0xA6, 0xB7}};

struct ITestCounter : public IUnknown
{
    STDMETHOD(Add)(LONG n) = 0;
    STDMETHOD(Get)(LONG* value) = 0;

protected:
    ~ITestCounter() = default;
};
