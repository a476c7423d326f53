/*
 * Builds a DocumentImp from NUL-terminated text. Next() is a one-token tokenizer that sets m_kind
 * and m_text. The context scans read raw spans (character data, attribute values, CDATA,
 * processing instruction data) straight from the current position into DOMString2 buffers. The
 * grammar methods alternate between the two: each expects the current token already read and calls
 * Next for the following one. Nodes are built apart from the tree and appended only when complete;
 * AppendTo and ParseElement release a node before an exception passes on. Fail reports the current
 * line and column with the code.
 */
#include "xml_dom/parser.h"

#include "xml_dom/DOMException.h"
#include "xml_dom/document.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace xml_dom
{

// --- DOMString2 ---------------------------------------------------------------

DOMString2::DOMString2() : m_buffer(nullptr), m_length(0), m_capacity(256)
{
    // Starts with 256 bytes; an allocation failure throws 501.
    m_buffer = static_cast<char*>(std::malloc(m_capacity));
    if (m_buffer == nullptr)
        ThrowDOMException(501);
}

DOMString2::~DOMString2()
{
    std::free(m_buffer);
}

void DOMString2::Grow()
{
    // Doubles the capacity, from a floor of 5 (so at least 10), for example 256 to 512; the guard
    // keeps the doubling from overflowing size_t.
    const size_t base = m_capacity > 5 ? m_capacity : 5;
    if (base > SIZE_MAX / 2)
        ThrowDOMException(501);
    // realloc leaves the old buffer intact on failure, so the destructor still frees valid memory
    // after the throw.
    char* grown = static_cast<char*>(std::realloc(m_buffer, base * 2));
    if (grown == nullptr)
        ThrowDOMException(501);
    m_buffer = grown;
    m_capacity = base * 2;
}

void DOMString2::Append(char c)
{
    // The buffer is never NUL-terminated; Str and Equals rely on m_length alone.
    if (m_length == m_capacity)
        Grow();
    m_buffer[m_length++] = c;
}

std::string DOMString2::Str() const
{
    return std::string(m_buffer, m_length);
}

bool DOMString2::Equals(const char* text) const
{
    return std::strlen(text) == m_length && std::memcmp(text, m_buffer, m_length) == 0;
}

// --- tokenizer ----------------------------------------------------------------------

namespace
{

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline bool IsNameStart(char c)
{
    // Only ASCII letters, '_' and ':' start a name, so Next fails with 601 on other bytes outside
    // the data contexts.
    return IsAsciiLetter(c) || c == '_' || c == ':';
}

inline bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

const struct
{
    std::string_view text;
    char c;
} kPredefined[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};

} // namespace

// Null text parses as empty input.
XmlDocParser::XmlDocParser(DocumentImp& document, const char* text)
    : m_document(document), m_start(text != nullptr ? text : ""), m_position(m_start), m_line(1), m_column(1),
      m_keywords(false), m_depth(0), m_kind(DT_END)
{
}

void XmlDocParser::Fail(unsigned short code) const
{
    ThrowDOMException(code, m_line, m_column);
}

void XmlDocParser::Expect(unsigned short kind) const
{
    if (m_kind != kind)
        Fail(701);
}

// Never moves past the terminating NUL, so lookahead scans cannot run off the text. A '\n' starts
// a new line at column 1, and every other byte, '\r' included, adds a column.
void XmlDocParser::Advance(size_t count)
{
    for (; count != 0 && *m_position != '\0'; --count, ++m_position)
    {
        if (*m_position == '\n')
        {
            ++m_line;
            m_column = 1;
        }
        else
        {
            ++m_column;
        }
    }
}

// If the input ends first, its NUL differs from the pattern's byte, so the test fails without
// reading past the end.
bool XmlDocParser::At(const char* text) const
{
    // The comparison stops at the NUL of either text.
    size_t i = 0;
    for (; text[i] != '\0'; ++i)
        if (m_position[i] != text[i])
            return false;
    return true;
}

void XmlDocParser::SkipBlanks()
{
    while (IsBlank(*m_position))
        Advance();
}

// Keywords are recognised only while m_keywords is set, and only on an exact match, so "yes" in an
// element is an ordinary name.
void XmlDocParser::ScanName()
{
    while (IsNameChar(*m_position))
    {
        m_text.Append(*m_position);
        Advance();
    }
    m_kind = DT_NAME;
    if (!m_keywords)
        return;
    // In the declaration its keywords are tokens of their own.
    static const struct
    {
        const char* word;
        unsigned short kind;
    } kKeywords[] = {{"version", DT_VERSION},
                     {"encoding", DT_ENCODING},
                     {"standalone", DT_STANDALONE},
                     {"yes", DT_YES},
                     {"no", DT_NO}};
    for (const auto& k : kKeywords)
        if (m_text.Equals(k.word))
            m_kind = k.kind;
}

// Only the digits are kept in m_text: "&#x4a;" gives m_text "4a" and kind DT_CHAR_REF. Only a
// lowercase 'x' marks hex. No digits, or no ';' after them, gives 601.
void XmlDocParser::ScanReference()
{
    Advance(); // '&'
    if (*m_position == '#')
    {
        Advance();
        const bool hex = *m_position == 'x';
        if (hex)
            Advance();
        size_t digits = 0;
        while (hex ? IsHexDigit(*m_position) : IsDigit(*m_position))
        {
            m_text.Append(*m_position);
            Advance();
            ++digits;
        }
        if (digits == 0 || *m_position != ';')
            Fail(601);
        Advance();
        m_kind = DT_CHAR_REF;
        return;
    }
    if (!IsNameStart(*m_position))
        Fail(601);
    while (IsNameChar(*m_position))
    {
        m_text.Append(*m_position);
        Advance();
    }
    if (*m_position != ';')
        Fail(601);
    Advance();
    m_kind = DT_ENTITY_REF;
}

// The text between the markers goes to m_text, so "<!-- a -->" gives " a ". A "--" not followed by
// '>' gives 601, and the end of input gives 602.
void XmlDocParser::ScanComment()
{
    Advance(4); // "<!--"
    for (;;)
    {
        if (*m_position == '\0')
            Fail(602);
        if (m_position[0] == '-' && m_position[1] == '-')
        {
            if (m_position[2] != '>')
                Fail(601);
            Advance(3);
            m_kind = DT_COMMENT;
            return;
        }
        m_text.Append(*m_position);
        Advance();
    }
}

void XmlDocParser::Next()
{
    // m_text is cleared on every call, so callers must copy it before asking for the next token.
    m_text.Clear();
    const char c = *m_position;
    if (c == '\0')
    {
        m_kind = DT_END;
        return;
    }
    if (IsBlank(c))
    {
        SkipBlanks();
        m_kind = DT_BLANKS;
        return;
    }
    if (IsNameStart(c))
    {
        ScanName();
        return;
    }
    switch (c)
    {
    case '<':
        // The order of these tests matters, because At only tests a prefix: "<![CDATA[" and "<!--"
        // must come before "<!", and "<?xml" before "<?".
        if (At("<![CDATA["))
        {
            Advance(9);
            // Only the opening marker is consumed; ScanCData reads the content.
            m_kind = DT_CDATA_OPEN;
        }
        else if (At("<!--"))
        {
            ScanComment();
        }
        else if (At("<!"))
        {
            Fail(601);
        }
        else if (At("<?xml"))
        {
            Advance(5);
            m_kind = DT_XML_DECL;
        }
        else if (At("<?"))
        {
            Advance(2);
            m_kind = DT_PI_OPEN;
        }
        else if (At("</"))
        {
            Advance(2);
            m_kind = DT_END_TAG_OPEN;
        }
        else
        {
            // The tag name is left for the following call to read as a name token.
            Advance();
            m_kind = DT_TAG_OPEN;
        }
        return;
    case ']':
        if (!At("]]>"))
            Fail(601);
        Advance(3);
        m_kind = DT_CDATA_CLOSE;
        return;
    case '&':
        ScanReference();
        return;
    case '?':
        if (!At("?>"))
            Fail(601);
        Advance(2);
        m_kind = DT_PI_CLOSE;
        return;
    case '\'':
        Advance();
        m_kind = DT_SQUOTE;
        return;
    case '"':
        Advance();
        m_kind = DT_DQUOTE;
        return;
    case '/':
        if (!At("/>"))
            Fail(601);
        Advance(2);
        m_kind = DT_EMPTY_CLOSE;
        return;
    case '>':
        Advance();
        m_kind = DT_TAG_CLOSE;
        return;
    case '=':
        Advance();
        m_kind = DT_EQUALS;
        return;
    default:
        Fail(601);
    }
}

// --- context scans ------------------------------------------------------------

bool XmlDocParser::ScanPredefinedReference(DOMString2& out)
{
    // Tests each entity text as a prefix; when none matches it returns false and nothing is
    // consumed.
    for (const auto& p : kPredefined)
    {
        if (std::strncmp(m_position, p.text.data(), p.text.size()) == 0)
        {
            out.Append(p.c);
            Advance(p.text.size());
            return true;
        }
    }
    return false;
}

// Character data up to '<': leading blanks skipped, trailing blanks before
// markup dropped, the five predefined references replaced; any other '&'
// ends the data.
void XmlDocParser::ScanCharData(DOMString2& out)
{
    // Example: "  a &amp; b  <" yields "a & b".
    out.Clear();
    SkipBlanks();
    for (;;)
    {
        const char c = *m_position;
        if (c == '\0')
            Fail(602);
        if (c == '<')
            return;
        if (c == '&')
        {
            // An unknown reference stops the data with '&' still current; Next then returns
            // DT_ENTITY_REF or DT_CHAR_REF, which ParseContent rejects with 701.
            if (!ScanPredefinedReference(out))
                return;
            continue;
        }
        if (IsBlank(c))
        {
            // Looks ahead over the blank run: "x  y<" keeps both blanks, while "x  <" yields just
            // "x".
            const char* run = m_position;
            size_t n = 0;
            while (IsBlank(run[n]))
                ++n;
            if (run[n] == '\0')
                Fail(602);
            if (run[n] == '<')
                return; // the run ends the data
            for (size_t i = 0; i < n; ++i)
            {
                out.Append(*m_position);
                Advance();
            }
            continue;
        }
        out.Append(c);
        Advance();
    }
}

// May be empty; the closing quote is then expected at once.
void XmlDocParser::ScanVersionNum(DOMString2& out)
{
    out.Clear();
    while (IsNameChar(*m_position))
    {
        out.Append(*m_position);
        Advance();
    }
}

void XmlDocParser::ScanEncName(DOMString2& out)
{
    out.Clear();
    // The first byte must be an ASCII letter, otherwise 602.
    if (!IsAsciiLetter(*m_position))
        Fail(602);
    while (IsAsciiLetter(*m_position) || IsDigit(*m_position) || *m_position == '_' || *m_position == '.' ||
           *m_position == '-')
    {
        out.Append(*m_position);
        Advance();
    }
}

void XmlDocParser::ScanCData(DOMString2& out)
{
    out.Clear();
    // Stops at "]]>", leaving it for Next to return as DT_CDATA_CLOSE.
    while (!At("]]>"))
    {
        if (*m_position == '\0')
            Fail(602);
        out.Append(*m_position);
        Advance();
    }
}

void XmlDocParser::ScanPIData(DOMString2& out)
{
    out.Clear();
    // Leading blanks are skipped but trailing ones are kept; "?>" is left for Next.
    SkipBlanks();
    while (!At("?>"))
    {
        if (*m_position == '\0')
            Fail(602);
        out.Append(*m_position);
        Advance();
    }
}

void XmlDocParser::ScanAttrValue(char quote, DOMString2& out)
{
    out.Clear();
    for (;;)
    {
        const char c = *m_position;
        if (c == '\0')
            Fail(602);
        // Stopping at '<' makes the following Expect(quote) fail with 701. An '&' that starts none
        // of the five references is kept as a literal byte, so "a&b" stays "a&b".
        if (c == quote || c == '<')
            return;
        if (c == '&' && ScanPredefinedReference(out))
            continue;
        out.Append(c);
        Advance();
    }
}

// --- grammar ------------------------------------------------------------------------

void XmlDocParser::Parse()
{
    // One token of lookahead: each step leaves m_kind on the token the next step examines.
    Next();
    if (m_kind == DT_XML_DECL)
    {
        ParseDeclaration();
        Next();
    }
    Prolog();
    // The root must be an element; any other token here gives 701.
    Expect(DT_TAG_OPEN);
    ElementImp* root = ParseElement();
    AppendTo(m_document, root);
    // What follows the root: blanks, comments and processing instructions.
    Next();
    Prolog();
}

// On failure the child, which is not yet in the tree, is released before the exception passes on;
// the caller must not use it afterwards.
void XmlDocParser::AppendTo(NodeImp& parent, NodeImp* child)
{
    try
    {
        parent.AppendChild(child->m_self);
    }
    catch (...)
    {
        child->ReleaseNode();
        throw;
    }
}

void XmlDocParser::ParseEquals()
{
    // Blanks are allowed before '='.
    Next();
    if (m_kind == DT_BLANKS)
        Next();
    Expect(DT_EQUALS);
}

// Blanks are allowed after '='. The returned kind is later passed to Expect, so the closing quote
// must match the opening one.
unsigned short XmlDocParser::ParseOpeningQuote()
{
    Next();
    if (m_kind == DT_BLANKS)
        Next();
    if (m_kind != DT_SQUOTE && m_kind != DT_DQUOTE)
        Fail(701);
    return m_kind;
}

// After "<?xml": version, then optionally encoding and standalone; the
// values are read and dropped.
void XmlDocParser::ParseDeclaration()
{
    // While set, names become keyword tokens; it is cleared only on success.
    m_keywords = true;
    Next();
    // A blank is required between "<?xml" and "version".
    Expect(DT_BLANKS);
    Next();
    Expect(DT_VERSION);
    ParseEquals();
    unsigned short quote = ParseOpeningQuote();
    // The value is scanned straight from the byte after the opening quote, and the next token must
    // then be that quote.
    ScanVersionNum(m_data);
    Next();
    Expect(quote);
    Next();
    if (m_kind == DT_BLANKS)
        Next();
    if (m_kind == DT_ENCODING)
    {
        ParseEquals();
        quote = ParseOpeningQuote();
        ScanEncName(m_data);
        Next();
        Expect(quote);
        Next();
        if (m_kind == DT_BLANKS)
            Next();
    }
    if (m_kind == DT_STANDALONE)
    {
        ParseEquals();
        quote = ParseOpeningQuote();
        // The standalone value is read as a keyword token, not through a scan.
        Next();
        if (m_kind != DT_YES && m_kind != DT_NO)
            Fail(701);
        Next();
        Expect(quote);
        Next();
        if (m_kind == DT_BLANKS)
            Next();
    }
    Expect(DT_PI_CLOSE);
    m_keywords = false;
}

// Consumes blanks, comments and processing instructions, appending the latter two to the document,
// and returns with the first other token current.
void XmlDocParser::Prolog()
{
    for (;;)
    {
        if (m_kind == DT_BLANKS)
        {
            Next();
        }
        else if (m_kind == DT_COMMENT)
        {
            // m_text is read here, before Next clears it.
            Comment* comment = m_document.createComment(m_text.Str());
            if (comment == nullptr)
                ThrowDOMException(501);
            AppendTo(m_document, static_cast<CommentImp*>(comment));
            Next();
        }
        else if (m_kind == DT_PI_OPEN)
        {
            AppendTo(m_document, ParseProcessingInstruction());
            Next();
        }
        else
        {
            return;
        }
    }
}

// After "<?": the target, the data and "?>". The target "xml" in any case
// belongs to the declaration only.
NodeImp* XmlDocParser::ParseProcessingInstruction()
{
    // The target must follow "<?" directly: a blank would give DT_BLANKS and fail Expect.
    Next();
    Expect(DT_NAME);
    const std::string target = m_text.Str();
    // OR-ing with 0x20 folds ASCII letters to lowercase, so "XmL" is rejected while "xml-foo"
    // passes the size test.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
        Fail(701);
    ScanPIData(m_data);
    Next();
    Expect(DT_PI_CLOSE);
    ProcessingInstruction* pi = m_document.createProcessingInstruction(target, m_data.Str());
    if (pi == nullptr)
        ThrowDOMException(501);
    return static_cast<ProcessingInstructionImp*>(pi);
}

// After '<': the element with its attributes and content, built apart from
// the tree; on a failure it is released before the exception goes on.
ElementImp* XmlDocParser::ParseElement()
{
    // Caps nesting, so deep input fails with 701 rather than deepening the recursion further.
    if (m_depth >= kMaxDepth)
        Fail(701);
    // Only a failure leaves it raised, and a failure ends the parse.
    ++m_depth;
    Next();
    Expect(DT_NAME);
    // Created before any attribute is read, so every later failure goes through the catch below.
    Element* created = m_document.createElement(m_text.Str());
    if (created == nullptr)
        ThrowDOMException(501);
    ElementImp* element = static_cast<ElementImp*>(created);
    try
    {
        for (;;)
        {
            Next();
            if (m_kind == DT_BLANKS)
                continue;
            if (m_kind == DT_NAME)
            {
                const std::string name = m_text.Str();
                ParseEquals();
                const unsigned short quote = ParseOpeningQuote();
                ScanAttrValue(quote == DT_SQUOTE ? '\'' : '"', m_data);
                Next();
                Expect(quote);
                Attr* attr = m_document.createAttribute(name);
                if (attr == nullptr)
                    ThrowDOMException(501);
                Attr* replaced = nullptr;
                try
                {
                    // The value is stored directly, without going through setValue.
                    static_cast<AttrImp*>(attr)->m_value = m_data.Str();
                    replaced = element->setAttributeNode(attr);
                }
                catch (...)
                {
                    attr->Release();
                    throw;
                }
                if (replaced != nullptr)
                    replaced->Release(); // the second of two equal names wins
                continue;
            }
            // For "/>" there is no content; the depth is restored and the element returned.
            if (m_kind == DT_EMPTY_CLOSE)
            {
                --m_depth;
                return element;
            }
            Expect(DT_TAG_CLOSE);
            // Consumes everything up to and including the end tag's '>'.
            ParseContent(*element);
            --m_depth;
            return element;
        }
    }
    catch (...)
    {
        // The partly built element is released, and the exception goes on to the caller.
        element->ReleaseNode();
        throw;
    }
}

void XmlDocParser::ParseContent(ElementImp& element)
{
    for (;;)
    {
        ScanCharData(m_data);
        // Only non-empty data makes a text node, so runs of blanks alone between markup produce
        // none.
        if (!m_data.Empty())
        {
            Text* text = m_document.createTextNode(m_data.Str());
            if (text == nullptr)
                ThrowDOMException(501);
            AppendTo(element, static_cast<TextImp*>(text));
        }
        // After ScanCharData the current byte is '<' or an unmatched '&', so this token is markup
        // or a reference.
        Next();
        switch (m_kind)
        {
        case DT_CDATA_OPEN: {
            ScanCData(m_data);
            Next();
            Expect(DT_CDATA_CLOSE);
            CDATASection* cdata = m_document.createCDATASection(m_data.Str());
            if (cdata == nullptr)
                ThrowDOMException(501);
            AppendTo(element, static_cast<CDATASectionImp*>(cdata));
            break;
        }
        case DT_PI_OPEN:
            AppendTo(element, ParseProcessingInstruction());
            break;
        case DT_COMMENT: {
            Comment* comment = m_document.createComment(m_text.Str());
            if (comment == nullptr)
                ThrowDOMException(501);
            AppendTo(element, static_cast<CommentImp*>(comment));
            break;
        }
        case DT_TAG_OPEN:
            AppendTo(element, ParseElement());
            break;
        case DT_END_TAG_OPEN:
            // The end tag's name is not compared with the start tag's.
            Next();
            Expect(DT_NAME);
            Next();
            // Blanks are allowed between the end tag's name and '>'.
            if (m_kind == DT_BLANKS)
                Next();
            Expect(DT_TAG_CLOSE);
            return;
        case DT_ENTITY_REF:
        case DT_CHAR_REF:
            // Fail throws, so control never falls into the default case.
            Fail(701);
        default:
            // In practice this is DT_XML_DECL, since "<?xml" inside content is returned as that
            // token; the rest of the declaration is then read as character data.
            break; // passed over
        }
    }
}

} // namespace xml_dom
