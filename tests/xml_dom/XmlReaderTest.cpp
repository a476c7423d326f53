/*
 * Exercises XmlReader, which reads a text held in memory one node at a time, and the StringPool it
 * keeps strings in. The helpers open a reader through CreateXmlReader into a unique_ptr that calls
 * Release. Thrown returns the DOMException a call throws, and ReadAll records each node read as
 * type, name, value, depth and emptiness. The tests drive Read, MoveToContent, Skip, the attribute
 * lookups and movers and the Read...String helpers. They check the node sequences, the read state,
 * and the code, line and column of each error. As the expected sequences show, node type 1 is an
 * element, 2 an attribute, 3 text, 4 CDATA, 7 a processing instruction, 8 a comment, 65 the
 * declaration and 66 an end tag.
 */
#include "xml_dom/XmlReader.h"
#include "xml_dom/DOMException.h"
#include "xml_dom/StringPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using xml_dom::DOMException;
using xml_dom::XmlReader;

namespace
{

struct ReaderDeleter
{
    // The reader is released rather than deleted, so this deleter lets ReaderPtr end a reader the
    // way CreateXmlReader's caller must.
    void operator()(XmlReader* r) const { r->Release(); }
};
using ReaderPtr = std::unique_ptr<XmlReader, ReaderDeleter>;

ReaderPtr Open(const char* text)
{
    // This check does not stop the test, and NullTextReadsAsEmpty expects Open(nullptr) to return
    // a reader as well.
    ReaderPtr r(CreateXmlReader(text));
    EXPECT_NE(r, nullptr);
    return r;
}

// The code, line and column of what `f` throws; code 0 when nothing.
template <class F>
DOMException Thrown(F f)
{
    try
    {
        f();
    }
    catch (const DOMException& e)
    {
        // Returned by copy, with its code, line and column.
        return e;
    }
    // Code 0 means nothing was thrown. The cast selects the code constructor, since a bare 0 could
    // also convert to a null const char* and pick the text constructor.
    return DOMException(static_cast<unsigned short>(0));
}

// A snapshot of one node. The name and value are copied into strings, so the snapshot does not
// depend on the reader's pointers after the next Read.
struct Node
{
    unsigned type;
    std::string name;
    std::string value;
    int depth;
    bool empty;
    // The defaulted == lets EXPECT_EQ compare whole vectors of nodes; the operator<< below makes
    // failures print them.
    bool operator==(const Node&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Node& n)
{
    return os << "{" << n.type << " " << n.name << " '" << n.value << "' d" << n.depth << (n.empty ? " empty" : "")
              << "}";
}

std::vector<Node> ReadAll(XmlReader& r)
{
    std::vector<Node> nodes;
    // The current node is recorded after each Read that returns true. A DOMException from Read
    // passes through to the caller.
    while (r.Read())
        nodes.push_back(Node{r.GetNodeType(), r.GetName(), r.GetValue(), r.GetDepth(), r.IsEmptyElement()});
    return nodes;
}

} // namespace

TEST(XmlReader, NewReader)
{
    ReaderPtr r = Open("<a/>");
    // Before the first Read the reader is in the initial state with no node, and the name and
    // value are empty strings, not null.
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_INITIAL);
    EXPECT_EQ(r->GetNodeType(), xml_dom::XNT_NONE);
    EXPECT_STREQ(r->GetName(), "");
    EXPECT_STREQ(r->GetValue(), "");
    EXPECT_FALSE(r->IsEOF());
    EXPECT_EQ(r->GetDepth(), 0);
}

TEST(XmlReader, NodeSequenceAndDepths)
{
    ReaderPtr r = Open("<r><a x='1'/><b>t</b></r>");
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_READING);
    EXPECT_EQ((Node{r->GetNodeType(), r->GetName(), r->GetValue(), r->GetDepth(), r->IsEmptyElement()}),
              (Node{1, "r", "", 0, false}));
    ASSERT_TRUE(r->Read());
    EXPECT_EQ((Node{r->GetNodeType(), r->GetName(), r->GetValue(), r->GetDepth(), r->IsEmptyElement()}),
              (Node{1, "a", "", 1, true}));
    EXPECT_STREQ(r->GetAttribute("x"), "1");
    EXPECT_EQ(ReadAll(*r), (std::vector<Node>{
                               {1, "b", "", 1, false},
                               {3, "#text", "t", 2, false},
                               {66, "b", "", 1, false},
                               {66, "r", "", 0, false},
                           }));
    // After Read has returned false, the node type is 0 and the state is XRS_EOF; further Reads
    // keep returning false.
    EXPECT_EQ(r->GetNodeType(), 0u);
    EXPECT_TRUE(r->IsEOF());
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_EOF);
    EXPECT_FALSE(r->Read());
}

