#pragma once

#include "xml_dom/node.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace xml_dom
{

class DOMImplementationImp : public DOMImplementation
{
public:
    bool hasFeature(const std::string& feature, const std::string& version) const override;
};

// The document: owner of every node it creates, reference counted, root of
// its tree (at most one element child, the document element).
class DocumentImp : public NodeT<Document>
{
public:
    DocumentImp();
    ~DocumentImp() override;

    DocumentType* getDoctype() const override { return nullptr; }
    DOMImplementation* getImplementation() override { return &m_implementation; }
    Element* getDocumentElement() const override;
    Element* createElement(const std::string& tagName) override;
    DocumentFragment* createDocumentFragment() override;
    Text* createTextNode(const std::string& data) override;
    Comment* createComment(const std::string& data) override;
    CDATASection* createCDATASection(const std::string& data) override;
    ProcessingInstruction* createProcessingInstruction(const std::string& target, const std::string& data) override;
    Attr* createAttribute(const std::string& name) override;
    EntityReference* createEntityReference(const std::string& name) override;
    NodeList* getElementsByTagName(const std::string&) override { return nullptr; }
    void AddRef() override;
    bool loadXML(const std::string& text) override;
    const std::string& getXml() override;

    // Tree operations of the document keep the document element in step.
    Node* InsertBefore(Node* newChild, Node* refChild) override;
    Node* ReplaceChild(Node* newChild, Node* oldChild) override;
    Node* RemoveChild(Node* oldChild) override;
    Node* AppendChild(Node* newChild) override;
    bool ReleaseNode() override;
    bool AllowsChild(const NodeImp& child) const override;
    bool AllowsFragment(const NodeImp& fragment) const override;
    Node* CloneNode(bool deep) override;
    NodeImp* CloneShallow(DocumentImp* doc) const override;

    // Children destroyed, document element cleared.
    void RemoveAllChildren();
    int32_t GetRefCount() const { return m_refs.load(); }

private:
    void TrackDocumentElement();

    DOMImplementationImp m_implementation;
    NodeImp* m_doctype;
    ElementImp* m_documentElement;
    std::atomic<int32_t> m_refs;
    std::string m_xml; // the last getXml result
};

} // namespace xml_dom
