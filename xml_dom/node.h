#pragma once

#include "xml_dom/DOMException.h"
#include "xml_dom/dom.h"
#include "xml_dom/nodelist.h"
#include "xml_dom/nodemap.h"

#include <string>

namespace xml_dom
{

class DocumentImp;

// The data and tree behaviour shared by every node. Each implementation
// class derives from its interface first and from NodeImp second (through
// NodeT, which forwards the Node operations here). A node owns its children.
class NodeImp
{
public:
    // `self` must be the interface view of this same object; it is stored in m_self and is how
    // SelfOf maps an implementation back to the Node* that callers see.
    NodeImp(Node* self, DocumentImp* owner, unsigned short type, const std::string& name);
    virtual ~NodeImp();
    NodeImp(const NodeImp&) = delete;
    NodeImp& operator=(const NodeImp&) = delete;

    // The implementation behind an interface pointer (null for null or a
    // node of another implementation).
    static NodeImp* Of(Node* node);
    // Null-tolerant, so the link getters below turn an absent parent, child or sibling into a null
    // Node*.
    static Node* SelfOf(const NodeImp* node) { return node != nullptr ? node->m_self : nullptr; }

    virtual void SetNodeValue(const std::string& value);
    virtual NamedNodeMap* AttributeMap();
    virtual Node* InsertBefore(Node* newChild, Node* refChild);
    virtual Node* ReplaceChild(Node* newChild, Node* oldChild);
    virtual Node* RemoveChild(Node* oldChild);
    virtual Node* AppendChild(Node* newChild);
    virtual bool ReleaseNode();
    // The child rule of this kind of node.
    virtual bool AllowsChild(const NodeImp& child) const;
    virtual bool AllowsFragment(const NodeImp& fragment) const;
    virtual Node* CloneNode(bool deep);
    // A node of the same kind with the same name (and value) made by `doc`; null on failure.
    virtual NodeImp* CloneShallow(DocumentImp* doc) const = 0;
    // Element attributes onto a clone; false when one cannot be made.
    virtual bool CloneAttributesTo(NodeImp& copy, DocumentImp* doc) const;

    NodeImp* CloneInto(DocumentImp* doc, bool deep) const;
    Document* OwnerDocument() const;
    void DestroyChildren();

    // The data of character data nodes, the value of an attribute and the data of a processing
    // instruction all live here.
    std::string m_value;
    // Holds the tag name, attribute name or processing instruction target, depending on the kind.
    std::string m_name;
    unsigned short m_type;
    // For an attribute this is the element whose map holds it: NamedNodeMapImp::setNamedItem sets
    // it and removeNamedItem and Clear reset it to null.
    NodeImp* m_parent;
    NodeImp* m_firstChild;
    NodeImp* m_lastChild;
    // Sibling links; setNamedItem clears both on an attribute it replaces.
    NodeImp* m_previous;
    NodeImp* m_next;
    DocumentImp* m_owner;
    // Stores interface pointers (Node*), not NodeImp pointers, and is handed out live by
    // getChildNodes.
    NodeListImp m_children;
    // CharacterDataT edits throw 7 when set, and NamedNodeMapImp::setNamedItem checks it on the
    // map's owner.
    bool m_readOnly;
    // Fixed at construction; NodeImp's base subobject may sit at a different address from the
    // interface base, so this pointer is the way back to the interface.
    Node* const m_self;

protected:
    NodeImp* CheckNewChild(Node* newChild) const;
    // Takes `child` away from its parent, if it has one.
    static void Detach(NodeImp& child);
    // Links `child` in before `ref` (at the end for null); room is reserved.
    void LinkBefore(NodeImp& child, NodeImp* ref);
    void Unlink(NodeImp& child);
    void MoveFragment(NodeImp& fragment, NodeImp* ref);
};

// Forwards the Node interface of implementation class I to NodeImp.
template <class I>
class NodeT : public I, public NodeImp
{
public:
    // static_cast<Node*>(this) picks the Node base of interface I, giving NodeImp the pointer that
    // SelfOf later returns for this node.
    NodeT(DocumentImp* owner, unsigned short type, const std::string& name)
        : NodeImp(static_cast<Node*>(this), owner, type, name)
    {
    }

