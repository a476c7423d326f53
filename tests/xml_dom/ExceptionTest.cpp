/*
 * Checks with GoogleTest how DOMException and the eutil exception classes build their messages,
 * keep their codes and positions, survive copying and can be caught. Compile-time asserts fix the
 * hierarchy: neither exception derives from std::exception, and CArgumentNullException derives
 * from CArgumentException. Messages are compared against two fixed prefixes and a Position suffix
 * built in the anonymous namespace. Any change in the message text, or in how line and column are
 * printed, must be made in those helpers too. Later tests throw through ThrowDOMException and
 * catch through eutil::CException.
 */
#include "eutil/Exception.h"
#include "xml_dom/DOMException.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>

using xml_dom::DOMException;

namespace
{

// "(строка:%d, позиция:%d)" with the numbers filled in, windows-1251.
std::string Position(int line, int column)
{
    // Both numbers go through std::to_string on int, so a position above INT_MAX shows up
    // negative, as PositionsPrintAsSignedNumbers expects.
    return "(\xF1\xF2\xF0\xEE\xEA\xE0:" + std::to_string(line) +
           ", \xEF\xEE\xE7\xE8\xF6\xE8\xFF:" + std::to_string(column) + ")";
}

// Expected start of every code 701 message. It ends in a space and is followed directly by
// Position(line, column).
const std::string kSyntaxPrefix =
    "\xD1\xE8\xED\xF2\xE0\xEA\xF1\xE8\xF7\xE5\xF1\xEA\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0 \xE2 XML "
    "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE5 ";
// Expected start of a code 601 message. It also ends in a space before the Position suffix.
const std::string kBadTokenPrefix =
    "\xC2 XML \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE5 \xEE\xE1\xED\xE0\xF0\xF3\xE6\xE5\xED "
    "\xED\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF2\xEE\xEA\xE5\xED ";

} // namespace

// A catch of std::exception will not see these types. Callers must catch DOMException or
// eutil::CException by name.
static_assert(!std::is_base_of_v<std::exception, DOMException>);
static_assert(!std::is_base_of_v<std::exception, eutil::CException>);
// Allows a CArgumentNullException to be caught as CArgumentException, as
// ArgumentNullCaughtThroughItsBases does.
static_assert(std::is_base_of_v<eutil::CArgumentException, eutil::CArgumentNullException>);

TEST(DOMException, SyntaxErrorFormatsLineAndColumn)
{
    // The code, line and column constructor keeps the position in the getters and also formats it
    // into the message.
    const DOMException e(701, 3, 14);
    EXPECT_EQ(e.code, 701);
    EXPECT_EQ(e.GetLine(), 3u);
    EXPECT_EQ(e.GetColumn(), 14u);
    EXPECT_EQ(std::string(e.GetMessage()), kSyntaxPrefix + Position(3, 14));
}

TEST(DOMException, BadTokenWithoutPositionShowsZeros)
{
    // With only a code, line and column default to 0, and the message still ends with a position
    // of zeros instead of leaving it out.
    const DOMException e(601);
    EXPECT_EQ(e.GetLine(), 0u);
    EXPECT_EQ(e.GetColumn(), 0u);
    EXPECT_EQ(std::string(e.GetMessage()), kBadTokenPrefix + Position(0, 0));
}

TEST(DOMException, PositionsPrintAsSignedNumbers)
{
    const DOMException e(701, 0x80000000u, 7);
    EXPECT_EQ(std::string(e.GetMessage()), kSyntaxPrefix + Position(-2147483647 - 1, 7));
}

