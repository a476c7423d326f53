/*
 * Checks XmlScanner by feeding it short texts and comparing the kind and bytes of each token it
 * returns, the error code and position that a bad text raises, and the raw-content calls ReadRaw
 * and SkipRaw. A scanner is Reset onto a text, and then NextToken is called until it returns kind
 * 0, the end token. PushBack lets one token be taken again. Scan and ScanFailure wrap that loop:
 * Scan collects the tokens as (kind, text) pairs, and ScanFailure turns a DOMException into its
 * code, line and column. ReadAllRaw moves a scanner past an element's start tag before it makes
 * the raw reads.
 */
#include "xml_dom/XmlScanner.h"
#include "xml_dom/DOMException.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using xml_dom::DOMException;
using xml_dom::XmlScanner;
using xml_dom::XmlToken;

namespace
{

using Tokens = std::vector<std::pair<unsigned, std::string>>;

// Every token of the text up to and including the end token.
Tokens Scan(const char* text)
{
    XmlScanner s;
    s.Reset(text);
    Tokens out;
    // The guard stops the loop at 1000 tokens, so a scanner that never yields the end token fails
    // the comparison instead of hanging.
    for (int guard = 0; guard < 1000; ++guard)
    {
        const XmlToken* t = s.NextToken();
        // The token's bytes are copied out of the scanned text by start and length, and the end
        // token gives an empty string.
        out.emplace_back(t->kind, std::string(t->start, t->length));
        if (t->kind == xml_dom::XTK_END)
            break;
    }
    return out;
}

// All three fields stay zero when the text scans without a DOMException.
struct Failure
{
    unsigned short code = 0;
    unsigned line = 0;
    unsigned column = 0;
};

Failure ScanFailure(const char* text)
{
    try
    {
        Scan(text);
    }
    catch (const DOMException& e)
    {
        return Failure{e.code, e.line, e.column};
    }
    return Failure{};
}

} // namespace

TEST(XmlScanner, NewScannerHasNoToken)
{
    XmlScanner s;
    EXPECT_EQ(s.GetLine(), 1u);
    EXPECT_EQ(s.GetColumn(), 1u);
    EXPECT_EQ(s.NextToken()->kind, xml_dom::XTK_END); // the empty text
}

// Each case lists the expected (kind, text) pairs. A '<?' followed by xml in any letter case is
// one kind 11 token, while other targets split into kinds 12, 7 and 8. An entity reference gives
// only its name (kind 10) and a character reference only its digits (kind 9). Comment and CDATA
// tokens hold only their inner text.
TEST(XmlScanner, TokenSequences)
{
    const struct
    {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"<a>x</a>", {{14, "<"}, {2, "a"}, {15, ">"}, {4, "x"}, {16, "</"}, {2, "a"}, {15, ">"}, {0, ""}}},
        {"<?XmL version='1.0'?>",
         {{11, "<?XmL"}, {1, " "}, {2, "version"}, {18, "="}, {19, "'"}, {3, "1.0"}, {20, "'"}, {13, "?>"}, {0, ""}}},
        {"<?xsl a?>", {{12, "<?"}, {7, "xsl"}, {8, "a"}, {13, "?>"}, {0, ""}}},
        {"<?x?>", {{12, "<?"}, {7, "x"}, {8, ""}, {13, "?>"}, {0, ""}}},
        {"<?xm y?>", {{12, "<?"}, {7, "xm"}, {8, "y"}, {13, "?>"}, {0, ""}}},
        {" a b<", {{4, " a b"}, {14, "<"}, {0, ""}}},
        {"  <b/>", {{1, "  "}, {14, "<"}, {2, "b"}, {17, "/>"}, {0, ""}}},
        {"x&amp; y", {{4, "x"}, {10, "amp"}, {4, " y"}, {0, ""}}},
        {"&#65;", {{9, "65"}, {0, ""}}},
        {"<a b='1&lt;2'>",
         {{14, "<"},
          {2, "a"},
          {1, " "},
          {2, "b"},
          {18, "="},
          {19, "'"},
          {3, "1"},
          {10, "lt"},
          {3, "2"},
          {20, "'"},
          {15, ">"},
          {0, ""}}},
        {"<a b=''>", {{14, "<"}, {2, "a"}, {1, " "}, {2, "b"}, {18, "="}, {19, "'"}, {20, "'"}, {15, ">"}, {0, ""}}},
        {"<a b=\"x'y\" c='&quot;'/>",
         {{14, "<"},
          {2, "a"},
          {1, " "},
          {2, "b"},
          {18, "="},
          {19, "\""},
          {3, "x'y"},
          {20, "\""},
          {1, " "},
          {2, "c"},
          {18, "="},
          {19, "'"},
          {10, "quot"},
          {20, "'"},
          {17, "/>"},
          {0, ""}}},
        {"<!--a-b-->", {{6, "a-b"}, {0, ""}}},
        {"<![CDATA[x<y]]>", {{5, "x<y"}, {0, ""}}},
        {"<![CDATA[a]]]>", {{5, "a]"}, {0, ""}}},
        {"<x:y.z_1/>", {{14, "<"}, {2, "x:y.z_1"}, {17, "/>"}, {0, ""}}},
        {"<\xC0\xE1\xB8>", {{14, "<"}, {2, "\xC0\xE1\xB8"}, {15, ">"}, {0, ""}}},
        {"<a\b>", {{14, "<"}, {2, "a"}, {1, "\b"}, {15, ">"}, {0, ""}}},
        {"<a", {{14, "<"}, {2, "a"}, {0, ""}}},
    };
    // The failure message names the input text, so a failing case can be found among the others.
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

