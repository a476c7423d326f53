/*
 * Checks the text XmlWriter produces and the calls it refuses. CreateXmlWriter makes a writer for
 * a capacity in bytes, and an XmlWriterPtr holds it. Element, attribute and content calls append
 * text with CRLF line ends and tab indents, and GetBuffer returns that text with a NUL appended.
 * Failures arrive as DOMException, and CodeOf reduces each one to its code: 1002 for a call the
 * write state does not allow, 1001 when the capacity is exceeded, and 501 when the capacity cannot
 * be reserved.
 */
#include "xml_dom/XmlWriter.h"
#include "eutil/Exception.h"
#include "xml_dom/DOMException.h"
#include "xml_dom/MemBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using xml_dom::DOMException;
using xml_dom::XmlWriter;

namespace
{

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// Returns the DOMException's code, or 0 when f returns normally. Exceptions of other types pass
// through.
template <class F>
unsigned short CodeOf(F f)
{
    try
    {
        f();
    }
    catch (const DOMException& e)
    {
        return e.code;
    }
    return 0;
}

// The text so far, without the NUL that GetBuffer appends.
std::string Text(XmlWriter& w)
{
    char* data = nullptr;
    size_t length = 0;
    // Each GetBuffer call appends a NUL and counts it in length, so length - 1 drops that NUL. A
    // null data pointer is what a writer gives back after it has overflowed.
    w.GetBuffer(&data, &length);
    if (data == nullptr)
        return "<null>";
    return std::string(data, length - 1);
}

class XmlWriterTest : public ::testing::Test
{
protected:
    // Each test gets a fresh writer with a capacity of 1 << 20 bytes.
    void SetUp() override { writer = CreateXmlWriter(1 << 20); }
    XmlWriterPtr writer;
};

} // namespace

// With inline attributes, the attributes stay on the element's line. WriteStartDocument writes the
// header and leaves the state at XWS_PROLOG, and an element that holds only attributes closes as
// '/>'.
TEST_F(XmlWriterTest, InlineAttributesAsTheReportsWriteThem)
{
    writer->SetInlineAttributes();
    writer->WriteStartDocument();
    EXPECT_EQ(writer->GetWriteState(), xml_dom::XWS_PROLOG);
    writer->WriteStartElement("Instruments");
    writer->WriteStartElement("OptionRisk");
    writer->WriteAttributeString("Instr", "X");
    writer->WriteAttributeString("k", "0");
    writer->WriteEndElement();
    writer->WriteEndElement();
    EXPECT_EQ(Text(*writer), kHeader + "<Instruments>\r\n"
                                       "\t<OptionRisk Instr=\"X\" k=\"0\"/>\r\n"
                                       "</Instruments>\r\n");
}

// Without SetInlineAttributes, each attribute goes on a line of its own, indented one tab deeper
// than its element.
TEST_F(XmlWriterTest, AttributesOnLinesOfTheirOwn)
{
    writer->WriteStartDocument();
    writer->WriteStartElement("Instruments");
    writer->WriteStartElement("OptionRisk");
    writer->WriteAttributeString("Instr", "X");
    writer->WriteAttributeString("Y", "1");
    writer->WriteEndElement();
    writer->WriteEndElement();
    EXPECT_EQ(Text(*writer), kHeader + "<Instruments>\r\n"
                                       "\t<OptionRisk\r\n"
                                       "\t\tInstr=\"X\"\r\n"
                                       "\t\tY=\"1\"/>\r\n"
                                       "</Instruments>\r\n");
}