TEST(DOMException, MessagesByCode)
{
    // Each case pairs a code with its whole expected message. Codes 0, 11, 600, 1001 and 1002 are
    // expected to give an empty string, not a null pointer.
    const struct
    {
        unsigned short code;
        const char* message;
    } cases[] = {
        {1, "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xE8\xED\xE4\xE5\xEA\xF1"},
        {2, "\xCD\xE5\xE2\xE5\xF0\xED\xE0\xFF \xE4\xEB\xE8\xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE8"},
        {3, "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xF3\xE7\xE5\xEB \xE2 "
            "\xED\xE5\xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xEE\xE5 \xEC\xE5\xF1\xF2\xEE"},
        {4, "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xF3\xE7\xE5\xEB "
            "\xEF\xF0\xE8\xED\xE0\xE4\xEB\xE5\xE6\xE0\xF9\xE8\xE9 \xE4\xF0\xF3\xE3\xEE\xEC\xF3 "
            "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xF3"},
        {5, "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF1\xE8\xEC\xE2\xEE\xEB"},
        {6, "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE2\xF1\xF2\xE0\xE2\xE8\xF2\xFC CDATA \xE2 \xF3\xE7\xE5\xEB, "
            "\xEA\xEE\xF2\xEE\xF0\xFB\xE9 \xED\xE5 \xE4\xEE\xEF\xF3\xF1\xEA\xE0\xE5\xF2 \xFD\xF2\xEE\xE3\xEE"},
        {7, "\xCC\xEE\xE4\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xFF \xED\xE5 \xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xE0"},
        {8, "\xD3\xE7\xE5\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED"},
        {9, "\xCD\xE5 \xEF\xEE\xE4\xE4\xE5\xF0\xE6\xE8\xE2\xE0\xE5\xEC\xFB\xE9 \xEE\xE1\xFA\xE5\xEA\xF2 "
            "\xE8\xEB\xE8 \xEE\xEF\xE5\xF0\xE0\xE9\xE8\xFF"},
        {10, "\xC0\xF2\xF0\xE8\xE1\xF3\xF2 \xF3\xE6\xE5 \xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xE5\xF2\xF1\xFF"},
        {501, "\xCD\xE5\xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7\xED\xEE \xEF\xE0\xEC\xFF\xF2\xE8"},
        {602, "\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xFB\xE9 \xEA\xEE\xED\xE5\xF6 XML "
              "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0"},
        {1001, ""},
        {1002, ""},
        {0, ""},
        {11, ""},
        {600, ""},
    };
    for (const auto& c : cases)
    {
        const DOMException e(c.code);
        EXPECT_EQ(e.code, c.code);
        // The streamed code names the failing case, since every case runs inside one test.
        EXPECT_EQ(std::string(e.GetMessage()), c.message) << "code " << c.code;
    }
}

TEST(DOMException, TextConstructorKeepsThePointer)
{
    // The array is static so it outlives the exception. The check compares pointers, so the
    // message must be this buffer itself, not a copy of it.
    static const char kText[] = "Invalid pointer.";
    const DOMException e(kText);
    EXPECT_EQ(e.GetMessage(), kText);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.GetLine(), 0u);
    EXPECT_EQ(e.GetColumn(), 0u);
}

TEST(DOMException, ThrowWithoutPosition)
{
    const struct
    {
        // If either line or column is kNoPosition, both come out as 0; only the last case, with
        // both given, keeps 5 and 9.
        unsigned line, column, expectLine, expectColumn;
    } cases[] = {
        {xml_dom::kNoPosition, xml_dom::kNoPosition, 0, 0},
        {5, xml_dom::kNoPosition, 0, 0},
        {xml_dom::kNoPosition, 5, 0, 0},
        {5, 9, 5, 9},
    };
    for (const auto& c : cases)
    {
        try
        {
            xml_dom::ThrowDOMException(701, c.line, c.column);
            // Reached only if ThrowDOMException returns, which fails that case.
            FAIL() << "nothing thrown";
        }
        catch (const DOMException& e)
        {
            EXPECT_EQ(e.code, 701);
            EXPECT_EQ(e.GetLine(), c.expectLine);
            EXPECT_EQ(e.GetColumn(), c.expectColumn);
            EXPECT_EQ(std::string(e.GetMessage()),
                      kSyntaxPrefix + Position(static_cast<int>(c.expectLine), static_cast<int>(c.expectColumn)));
        }
    }
}