// Once the end of the text is reached, each further NextToken returns kind 0 again rather than
// failing.
TEST(XmlScanner, EndOfTextRepeats)
{
    XmlScanner s;
    s.Reset("<a");
    s.NextToken();
    s.NextToken();
    EXPECT_EQ(s.NextToken()->kind, 0u);
    EXPECT_EQ(s.NextToken()->kind, 0u);
}

TEST(XmlScanner, Failures)
{
    const struct
    {
        const char* text;
        unsigned short code;
        unsigned line, column;
    } cases[] = {
        {"&#x41;", 601, 1, 3}, // hexadecimal form is not known
        {"<a-b>", 601, 1, 3},  // the hyphen cannot follow a tag name
        {"<a #>", 601, 1, 4},
        {"<![CDAT", 601, 1, 4}, // the comparison stops at the end of the text
        {"<!x", 601, 1, 3},
        {"<a\x0B>", 601, 1, 3}, // 0x0B is not a blank
        {"<a b='1&#g;'>", 601, 1, 10},
        {"&;", 601, 1, 2},
        {"<!--a", 602, 0, 0},
        {"<!--a--", 602, 0, 0},
        {"<![CDATA[x]]", 602, 0, 0},
        {"<a b='x", 602, 0, 0},
        {"<?pi data", 602, 0, 0},
    };
    for (const auto& c : cases)
    {
        const Failure f = ScanFailure(c.text);
        EXPECT_EQ(f.code, c.code) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.column, c.column) << c.text;
    }
}

TEST(XmlScanner, NewlinesCountOutsideCommentsOnly)
{
    // The newline in the comment does not start a line; the one after it does.
    Failure f = ScanFailure("<!--a\nb-->\n<a #>");
    EXPECT_EQ(f.code, 601);
    EXPECT_EQ(f.line, 2u);
    EXPECT_EQ(f.column, 4u);

    XmlScanner s;
    s.Reset("x\ny");
    const XmlToken* t = s.NextToken();
    EXPECT_EQ(std::string(t->start, t->length), "x\ny");
    EXPECT_EQ(s.GetLine(), 2u);
    EXPECT_EQ(s.GetColumn(), 2u); // the byte after y

    // Newlines inside a tag count too, so the '#' after one blank on the third line is at column
    // 2.
    f = ScanFailure("<a\n  b='1'\n #>");
    EXPECT_EQ(f.line, 3u);
    EXPECT_EQ(f.column, 2u);
}