TEST(XmlReader, OtherNodeKinds)
{
    // Declaration, comment and processing instruction come before the root. CDATA keeps markup as
    // it is, two adjacent sections give two nodes, and references in text are replaced.
    ReaderPtr r = Open("<?xml version='1.0'?>\r\n<!--note--><?pi some data?><r>  <![CDATA[<c>]]><![CDATA[d]]>"
                       "x&amp;y &lt; z</r>");
    EXPECT_EQ(ReadAll(*r), (std::vector<Node>{
                               {65, "#xml_decl", "", 0, false},
                               {8, "#comment", "note", 0, false},
                               {7, "pi", "some data", 0, false},
                               {1, "r", "", 0, false},
                               {3, "#text", "  ", 1, false}, // blanks before CDATA are kept
                               {4, "#cdata-section", "<c>", 1, false},
                               {4, "#cdata-section", "d", 1, false},
                               {3, "#text", "x&y < z", 1, false},
                               {66, "r", "", 0, false},
                           }));
}

TEST(XmlReader, BlanksBetweenTagsGiveNoNodes)
{
    // Runs of only CR, LF and tabs between tags give no text node, while in OtherNodeKinds the
    // blanks before a CDATA section were kept.
    ReaderPtr r = Open("<r>\r\n\t<a/>\r\n\t<b/>\r\n</r>\r\n");
    EXPECT_EQ(ReadAll(*r), (std::vector<Node>{
                               {1, "r", "", 0, false},
                               {1, "a", "", 1, true},
                               {1, "b", "", 1, true},
                               {66, "r", "", 0, false},
                           }));
}

TEST(XmlReader, TextMayBeginWithAReference)
{
    // Text that starts with '&' is still read as a text node, with its references replaced in the
    // value.
    ReaderPtr r = Open("<a>&lt;b&gt;</a>");
    r->Read();
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetNodeType(), 3u);
    EXPECT_STREQ(r->GetValue(), "<b>");
}

TEST(XmlReader, MoveToContentSkipsTheProlog)
{
    ReaderPtr r =
        Open("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<!-- c -->\r\n<?pi x?>\r\n<root a=\"1\"/>");
    // MoveToContent passes the declaration, comments and processing instructions and returns the
    // type of the node it stops on, here 1.
    EXPECT_EQ(r->MoveToContent(), 1u);
    EXPECT_STREQ(r->GetName(), "root");
    EXPECT_TRUE(r->IsEmptyElement());
    EXPECT_STREQ(r->GetAttribute("a"), "1");
    EXPECT_EQ(r->MoveToContent(), 1u); // already on content
    // The root is empty, so no node follows it, and MoveToContent at the end returns 0.
    EXPECT_FALSE(r->Read());
    EXPECT_EQ(r->MoveToContent(), 0u);
}

// A reference inside a value of the declaration is part of the declaration,
// not the start of a text.
TEST(XmlReader, MoveToContentSkipsReferencesInTheDeclaration)
{
    ReaderPtr r = Open("<?xml version='1.0' encoding=\"a&amp;b\"?><root/>");
    EXPECT_EQ(r->MoveToContent(), 1u);
    EXPECT_STREQ(r->GetName(), "root");
    // The root is empty and nothing follows it.
    EXPECT_FALSE(r->Read());
}

TEST(XmlReader, DeclarationAttributes)
{
    ReaderPtr r = Open("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>");
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetNodeType(), 65u);
    // The declaration's version and encoding are read like element attributes.
    EXPECT_EQ(r->GetAttributeCount(), 2);
    EXPECT_STREQ(r->GetAttribute("version"), "1.0");
    EXPECT_STREQ(r->GetAttribute("encoding"), "windows-1251");
    ASSERT_TRUE(r->Read());
    // On the root the declaration's attributes are gone; a missing attribute gives nullptr, not
    // "".
    EXPECT_EQ(r->GetAttribute("version"), nullptr);
}

TEST(XmlReader, AttributesBelongToTheirTag)
{
    ReaderPtr r = Open("<a Name=\"v\" b='2' c=\"&quot;&apos;\"><b/></a>");
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetAttributeCount(), 3);
    EXPECT_TRUE(r->HasAttributes());
    EXPECT_STREQ(r->GetAttribute("Name"), "v");
    EXPECT_EQ(r->GetAttribute("name"), nullptr); // names are compared exactly
    EXPECT_STREQ(r->GetAttributeAt(1), "2");
    // Character references in a value are replaced, so &quot;&apos; reads as a double and a single
    // quote.
    EXPECT_STREQ(r->GetAttributeAt(2), "\"'");
    EXPECT_EQ(r->GetAttributeAt(3), nullptr);
    // An index past the last attribute, or a negative one, gives nullptr instead of throwing.
    EXPECT_EQ(r->GetAttributeAt(-1), nullptr);
    // GetAttributeString gives "" for a missing name where GetAttribute gives nullptr.
    EXPECT_EQ(r->GetAttributeString("b"), "2");
    EXPECT_EQ(r->GetAttributeString("zz"), "");
    ASSERT_TRUE(r->Read());
    // The child element's attributes replace the parent's, so the parent's names are no longer
    // found.
    EXPECT_EQ(r->GetAttributeCount(), 0);
    EXPECT_EQ(r->GetAttribute("Name"), nullptr);
    EXPECT_EQ(r->GetAttribute("b"), nullptr);
}

