/*
 * Checks how an xml_dom document is written to text by getXml and read back by loadXML. It covers
 * the exact output layout: header, CR LF line ends, tab indentation, escaping, and attributes in
 * the order the attribute map keeps. It also covers the tree that parsing builds, and the code,
 * line and column of the DOMException thrown by a failed load. DocumentPtr releases each document
 * at scope end, and LoadFailure turns a load into a Failure record that is all zeros when nothing
 * was thrown. Several expected texts fix the attribute order by map bucket, so a change of that
 * ordering changes the written text.
 */
#include "xml_dom/DOMException.h"
#include "xml_dom/MemBuffer.h"
#include "xml_dom/dom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace xml_dom;

namespace
{

// Releases once, since these tests add no references to their documents.
struct DocumentDeleter
{
    void operator()(Document* d) const { d->Release(); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

// Every written text starts with this declaration, and its lines end with CR LF; expected texts
// are built by appending to it.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n";

DocumentPtr NewDocument()
{
    return DocumentPtr(CreateDocument());
}

// Zero in all fields means the load threw no DOMException.
struct Failure
{
    unsigned short code = 0;
    unsigned line = 0;
    unsigned column = 0;
};

// Runs loadXML and returns the code, line and column of the DOMException it throws. A load that
// returns, whatever its result, gives the zero Failure.
Failure LoadFailure(Document& doc, const std::string& text)
{
    try
    {
        doc.loadXML(text);
    }
    catch (const DOMException& e)
    {
        return Failure{e.code, e.line, e.column};
    }
    return Failure{};
}

} // namespace

// The body of a server request: "root" with one request element whose
// attributes are set in the order of the request.
TEST(DomText, RequestShape)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    Element* request = doc->createElement("RequestX");
    root->appendChild(request);
    request->setAttribute("msg_type", "103");
    // A childless element is written as a self-closing tag, each level is indented by one tab, and
    // a single attribute stays on the tag line.
    EXPECT_EQ(doc->getXml(), kHeader + "<root>\r\n"
                                       "\t<RequestX msg_type=\"103\"/>\r\n"
                                       "</root>\r\n");
    // A second call gives the same text.
    const std::string first = doc->getXml();
    EXPECT_EQ(doc->getXml(), first);
}

TEST(DomText, EmptyDocumentAndEmptyRoot)
{
    DocumentPtr doc = NewDocument();
    EXPECT_EQ(doc->getXml(), kHeader);
    doc->appendChild(doc->createElement("root"));
    EXPECT_EQ(doc->getXml(), kHeader + "<root/>\r\n");
}

TEST(DomText, AttributeLayout)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    Element* two = doc->createElement("two");
    root->appendChild(two);
    two->setAttribute("b", "2");
    two->setAttribute("a", "1");
    Element* three = doc->createElement("three");
    root->appendChild(three);
    // Map order: a (bucket 5), b (6), c (7).
    three->setAttribute("c", "3");
    three->setAttribute("a", "1");
    three->setAttribute("b", "2");
    three->appendChild(doc->createElement("inner"));
    // two, with two attributes and no children, keeps them on its tag line in map order a, b,
    // though b was set first. three, with three attributes and a child, puts each attribute on its
    // own line indented by two tabs and a space, and closes the start tag after the last one.
    EXPECT_EQ(doc->getXml(), kHeader + "<root>\r\n"
                                       "\t<two a=\"1\" b=\"2\"/>\r\n"
                                       "\t<three\r\n"
                                       "\t\t a=\"1\"\r\n"
                                       "\t\t b=\"2\"\r\n"
                                       "\t\t c=\"3\">\r\n"
                                       "\t\t<inner/>\r\n"
                                       "\t</three>\r\n"
                                       "</root>\r\n");
}

TEST(DomText, ContentNodes)
{
    DocumentPtr doc = NewDocument();
    doc->appendChild(doc->createComment(" head "));
    doc->appendChild(doc->createProcessingInstruction("pi", "data"));
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    Element* text = doc->createElement("text");
    root->appendChild(text);
    text->appendChild(doc->createTextNode("a<b>&c'\"\xC0"));
    text->appendChild(doc->createElement("tail"));
    Element* mixed = doc->createElement("mixed");
    root->appendChild(mixed);
    mixed->appendChild(doc->createElement("first"));
    mixed->appendChild(doc->createCDATASection("x<y"));
    mixed->appendChild(doc->createEntityReference("ent"));
    mixed->appendChild(doc->createComment("c"));
    // Text goes right after its start tag with no line break. Only <, > and & are escaped in it;
    // quotes and bytes above 0x7F are left as they are. The next child's indentation follows the
    // text directly, and the end tag gets none. CDATA and comments inside an element start at the
    // line start with no indentation.
    EXPECT_EQ(doc->getXml(), kHeader + "<!-- head -->\r\n"
                                       "<?pi data?>\r\n"
                                       "<root>\r\n"
                                       "\t<text>a&lt;b&gt;&amp;c'\"\xC0\t\t<tail/>\r\n"
                                       "</text>\r\n"
                                       "\t<mixed>\r\n"
                                       "\t\t<first/>\r\n"
                                       "<![CDATA[x<y]]>\r\n"
                                       "<!--c-->\r\n"
                                       "\t</mixed>\r\n"
                                       "</root>\r\n");
}