// After PushBack, the next NextToken returns the same token pointer again. Only one token can be
// pushed back at a time: a second call raises 701 at the current position, which here is column 4,
// just past the '>'.
TEST(XmlScanner, PushBackReturnsTheTokenOnce)
{
    XmlScanner s;
    s.Reset("<a>");
    s.NextToken();
    const XmlToken* name = s.NextToken();
    s.PushBack();
    EXPECT_EQ(s.NextToken(), name);
    EXPECT_EQ(name->kind, 2u);
    EXPECT_EQ(s.NextToken()->kind, 15u);

    s.PushBack();
    try
    {
        s.PushBack();
        FAIL() << "a second push-back was accepted";
    }
    catch (const DOMException& e)
    {
        EXPECT_EQ(e.code, 701);
        EXPECT_EQ(e.line, 1u);
        EXPECT_EQ(e.column, 4u);
    }
}

// A start tag counts only when '<' and the exact name are followed by a byte such as '>', '/', a
// blank or a newline. So '<ab' does not count for 'a', '</a' is not a start tag, and the final
// '<a' that runs into the end of the text is not counted. An empty name or a null text gives 0.
TEST(XmlScanner, CountStartTags)
{
    const char* text = "<a><a/><a x='1'></a><ab><a\n/></a><b><a";
    EXPECT_EQ(XmlScanner::CountStartTags(text, "a"), 4u);
    EXPECT_EQ(XmlScanner::CountStartTags(text, "ab"), 1u);
    EXPECT_EQ(XmlScanner::CountStartTags(text, "b"), 1u);
    EXPECT_EQ(XmlScanner::CountStartTags(text, "c"), 0u);
    EXPECT_EQ(XmlScanner::CountStartTags(text, ""), 0u);
    EXPECT_EQ(XmlScanner::CountStartTags(nullptr, "a"), 0u);
    EXPECT_EQ(XmlScanner::CountStartTags("<a", "abc"), 0u);
    EXPECT_EQ(XmlScanner::CountStartTags("<abc>", "abc"), 1u);
}

namespace
{

// Raw content of the first element of `text`, read in pieces of `piece` bytes.
std::string ReadAllRaw(const char* text, size_t piece, std::vector<size_t>* sizes = nullptr)
{
    // Reads the '<', the name and every token up to the '>' that closes the start tag, so that the
    // scanner sits at the element's content before ReadRaw.
    XmlScanner s;
    s.Reset(text);
    EXPECT_EQ(s.NextToken()->kind, 14u);
    const XmlToken* name = s.NextToken();
    const std::string element(name->start, name->length);
    while (s.NextToken()->kind != 15u)
    {
    }
    std::string out;
    // The buffer has two spare bytes at its front, because ReadRaw is given offset 2 and writes up
    // to piece bytes from there.
    std::vector<char> buffer(piece + 2);
    for (int guard = 0; guard < 1000; ++guard)
    {
        // ReadRaw returns the number of bytes it wrote. A return of 0 means the content up to the
        // matching end tag has all been read, and that end tag is left for NextToken.
        const size_t n = s.ReadRaw(element.c_str(), buffer.data(), 2, piece);
        if (sizes != nullptr)
            sizes->push_back(n);
        if (n == 0)
            break;
        out.append(buffer.data() + 2, n);
    }
    // The end tag of the element comes next.
    EXPECT_EQ(s.NextToken()->kind, 16u);
    const XmlToken* end = s.NextToken();
    EXPECT_EQ(std::string(end->start, end->length), element);
    EXPECT_EQ(s.NextToken()->kind, 15u);
    return out;
}

} // namespace

TEST(XmlScanner, ReadRawInPieces)
{
    std::vector<size_t> sizes;
    EXPECT_EQ(ReadAllRaw("<r>ab<r>c</r>d</r>tail", 3, &sizes), "ab<r>c</r>d");
    // The eleven content bytes, read three at a time, come back as 3, 3, 3 and 2, followed by the
    // 0 that ends the reads. The outer "tail" is never part of the content.
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 3, 2, 0}));
    EXPECT_EQ(ReadAllRaw("<r></r>", 3), "");
    EXPECT_EQ(ReadAllRaw("<r>abc</r>", 3), "abc");
}