TEST(XmlReader, AttributeLookupAmongMany)
{
    // Names of equal and different lengths, in and out of byte order.
    const char* names[] = {"m", "b", "zz", "a", "n", "mm", "ab", "z", "xyz", "c"};
    // Each value is its index, e.g. the text starts <e m='0' b='1' zz='2'.
    std::string text = "<e";
    for (size_t i = 0; i < std::size(names); ++i)
        text += std::string(" ") + names[i] + "='" + std::to_string(i) + "'";
    text += "/>";
    ReaderPtr r = Open(text.c_str());
    ASSERT_TRUE(r->Read());
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(r->GetAttribute(names[i]), std::to_string(i).c_str()) << names[i];
    // The names that must not be found include the empty name and names that are prefixes or
    // extensions of present ones.
    for (const char* absent : {"d", "mmm", "", "aa", "y"})
        EXPECT_EQ(r->GetAttribute(absent), nullptr) << absent;
}

// Attributes are found by their exact name whatever the number and the order
// of the names, and a name repeated in one tag is error 10 at the byte after
// its second occurrence, however far apart the two are.
TEST(XmlReader, AttributeLookupAndRepeatedNames)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> names; // in text order
        std::vector<std::string> absent;
        int repeated; // index of the repeating name, -1 when none
    };
    const auto numbered = [](const char* prefix, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i)
            v.push_back(prefix + std::to_string(i));
        return v;
    };
    // Names made only of 'a', of lengths 1 to n, or n down to 1 when longestFirst; e.g. n = 3
    // gives a, aa, aaa.
    const auto byLength = [](int n, bool longestFirst) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(std::string(static_cast<size_t>(longestFirst ? n + 1 - i : i), 'a'));
        return v;
    };
    // v is taken by value, so this returns a copy with one name added at the end, used to place a
    // repeat last.
    const auto with = [](std::vector<std::string> v, const std::string& more) {
        v.push_back(more);
        return v;
    };
    std::vector<std::string> descending;
    // 26 names of one length, kz down to ka.
    for (char c = 'z'; c >= 'a'; --c)
        descending.push_back(std::string("k") + c);
    const Case cases[] = {
        {"shorter names first", byLength(60, false), {"", "b", std::string(61, 'a')}, -1},
        {"longer names first", byLength(60, true), {"aab", std::string(61, 'a')}, -1},
        {"numbered names", numbered("a", 2000), {"a2000", "a", "a01", "b0"}, -1},
        {"names of one length, in falling byte order", descending, {"k", "ka0", "kz0", "j"}, -1},
        {"equal prefixes",
         {"CodeBC", "Code", "CodeMCS", "Cod", "C", "CodeB", "CodeBC2"},
         {"Co", "CodeM", "CodeBC3"},
         -1},
        {"letter case", {"code", "Code", "CODE", "cOdE", "CoDe"}, {"COde", "codE"}, -1},
        {"Cyrillic names", {"\xC0\xC1", "\xC0\xC2", "\xE0\xC1", "\xC0"}, {"\xC1\xC0", "\xC0\xC1\xC1"}, -1},
        {"names with '.', ':' and '_'", {"a.b", "a:b", "a_b", "ab", "_", ":"}, {"a-b", "a"}, -1},
        {"a repeat right after", {"x", "x"}, {}, 1},
        {"a repeat after many names by length", with(byLength(60, false), "aaaaa"), {}, 60},
        {"a repeat of the first of many numbered names", with(numbered("a", 2000), "a0"), {}, 2000},
        {"a repeat of the last of many numbered names", with(numbered("a", 2000), "a1999"), {}, 2000},
        {"a repeat among equal prefixes", {"CodeBC", "Code", "CodeMCS", "Code"}, {}, 3},
        {"a repeat in letter case", {"code", "Code", "CODE", "Code"}, {}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = "<e";
        // repeatEnd is the length of the text just after the repeated name, before its '='. The
        // error is expected at column repeatEnd + 1, the byte after the name. E.g. "<e x x" is 6
        // bytes, so the column is 7.
        size_t repeatEnd = 0;
        for (size_t i = 0; i < c.names.size(); ++i)
        {
            text += " " + c.names[i];
            if (static_cast<int>(i) == c.repeated)
                repeatEnd = text.size();
            text += "='" + std::to_string(i) + "'";
        }
        // A second tag carries only the first name, to check that attributes do not carry over
        // from one tag to the next.
        text += "/><f " + c.names.front() + "='next'/>";
        ReaderPtr r = Open(text.c_str());
        if (c.repeated >= 0)
        {
            const DOMException e = Thrown([&] { r->Read(); });
            EXPECT_EQ(e.code, 10);
            // The whole tag is on one line, so the line is 1 however many names come before the
            // repeat.
            EXPECT_EQ(e.line, 1u);
            EXPECT_EQ(e.column, repeatEnd + 1);
            // A repeated name leaves the reader in the error state.
            EXPECT_EQ(r->GetReadState(), xml_dom::XRS_ERROR);
            continue;
        }
        ASSERT_TRUE(r->Read());
        ASSERT_EQ(r->GetAttributeCount(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
        {
            const std::string& name = c.names[i];
            ASSERT_STREQ(r->GetAttribute(name), std::to_string(i).c_str()) << name;
            ASSERT_EQ(r->GetAttributeString(name), std::to_string(i)) << name;
            // Each value is its index, so GetAttributeInt must give that index back.
            ASSERT_EQ(r->GetAttributeInt(name), static_cast<int32_t>(i)) << name;
            // Moving by name makes the attribute the current node. MoveToElement must return true
            // to get back to the element before the next lookup.
            r->MoveToAttribute(name);
            ASSERT_EQ(r->GetName(), name);
            ASSERT_STREQ(r->GetValue(), std::to_string(i).c_str());
            ASSERT_TRUE(r->MoveToElement());
        }
        for (const std::string& name : c.absent)
        {
            EXPECT_EQ(r->GetAttribute(name), nullptr) << name;
            EXPECT_EQ(r->GetAttributeString(name), "") << name;
            // MoveToAttribute with a missing name throws code 1, where GetAttribute only gives
            // nullptr.
            EXPECT_EQ(Thrown([&] { r->MoveToAttribute(name); }).code, 1) << name;
        }
        // The next tag has its own attributes: the first name again, which is
        // no repeat there, and none of the others.
        ASSERT_TRUE(r->Read());
        EXPECT_EQ(r->GetAttributeCount(), 1);
        EXPECT_STREQ(r->GetAttribute(c.names.front()), "next");
        // This compares pointers. With a single name, back() is front(), so two lookups of one
        // attribute must return the same pointer; otherwise the last name must be missing on f.
        EXPECT_EQ(r->GetAttribute(c.names.back()), c.names.size() == 1 ? r->GetAttribute(c.names.front()) : nullptr);
        EXPECT_FALSE(r->Read());
        EXPECT_TRUE(r->IsEOF());
    }
}

// Many tags one after the other, each with the names of the one before and
// one more: each tag finds its own values and sees no repeat.
TEST(XmlReader, AttributesOfManyTagsInTurn)
{
    // Tag k holds names n0 to nk, each with value k * 1000 + i; e.g. tag 2 is <e n0='2000'
    // n1='2001' n2='2002'/>.
    std::string text = "<r>";
    for (int tag = 0; tag < 300; ++tag)
    {
        text += "<e";
        for (int i = 0; i <= tag; ++i)
            text += " n" + std::to_string(i) + "='" + std::to_string(tag * 1000 + i) + "'";
        text += "/>";
    }
    // After them a tag that repeats a name, at the column after the repeat.
    text += "<g n1='1' n7='2' n1='3'/></r>";
    ReaderPtr r = Open(text.c_str());
    ASSERT_TRUE(r->Read());
    for (int tag = 0; tag < 300; ++tag)
    {
        ASSERT_TRUE(r->Read());
        ASSERT_EQ(r->GetAttributeCount(), tag + 1);
        for (int i = 0; i <= tag; ++i)
            ASSERT_EQ(r->GetAttributeInt("n" + std::to_string(i)), tag * 1000 + i) << tag;
        // n(tag+1) first appears in the next tag, so finding it here would mean the lookup saw
        // another tag's names.
        ASSERT_EQ(r->GetAttribute("n" + std::to_string(tag + 1)), nullptr) << tag;
    }
    const DOMException e = Thrown([&] { r->Read(); });
    EXPECT_EQ(e.code, 10);
    // The expected column is the length of the text up to the end of the second n1, plus one, i.e.
    // the byte after that name.
    EXPECT_EQ(e.column, text.size() - std::string("='3'/></r>").size() + 1);
}

TEST(XmlReader, AttributeConversions)
{
    // The i-values cover leading blanks, trailing junk, an explicit sign, both sides of the 32-bit
    // range and a non-number.
    ReaderPtr r = Open("<a t1='True' t2='TRUE' t3='yes' f1='1' f2='truex' f3=''"
                       " i1='  -42x' i2='+7' i3='99999999999' i4='-99999999999' i5='abc'/>");
    ASSERT_TRUE(r->Read());
    // "True" and "TRUE" give true, as does "yes".
    for (const char* name : {"t1", "t2", "t3"})
        EXPECT_TRUE(r->GetAttributeBool(name)) << name;
    // "1" is not taken as true, and "truex" shows that the whole value must match.
    for (const char* name : {"f1", "f2", "f3", "absent"})
        EXPECT_FALSE(r->GetAttributeBool(name)) << name;
    // Leading blanks are skipped and reading stops at the first non-digit, so "  -42x" gives -42.
    // Values outside the range clamp to INT32_MAX and INT32_MIN, and a non-number or a missing
    // attribute gives 0.
    EXPECT_EQ(r->GetAttributeInt("i1"), -42);
    EXPECT_EQ(r->GetAttributeInt("i2"), 7);
    EXPECT_EQ(r->GetAttributeInt("i3"), INT32_MAX);
    EXPECT_EQ(r->GetAttributeInt("i4"), INT32_MIN);
    EXPECT_EQ(r->GetAttributeInt("i5"), 0);
    EXPECT_EQ(r->GetAttributeInt("absent"), 0);
}

TEST(XmlReader, MovingThroughAttributes)
{
    ReaderPtr r = Open("<a x='1' y='2'>t</a>");
    ASSERT_TRUE(r->Read());
    // The reader is already on the element, so MoveToElement reports false.
    EXPECT_FALSE(r->MoveToElement());
    ASSERT_TRUE(r->MoveToNextAttribute());
    EXPECT_EQ(r->GetNodeType(), 2u);
    EXPECT_STREQ(r->GetName(), "x");
    EXPECT_STREQ(r->GetValue(), "1");
    EXPECT_TRUE(r->HasValue());
    ASSERT_TRUE(r->MoveToNextAttribute());
    EXPECT_STREQ(r->GetName(), "y");
    EXPECT_FALSE(r->MoveToNextAttribute());
    r->MoveToAttribute(0);
    EXPECT_STREQ(r->GetName(), "x");
    r->MoveToAttribute(std::string("y"));
    EXPECT_STREQ(r->GetValue(), "2");
    // A missing name, and index 2 when only 0 and 1 exist, both throw code 1.
    EXPECT_EQ(Thrown([&] { r->MoveToAttribute(std::string("z")); }).code, 1);
    EXPECT_EQ(Thrown([&] { r->MoveToAttribute(2); }).code, 1);
    EXPECT_TRUE(r->MoveToElement());
    EXPECT_STREQ(r->GetName(), "a");
    // Back on the element there is no value.
    EXPECT_FALSE(r->HasValue());
    r->MoveToFirstAttribute();
    // Read from an attribute goes on to the node after its element, here the text.
    ASSERT_TRUE(r->Read()); // from an attribute to the text
    EXPECT_EQ(r->GetNodeType(), 3u);
    // A text node has no attributes to move to.
    EXPECT_FALSE(r->MoveToFirstAttribute());
    EXPECT_FALSE(r->MoveToNextAttribute());
}

TEST(XmlReader, ValueReferences)
{
    ReaderPtr r = Open("<a v='a&lt;b' w=\"&amp;&gt;\"/>");
    ASSERT_TRUE(r->Read());
    EXPECT_STREQ(r->GetAttribute("v"), "a<b");
    EXPECT_STREQ(r->GetAttribute("w"), "&>");
}

TEST(XmlReader, StructureErrors)
{
    // 701 is the syntax error, 10 a repeated attribute name, 601 a bad token, and 602 a text that
    // ends early, which carries no position. Cases with code 0 read to the end without throwing.
    const struct
    {
        const char* text;
        unsigned short code;
        unsigned line, column;
    } cases[] = {
        {"<a v='&ampx;'/>", 701, 1, 13},
        {"<a v='&#65;'/>", 701, 1, 12},
        {"<a>&#65;</a>", 701, 1, 9},
        {"<a>x&foo;</a>", 701, 1, 10},
        {"<a x='1' x='2'/>", 10, 1, 11},
        {"<a\r\n x='1'\r\n x='2'/>", 10, 3, 3},
        {"<a x/>", 701, 1, 7},
        {"<a x=1/>", 601, 1, 6},
        {"<a></a b>", 701, 1, 8},
        {"</a>", 701, 1, 4},
        {"<a/></b>", 701, 1, 8},
        {"<a></a></b>", 701, 1, 11},
        {"<\?\?>", 701, 1, 5},
        {"<?pi?", 602, 0, 0},
        {"<a>]]></a>", 0, 0, 0},
        // An end tag must name the open element: crossed nesting, an outer
        // element's end, names that differ in a prefix or in letter case.
        {"<?xml version='1.0' version='1.1'?><a/>", 10, 1, 28},
        {"<r><a><b></a></b></r>", 701, 1, 13},
        {"<root><a x='1'/><Other><Futures/></Other></Futures><a x='2'/></root>", 701, 1, 51},
        {"<r><a></r>", 701, 1, 10},
        {"<r><a/><b>t</r>", 701, 1, 15},
        {"<r><a><!--c--></r></a>", 701, 1, 18},
        {"<ab></a>", 701, 1, 8},
        {"<a></ab>", 701, 1, 8},
        {"<a></A>", 701, 1, 7},
        {"<r>\r\n <a>\r\n </r>\r\n</a>", 701, 3, 5},
        {"<r><a></a><b></b></r>", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        ReaderPtr r = Open(c.text);
        const DOMException e = Thrown([&] {
            while (r->Read())
            {
            }
        });
        EXPECT_EQ(e.code, c.code) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text;
        // Only structure errors (701 and 10) put the reader in the error state, after which Read
        // returns false; scanner errors keep the state, as the next test shows.
        if (c.code == 701 || c.code == 10)
        {
            EXPECT_EQ(r->GetReadState(), xml_dom::XRS_ERROR) << c.text;
            EXPECT_FALSE(r->Read());
        }
    }
}

TEST(XmlReader, ScannerErrorsKeepTheReadState)
{
    ReaderPtr r = Open("<a>\n<b #/></a>");
    r->Read();
    const DOMException e = Thrown([&] { r->Read(); });
    EXPECT_EQ(e.code, 601);
    EXPECT_EQ(e.line, 2u);
    EXPECT_EQ(e.column, 4u);
    // A scanner error leaves the state as it was.
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_READING);
}

TEST(XmlReader, SkipPassesWholeElements)
{
    ReaderPtr r = Open("<r><a x='1'><a y='2'><b/></a><a/>text<a>z</a></a><c/><a/><d>q</d></r>");
    ASSERT_EQ(r->MoveToContent(), 1u);
    ASSERT_TRUE(r->Read());
    EXPECT_STREQ(r->GetName(), "a");
    // Skip on a start tag passes the whole element, nested a's included, and stops on the next
    // sibling c.
    r->Skip();
    EXPECT_EQ(r->GetNodeType(), 1u);
    EXPECT_STREQ(r->GetName(), "c");
    EXPECT_EQ(r->GetDepth(), 1);
    r->Skip(); // an empty element: one Read
    EXPECT_STREQ(r->GetName(), "a");
    EXPECT_TRUE(r->IsEmptyElement());
    // Skip from an attribute passes the element that owns it, here the empty a, and lands on d.
    r->MoveToFirstAttribute();
    r->Skip();
    EXPECT_STREQ(r->GetName(), "d");
    r->Read();
    EXPECT_EQ(r->GetNodeType(), 3u);
    r->Skip(); // any other node: one Read
    EXPECT_EQ(r->GetNodeType(), 66u);
    EXPECT_STREQ(r->GetName(), "d");
    // On an end tag Skip reads once, reaching the root's end.
    r->Skip();
    EXPECT_EQ(r->GetNodeType(), 66u);
    EXPECT_STREQ(r->GetName(), "r");
    // Skipping the root's end tag reaches the end of the document.
    r->Skip();
    EXPECT_TRUE(r->IsEOF());
}

// The reading loop of the server link over a reply: the root's children are
// looked at by name and attributes and skipped with everything inside them.
TEST(XmlReader, ReplyShapedDocument)
{
    const char* reply = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n"
                        "<root>\r\n"
                        "\t<BaseContract code=\"BC1\" name=\"\xC1\xE0\xE7\xE0\" isin=\"\"/>\r\n"
                        "\t<!-- comment -->\r\n"
                        "\t<Futures code=\"F1\" bc_code=\"BC1\">\r\n"
                        "\t\t<Futures code=\"inner\"><Futures/></Futures>\r\n"
                        "\t\t<Other/>\r\n"
                        "\t</Futures>\r\n"
                        "\t<CHANGETIMES date=\"2024/01/02/03/04/05/006\"/>\r\n"
                        "\t<Unknown>text &amp; more</Unknown>\r\n"
                        "\t<ChangeTimes/>\r\n"
                        "</root>\r\n";
    ReaderPtr r = Open(reply);
    ASSERT_EQ(r->MoveToContent(), 1u);
    EXPECT_STREQ(r->GetName(), "root");
    ASSERT_FALSE(r->IsEmptyElement());
    ASSERT_TRUE(r->Read());
    std::vector<std::string> seen;
    // Each Skip leaves the reader on the next child or on the root's end tag, so the loop stops at
    // type 66.
    while (r->GetNodeType() != 66)
    {
        std::string line = r->GetName();
        for (const char* attr : {"code", "name", "date"})
        {
            const char* v = r->GetAttribute(attr);
            if (v != nullptr)
                line += std::string(" ") + attr + "=" + v;
        }
        seen.push_back(line);
        // The nested Futures of the same name are passed with their parent, so only the outer one
        // is recorded.
        r->Skip();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "BaseContract code=BC1 name=\xC1\xE0\xE7\xE0",
                        "#comment",
                        "Futures code=F1",
                        "CHANGETIMES date=2024/01/02/03/04/05/006",
                        "Unknown",
                        "ChangeTimes",
                    }));
    EXPECT_STREQ(r->GetName(), "root");
    EXPECT_FALSE(r->Read());
    EXPECT_TRUE(r->IsEOF());
    // Counts every element named Futures in the text, nested ones included, even after reading has
    // ended.
    EXPECT_EQ(r->GetElementCount("Futures"), 3u);
}

