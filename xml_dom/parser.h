#pragma once

#include <cstddef>
#include <string>

namespace xml_dom
{

class DocumentImp;
class ElementImp;
class NodeImp;

// Growable 8-bit string of the document parser: 256 bytes at first, then
// twice max(capacity, 5) whenever full; allocation failure throws 501.
class DOMString2
{
public:
    DOMString2();
    ~DOMString2();
    DOMString2(const DOMString2&) = delete;
    DOMString2& operator=(const DOMString2&) = delete;

    void Clear() { m_length = 0; }
    void Append(char c);
    const char* Data() const { return m_buffer; }
    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_length == 0; }
    std::string Str() const;
    bool Equals(const char* text) const;

private:
    void Grow();

    char* m_buffer;
    size_t m_length;
    size_t m_capacity;
};

// Token kinds of the document parser.
enum DocTokenKind : unsigned short
{
    DT_END = 0,
    DT_BLANKS = 1,
    DT_NAME = 2,
    DT_CDATA_OPEN = 3,  // "<![CDATA["
    DT_CDATA_CLOSE = 4, // "]]>"
    DT_ENTITY_REF = 5,  // '&' name ';'
    DT_CHAR_REF = 6,    // "&#" digits ';' or "&#x" hex digits ';'
    DT_COMMENT = 7,     // "<!--" ... "-->", the text is the comment
    DT_XML_DECL = 14,   // "<?xml"
    DT_PI_OPEN = 15,    // "<?"
    DT_PI_CLOSE = 16,   // "?>"
    DT_SQUOTE = 17,
    DT_DQUOTE = 18,
    DT_VERSION = 19,
    DT_ENCODING = 20,
    DT_STANDALONE = 21,
    DT_YES = 22,
    DT_NO = 23,
    DT_TAG_OPEN = 24,     // '<'
    DT_EMPTY_CLOSE = 25,  // "/>"
    DT_TAG_CLOSE = 26,    // '>'
    DT_END_TAG_OPEN = 27, // "</"
    DT_EQUALS = 28
};

// Tokenizer and recursive-descent parser of DocumentImp::loadXML. It reads
// the caller's NUL-terminated text in place and appends what it builds to
// the document. Failures: 601 bad token and 602 unexpected end from the
// tokenizer, 701 syntax, each with the tokenizer's line and column; 501
// memory; the node errors of the tree operations. Elements nest at most
// kMaxDepth deep: a deeper one is a syntax error (701) where its '<' stands.
class XmlDocParser
{
public:
    // The parser descends one call level per element and the tree is torn
    // down the same way, so an outside text must not choose the depth of the
    // stack: about 40,000 levels overflow a thread's default stack. 4096 is
    // far above any real document (the system's own have a few levels) and
    // far below what the stack holds.
    static constexpr unsigned kMaxDepth = 4096;

    XmlDocParser(DocumentImp& document, const char* text);

    void Parse();

    unsigned GetLine() const { return m_line; }
    unsigned GetColumn() const { return m_column; }

private:
    void Next();
    void Advance(size_t count = 1);
    bool At(const char* text) const;
    [[noreturn]] void Fail(unsigned short code) const;
    void Expect(unsigned short kind) const;
    void SkipBlanks();

    void ScanName();
    void ScanReference();
    void ScanComment();
    void ScanCharData(DOMString2& out);
    void ScanVersionNum(DOMString2& out);
    void ScanEncName(DOMString2& out);
    void ScanCData(DOMString2& out);
    void ScanPIData(DOMString2& out);
    void ScanAttrValue(char quote, DOMString2& out);
    bool ScanPredefinedReference(DOMString2& out);

    void ParseDeclaration();
    void ParseEquals();
    unsigned short ParseOpeningQuote();
    void Prolog();
    NodeImp* ParseProcessingInstruction();
    ElementImp* ParseElement();
    void ParseContent(ElementImp& element);
    void AppendTo(NodeImp& parent, NodeImp* child);

    DocumentImp& m_document;
    const char* m_start;
    const char* m_position;
    unsigned m_line;
    unsigned m_column;
    bool m_keywords;  // inside the declaration
    unsigned m_depth; // elements open around the one being read
    unsigned short m_kind;
    DOMString2 m_text; // text of the current token
    DOMString2 m_data; // result of the last context scan
};

} // namespace xml_dom
