/*
 * Implements the streaming writer over one MemBuffer. m_state records what was written last: a
 * start tag leaves XWS_ELEMENT and an attribute leaves XWS_ATTRIBUTE. The next write first closes
 * that open start tag, either with CloseTagLine (">" plus CRLF, for markup on its own line) or
 * with CloseTagInline (">" only, for text, CDATA and raw content). m_level gives the tab count
 * that Indent writes. m_elements stacks the open names, so WriteEndElement knows which end tag to
 * write and WriteEndDocument can close every open element.
 */
#include "xml_dom/XmlWriterImp.h"

#include "eutil/Exception.h"
#include "xml_dom/DOMException.h"

#include <cstring>
#include <new>

namespace xml_dom
{

namespace
{

const char kInvalidPointer[] = "Invalid pointer.";
// Written by WriteStartDocument; it ends with CRLF, so the first element starts on a line of its
// own.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// Replacement of a byte in escaped output, or null when it stays as it is.
// Bytes of 64 and above (all of 0x80-0xFF included) are never replaced.
inline const char* EscapeOf(unsigned char c)
{
    // All five markup characters are below 64, so this test passes letters and every high byte
    // through without entering the switch.
    if (c >= 64)
        return nullptr;
    switch (c)
    {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// Bytes from buffer + index, at most count, up to a NUL.
size_t CharsLength(const char* buffer, int index, int count)
{
    // A null buffer throws the text exception and a negative index throws DOMException 1. A count
    // of zero or less gives 0. For example, "abc" with index 0 and count 10 gives 3, because
    // strnlen stops at the NUL.
    if (buffer == nullptr)
        throw DOMException(kInvalidPointer);
    if (index < 0)
        ThrowDOMException(1);
    if (count <= 0)
        return 0;
    return strnlen(buffer + index, static_cast<size_t>(count));
}

} // namespace

// The buffer is sized once here; both layout flags start off.
XmlWriterImp::XmlWriterImp(size_t capacity)
    : m_buffer(capacity), m_state(XWS_START), m_level(0), m_noIndent(false), m_inlineAttributes(false)
{
}

XmlWriterImp::~XmlWriterImp() = default;

// The object is destroyed, so the caller must not use the pointer afterwards; XmlWriterPtr drops
// its pointer after calling this.
bool XmlWriterImp::Release()
{
    delete this;
    return true;
}

// The SetNoIndent and SetInlineAttributes flags are kept; only the state, buffer, level and
// open-element stack start over.
void XmlWriterImp::Reset()
{
    m_state = XWS_START;
    m_buffer.Reset();
    m_level = 0;
    m_elements.clear();
}

unsigned XmlWriterImp::GetWriteState() const
{
    return m_state;
}
unsigned char XmlWriterImp::GetIndentLevel() const
{
    return m_level;
}
void XmlWriterImp::SetIndentLevel(unsigned char level)
{
    // Later start and end tags count up and down from this value.
    m_level = level;
}
void XmlWriterImp::SetNoIndent()
{
    m_noIndent = true;
}
void XmlWriterImp::SetInlineAttributes()
{
    m_inlineAttributes = true;
}

void XmlWriterImp::Unsupported()
{
    ThrowDOMException(9);
}

// An open start tag ends its line...
void XmlWriterImp::CloseTagLine()
{
    // Only these two states mean a start tag still lacks its '>'; in any other state nothing is
    // written.
    if (m_state == XWS_ELEMENT || m_state == XWS_ATTRIBUTE)
        m_buffer.Append(">\r\n");
}

// ... or is followed directly by content.
void XmlWriterImp::CloseTagInline()
{
    if (m_state == XWS_ELEMENT || m_state == XWS_ATTRIBUTE)
        m_buffer.Append(">");
}

void XmlWriterImp::Indent()
{
    // The level is an unsigned char, so 255 tabs are always enough; AppendRun takes the first
    // m_level of them.
    static const std::string kTabs(255, '\t');
    if (!m_noIndent && m_level != 0)
        m_buffer.AppendRun(kTabs.data(), m_level);
}

void XmlWriterImp::WriteEscaped(const char* text, size_t length)
{
    if (text == nullptr)
        throw DOMException(kInvalidPointer);
    // Text is cut at the first NUL even when length is larger. For example, "a<b" appends "a" when
    // '<' is reached, then "&lt;", and the final "b" after the loop.
    size_t run = 0; // bytes since the last replacement, written in one go
    size_t i = 0;
    for (; i < length && text[i] != '\0'; ++i)
    {
        const char* escape = EscapeOf(static_cast<unsigned char>(text[i]));
        if (escape == nullptr)
        {
            ++run;
            continue;
        }
        if (run != 0)
            m_buffer.AppendRun(text + i - run, run);
        run = 0;
        m_buffer.Append(escape);
    }
    if (run != 0)
        m_buffer.AppendRun(text + i - run, run);
}

void XmlWriterImp::WriteEscapedChar(char c)
{
    // Closes no open start tag and leaves m_state unchanged.
    const char* escape = EscapeOf(static_cast<unsigned char>(c));
    if (escape != nullptr)
        m_buffer.Append(escape);
    else
        m_buffer.Append(c);
}

void XmlWriterImp::WriteStartDocument()
{
    m_buffer.Append(kHeader);
    m_state = XWS_PROLOG;
}

void XmlWriterImp::WriteEndDocument()
{
    // Each call pops one name, so the loop closes the innermost element first and ends once the
    // stack is empty.
    while (!m_elements.empty())
        WriteEndElement();
    m_state = XWS_CLOSED;
}

void XmlWriterImp::WriteStartElement(const std::string& name)
{
    CloseTagLine();
    Indent();
    m_buffer.Append("<");
    m_buffer.Append(name);
    // The level rises before the name is stored. The push is the only step here whose bad_alloc is
    // turned into 501.
    ++m_level;
    try
    {
        m_elements.push_back(name);
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
    m_state = XWS_ELEMENT;
}

void XmlWriterImp::WriteEndElement()
{
    if (m_elements.empty())
        ThrowDOMException(1002);
    // The name is moved out before pop_back so that it outlives the stack entry.
    const std::string name = std::move(m_elements.back());
    m_elements.pop_back();
    switch (m_state)
    {
    // The element has no content, so its start tag is closed as "/>" on the same line, with no
    // indent.
    case XWS_ELEMENT:
    case XWS_ATTRIBUTE:
        m_buffer.Append("/>\r\n");
        --m_level;
        break;
    // The previous output ended its line, so the end tag is indented at the parent level. For
    // example, a level of 2 drops to 1 and one tab is written.
    case XWS_CONTENT:
        --m_level;
        Indent();
        m_buffer.Append("</");
        m_buffer.Append(name);
        m_buffer.Append(">\r\n");
        break;
    // After text, the end tag follows on the same line with no tabs.
    case XWS_TEXT:
        --m_level;
        m_buffer.Append("</");
        m_buffer.Append(name);
        m_buffer.Append(">\r\n");
        break;
    default:
        ThrowDOMException(1002);
    }
    // Every branch that gets here has written markup ending in CRLF.
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteElement(const std::string& name, const std::string& value, bool escape)
{
    // The whole element is written on one line, so it is not pushed and the level stays the same.
    CloseTagLine();
    Indent();
    m_buffer.Append("<");
    m_buffer.Append(name);
    m_buffer.Append(">");
    if (escape)
        WriteEscaped(value.data(), value.size());
    else
        m_buffer.Append(value);
    m_buffer.Append("</");
    m_buffer.Append(name);
    m_buffer.Append(">\r\n");
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteElementString(const std::string& name, const std::string& value)
{
    WriteElement(name, value, true);
}

void XmlWriterImp::WriteRawElementString(const std::string& name, const std::string& value)
{
    WriteElement(name, value, false);
}

void XmlWriterImp::WriteAttributeString(const std::string& name, const std::string& value)
{
    if (m_state != XWS_ELEMENT && m_state != XWS_ATTRIBUTE)
        ThrowDOMException(1002);
    // By default each attribute gets its own line at m_level, which is one deeper than the tag
    // because WriteStartElement raised it. Either flag puts the attribute after a single blank
    // instead.
    if (!m_noIndent && !m_inlineAttributes)
    {
        m_buffer.Append("\r\n");
        Indent();
    }
    else
    {
        m_buffer.Append(" ");
    }
    m_buffer.Append(name);
    m_buffer.Append("=\"");
    WriteEscaped(value.data(), value.size());
    m_buffer.Append("\"");
    m_state = XWS_ATTRIBUTE;
}

void XmlWriterImp::WriteRawAttributeString(const std::string& name, const std::string& value)
{
    if (m_state != XWS_ELEMENT && m_state != XWS_ATTRIBUTE)
        ThrowDOMException(1002);
    // Always uses the line-per-attribute layout, and copies the value unescaped.
    m_buffer.Append("\r\n");
    Indent();
    m_buffer.Append(name);
    m_buffer.Append("=\"");
    m_buffer.Append(value);
    m_buffer.Append("\"");
    m_state = XWS_ATTRIBUTE;
}

void XmlWriterImp::WriteCData(const std::string& text)
{
    // The section text is copied as it is, with no line end after "]]>".
    CloseTagInline();
    m_buffer.Append("<![CDATA[");
    m_buffer.Append(text);
    m_buffer.Append("]]>");
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteChars(const char* buffer, int index, int count)
{
    // The length is taken before the tag is closed, so bad arguments throw before anything is
    // written.
    const size_t n = CharsLength(buffer, index, count);
    CloseTagInline();
    WriteEscaped(buffer + index, n);
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteRawChars(const char* buffer, int index, int count)
{
    const size_t n = CharsLength(buffer, index, count);
    CloseTagInline();
    m_buffer.Append(buffer + index, n);
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteComment(const std::string& text)
{
    CloseTagLine();
    Indent();
    m_buffer.Append("<!--");
    m_buffer.Append(text);
    m_buffer.Append("-->\r\n");
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteProcessingInstruction(const std::string& name, const std::string& text)
{
    CloseTagLine();
    Indent();
    m_buffer.Append("<?");
    m_buffer.Append(name);
    m_buffer.Append(" ");
    m_buffer.Append(text);
    m_buffer.Append("?>\r\n");
    m_state = XWS_CONTENT;
}

void XmlWriterImp::WriteString(const std::string& text)
{
    CloseTagInline();
    WriteEscaped(text.data(), text.size());
    // XWS_TEXT makes WriteEndElement put the end tag on the same line as the text.
    m_state = XWS_TEXT;
}

void XmlWriterImp::WriteRaw(const std::string& text)
{
    CloseTagInline();
    m_buffer.Append(text);
    m_state = XWS_CONTENT;
}

void XmlWriterImp::GetBuffer(char** data, size_t* length)
{
    if (data == nullptr || length == nullptr)
        throw DOMException(kInvalidPointer);
    // An invalid buffer, which the header ties to overflow, hands out null and 0 instead of text.
    if (!m_buffer.IsValid())
    {
        *data = nullptr;
        *length = 0;
        return;
    }
    // The NUL is appended and is counted in the returned length.
    m_buffer.Append('\0');
    *data = m_buffer.GetBase();
    *length = m_buffer.GetLength();
}

} // namespace xml_dom

xml_dom::XmlWriter* CreateXmlWriter(size_t capacity)
{
    // The nothrow form turns an allocation failure of the writer object into a null result.
    return new (std::nothrow) xml_dom::XmlWriterImp(capacity);
}

XmlWriterPtr::~XmlWriterPtr()
{
    if (m_writer != nullptr)
        m_writer->Release();
    m_writer = nullptr;
}

XmlWriterPtr& XmlWriterPtr::operator=(xml_dom::XmlWriter* writer)
{
    if (writer == nullptr)
        throw eutil::CArgumentNullException();
    // Assigning the held writer again keeps it (releasing it first would
    // leave a dangling pointer).
    if (writer != m_writer)
    {
        if (m_writer != nullptr)
            m_writer->Release();
        m_writer = writer;
    }
    return *this;
}

xml_dom::XmlWriter* XmlWriterPtr::operator->() const
{
    // operator* goes through here, so both accessors throw on an empty pointer.
    if (m_writer == nullptr)
        throw eutil::CArgumentNullException();
    return m_writer;
}

xml_dom::XmlWriter& XmlWriterPtr::operator*() const
{
    return *operator->();
}