// The server link's loop over a reply whose nesting is crossed: the end tag
// of an element that is not open stops the reading with its position, rather
// than ending the document element and hiding the children after it.
TEST(XmlReader, CrossedNestingStopsTheChildLoop)
{
    const char* reply = "<root>\r\n"
                        "<BaseContract Code=\"A\"/>\r\n"
                        "<Other><Futures/></Other></Futures>\r\n"
                        "<BaseContract Code=\"B\"/>\r\n"
                        "</root>\r\n";
    ReaderPtr r = Open(reply);
    ASSERT_EQ(r->MoveToContent(), 1u);
    ASSERT_TRUE(r->Read());
    std::vector<std::string> seen;
    const DOMException e = Thrown([&] {
        while (r->GetNodeType() != 66)
        {
            seen.push_back(r->GetName());
            r->Skip();
        }
    });
    // Other is recorded and then its Skip meets </Futures>, which closes no open element and
    // throws.
    EXPECT_EQ(seen, (std::vector<std::string>{"BaseContract", "Other"}));
    // (The position is checked without a skip before it: a skip moves over
    // its bytes without counting them.)
    EXPECT_EQ(e.code, 701);
    // Only a non-zero line is required here.
    EXPECT_NE(e.line, 0u);
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_ERROR);
    EXPECT_FALSE(r->Read());
}