    const std::string& getNodeValue() const override { return m_value; }
    void setNodeValue(const std::string& value) override { SetNodeValue(value); }
    const std::string& getNodeName() const override { return m_name; }
    unsigned short getNodeType() const override { return m_type; }
    // Each link getter goes through SelfOf, so a null link gives a null result.
    Node* getParentNode() const override { return SelfOf(m_parent); }
    // Returns the member list itself, so the caller sees later insertions and removals.
    NodeList* getChildNodes() override { return &m_children; }
    Node* getFirstChild() const override { return SelfOf(m_firstChild); }
    Node* getLastChild() const override { return SelfOf(m_lastChild); }
    Node* getPreviousSibling() const override { return SelfOf(m_previous); }
    Node* getNextSibling() const override { return SelfOf(m_next); }
    // Goes through the virtual AttributeMap, so an element answers with its own map.
    NamedNodeMap* getAttributes() override { return AttributeMap(); }
    Node* insertBefore(Node* newChild, Node* refChild) override { return InsertBefore(newChild, refChild); }
    Node* replaceChild(Node* newChild, Node* oldChild) override { return ReplaceChild(newChild, oldChild); }
    Node* removeChild(Node* oldChild) override { return RemoveChild(oldChild); }
    Node* appendChild(Node* newChild) override { return AppendChild(newChild); }
    bool hasChildNodes() const override { return m_firstChild != nullptr; }
    Node* cloneNode(bool deep) override { return CloneNode(deep); }
    Document* getOwnerDocument() const override { return OwnerDocument(); }
    // Always throws DOMException code 9, whatever the tree holds.
    void normalize() override { ThrowDOMException(9); }
    bool Release() override { return ReleaseNode(); }
};

class ElementImp : public NodeT<Element>
{
public:
    ElementImp(DocumentImp* owner, const std::string& tagName);
    ~ElementImp() override;

    const std::string& getTagName() const override { return m_name; }
    const std::string& getAttribute(const std::string& name) const override;
    void setAttribute(const std::string& name, const std::string& value) override;
    void removeAttribute(const std::string& name) override;
    Attr* getAttributeNode(const std::string& name) const override;
    Attr* setAttributeNode(Attr* attr) override;
    Attr* removeAttributeNode(Attr* attr) override;
    NodeList* getElementsByTagName(const std::string&) override { return nullptr; }

    NamedNodeMap* AttributeMap() override { return &m_attributes; }
    NodeImp* CloneShallow(DocumentImp* doc) const override;
    bool CloneAttributesTo(NodeImp& copy, DocumentImp* doc) const override;

    // setNamedItem on this map throws 3 for a node of a type other than the one given to its
    // constructor, and makes the element the parent of each node it accepts.
    NamedNodeMapImp m_attributes;
};

class AttrImp : public NodeT<Attr>
{
public:
    AttrImp(DocumentImp* owner, const std::string& name);

    const std::string& getName() const override { return m_name; }
    bool getSpecified() const override { return m_specified; }
    const std::string& getValue() const override { return m_value; }
    // Routed through SetNodeValue, the same path as setNodeValue.
    void setValue(const std::string& value) override { SetNodeValue(value); }

    NodeImp* CloneShallow(DocumentImp* doc) const override;

    bool m_specified;
};

// The character data operations; every change goes through SetNodeValue.
template <class I>
class CharacterDataT : public NodeT<I>
{
public:
    // The initial data goes straight into m_value, so construction does not pass through
    // SetNodeValue or any read-only check.
    CharacterDataT(DocumentImp* owner, unsigned short type, const std::string& name, const std::string& data)
        : NodeT<I>(owner, type, name)
    {
        this->m_value = data;
    }