TEST(DomText, EscapedAttributeValues)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    root->setAttribute("v", "&<>\"' \xCF\xF0\xE8\xE2\xE5\xF2");
    // Attribute values escape all five of &, <, >, the double quote and the single quote, unlike
    // text content; other bytes are copied as they are.
    EXPECT_EQ(doc->getXml(), kHeader + "<root v=\"&amp;&lt;&gt;&quot;&apos; \xCF\xF0\xE8\xE2\xE5\xF2\"/>\r\n");
}

TEST(DomText, TextLongerThanOneChunk)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    std::string expected = kHeader + "<root>\r\n";
    // Each value is a third of a page and there are fifty elements, so the output is many pages
    // long and the comparison covers every byte across the page boundaries.
    const std::string value(MemBuffer::PageSize() / 3, 'v');
    for (int i = 0; i < 50; ++i)
    {
        Element* e = doc->createElement("e");
        root->appendChild(e);
        e->setAttribute("v", value + std::to_string(i));
        expected += "\t<e v=\"" + value + std::to_string(i) + "\"/>\r\n";
    }
    expected += "</root>\r\n";
    EXPECT_EQ(doc->getXml(), expected);
}

TEST(DomText, LoadAndWriteBack)
{
    // Attributes come out in map order: msg_type (bucket 21) before from (22).
    const std::string text = kHeader +
                             "<root>\r\n"
                             "\t<RequestInstrumentChanges msg_type=\"113\" from=\"2024/01/02/03/04/05/006\"/>\r\n"
                             "</root>\r\n";
    DocumentPtr doc = NewDocument();
    EXPECT_TRUE(doc->loadXML(text));
    ASSERT_NE(doc->getDocumentElement(), nullptr);
    EXPECT_EQ(doc->getDocumentElement()->getTagName(), "root");
    // Loading and then writing gives back the same bytes: header, tabs, CR LF and attribute order
    // all match what the writer produces.
    EXPECT_EQ(doc->getXml(), text);
}

TEST(DomText, LoadBuildsTheTree)
{
    DocumentPtr doc = NewDocument();
    doc->appendChild(doc->createElement("old"));
    // Loading into a document that already has an element replaces its content: afterwards the
    // first child is the comment c1, not old.
    ASSERT_TRUE(doc->loadXML("<?xml version='1.0' encoding=\"windows-1251\" standalone='yes' ?>\n"
                             "<!--c1--><?pi  d a t a ?>\n"
                             "<note  no='1' yes = \"2\" a='x&amp;y&lt;' a='second'>\n"
                             "  some  text &gt; more  \n"
                             "  <![CDATA[<raw>]]><child/><?p q?><!--c2-->tail</b>\n"
                             "<!--after-->"));
    Node* c1 = doc->getFirstChild();
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->getNodeType(), COMMENT_NODE);
    EXPECT_EQ(c1->getNodeValue(), "c1");
    Node* pi = c1->getNextSibling();
    EXPECT_EQ(pi->getNodeType(), PROCESSING_INSTRUCTION_NODE);
    EXPECT_EQ(pi->getNodeName(), "pi");
    // Leading blanks of the processing instruction data are dropped, but the trailing one is kept.
    EXPECT_EQ(pi->getNodeValue(), "d a t a ");
    Element* note = doc->getDocumentElement();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getTagName(), "note");
    EXPECT_EQ(note->getAttribute("no"), "1");
    EXPECT_EQ(note->getAttribute("yes"), "2");
    EXPECT_EQ(note->getAttribute("a"), "second"); // the second of two equal names wins
    // A repeated name adds no node, so three distinct names give three attributes.
    EXPECT_EQ(note->getAttributes()->getLength(), 3u);
    EXPECT_EQ(doc->getLastChild()->getNodeValue(), "after");

    // Children of note in document order; the end tag </b> is taken as the close of note.
    const char* kinds[] = {"#text", "#cdata-section", "child", "p", "#comment", "#text"};
    Node* n = note->getFirstChild();
    for (const char* kind : kinds)
    {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getNodeName(), kind);
        n = n->getNextSibling();
    }
    EXPECT_EQ(n, nullptr);
    // Text is trimmed at both ends, newline included, while inner double blanks stay, and &gt;
    // becomes >.
    EXPECT_EQ(note->getFirstChild()->getNodeValue(), "some  text > more");
    EXPECT_EQ(note->getFirstChild()->getNextSibling()->getNodeValue(), "<raw>");
    EXPECT_EQ(note->getLastChild()->getNodeValue(), "tail");
}

