/*
 * Declares the concrete writer returned by CreateXmlWriter. It overrides every XmlWriter operation
 * and adds private helpers that close an open start tag, indent, escape and write one-line
 * elements. It owns the output MemBuffer, the state of the last write, the tab level, the stack of
 * open element names and two layout flags.
 */
#pragma once

#include "xml_dom/MemBuffer.h"
#include "xml_dom/XmlWriter.h"

#include <string>
#include <vector>

namespace xml_dom
{

class XmlWriterImp : public XmlWriter
{
public:
    explicit XmlWriterImp(size_t capacity);
    ~XmlWriterImp() override;
    XmlWriterImp(const XmlWriterImp&) = delete;
    XmlWriterImp& operator=(const XmlWriterImp&) = delete;

    unsigned GetWriteState() const override;
    unsigned char GetIndentLevel() const override;
    void SetIndentLevel(unsigned char level) override;
    void SetNoIndent() override;
    void SetInlineAttributes() override;
    void WriteStartDocument() override;
    void WriteEndDocument() override;
    void WriteStartElement(const std::string& name) override;
    void WriteEndElement() override;
    void WriteElementString(const std::string& name, const std::string& value) override;
    void WriteAttributeString(const std::string& name, const std::string& value) override;
    void Unsupported() override;
    void WriteCData(const std::string& text) override;
    void WriteEscapedChar(char c) override;
    void WriteChars(const char* buffer, int index, int count) override;
    void WriteComment(const std::string& text) override;
    void WriteProcessingInstruction(const std::string& name, const std::string& text) override;
    void WriteString(const std::string& text) override;
    void WriteRaw(const std::string& text) override;
    void WriteRawElementString(const std::string& name, const std::string& value) override;
    void WriteRawAttributeString(const std::string& name, const std::string& value) override;
    void WriteRawChars(const char* buffer, int index, int count) override;
    void GetBuffer(char** data, size_t* length) override;
    bool Release() override;
    void Reset() override;

private:
    void CloseTagLine();
    void CloseTagInline();
    void Indent();
    void WriteEscaped(const char* text, size_t length);
    void WriteElement(const std::string& name, const std::string& value, bool escape);

    // Holds all output; GetBuffer hands out its memory.
    MemBuffer m_buffer;
    // Holds an XmlWriteState value; the state checks in WriteAttributeString and WriteEndElement,
    // and both tag-closing helpers, read it.
    unsigned m_state;
    // Capped at 255 by its type, which matches the tab string in Indent.
    unsigned char m_level;
    std::vector<std::string> m_elements; // names of the open elements, innermost last
    // Set only by SetNoIndent and kept by Reset.
    bool m_noIndent;
    // Set only by SetInlineAttributes and kept by Reset.
    bool m_inlineAttributes;
};

} // namespace xml_dom
