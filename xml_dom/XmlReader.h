#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xml_dom
{

// Node types of the pull reader.
enum XmlNodeType : unsigned
{
    XNT_NONE = 0,    // before the first node, after the end of the text
    XNT_ELEMENT = 1, // start tag or empty-element tag
    XNT_ATTRIBUTE = 2,
    XNT_TEXT = 3,        // "#text"
    XNT_CDATA = 4,       // "#cdata-section"
    XNT_PI = 7,          // name: target, value: data
    XNT_COMMENT = 8,     // "#comment"
    XNT_XML_DECL = 65,   // "#xml_decl"; its pseudo-attributes are attributes
    XNT_END_ELEMENT = 66 // end tag
};

// Read states of the pull reader.
enum XmlReadState : unsigned
{
    XRS_EOF = 0,     // the end of the text has been read
    XRS_ERROR = 1,   // a structure error stopped the reader
    XRS_INITIAL = 2, // nothing read yet
    XRS_READING = 3
};

// Forward-only pull reader over a NUL-terminated 8-bit text that it reads in
// place (the text stays the caller's and must outlive the reader). Objects
// come from CreateXmlReader and are given back with Release. Failures are
// xml_dom::DOMException: 601/602 from the scanner, 701 structure errors, 10
// duplicate attribute, 1 bad attribute index or name in the MoveTo calls, 501
// memory. After an exception the reader is only good for Release.
//
// Name, value and attribute texts stay valid until the node they belong to is
// left by a later Read.
class XmlReader
{
public:
    virtual int GetAttributeCount() const = 0;
    virtual unsigned char GetDepth() const = 0;
    virtual bool IsEOF() const = 0;
    virtual bool HasAttributes() const = 0;
    virtual bool HasValue() const = 0;
    virtual bool IsEmptyElement() const = 0;
    virtual unsigned GetLineNumber() const = 0;
    virtual unsigned GetLinePosition() const = 0;
    virtual unsigned GetReadState() const = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetValue() const = 0;
    virtual unsigned GetNodeType() const = 0;
    // Value of the attribute of that exact name in the current tag; null when absent.
    virtual const char* GetAttribute(const std::string& name) const = 0;
    virtual const char* GetAttributeAt(int index) const = 0;
    virtual std::string GetAttributeString(const std::string& name) const = 0;
    virtual int32_t GetAttributeInt(const std::string& name) const = 0;
    virtual bool GetAttributeBool(const std::string& name) const = 0;
    virtual void MoveToAttribute(const std::string& name) = 0;
    virtual void MoveToAttribute(int index) = 0;
    virtual bool MoveToFirstAttribute() = 0;
    virtual bool MoveToNextAttribute() = 0;
    virtual bool MoveToElement() = 0;
    // Moves to the next content node (element, text, CDATA, end element)
    // dropping declarations, comments, PIs and blanks; returns its type.
    virtual unsigned MoveToContent() = 0;
    // The next node; false at the end of the text (and in the end and error states).
    virtual bool Read() = 0;
    // Reserved operation: always throws DOMException 9.
    virtual void Unsupported() = 0;
    virtual size_t ReadChars(char* buffer, int offset, size_t count) = 0;
    virtual const char* ReadElementString(const std::string& name) = 0;
    virtual const char* ReadElementString() = 0;
    virtual void ReadStartElement(const std::string& name) = 0;
    virtual void ReadStartElement() = 0;
    virtual void ReadEndElement() = 0;
    virtual const char* ReadString() = 0;
    // Moves past the current node; past an element with all its children.
    virtual void Skip() = 0;
    virtual unsigned GetElementCount(const std::string& name) const = 0;
    virtual bool Release() = 0;

protected:
    virtual ~XmlReader() = default;
};

} // namespace xml_dom

// A reader over `text` (null reads as ""); null when it cannot be allocated.
xml_dom::XmlReader* CreateXmlReader(const char* text);

namespace xml_dom
{
using ::CreateXmlReader;
}
