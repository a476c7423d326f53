/*
 * Turns a DOM tree into text. TextComposer collects output in a singly linked list of page-sized
 * malloc blocks, each a Chunk header followed by payload bytes. Begin must come before any Put
 * call, and GetText joins the chunks into a string and frees them. DocumentWriter walks the nodes
 * recursively with tab indentation and escaping. ComposeDocumentXml writes the header and then
 * each top-level child at level zero.
 */
#include "xml_dom/composer.h"

#include "xml_dom/MemBuffer.h"
#include "xml_dom/node.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace xml_dom
{

// The payload is the page size minus the header, so each malloc takes exactly one page.
TextComposer::TextComposer()
    : m_first(nullptr), m_current(nullptr), m_used(0), m_chunks(0),
      m_chunkSize(static_cast<unsigned>(MemBuffer::PageSize())), m_payload(m_chunkSize - sizeof(Chunk))
{
}

TextComposer::~TextComposer()
{
    FreeChunks();
}

void TextComposer::FreeChunks()
{
    // Clears the counters too, so the composer is empty and needs Begin before further output.
    while (m_first != nullptr)
    {
        Chunk* next = m_first->next;
        std::free(m_first);
        m_first = next;
    }
    m_current = nullptr;
    m_used = 0;
    m_chunks = 0;
}

// The new chunk goes at the tail and becomes current. A malloc failure returns false and leaves
// the list as it was.
bool TextComposer::NewChunk()
{
    Chunk* chunk = static_cast<Chunk*>(std::malloc(m_chunkSize));
    if (chunk == nullptr)
        return false;
    chunk->next = nullptr;
    if (m_current != nullptr)
        m_current->next = chunk;
    else
        m_first = chunk;
    m_current = chunk;
    m_used = 0;
    ++m_chunks;
    return true;
}

bool TextComposer::Begin()
{
    FreeChunks();
    return NewChunk();
}

// Returns false before Begin or when a chunk cannot be allocated; bytes copied before a failure
// stay. For example, with 10 bytes of room and 25 to write, 10 fill the current chunk and 15 start
// a new one.
bool TextComposer::PutBytes(const char* bytes, size_t count)
{
    if (m_current == nullptr)
        return false;
    while (count != 0)
    {
        if (m_used == m_payload && !NewChunk())
            return false;
        const size_t room = m_payload - m_used;
        const size_t n = count < room ? count : room;
        std::memcpy(Payload(m_current) + m_used, bytes, n);
        m_used += static_cast<unsigned>(n);
        bytes += n;
        count -= n;
    }
    return true;
}

bool TextComposer::PutString(const char* text)
{
    return PutBytes(text, std::strlen(text));
}

bool TextComposer::PutChar(char c)
{
    return PutBytes(&c, 1);
}

void TextComposer::GetText(std::string& result)
{
    result.clear();
    // Every chunk but the current one is full. For example, with 3 chunks and 100 bytes used in
    // the last one, the total is 2 * m_payload + 100.
    const size_t total = (m_chunks == 0 ? 0 : (m_chunks - 1) * static_cast<size_t>(m_payload)) + m_used;
    try
    {
        result.reserve(total + 1);
        // On bad_alloc the string keeps whatever was appended before the failure.
        for (Chunk* c = m_first; c != nullptr; c = c->next)
            result.append(Payload(c), c == m_current ? m_used : m_payload);
    }
    catch (const std::bad_alloc&)
    {
        // Memory shortage shortens the text.
    }
    // The chunks are freed in every case, even when the string stays short.
    FreeChunks();
}

namespace
{

class DocumentWriter
{
public:
    explicit DocumentWriter(TextComposer& out) : m_out(out) {}

    void Node(const NodeImp& node, unsigned level);

private:
    void Tabs(unsigned level)
    {
        for (unsigned i = 0; i < level; ++i)
            m_out.PutChar('\t');
    }
    void Escaped(const std::string& text, bool quotes);
    void Element(const ElementImp& element, unsigned level);
    void Attribute(const NodeImp& attr);

    TextComposer& m_out;
};

// Attribute and element values escape all five markup characters; text
// escapes '<', '&' and '>'.
void DocumentWriter::Escaped(const std::string& text, bool quotes)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char* escape = nullptr;
        switch (text[i])
        {
        case '&':
            escape = "&amp;";
            break;
        case '<':
            escape = "&lt;";
            break;
        case '>':
            escape = "&gt;";
            break;
        case '"':
            escape = quotes ? "&quot;" : nullptr;
            break;
        case '\'':
            escape = quotes ? "&apos;" : nullptr;
            break;
        default:
            break;
        }
        if (escape == nullptr)
        {
            ++run;
            continue;
        }
        // The unchanged run before the markup character is written first; a run of 0 copies
        // nothing.
        m_out.PutBytes(text.data() + i - run, run);
        run = 0;
        m_out.PutString(escape);
    }
    // Writes the run left after the last replacement, or the whole text when nothing was replaced.
    m_out.PutBytes(text.data() + text.size() - run, run);
}