// Text is escaped and CDATA is written as is. After text or CDATA, the next node starts on the
// same line but still gets its indent tabs. WriteEndDocument closes every element that is still
// open.
TEST_F(XmlWriterTest, ContentForms)
{
    writer->SetInlineAttributes();
    writer->WriteStartElement("r");
    writer->WriteStartElement("empty");
    writer->WriteEndElement();
    writer->WriteStartElement("text");
    writer->WriteAttributeString("a", "1");
    writer->WriteString("t<1>");
    EXPECT_EQ(writer->GetWriteState(), xml_dom::XWS_TEXT);
    writer->WriteEndElement();
    writer->WriteStartElement("mixed");
    writer->WriteCData("c<d");
    writer->WriteComment("note");
    writer->WriteProcessingInstruction("pi", "data");
    writer->WriteElementString("e", "v&w");
    writer->WriteRawElementString("f", "<g/>");
    writer->WriteEndElement();
    writer->WriteStartElement("raw");
    writer->WriteRaw("a&b");
    // Offset 1 and count 2 take "&y", which is written escaped as "&amp;y".
    writer->WriteChars("x&yz", 1, 2);
    writer->WriteRawChars("p&q\0zz", 0, 10);
    // A quote becomes &apos;, while a byte above 0x7F passes through unchanged.
    writer->WriteEscapedChar('\'');
    writer->WriteEscapedChar('\xC0');
    writer->WriteEndElement();
    writer->WriteStartElement("rawattr");
    // The raw attribute is written unescaped and, as the expected text shows, on its own line even
    // though inline attributes were set.
    writer->WriteRawAttributeString("b", "&");
    writer->WriteEndDocument();
    EXPECT_EQ(writer->GetWriteState(), xml_dom::XWS_CLOSED);
    EXPECT_EQ(Text(*writer), "<r>\r\n"
                             "\t<empty/>\r\n"
                             "\t<text a=\"1\">t&lt;1&gt;</text>\r\n"
                             "\t<mixed><![CDATA[c<d]]>\t\t<!--note-->\r\n"
                             "\t\t<?pi data?>\r\n"
                             "\t\t<e>v&amp;w</e>\r\n"
                             "\t\t<f><g/></f>\r\n"
                             "\t</mixed>\r\n"
                             "\t<raw>a&b&amp;yp&q&apos;\xC0\t</raw>\r\n"
                             "\t<rawattr\r\n"
                             "\t\tb=\"&\"/>\r\n"
                             "</r>\r\n");
}

// SetNoIndent drops the tabs but keeps the CRLF line ends, and the attribute stays on its
// element's line.
TEST_F(XmlWriterTest, NoIndent)
{
    writer->SetNoIndent();
    writer->WriteStartElement("a");
    writer->WriteAttributeString("x", "1");
    writer->WriteStartElement("b");
    writer->WriteEndElement();
    writer->WriteEndElement();
    EXPECT_EQ(Text(*writer), "<a x=\"1\">\r\n<b/>\r\n</a>\r\n");
}

// All five markup characters are replaced by entities, and the high bytes after them are copied
// unchanged.
TEST_F(XmlWriterTest, EscapedValues)
{
    writer->SetInlineAttributes();
    writer->WriteStartElement("a");
    writer->WriteAttributeString("v", "a\"b&c<d>e'f \xCF\xF0\xE8\xE2\xE5\xF2");
    writer->WriteEndElement();
    EXPECT_EQ(Text(*writer), "<a v=\"a&quot;b&amp;c&lt;d&gt;e&apos;f \xCF\xF0\xE8\xE2\xE5\xF2\"/>\r\n");
}