// Elements of equal names nested in each other still close in order.
TEST(XmlReader, NestedElementsOfOneName)
{
    ReaderPtr r = Open("<a><a><a/></a><a x='1'>t</a></a>");
    std::vector<std::string> names;
    while (r->Read())
        names.push_back(std::to_string(r->GetNodeType()) + r->GetName() + std::to_string(r->GetDepth()));
    // Each entry is type, name and depth; e.g. "66a1" is the end of an a at depth 1.
    EXPECT_EQ(names, (std::vector<std::string>{"1a0", "1a1", "1a2", "66a1", "1a1", "3#text2", "66a1", "66a0"}));
    EXPECT_TRUE(r->IsEOF());
}

TEST(XmlReader, EmptyRootElement)
{
    ReaderPtr r = Open("<?xml version=\"1.0\"?>\r\n<root/>\r\n");
    ASSERT_EQ(r->MoveToContent(), 1u);
    EXPECT_TRUE(r->IsEmptyElement());
    // An empty root has no end node, so the next Read ends the document.
    EXPECT_FALSE(r->Read());
    EXPECT_TRUE(r->IsEOF());
}

TEST(XmlReader, ElementStrings)
{
    ReaderPtr r = Open("<a><b>x&amp;y</b><c>1<![CDATA[2]]> 3</c><d/><e>t<!--c--></e><f>u</f></a>");
    // ReadStartElement requires an element named a and moves past it.
    r->ReadStartElement("a");
    // ReadElementString returns the element's text with references replaced and leaves the reader
    // after the element.
    EXPECT_STREQ(r->ReadElementString("b"), "x&y");
    // Text and CDATA are joined into one string, "12 3", and the reader then stands on d.
    EXPECT_STREQ(r->ReadElementString(), "12 3");
    EXPECT_EQ(r->GetNodeType(), 1u);
    EXPECT_STREQ(r->GetName(), "d");
    // A start tag of another name is refused with code 701.
    EXPECT_EQ(Thrown([&] { r->ReadStartElement("x"); }).code, 701);
    r->Read();
    const char* e = r->ReadElementString("e");
    // The copy is checked after the next call, so the check does not depend on how long the
    // returned pointer stays valid; the comment is left out of "t".
    const std::string eCopy = e;
    EXPECT_EQ(eCopy, "t");
    EXPECT_STREQ(r->ReadElementString("f"), "u");
    EXPECT_EQ(eCopy, "t");
    r->ReadEndElement();
    EXPECT_TRUE(r->IsEOF());
}

