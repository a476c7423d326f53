/*
 * Checks conversion between GUIDs and their 38-character braced text in both directions. Text
 * comes from the narrow Q9GuidToText and the wide StringFromGUID2 and StringFromCLSID. Parsing
 * goes through CLSIDFromString, IIDFromString and Q9GuidFromText, including the error each parser
 * returns for malformed text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/Guid.h"

namespace
{

const GUID kGuid = {0x6A1B7C20, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0x83, 0x94, 0x05, 0xA6, 0xB7}};

TEST(GuidTest, TextBothWays)
{
    char text[39];
    Q9GuidToText(kGuid, text);
    EXPECT_STREQ(text, "{6A1B7C20-3D4E-4F50-8A61-72839405A6B7}");
    OLECHAR wide[39];
    // The returned count includes the terminating NUL, so a 38-character buffer is one short and
    // yields 0.
    EXPECT_EQ(StringFromGUID2(kGuid, wide, 39), 39);
    EXPECT_EQ(std::u16string(wide), u"{6A1B7C20-3D4E-4F50-8A61-72839405A6B7}");
    EXPECT_EQ(StringFromGUID2(kGuid, wide, 38), 0);

    GUID g = GUID_NULL;
    // Lowercase hex digits parse to the same GUID.
    EXPECT_EQ(CLSIDFromString(u"{6a1b7c20-3d4e-4f50-8a61-72839405a6b7}", &g), S_OK);
    EXPECT_EQ(g, kGuid);
    LPOLESTR alloc = nullptr;
    ASSERT_EQ(StringFromCLSID(kGuid, &alloc), S_OK);
    EXPECT_EQ(std::u16string(alloc), std::u16string(wide));
    CoTaskMemFree(alloc);
}

TEST(GuidTest, MalformedTextIsRefusedAndLeavesTheGuid)
{
    const char16_t* bad[] = {
        u"",
        u"6A1B7C20-3D4E-4F50-8A61-72839405A6B7",    // no braces
        u"{6A1B7C20-3D4E-4F50-8A61-72839405A6B}",   // one digit short
        u"{6A1B7C20-3D4E-4F50-8A61-72839405A6B7}x", // trailing text
        u"{6A1B7C20+3D4E-4F50-8A61-72839405A6B7}",  // wrong separator
        u"{6A1B7C2G-3D4E-4F50-8A61-72839405A6B7}",  // not hex
    };
    for (const char16_t* text : bad)
    {
        GUID g = kGuid;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
        // A refused parse leaves the target GUID unchanged, as compared with the value it was
        // seeded with.
        EXPECT_EQ(g, kGuid);
        // For the same text the IID parser returns E_INVALIDARG where the CLSID parser returns
        // CO_E_CLASSSTRING.
        EXPECT_EQ(IIDFromString(text, &g), E_INVALIDARG);
    }
    GUID g;
    EXPECT_FALSE(Q9GuidFromText("{6A1B7C20-3D4E-4F50-8A61}", &g));
    EXPECT_EQ(CLSIDFromString(nullptr, &g), CO_E_CLASSSTRING);
}

} // namespace