    const std::string& getData() const override { return this->m_value; }
    void setData(const std::string& data) override { this->SetNodeValue(data); }
    // The length counts bytes of the stored string.
    unsigned getLength() const override { return static_cast<unsigned>(this->m_value.size()); }

    // The offset must index an existing byte (1 otherwise) and count must fit in what follows it
    // (2 otherwise). With "hello", offset 1 and count 3 give "ell", while count 5 throws 2. The
    // returned reference is to m_substring and is overwritten by the next call.
    const std::string& substringData(unsigned offset, unsigned count) override
    {
        const size_t length = this->m_value.size();
        if (offset >= length)
            ThrowDOMException(1);
        // Cannot underflow, since offset < length is already known here.
        if (count > length - offset)
            ThrowDOMException(2);
        m_substring = this->m_value.substr(offset, count);
        return m_substring;
    }

    void appendData(const std::string& arg) override
    {
        if (this->m_readOnly)
            ThrowDOMException(7);
        this->SetNodeValue(this->m_value + arg);
    }

    // The range check comes before the read-only check, so a bad offset on a read-only node
    // reports 1 rather than 7. On empty data every offset throws 1.
    void insertData(unsigned offset, const std::string& arg) override
    {
        if (offset >= this->m_value.size())
            ThrowDOMException(1);
        if (this->m_readOnly)
            ThrowDOMException(7);
        // Edits work on a copy, and only the finished string is passed to SetNodeValue.
        std::string value = this->m_value;
        value.insert(offset, arg);
        this->SetNodeValue(value);
    }

    void deleteData(unsigned offset, unsigned count) override
    {
        if (offset >= this->m_value.size())
            ThrowDOMException(1);
        if (this->m_readOnly)
            ThrowDOMException(7);
        std::string value = this->m_value;
        // std::string::erase stops at the end of the string, so with "hello", offset 3 and count
        // 10 the result is "hel".
        value.erase(offset, count);
        this->SetNodeValue(value);
    }

    // One change: the bytes from offset (up to count of them) give way to arg.
    void replaceData(unsigned offset, unsigned count, const std::string& arg) override
    {
        if (offset >= this->m_value.size())
            ThrowDOMException(1);
        if (this->m_readOnly)
            ThrowDOMException(7);
        std::string value = this->m_value;
        // The count is cut off at the end of the string in the same way: "hello" with offset 1,
        // count 2 and arg "EY" becomes "hEYlo".
        value.replace(offset, count, arg);
        this->SetNodeValue(value);
    }

protected:
    std::string m_substring; // the last substringData result
};

// splitText of text and CDATA nodes.
Text* SplitText(NodeImp& node, unsigned offset);

class TextImp : public CharacterDataT<Text>
{
public:
    TextImp(DocumentImp* owner, const std::string& data);
    // Text and CDATA sections share the free SplitText, which receives the node as its NodeImp.
    Text* splitText(unsigned offset) override { return SplitText(*this, offset); }
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

class CDATASectionImp : public CharacterDataT<CDATASection>
{
public:
    CDATASectionImp(DocumentImp* owner, const std::string& data);
    Text* splitText(unsigned offset) override { return SplitText(*this, offset); }
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

class CommentImp : public CharacterDataT<Comment>
{
public:
    CommentImp(DocumentImp* owner, const std::string& data);
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

class ProcessingInstructionImp : public NodeT<ProcessingInstruction>
{
public:
    ProcessingInstructionImp(DocumentImp* owner, const std::string& target, const std::string& data);

    // The target is stored as the node name and the data as its value.
    const std::string& getTarget() const override { return m_name; }
    const std::string& getData() const override { return m_value; }
    void setData(const std::string& data) override;
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

class DocumentFragmentImp : public NodeT<DocumentFragment>
{
public:
    explicit DocumentFragmentImp(DocumentImp* owner);
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

class EntityReferenceImp : public NodeT<EntityReference>
{
public:
    EntityReferenceImp(DocumentImp* owner, const std::string& name);
    NodeImp* CloneShallow(DocumentImp* doc) const override;
};

} // namespace xml_dom