TEST(XmlReader, ReadStringOnOtherNodes)
{
    ReaderPtr r = Open("<a x='1'><b/>tail</a>");
    // Before the first Read there is nothing to read, and "" is returned.
    EXPECT_STREQ(r->ReadString(), ""); // not reading yet
    r->Read();
    r->MoveToFirstAttribute();
    // On an attribute, ReadString works on the owning element. Its first child is an element, so
    // it returns "" and the reader ends on b.
    EXPECT_STREQ(r->ReadString(), ""); // the element holds a child first
    EXPECT_STREQ(r->GetName(), "b");
    EXPECT_STREQ(r->ReadString(), ""); // empty element
    r->Read();
    // The text is returned and the reader stops on the end tag of a.
    EXPECT_STREQ(r->ReadString(), "tail");
    EXPECT_EQ(r->GetNodeType(), 66u);
}

TEST(XmlReader, EndElementMismatch)
{
    // The end tag that does not name b is refused as it is read, with its
    // position.
    ReaderPtr r = Open("<a><b></c></a>");
    r->ReadStartElement("a");
    const DOMException e = Thrown([&] { r->ReadEndElement(); });
    EXPECT_EQ(e.code, 701);
    EXPECT_EQ(e.line, 1u);
    // Column 10 is the byte after the name c in </c.
    EXPECT_EQ(e.column, 10u);
    EXPECT_EQ(r->GetReadState(), xml_dom::XRS_ERROR);

    ReaderPtr cut = Open("<a><b>");
    cut->ReadStartElement("a");
    // A text that ends before b and a are closed throws 602.
    EXPECT_EQ(Thrown([&] { cut->ReadEndElement(); }).code, 602);
}