// Code 1002 comes for an attribute anywhere but just after a start tag, and for an end element
// when nothing is open. Unsupported raises code 9.
TEST_F(XmlWriterTest, StateRules)
{
    writer->WriteStartDocument();
    EXPECT_EQ(CodeOf([&] { writer->WriteAttributeString("a", "1"); }), 1002);
    EXPECT_EQ(CodeOf([&] { writer->WriteRawAttributeString("a", "1"); }), 1002);
    EXPECT_EQ(CodeOf([&] { writer->WriteEndElement(); }), 1002);
    writer->WriteStartElement("a");
    writer->WriteString("t");
    EXPECT_EQ(CodeOf([&] { writer->WriteAttributeString("a", "1"); }), 1002);
    writer->WriteStartElement("b");
    writer->WriteEndElement();
    EXPECT_EQ(writer->GetWriteState(), xml_dom::XWS_CONTENT);
    EXPECT_EQ(CodeOf([&] { writer->WriteAttributeString("a", "1"); }), 1002);
    writer->WriteEndElement();
    EXPECT_EQ(CodeOf([&] { writer->WriteEndElement(); }), 1002);
    EXPECT_EQ(CodeOf([&] { writer->Unsupported(); }), 9);

    // An end element in the prolog state drops the name it took.
    writer->Reset();
    writer->WriteStartElement("x");
    writer->WriteStartDocument();
    EXPECT_EQ(CodeOf([&] { writer->WriteEndElement(); }), 1002);
    EXPECT_EQ(CodeOf([&] { writer->WriteEndElement(); }), 1002);
    writer->WriteEndDocument(); // nothing left open
    EXPECT_EQ(writer->GetWriteState(), xml_dom::XWS_CLOSED);
}

// WriteEndDocument closes c, then b, then a, which brings the indent level from 3 back to 0.
TEST_F(XmlWriterTest, EndDocumentClosesInnermostFirst)
{
    writer->WriteStartElement("a");
    writer->WriteStartElement("b");
    writer->WriteString("t");
    writer->WriteStartElement("c");
    EXPECT_EQ(writer->GetIndentLevel(), 3);
    writer->WriteEndDocument();
    EXPECT_EQ(writer->GetIndentLevel(), 0);
    EXPECT_EQ(Text(*writer), "<a>\r\n\t<b>t\t\t<c/>\r\n\t</b>\r\n</a>\r\n");
}

// SetIndentLevel sets the starting depth, so level 2 puts two tabs before the element.
TEST_F(XmlWriterTest, IndentLevelCanBeSet)
{
    writer->SetIndentLevel(2);
    writer->WriteStartElement("a");
    writer->WriteEndElement();
    EXPECT_EQ(Text(*writer), "\t\t<a/>\r\n");
}

// Every GetBuffer call appends a NUL, so the second call returns length 5 and later writes follow
// both NULs. A null pointer argument raises code 0 with the message "Invalid pointer.".
TEST_F(XmlWriterTest, GetBufferCountsItsNul)
{
    writer->WriteRaw("abc");
    char* data = nullptr;
    size_t length = 0;
    writer->GetBuffer(&data, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(data, length), std::string("abc\0", 4));
    writer->GetBuffer(&data, &length);
    EXPECT_EQ(length, 5u);
    writer->WriteRaw("d"); // later writes go on after the NULs
    writer->GetBuffer(&data, &length);
    EXPECT_EQ(std::string(data, length), std::string("abc\0\0d\0", 7));

    try
    {
        writer->GetBuffer(nullptr, &length);
        FAIL() << "null pointer accepted";
    }
    catch (const DOMException& e)
    {
        EXPECT_EQ(e.code, 0);
        EXPECT_STREQ(e.GetMessage(), "Invalid pointer.");
    }
    EXPECT_EQ(CodeOf([&] { writer->GetBuffer(&data, nullptr); }), 0);
    try
    {
        writer->WriteChars(nullptr, 0, 1);
        FAIL() << "null buffer accepted";
    }
    catch (const DOMException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Invalid pointer.");
    }
}