// The matching end tag is found by counting nested start tags of the same name. A '>' inside a
// quoted value does not close a tag, and a self-closing nested tag adds no depth.
TEST(XmlScanner, RawEndCountsNestedStartTagsWithAttributes)
{
    const struct
    {
        const char* text;
        const char* content;
    } cases[] = {
        {"<r>1<r x='a'>2</r>3</r>", "1<r x='a'>2</r>3"},
        {"<r>1<r x='>'>2</r>3</r>", "1<r x='>'>2</r>3"},
        {"<r>1<r x='1'/>2</r>", "1<r x='1'/>2"},
        {"<r>1<r\n/>2<rr>3</rr></r>", "1<r\n/>2<rr>3</rr>"},
        {"<r a='1'>x<r>y</r></r>", "x<r>y</r>"},
        // The name's bytes without a '<' before them, and names that begin
        // with the element's name or end with it.
        {"<ab>ba ab=ab/ab>ab</ab>", "ba ab=ab/ab>ab"},
        {"<ab><abc>1</abc><xab>2</xab></ab>", "<abc>1</abc><xab>2</xab>"},
        // A nested tag of the name cut short by a '<' (which no well-formed
        // tag holds) counts as closed, as one cut by the end of the text.
        {"<r>1<r x='a<b'>2</r>3</r>", "1<r x='a<b'>2"},
        {"<r>1<r x <r>2</r>3</r>4</r>", "1<r x <r>2</r>3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAllRaw(c.text, 64), c.content) << c.text;

    // A long name over content made of its letter.
    const std::string name(300, 'n');
    // The 700 leading copies of the name's letter must not be taken for a tag. The quoted '/>'
    // must not self-close the nested tag, or the inner end tag would end the content early.
    const std::string content = std::string(700, 'n') + "<" + name + " a='/>'>" + name + "</" + name + ">";
    const std::string text = "<" + name + ">" + content + "</" + name + ">";
    EXPECT_EQ(ReadAllRaw(text.c_str(), 64), content);
}

// SkipRaw passes over the content the way ReadRaw does, including the nested r element, and the
// tokens that follow begin at the outer end tag.
TEST(XmlScanner, SkipRawStopsBeforeTheEndTag)
{
    XmlScanner s;
    s.Reset("<r><r x='1'>a</r><q/></r><z/>");
    s.NextToken();
    s.NextToken();
    s.NextToken();
    s.SkipRaw("r");
    const Tokens rest = {{16, "</"}, {2, "r"}, {15, ">"}, {14, "<"}, {2, "z"}, {17, "/>"}, {0, ""}};
    Tokens got;
    for (;;)
    {
        const XmlToken* t = s.NextToken();
        got.emplace_back(t->kind, std::string(t->start, t->length));
        if (t->kind == 0)
            break;
    }
    EXPECT_EQ(got, rest);
}

// Each text ends before the element's matching end tag, whether it is cut off as '</r' or a nested
// pair leaves the outer element open, and SkipRaw raises 602 for each one.
TEST(XmlScanner, RawSearchRunningIntoTheEnd)
{
    for (const char* text : {"<r>abc", "<abcdef>x", "<r>", "<r>x</r", "<r>x<r></r>"})
    {
        XmlScanner s;
        s.Reset(text);
        s.NextToken();
        const XmlToken* name = s.NextToken();
        const std::string element(name->start, name->length);
        s.NextToken();
        try
        {
            s.SkipRaw(element.c_str());
            ADD_FAILURE() << "no failure for " << text;
        }
        catch (const DOMException& e)
        {
            EXPECT_EQ(e.code, 602) << text;
        }
    }
}

TEST(XmlScanner, RawReadInProgress)
{
    XmlScanner s;
    s.Reset("<r>abcdef</r>");
    s.NextToken();
    s.NextToken();
    s.NextToken();
    char buffer[4];
    EXPECT_EQ(s.ReadRaw("r", buffer, 0, 2), 2u);
    try
    {
        s.SkipRaw("r");
        FAIL() << "skip accepted during a raw read";
    }
    catch (const DOMException& e)
    {
        EXPECT_EQ(e.code, 701);
        EXPECT_EQ(e.line, 0u);
    }
    try
    {
        s.NextToken();
        FAIL() << "token scanned during a raw read";
    }
    catch (const DOMException& e)
    {
        EXPECT_EQ(e.code, 601);
    }
}
