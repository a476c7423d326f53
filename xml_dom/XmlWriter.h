#pragma once

#include <cstddef>
#include <string>

namespace xml_dom
{

// Write states of the streaming writer.
enum XmlWriteState : unsigned
{
    XWS_ATTRIBUTE = 0, // a start tag is open and has at least one attribute
    XWS_CLOSED = 1,    // after WriteEndDocument
    XWS_CONTENT = 2,   // after markup that ends its line, CDATA or raw text
    XWS_TEXT = 3,      // after escaped text content
    XWS_ELEMENT = 4,   // a start tag is open, no attribute yet
    XWS_PROLOG = 5,    // after the header
    XWS_START = 6      // nothing written yet
};

// Forward-only XML writer into one growing memory buffer (MemBuffer): a tab
// per nesting level, CRLF after every tag line, "/>" for an element without
// content. Objects come from CreateXmlWriter and are given back with Release
// (or through XmlWriterPtr). Failures are xml_dom::DOMException: 1001 buffer
// full (the writer then refuses all output), 1002 call in a wrong state, 9
// reserved operation, 501 memory, and the text exception "Invalid pointer.".
class XmlWriter
{
public:
    virtual unsigned GetWriteState() const = 0;
    virtual unsigned char GetIndentLevel() const = 0;
    virtual void SetIndentLevel(unsigned char level) = 0;
    // No tabs anywhere; attributes after one blank.
    virtual void SetNoIndent() = 0;
    // Attributes on the tag line, each after one blank.
    virtual void SetInlineAttributes() = 0;
    virtual void WriteStartDocument() = 0;
    virtual void WriteEndDocument() = 0;
    virtual void WriteStartElement(const std::string& name) = 0;
    virtual void WriteEndElement() = 0;
    virtual void WriteElementString(const std::string& name, const std::string& value) = 0;
    virtual void WriteAttributeString(const std::string& name, const std::string& value) = 0;
    // Reserved operation: always throws DOMException 9.
    virtual void Unsupported() = 0;
    virtual void WriteCData(const std::string& text) = 0;
    virtual void WriteEscapedChar(char c) = 0;
    virtual void WriteChars(const char* buffer, int index, int count) = 0;
    virtual void WriteComment(const std::string& text) = 0;
    virtual void WriteProcessingInstruction(const std::string& name, const std::string& text) = 0;
    virtual void WriteString(const std::string& text) = 0;
    virtual void WriteRaw(const std::string& text) = 0;
    virtual void WriteRawElementString(const std::string& name, const std::string& value) = 0;
    virtual void WriteRawAttributeString(const std::string& name, const std::string& value) = 0;
    virtual void WriteRawChars(const char* buffer, int index, int count) = 0;
    // Ends the text with a NUL (counted in the length) and hands it out; the
    // text stays the writer's until Reset or Release. After an overflow: null, 0.
    virtual void GetBuffer(char** data, size_t* length) = 0;
    virtual bool Release() = 0;
    // Back to the start state with an empty buffer, for reuse.
    virtual void Reset() = 0;

protected:
    virtual ~XmlWriter() = default;
};

} // namespace xml_dom

// A writer whose buffer holds `capacity` bytes (rounded up to whole pages);
// null when the writer cannot be allocated, DOMException 501 when the address
// space cannot be reserved.
xml_dom::XmlWriter* CreateXmlWriter(size_t capacity);

// Owns one writer and releases it.
class XmlWriterPtr
{
public:
    XmlWriterPtr() noexcept : m_writer(nullptr) {}
    ~XmlWriterPtr();
    XmlWriterPtr(const XmlWriterPtr&) = delete;
    XmlWriterPtr& operator=(const XmlWriterPtr&) = delete;

    // Takes `writer`, releasing the one held so far. A null writer throws
    // eutil::CArgumentNullException and changes nothing.
    XmlWriterPtr& operator=(xml_dom::XmlWriter* writer);

    // The held writer; an empty pointer throws eutil::CArgumentNullException.
    xml_dom::XmlWriter* operator->() const;
    xml_dom::XmlWriter& operator*() const;
    xml_dom::XmlWriter* Get() const noexcept { return m_writer; }

private:
    xml_dom::XmlWriter* m_writer;
};

namespace xml_dom
{
using ::CreateXmlWriter;
using ::XmlWriterPtr;
} // namespace xml_dom