// A capacity of 1 still yields one page, and page - 1 bytes of text leave room only for the NUL.
// After that, every write raises 1001, even an empty one.
TEST(XmlWriter, OverflowOfASmallBuffer)
{
    const size_t page = xml_dom::MemBuffer::PageSize();
    XmlWriterPtr w;
    w = CreateXmlWriter(1);
    w->WriteRaw(std::string(page - 1, 'x')); // one page holds the text and its NUL
    EXPECT_EQ(CodeOf([&] { w->WriteRaw("y"); }), 1001);
    EXPECT_EQ(CodeOf([&] { w->WriteRaw(""); }), 1001);
    EXPECT_EQ(CodeOf([&] { w->WriteStartElement("a"); }), 1001);
    // The non-zero starting values show that GetBuffer sets both outputs, to null and 0, after an
    // overflow.
    char* data = reinterpret_cast<char*>(1);
    size_t length = 1;
    w->GetBuffer(&data, &length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    // Reset empties the buffer and makes it usable again.
    w->Reset();
    EXPECT_EQ(w->GetWriteState(), xml_dom::XWS_START);
    w->WriteRaw("z");
    EXPECT_EQ(Text(*w), "z");
}

// A capacity of exactly one page holds page - 1 bytes plus the NUL. A second GetBuffer needs room
// for another NUL and raises 1001, and a full page of text alone raises it as well.
TEST(XmlWriter, FullBufferStillTakesTheFinalNul)
{
    const size_t page = xml_dom::MemBuffer::PageSize();
    XmlWriterPtr w;
    w = CreateXmlWriter(page);
    w->WriteRaw(std::string(page - 1, 'x'));
    char* data = nullptr;
    size_t length = 0;
    w->GetBuffer(&data, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, page);
    EXPECT_EQ(data[page - 1], '\0');
    EXPECT_EQ(CodeOf([&] { w->GetBuffer(&data, &length); }), 1001);

    XmlWriterPtr exact;
    exact = CreateXmlWriter(page);
    EXPECT_EQ(CodeOf([&] { exact->WriteRaw(std::string(page, 'x')); }), 1001);
}

// 5000 elements span many pages, which checks that text written across page boundaries reads back
// in order.
TEST(XmlWriter, TextAcrossManyPages)
{
    XmlWriterPtr w;
    w = CreateXmlWriter(200000000); // only the pages written are committed
    w->SetInlineAttributes();
    std::string expected;
    w->WriteStartElement("r");
    expected += "<r>\r\n";
    for (int i = 0; i < 5000; ++i)
    {
        w->WriteStartElement("p");
        w->WriteAttributeString("i", std::to_string(i));
        w->WriteEndElement();
        expected += "\t<p i=\"" + std::to_string(i) + "\"/>\r\n";
    }
    w->WriteEndElement();
    expected += "</r>\r\n";
    EXPECT_EQ(Text(*w), expected);
}

// A capacity near SIZE_MAX cannot be reserved, so CreateXmlWriter raises 501 and w keeps its null
// value.
TEST(XmlWriter, UnreservableCapacity)
{
    XmlWriter* w = nullptr;
    EXPECT_EQ(CodeOf([&] { w = CreateXmlWriter(SIZE_MAX - 10); }), 501);
    EXPECT_EQ(w, nullptr);
}

// Using an empty XmlWriterPtr or assigning null to it throws CArgumentNullException. The null
// assignment leaves the writer it already holds in place.
TEST(XmlWriterPtr, NullAssignmentKeepsTheWriter)
{
    XmlWriterPtr w;
    EXPECT_THROW(w->WriteRaw("x"), eutil::CArgumentNullException);
    XmlWriter* first = CreateXmlWriter(100);
    w = first;
    try
    {
        w = nullptr;
        FAIL() << "null writer accepted";
    }
    catch (const eutil::CArgumentNullException& e)
    {
        EXPECT_STREQ(e.GetMessage(), eutil::CArgumentNullException().GetMessage());
    }
    EXPECT_EQ(w.Get(), first);
    w = first; // the same writer again stays held
    w->WriteRaw("ok");
    EXPECT_EQ(Text(*w), "ok");
    w = CreateXmlWriter(100); // the first one is released
    EXPECT_NE(w.Get(), nullptr);
}