TEST(DOMException, CopyKeepsItsFormattedMessage)
{
    // The original lives on the heap and is reset before the checks, so they pass only if the copy
    // and the assigned object each hold their own formatted text.
    auto original = std::make_unique<DOMException>(601, 2, 8);
    const std::string expected = original->GetMessage();
    DOMException copy(*original);
    // Built with another code, so the assignment must replace a message that already exists.
    DOMException assigned(1);
    assigned = *original;
    original.reset();
    EXPECT_EQ(std::string(copy.GetMessage()), expected);
    EXPECT_EQ(std::string(assigned.GetMessage()), expected);
    EXPECT_EQ(copy.code, 601);
    EXPECT_EQ(assigned.GetLine(), 2u);
    EXPECT_EQ(assigned.GetColumn(), 8u);
}

TEST(DOMException, CaughtAsBaseException)
{
    try
    {
        xml_dom::ThrowDOMException(9);
    }
    catch (const eutil::CException& e)
    {
        // Text is compared rather than pointers, since the caught object and the temporary each
        // format their own message.
        EXPECT_EQ(std::string(e.GetMessage()), DOMException(9).GetMessage());
        return;
    }
    // Reached only when nothing was thrown or the catch did not match.
    FAIL() << "not caught as eutil::CException";
}

TEST(EutilException, DefaultAndTextMessages)
{
    // Both the default constructor and a nullptr text give "" rather than a null pointer.
    EXPECT_STREQ(eutil::CException().GetMessage(), "");
    static const char kText[] = "text";
    EXPECT_EQ(eutil::CException(kText).GetMessage(), kText);
    EXPECT_STREQ(eutil::CException(nullptr).GetMessage(), "");
}

TEST(EutilException, ArgumentNullHasNoParameterPart)
{
    // The default constructor gives a fixed message with nothing appended after it, and an empty
    // parameter name.
    const eutil::CArgumentNullException e;
    EXPECT_STREQ(e.GetMessage(), "\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 NULL \xEF\xE5\xF0\xE5\xE4\xE0\xED\xEE \xE2 "
                                 "\xEA\xE0\xF7\xE5\xF1\xF2\xE2\xE5 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0.");
    EXPECT_STREQ(e.GetParameter(), "");
}

TEST(EutilException, ArgumentMessageWithParameter)
{
    // With a non-empty parameter the message is the text, a space and the parameter in square
    // brackets, e.g. "bad value [count]". bare shows that an empty parameter leaves the text
    // alone.
    const eutil::CArgumentException a("bad value", "count");
    const eutil::CArgumentException b("too long", "name");
    const eutil::CArgumentException bare("bare", "");
    EXPECT_STREQ(a.GetMessage(), "bad value [count]");
    // One text is shared by all instances: the next call replaces it.
    const char* second = b.GetMessage();
    EXPECT_STREQ(second, "too long [name]");
    // a's text is formatted again on this call, so second is not read after it.
    EXPECT_STREQ(a.GetMessage(), "bad value [count]");
    EXPECT_STREQ(bare.GetMessage(), "bare");
    EXPECT_STREQ(a.GetParameter(), "count");
}

TEST(EutilException, ArgumentNullCaughtThroughItsBases)
{
    try
    {
        // Thrown twice, because each catch clause handles one throw through a different base.
        throw eutil::CArgumentNullException();
    }
    catch (const eutil::CArgumentException& e)
    {
        EXPECT_STREQ(e.GetParameter(), "");
    }
    try
    {
        throw eutil::CArgumentNullException();
    }
    catch (const eutil::CException& e)
    {
        // Compared by text against a fresh object, since each GetMessage call may return its own
        // pointer.
        EXPECT_STREQ(e.GetMessage(), eutil::CArgumentNullException().GetMessage());
    }
}