TEST(XmlReader, ReadCharsCopiesRawContent)
{
    ReaderPtr r = Open("<r a='1'>ab<c x='&lt;'/>d&amp;</r><z/>");
    char buffer[16];
    // ReadChars returns 0 before the first Read.
    EXPECT_EQ(r->ReadChars(buffer, 0, 4), 0u); // not reading yet
    r->Read();
    r->MoveToFirstAttribute();
    std::string raw;
    // Each call copies at most 5 raw bytes to buffer + 1 and returns the count. The 21-byte
    // content comes as 5, 5, 5, 5 and 1, then 0 ends the loop.
    for (size_t n; (n = r->ReadChars(buffer, 1, 5)) != 0;)
        raw.append(buffer + 1, n);
    EXPECT_EQ(raw, "ab<c x='&lt;'/>d&amp;");
    // References stay as written, and afterwards the reader no longer stands on the element's
    // attributes.
    EXPECT_EQ(r->GetAttributeCount(), 0);
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetNodeType(), 66u);
    EXPECT_STREQ(r->GetName(), "r");
    ASSERT_TRUE(r->Read());
    EXPECT_STREQ(r->GetName(), "z");
    // An empty element has no content, and a null buffer also gives 0.
    EXPECT_EQ(r->ReadChars(buffer, 0, 4), 0u); // empty element
    EXPECT_EQ(r->ReadChars(nullptr, 0, 4), 0u);
}

