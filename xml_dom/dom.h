#pragma once

// In-memory XML documents after the DOM Level 1 model. Objects come from
// CreateDocument and the document's create operations; a document is given
// back with Release when its last reference goes, a node outside the tree
// with its own Release. All strings are 8-bit windows-1251 std::strings.
// Failures throw xml_dom::DOMException without position: 1 index, 2 range,
// 3 hierarchy, 4 wrong document, 5 "]]>" in CDATA, 7 read-only, 8 not found,
// 9 not supported, 10 attribute in use, 501 memory.

#include <string>

namespace xml_dom
{

class Attr;
class CDATASection;
class Comment;
class Document;
class DocumentFragment;
class DocumentType;
class DOMImplementation;
class Element;
class EntityReference;
class NamedNodeMap;
class NodeList;
class ProcessingInstruction;
class Text;

enum NodeType : unsigned short
{
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12
};

class Node
{
public:
    virtual const std::string& getNodeValue() const = 0;
    virtual void setNodeValue(const std::string& value) = 0;
    virtual const std::string& getNodeName() const = 0;
    virtual unsigned short getNodeType() const = 0;
    virtual Node* getParentNode() const = 0;
    virtual NodeList* getChildNodes() = 0;
    virtual Node* getFirstChild() const = 0;
    virtual Node* getLastChild() const = 0;
    virtual Node* getPreviousSibling() const = 0;
    virtual Node* getNextSibling() const = 0;
    // The attributes of an element; null for other nodes.
    virtual NamedNodeMap* getAttributes() = 0;
    // A node that already has a parent is taken away from it first.
    virtual Node* insertBefore(Node* newChild, Node* refChild) = 0;
    // Returns oldChild, which the caller then owns.
    virtual Node* replaceChild(Node* newChild, Node* oldChild) = 0;
    // Returns oldChild, which the caller then owns.
    virtual Node* removeChild(Node* oldChild) = 0;
    virtual Node* appendChild(Node* newChild) = 0;
    virtual bool hasChildNodes() const = 0;
    // Null when a clone cannot be made.
    virtual Node* cloneNode(bool deep) = 0;
    virtual Document* getOwnerDocument() const = 0;
    // Not supported: throws 9.
    virtual void normalize() = 0;
    // A node with a parent is left alone (false); any other is destroyed with
    // its subtree (true). A document drops one reference.
    virtual bool Release() = 0;

protected:
    virtual ~Node() = default;
};

class Document : public Node
{
public:
    virtual DocumentType* getDoctype() const = 0;
    virtual DOMImplementation* getImplementation() = 0;
    virtual Element* getDocumentElement() const = 0;
    // Every create operation returns null when memory fails.
    virtual Element* createElement(const std::string& tagName) = 0;
    virtual DocumentFragment* createDocumentFragment() = 0;
    virtual Text* createTextNode(const std::string& data) = 0;
    virtual Comment* createComment(const std::string& data) = 0;
    virtual CDATASection* createCDATASection(const std::string& data) = 0;
    virtual ProcessingInstruction* createProcessingInstruction(const std::string& target, const std::string& data) = 0;
    virtual Attr* createAttribute(const std::string& name) = 0;
    virtual EntityReference* createEntityReference(const std::string& name) = 0;
    // Not implemented: null.
    virtual NodeList* getElementsByTagName(const std::string& name) = 0;
    virtual void AddRef() = 0;
    // Replaces the children by the parse of text; failures throw 601, 602, 701.
    virtual bool loadXML(const std::string& text) = 0;
    // The document as XML text, held by the document until the next call.
    virtual const std::string& getXml() = 0;
};

class Element : public Node
{
public:
    virtual const std::string& getTagName() const = 0;
    // The value, or an empty string when there is no such attribute.
    virtual const std::string& getAttribute(const std::string& name) const = 0;
    virtual void setAttribute(const std::string& name, const std::string& value) = 0;
    virtual void removeAttribute(const std::string& name) = 0;
    virtual Attr* getAttributeNode(const std::string& name) const = 0;
    // Returns the attribute it replaces (the caller then owns it), or null.
    virtual Attr* setAttributeNode(Attr* attr) = 0;
    // Returns the removed attribute, which the caller then owns.
    virtual Attr* removeAttributeNode(Attr* attr) = 0;
    // Not implemented: null.
    virtual NodeList* getElementsByTagName(const std::string& name) = 0;
};

class Attr : public Node
{
public:
    virtual const std::string& getName() const = 0;
    virtual bool getSpecified() const = 0;
    virtual const std::string& getValue() const = 0;
    virtual void setValue(const std::string& value) = 0;
};

class CharacterData : public Node
{
public:
    virtual const std::string& getData() const = 0;
    virtual void setData(const std::string& data) = 0;
    virtual unsigned getLength() const = 0;
    virtual const std::string& substringData(unsigned offset, unsigned count) = 0;
    virtual void appendData(const std::string& arg) = 0;
    virtual void insertData(unsigned offset, const std::string& arg) = 0;
    virtual void deleteData(unsigned offset, unsigned count) = 0;
    virtual void replaceData(unsigned offset, unsigned count, const std::string& arg) = 0;
};

class Text : public CharacterData
{
public:
    virtual Text* splitText(unsigned offset) = 0;
};

class Comment : public CharacterData
{
};

class CDATASection : public Text
{
};

class ProcessingInstruction : public Node
{
public:
    virtual const std::string& getTarget() const = 0;
    virtual const std::string& getData() const = 0;
    virtual void setData(const std::string& data) = 0;
};

class DocumentFragment : public Node
{
};

class EntityReference : public Node
{
};

class NodeList
{
public:
    // Null when index is out of range.
    virtual Node* item(unsigned index) const = 0;
    virtual unsigned getLength() const = 0;

protected:
    virtual ~NodeList() = default;
};

class NamedNodeMap
{
public:
    virtual Node* getNamedItem(const std::string& name) const = 0;
    // Returns the node it replaces (the caller then owns it), or null.
    virtual Node* setNamedItem(Node* node) = 0;
    // Returns the removed node (the caller then owns it); 8 when absent.
    virtual Node* removeNamedItem(const std::string& name) = 0;
    virtual Node* item(unsigned index) const = 0;
    virtual unsigned getLength() const = 0;

protected:
    virtual ~NamedNodeMap() = default;
};

class DOMImplementation
{
public:
    // True exactly for "xml" with "1.0".
    virtual bool hasFeature(const std::string& feature, const std::string& version) const = 0;

protected:
    virtual ~DOMImplementation() = default;
};

} // namespace xml_dom

// A new empty document with reference count 1; null when it cannot be allocated.
xml_dom::Document* CreateDocument();

namespace xml_dom
{
using ::CreateDocument;
}