TEST(DomText, LoadFailures)
{
    const struct
    {
        const char* text;
        unsigned short code;
        unsigned line, column;
    } cases[] = {
        {"", 701, 1, 1},
        {"<!--only a comment-->", 701, 1, 22},
        {"<!--cut", 602, 1, 8},
        {"<a><!--cut", 602, 1, 11},
        {"<a>text", 602, 1, 8},
        {"<a>x &foo; y</a>", 701, 1, 11},
        {"<a>&#65;</a>", 701, 1, 9},
        {"<a>& b</a>", 601, 1, 5},
        {"<a>\n  <b c=1/></a>", 601, 2, 8},
        {"<!DOCTYPE a><a/>", 601, 1, 1},
        {"<a><!-- a -- b --></a>", 601, 1, 11},
        {"<?xml version='1.0'?><?XmL x?><a/>", 701, 1, 27},
        {"<?xml-stylesheet href='s'?><a/>", 601, 1, 6}, // "<?xml" opens the declaration
        {"<?xml version='1.0'?><?xml-stylesheet href='s'?><a/>", 701, 1, 27},
        {"<?xml version='1.0' encoding='1x'?><a/>", 602, 1, 31},
        {"<?xml encoding='x'?><a/>", 701, 1, 15},
        {"<a b='x<'/>", 701, 1, 9},
        {"<a b='x", 602, 1, 8},
        {"<a></a", 701, 1, 7},
        {"<a></>", 701, 1, 7},
    };
    for (const auto& c : cases)
    {
        DocumentPtr doc = NewDocument();
        const Failure f = LoadFailure(*doc, c.text);
        EXPECT_EQ(f.code, c.code) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.column, c.column) << c.text;
    }
}

// Elements nest at most 4096 deep: one more is a syntax error where its '<'
// stands, however deep the text goes, and the document keeps what it had.
TEST(DomText, NestingBeyondTheLimitIsASyntaxError)
{
    // Builds depth opening <a> tags followed by as many closing ones, all on one line.
    auto nested = [](size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += "<a>";
        for (size_t i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    DocumentPtr doc = NewDocument();
    ASSERT_TRUE(doc->loadXML(nested(4096)));
    size_t depth = 0;
    // Depth is counted down the first-child chain from the document element.
    for (Node* n = doc->getDocumentElement(); n != nullptr; n = n->getFirstChild())
        ++depth;
    EXPECT_EQ(depth, 4096u);

    for (const size_t deeper : {size_t(4097), size_t(40000), size_t(100000)})
    {
        SCOPED_TRACE(deeper);
        DocumentPtr other = NewDocument();
        const Failure f = LoadFailure(*other, "<!--kept-->" + nested(deeper));
        EXPECT_EQ(f.code, 701);
        EXPECT_EQ(f.line, 1u);
        // The eleven comment columns and 4096 tags of three columns each fill columns 1 to 12299.
        // The refused '<' is at column 12300, and the reported column is the one after it, 12301,
        // the same for every deeper text.
        EXPECT_EQ(f.column, 11u + 3u * 4096u + 2u);
        // The comment before the root stays, and no part of the unfinished element is left in the
        // document.
        EXPECT_EQ(other->getDocumentElement(), nullptr);
        EXPECT_EQ(other->getXml(), kHeader + "<!--kept-->\r\n");
    }
}

TEST(DomText, LoadAcceptsLooseEnds)
{
    DocumentPtr doc = NewDocument();
    // End tag names are not compared; anything after the root's trailing
    // comments and blanks is not examined.
    EXPECT_TRUE(doc->loadXML("<a><c></d></b> trailing text"));
    // c is the first child of a even though </d> and </b> close it.
    EXPECT_EQ(doc->getDocumentElement()->getTagName(), "a");
    EXPECT_EQ(doc->getDocumentElement()->getFirstChild()->getNodeName(), "c");
    // A failure keeps what was appended before it.
    EXPECT_EQ(LoadFailure(*doc, "<!--kept--><a><b x='1'/><c>&bad;</c></a>").code, 701);
    ASSERT_NE(doc->getFirstChild(), nullptr);
    EXPECT_EQ(doc->getFirstChild()->getNodeValue(), "kept");
    // The earlier document element a is gone as well: the load replaced the old content, and the
    // element that failed was not attached.
    EXPECT_EQ(doc->getDocumentElement(), nullptr);
    EXPECT_EQ(doc->getXml(), kHeader + "<!--kept-->\r\n");
}

TEST(DomText, RoundTripOfAWrittenDocument)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    for (int i = 0; i < 5; ++i)
    {
        Element* e = doc->createElement("item");
        root->appendChild(e);
        e->setAttribute("n", std::to_string(i));
        e->setAttribute("v", "a&b<c>\"'\xC0");
        e->setAttribute("w", "x");
        e->appendChild(doc->createTextNode("t<" + std::to_string(i) + ">&"));
    }
    root->appendChild(doc->createCDATASection("cd"));
    root->appendChild(doc->createComment("cm"));
    // Text written with escaped values, CDATA and a comment parses back into a tree that writes
    // the identical text.
    const std::string text = doc->getXml();
    DocumentPtr again = NewDocument();
    ASSERT_TRUE(again->loadXML(text));
    EXPECT_EQ(again->getXml(), text);
}