void DocumentWriter::Attribute(const NodeImp& attr)
{
    m_out.PutChar(' ');
    m_out.PutBytes(attr.m_name.data(), attr.m_name.size());
    m_out.PutString("=\"");
    Escaped(attr.m_value, true);
    m_out.PutChar('"');
}

void DocumentWriter::Element(const ElementImp& element, unsigned level)
{
    Tabs(level);
    m_out.PutChar('<');
    m_out.PutBytes(element.m_name.data(), element.m_name.size());
    const NamedNodeMapImp& attributes = element.m_attributes;
    const unsigned count = attributes.getLength();
    // Up to two attributes stay on the tag line, each after a blank.
    if (count <= 2)
    {
        for (unsigned i = 0; i < count; ++i)
            Attribute(*attributes.ItemImp(i));
    }
    else
    {
        // Three or more: one line each, a level deeper than the tag.
        for (unsigned i = 0; i < count; ++i)
        {
            m_out.PutString("\r\n");
            Tabs(level + 1);
            Attribute(*attributes.ItemImp(i));
        }
    }
    // No children and no value gives a self-closing tag.
    if (element.m_firstChild == nullptr && element.m_value.empty())
    {
        m_out.PutString("/>\r\n");
        return;
    }
    m_out.PutChar('>');
    // The element's own value is written right after '>' and before any child.
    Escaped(element.m_value, true);
    // Line breaks are used only when the first child is an element. For example, <a> holding <b/>
    // gives "<a>\r\n\t<b/>\r\n</a>\r\n".
    const bool lines = element.m_firstChild != nullptr && element.m_firstChild->m_type == ELEMENT_NODE;
    if (lines)
        m_out.PutString("\r\n");
    for (const NodeImp* c = element.m_firstChild; c != nullptr; c = c->m_next)
        Node(*c, level + 1);
    if (lines)
        Tabs(level);
    m_out.PutString("</");
    m_out.PutBytes(element.m_name.data(), element.m_name.size());
    m_out.PutString(">\r\n");
}

void DocumentWriter::Node(const NodeImp& node, unsigned level)
{
    switch (node.m_type)
    {
    case ELEMENT_NODE:
        Element(static_cast<const ElementImp&>(node), level);
        break;
    case TEXT_NODE:
        // Text is written inline, with neither indentation nor a line end.
        Escaped(node.m_value, false);
        break;
    case CDATA_SECTION_NODE:
        m_out.PutString("<![CDATA[");
        m_out.PutBytes(node.m_value.data(), node.m_value.size());
        m_out.PutString("]]>\r\n");
        break;
    case PROCESSING_INSTRUCTION_NODE:
        m_out.PutString("<?");
        m_out.PutBytes(node.m_name.data(), node.m_name.size());
        m_out.PutChar(' ');
        m_out.PutBytes(node.m_value.data(), node.m_value.size());
        m_out.PutString("?>\r\n");
        break;
    case COMMENT_NODE:
        m_out.PutString("<!--");
        m_out.PutBytes(node.m_value.data(), node.m_value.size());
        m_out.PutString("-->\r\n");
        break;
    default:
        break; // entity references and other kinds write nothing
    }
}

} // namespace

void ComposeDocumentXml(const NodeImp& document, std::string& result)
{
    TextComposer out;
    out.Begin();
    out.PutString("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n");
    DocumentWriter writer(out);
    // Top-level children start at level zero, so they get no tabs.
    for (const NodeImp* c = document.m_firstChild; c != nullptr; c = c->m_next)
        writer.Node(*c, 0);
    out.GetText(result);
}

} // namespace xml_dom