TEST(XmlReader, ElementCountWhateverThePosition)
{
    ReaderPtr r = Open("<r><x/><x a='1'></x><xy/></r>");
    // The count works before any Read as well as after the end.
    EXPECT_EQ(r->GetElementCount("x"), 2u);
    while (r->Read())
    {
    }
    EXPECT_EQ(r->GetElementCount("x"), 2u);
    EXPECT_EQ(r->GetElementCount("xy"), 1u);
}

TEST(XmlReader, ReservedOperation)
{
    ReaderPtr r = Open("<a/>");
    // The reserved operation throws code 9.
    EXPECT_EQ(Thrown([&] { r->Unsupported(); }).code, 9);
}

TEST(XmlReader, NullTextReadsAsEmpty)
{
    // A null text reads as an empty document: no node, and the reader at its end.
    ReaderPtr r = Open(nullptr);
    EXPECT_FALSE(r->Read());
    EXPECT_TRUE(r->IsEOF());
}

// A value or a text built of many pieces (references between characters)
// comes out whole; the pool moves it into a new chunk only a few times.
TEST(XmlReader, ValuesOfManyPieces)
{
    std::string pieces;
    std::string expected;
    // Each "x&amp;" reads as "x&", so every value is 10000 bytes made of 10000 pieces.
    for (int i = 0; i < 5000; ++i)
    {
        pieces += "x&amp;";
        expected += "x&";
    }
    const std::string text = "<r a='" + pieces + "'>" + pieces + "<![CDATA[c]]>" + pieces + "</r>";
    ReaderPtr r = Open(text.c_str());
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetAttributeString("a"), expected);
    // ReadString joins the text, the CDATA section and the second text into one string.
    EXPECT_EQ(r->ReadString(), expected + "c" + expected);

    xml_dom::StringPool pool;
    // The first stored string serves as the mark for ReleaseTo at the end.
    const char* mark = pool.Store("m", 1, nullptr);
    pool.Begin();
    for (int i = 0; i < 20000; ++i)
        pool.Append(static_cast<char>('a' + i % 26));
    size_t length = 0;
    // Begin, Append and End build one string; End gives its length and ends it with a null byte.
    const char* s = pool.End(&length);
    ASSERT_EQ(length, 20000u);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(s[i], static_cast<char>('a' + i % 26)) << i;
    EXPECT_EQ(s[length], '\0');
    // 20000 appends may use at most 12 chunks, so the pool grows by more than one chunk at a time.
    EXPECT_LE(pool.ChunkCount(), 12u);
    // Released to a string before it, the pool gives back every chunk but
    // the first.
    pool.ReleaseTo(mark);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

// Long names and values go through several pool chunks; siblings give their
// space back, so a long flat document reads with the memory of one path.
TEST(XmlReader, LongFlatDocument)
{
    const std::string big(3000, 'v');
    std::string text = "<root>";
    for (int i = 0; i < 500; ++i)
        text += "<item n='" + std::to_string(i) + "' v='" + big + "'>" + std::to_string(i) + big + "</item>";
    text += "</root>";
    ReaderPtr r = Open(text.c_str());
    ASSERT_EQ(r->MoveToContent(), 1u);
    r->Read();
    int count = 0;
    // Each pass reads an element, its text and its end tag, then the next sibling; the loop ends
    // on the root's end tag.
    while (r->GetNodeType() == 1)
    {
        ASSERT_EQ(r->GetAttributeInt("n"), count);
        ASSERT_EQ(r->GetAttributeString("v"), big);
        r->Read();
        ASSERT_EQ(std::string(r->GetValue()), std::to_string(count) + big);
        r->Read();
        ASSERT_EQ(r->GetNodeType(), 66u);
        r->Read();
        ++count;
    }
    EXPECT_EQ(count, 500);
    EXPECT_STREQ(r->GetName(), "root");
}

TEST(XmlReader, DeepNesting)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "<e" + std::to_string(i) + " a='" + std::to_string(i) + "'>";
    for (int i = 299; i >= 0; --i)
        text += "</e" + std::to_string(i) + ">";
    ReaderPtr r = Open(text.c_str());
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(r->Read());
        ASSERT_EQ(r->GetName(), "e" + std::to_string(i));
        ASSERT_EQ(r->GetAttributeInt("a"), i);
        // Depth is compared with the index cast to unsigned char; e.g. e256 expects 0 and e299
        // expects 43.
        ASSERT_EQ(r->GetDepth(), static_cast<unsigned char>(i)); // wraps after 255
    }
    for (int i = 299; i >= 0; --i)
    {
        ASSERT_TRUE(r->Read());
        ASSERT_EQ(r->GetNodeType(), 66u);
        // End tags come back innermost first, each naming its own element.
        ASSERT_EQ(r->GetName(), "e" + std::to_string(i));
    }
    EXPECT_FALSE(r->Read());
}
