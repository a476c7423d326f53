#pragma once

#include "xml_dom/AttributeIndex.h"
#include "xml_dom/StringPool.h"
#include "xml_dom/XmlReader.h"
#include "xml_dom/XmlScanner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xml_dom
{

// One node of the reader, also one attribute of the current tag.
struct XmlNodeRecord
{
    unsigned type;
    // An attribute's entry in the index of its tag's names: the hash of its
    // name and its slot (kNone elsewhere). Set in the room that the
    // alignment of the other fields leaves.
    uint32_t nameHash;
    const char* name;
    size_t nameLength;
    const char* value;
    size_t valueLength;
    bool empty;
    uint32_t slot;
};
static_assert(sizeof(XmlNodeRecord) <= 48);

class XmlReaderImp : public XmlReader
{
public:
    explicit XmlReaderImp(const char* text);
    ~XmlReaderImp() override;
    XmlReaderImp(const XmlReaderImp&) = delete;
    XmlReaderImp& operator=(const XmlReaderImp&) = delete;

    int GetAttributeCount() const override;
    unsigned char GetDepth() const override;
    bool IsEOF() const override;
    bool HasAttributes() const override;
    bool HasValue() const override;
    bool IsEmptyElement() const override;
    unsigned GetLineNumber() const override;
    unsigned GetLinePosition() const override;
    unsigned GetReadState() const override;
    const char* GetName() const override;
    const char* GetValue() const override;
    unsigned GetNodeType() const override;
    const char* GetAttribute(const std::string& name) const override;
    const char* GetAttributeAt(int index) const override;
    std::string GetAttributeString(const std::string& name) const override;
    int32_t GetAttributeInt(const std::string& name) const override;
    bool GetAttributeBool(const std::string& name) const override;
    void MoveToAttribute(const std::string& name) override;
    void MoveToAttribute(int index) override;
    bool MoveToFirstAttribute() override;
    bool MoveToNextAttribute() override;
    bool MoveToElement() override;
    unsigned MoveToContent() override;
    bool Read() override;
    void Unsupported() override;
    size_t ReadChars(char* buffer, int offset, size_t count) override;
    const char* ReadElementString(const std::string& name) override;
    const char* ReadElementString() override;
    void ReadStartElement(const std::string& name) override;
    void ReadStartElement() override;
    void ReadEndElement() override;
    const char* ReadString() override;
    void Skip() override;
    unsigned GetElementCount(const std::string& name) const override;
    bool Release() override;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    const XmlNodeRecord& Current() const;
    XmlNodeRecord& Top() { return m_nodes.back(); }
    bool ReadNode();
    void LeaveCurrent();
    void PopRecord();
    void PushRecord(unsigned type, const char* name, size_t nameLength);
    // A record named by a fixed name ("#text" and the like).
    template <size_t N>
    void PushRecord(unsigned type, const char (&name)[N])
    {
        PushRecord(type, name, N - 1);
    }
    void SetTopValue(const char* value, size_t length);
    void ReleaseAttributes();
    void BackToElement();
    uint32_t FindAttribute(const char* name, size_t length) const
    {
        return FindAttribute(name, length, AttributeIndex::Hash(name, length));
    }
    uint32_t FindAttribute(const char* name, size_t length, uint32_t hash) const;

    void ReadElement();
    void ReadAttribute(const XmlToken* nameToken);
    void ReadDeclaration();
    void ReadProcessingInstruction();
    void ReadEndTag();
    void ReadText(const XmlToken* first);
    void AppendReference(const XmlToken* token);

    [[noreturn]] void Fail(unsigned short code);

    StringPool m_pool;
    XmlScanner m_scanner;
    unsigned m_readState;
    std::vector<XmlNodeRecord> m_nodes;
    std::vector<XmlNodeRecord> m_attrs;
    AttributeIndex m_attrIndex; // the names of m_attrs
    uint32_t m_currentElement;  // index in m_nodes, kNone when none
    uint32_t m_currentAttr;     // index in m_attrs when an attribute is current
    uint8_t m_depth;
    bool m_eof;
    bool m_keepStrings;
    const char* m_text;
    std::string m_string; // result of the last ReadString
};

} // namespace xml_dom
