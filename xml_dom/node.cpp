/*
 * Builds the tree shared by all node kinds: NodeImp keeps each node's name, value, type, parent
 * and sibling links, with a child list updated alongside the links. Insertions run CheckNewChild
 * first, then detach the new child from any old parent, then link it; a fragment is emptied into
 * the target instead of being inserted. A node owns its children and destroys them with itself.
 * Cloning asks the target document to create each copy, so allocation failure shows as null.
 */
#include "xml_dom/node.h"

#include "xml_dom/document.h"

#include <new>

namespace xml_dom
{

// --- NodeImp ------------------------------------------------------------------

NodeImp::NodeImp(Node* self, DocumentImp* owner, unsigned short type, const std::string& name)
    : m_name(name), m_type(type), m_parent(nullptr), m_firstChild(nullptr), m_lastChild(nullptr), m_previous(nullptr),
      m_next(nullptr), m_owner(owner), m_readOnly(false), m_self(self)
{
}

NodeImp::~NodeImp()
{
    DestroyChildren();
}

NodeImp* NodeImp::Of(Node* node)
{
    return dynamic_cast<NodeImp*>(node);
}

Document* NodeImp::OwnerDocument() const
{
    return m_owner;
}

void NodeImp::DestroyChildren()
{
    // This node's links and list are emptied before any child is deleted, and each child's links
    // are cut before it goes, so a child being deleted no longer points at this node or its
    // siblings.
    NodeImp* child = m_firstChild;
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    m_children.Clear();
    while (child != nullptr)
    {
        NodeImp* next = child->m_next;
        child->m_parent = nullptr;
        child->m_previous = nullptr;
        child->m_next = nullptr;
        delete child;
        child = next;
    }
}

void NodeImp::SetNodeValue(const std::string& value)
{
    // Elements, documents, fragments and entity references throw 7, as does any read-only node;
    // CDATA text holding ]]> throws 5; any other kind takes the value as given.
    if (m_readOnly)
        ThrowDOMException(7);
    switch (m_type)
    {
    case ELEMENT_NODE:
    case DOCUMENT_NODE:
    case DOCUMENT_FRAGMENT_NODE:
    case ENTITY_REFERENCE_NODE:
        ThrowDOMException(7);
    case CDATA_SECTION_NODE:
        if (value.find("]]>") != std::string::npos)
            ThrowDOMException(5);
        break;
    default:
        break;
    }
    m_value = value;
}

NamedNodeMap* NodeImp::AttributeMap()
{
    return nullptr;
}

bool NodeImp::AllowsChild(const NodeImp& child) const
{
    // Elements, fragments and entity references take content nodes; an attribute takes only text
    // and entity references; every other kind, text included, takes no children.
    switch (m_type)
    {
    case ELEMENT_NODE:
    case DOCUMENT_FRAGMENT_NODE:
    case ENTITY_REFERENCE_NODE:
        switch (child.m_type)
        {
        case ELEMENT_NODE:
        case TEXT_NODE:
        case COMMENT_NODE:
        case PROCESSING_INSTRUCTION_NODE:
        case CDATA_SECTION_NODE:
        case ENTITY_REFERENCE_NODE:
            return true;
        default:
            return false;
        }
    case ATTRIBUTE_NODE:
        return child.m_type == TEXT_NODE || child.m_type == ENTITY_REFERENCE_NODE;
    default:
        return false;
    }
}

// A fragment is taken by moving its children: each must be allowed here.
bool NodeImp::AllowsFragment(const NodeImp& fragment) const
{
    for (const NodeImp* c = fragment.m_firstChild; c != nullptr; c = c->m_next)
        if (!AllowsChild(*c))
            return false;
    return true;
}

// The checks every insertion makes before it changes anything.
NodeImp* NodeImp::CheckNewChild(Node* newChild) const
{
    // The order fixes the code a bad call gets: null gives 3, a foreign node 4, the target or an
    // ancestor 3, a disallowed kind 3, another document 4, and read-only last 7.
    if (newChild == nullptr)
        ThrowDOMException(3);
    NodeImp* child = Of(newChild);
    if (child == nullptr)
        ThrowDOMException(4);
    // The walk starts at this node, so a node cannot become its own child.
    for (const NodeImp* a = this; a != nullptr; a = a->m_parent)
        if (a == child)
            ThrowDOMException(3);
    if (child->m_type == DOCUMENT_FRAGMENT_NODE ? !AllowsFragment(*child) : !AllowsChild(*child))
        ThrowDOMException(3);
    if (child->m_owner != m_owner)
        ThrowDOMException(4);
    if (m_readOnly)
        ThrowDOMException(7);
    return child;
}

void NodeImp::Detach(NodeImp& child)
{
    // Goes through the parent's virtual RemoveChild, so a document losing a child this way still
    // updates its document element.
    if (child.m_parent != nullptr)
        child.m_parent->RemoveChild(child.m_self);
}

void NodeImp::LinkBefore(NodeImp& child, NodeImp* ref)
{
    // A null ref appends; otherwise the child goes right before ref, which must already be a child
    // here, and the list entry is put at ref's index.
    child.m_parent = this;
    child.m_next = ref;
    if (ref == nullptr)
    {
        child.m_previous = m_lastChild;
        if (m_lastChild != nullptr)
            m_lastChild->m_next = &child;
        else
            m_firstChild = &child;
        m_lastChild = &child;
        m_children.PushBack(child.m_self);
        return;
    }
    child.m_previous = ref->m_previous;
    if (ref->m_previous != nullptr)
        ref->m_previous->m_next = &child;
    else
        m_firstChild = &child;
    ref->m_previous = &child;
    m_children.Insert(m_children.IndexOf(ref->m_self), child.m_self);
}

void NodeImp::Unlink(NodeImp& child)
{
    const size_t index = m_children.IndexOf(child.m_self);
    if (index != NodeListImp::npos)
        m_children.Erase(index);
    // The neighbours are joined around the child, and the first or last pointer moves when the
    // child sits at an end; with a single child both become null.
    if (child.m_previous != nullptr)
        child.m_previous->m_next = child.m_next;
    else
        m_firstChild = child.m_next;
    if (child.m_next != nullptr)
        child.m_next->m_previous = child.m_previous;
    else
        m_lastChild = child.m_previous;
    child.m_parent = nullptr;
    child.m_previous = nullptr;
    child.m_next = nullptr;
}

void NodeImp::MoveFragment(NodeImp& fragment, NodeImp* ref)
{
    // Each child is taken from the front and put before the same ref, which keeps the order:
    // fragment P, Q before R gives P, Q, R. The fragment ends empty but still exists.
    m_children.Reserve(fragment.m_children.Size());
    while (fragment.m_firstChild != nullptr)
    {
        NodeImp& child = *fragment.m_firstChild;
        fragment.Unlink(child);
        LinkBefore(child, ref);
    }
}

Node* NodeImp::AppendChild(Node* newChild)
{
    NodeImp* child = CheckNewChild(newChild);
    // The fragment itself is returned, now without children.
    if (child->m_type == DOCUMENT_FRAGMENT_NODE)
    {
        MoveFragment(*child, nullptr);
        return newChild;
    }
    // Reserve runs before Detach, so a throw from it leaves the child where it was.
    m_children.Reserve(1);
    Detach(*child);
    LinkBefore(*child, nullptr);
    return newChild;
}

Node* NodeImp::InsertBefore(Node* newChild, Node* refChild)
{
    NodeImp* child = CheckNewChild(newChild);
    if (refChild == nullptr)
        return AppendChild(newChild);
    NodeImp* ref = Of(refChild);
    if (ref == nullptr || ref->m_parent != this)
        ThrowDOMException(8);
    if (child == ref)
        return newChild;
    if (child->m_type == DOCUMENT_FRAGMENT_NODE)
    {
        MoveFragment(*child, ref);
        return newChild;
    }
    m_children.Reserve(1);
    Detach(*child);
    LinkBefore(*child, ref);
    return newChild;
}

Node* NodeImp::RemoveChild(Node* oldChild)
{
    NodeImp* child = Of(oldChild);
    if (child == nullptr || child->m_parent != this)
        ThrowDOMException(8);
    Unlink(*child);
    return oldChild;
}

Node* NodeImp::ReplaceChild(Node* newChild, Node* oldChild)
{
    NodeImp* old = Of(oldChild);
    if (old == nullptr || old->m_parent != this)
        ThrowDOMException(8);
    if (newChild == oldChild)
        return oldChild;
    // The new child goes in after the old one, then the old one leaves: A, B, C with B replaced by
    // X becomes A, B, X, C, then A, X, C. When B is last, X is appended.
    InsertBefore(newChild, SelfOf(old->m_next));
    RemoveChild(oldChild);
    return oldChild;
}

bool NodeImp::ReleaseNode()
{
    if (m_parent != nullptr)
        return false;
    delete this;
    return true;
}

bool NodeImp::CloneAttributesTo(NodeImp&, DocumentImp*) const
{
    return true;
}

Node* NodeImp::CloneNode(bool deep)
{
    return SelfOf(CloneInto(m_owner, deep));
}

NodeImp* NodeImp::CloneInto(DocumentImp* doc, bool deep) const
{
    // The copy comes from doc's create operations, so it belongs to doc; a null here or from any
    // attribute or child clone releases the partial copy and gives null, and a throw releases it
    // and passes on.
    NodeImp* copy = CloneShallow(doc);
    if (copy == nullptr)
        return nullptr;
    try
    {
        bool complete = CloneAttributesTo(*copy, doc);
        for (const NodeImp* c = m_firstChild; complete && deep && c != nullptr; c = c->m_next)
        {
            NodeImp* childCopy = c->CloneInto(doc, true);
            if (childCopy == nullptr)
            {
                complete = false;
                break;
            }
            try
            {
                copy->AppendChild(childCopy->m_self);
            }
            catch (...)
            {
                // The clone is not yet linked, so releasing the copy would not reach it.
                childCopy->ReleaseNode();
                throw;
            }
        }
        if (!complete)
        {
            copy->ReleaseNode();
            return nullptr;
        }
    }
    catch (...)
    {
        copy->ReleaseNode();
        throw;
    }
    return copy;
}

// --- ElementImp -------------------------------------------------------------------

ElementImp::ElementImp(DocumentImp* owner, const std::string& tagName)
    : NodeT<Element>(owner, ELEMENT_NODE, tagName), m_attributes(ATTRIBUTE_NODE, this)
{
}

ElementImp::~ElementImp()
{
    m_attributes.Clear();
}

const std::string& ElementImp::getAttribute(const std::string& name) const
{
    // A static empty string, so the returned reference stays valid when the attribute is absent.
    static const std::string kEmpty;
    const NodeImp* attr = m_attributes.Find(name);
    return attr != nullptr ? attr->m_value : kEmpty;
}

void ElementImp::setAttribute(const std::string& name, const std::string& value)
{
    if (m_readOnly)
        ThrowDOMException(7);
    // A new attribute node each time; it replaces any of the same name, and the replaced one is
    // released here rather than returned. On a throw the new node is released before the exception
    // passes on.
    Attr* attr = m_owner->createAttribute(name);
    if (attr == nullptr)
        ThrowDOMException(501);
    Node* replaced = nullptr;
    try
    {
        static_cast<AttrImp*>(attr)->m_value = value;
        replaced = m_attributes.setNamedItem(attr);
    }
    catch (...)
    {
        attr->Release();
        throw;
    }
    if (replaced != nullptr)
        replaced->Release();
}

void ElementImp::removeAttribute(const std::string& name)
{
    if (m_readOnly)
        ThrowDOMException(7);
    // removeNamedItem throws 8 when the name is absent, so Release only runs on an attribute that
    // was present.
    m_attributes.removeNamedItem(name)->Release();
}

Attr* ElementImp::getAttributeNode(const std::string& name) const
{
    NodeImp* attr = m_attributes.Find(name);
    return attr != nullptr ? static_cast<AttrImp*>(attr) : nullptr;
}

Attr* ElementImp::setAttributeNode(Attr* attr)
{
    if (m_readOnly)
        ThrowDOMException(7);
    NodeImp* a = Of(attr);
    // A null attribute or one that already has a parent gives 10; one from another implementation
    // or document gives 4.
    if (attr == nullptr || (a != nullptr && a->m_parent != nullptr))
        ThrowDOMException(10);
    if (a == nullptr || a->m_owner != m_owner)
        ThrowDOMException(4);
    Node* replaced = m_attributes.setNamedItem(attr);
    return replaced != nullptr ? static_cast<AttrImp*>(Of(replaced)) : nullptr;
}

// Removes exactly the given attribute node.
Attr* ElementImp::removeAttributeNode(Attr* attr)
{
    if (m_readOnly)
        ThrowDOMException(7);
    if (attr == nullptr)
        ThrowDOMException(8);
    // Another attribute of the same name on this element counts as not found: the map entry must
    // be this very node.
    if (m_attributes.Find(attr->getName()) != Of(attr))
        ThrowDOMException(8);
    m_attributes.removeNamedItem(attr->getName());
    return attr;
}

NodeImp* ElementImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<ElementImp*>(doc->createElement(m_name));
}

bool ElementImp::CloneAttributesTo(NodeImp& copy, DocumentImp* doc) const
{
    ElementImp& element = static_cast<ElementImp&>(copy);
    // Each attribute is cloned deep, with its children, and set on the copy; a null clone stops
    // with false, and CloneInto then releases the copy.
    for (unsigned i = 0; i < m_attributes.getLength(); ++i)
    {
        NodeImp* attrCopy = m_attributes.ItemImp(i)->CloneInto(doc, true);
        if (attrCopy == nullptr)
            return false;
        try
        {
            element.setAttributeNode(static_cast<AttrImp*>(attrCopy));
        }
        catch (...)
        {
            attrCopy->ReleaseNode();
            throw;
        }
    }
    return true;
}

// --- AttrImp ------------------------------------------------------------------------

// No document type declares defaults here, so every attribute counts as given.
AttrImp::AttrImp(DocumentImp* owner, const std::string& name)
    : NodeT<Attr>(owner, ATTRIBUTE_NODE, name), m_specified(true)
{
}

NodeImp* AttrImp::CloneShallow(DocumentImp* doc) const
{
    // Value and specified flag are copied along with the name; running out of memory for the value
    // releases the new node and gives null.
    AttrImp* copy = static_cast<AttrImp*>(doc->createAttribute(m_name));
    if (copy != nullptr)
    {
        try
        {
            copy->m_value = m_value;
        }
        catch (const std::bad_alloc&)
        {
            copy->ReleaseNode();
            return nullptr;
        }
        copy->m_specified = m_specified;
    }
    return copy;
}

// --- character data -------------------------------------------------------------

Text* SplitText(NodeImp& node, unsigned offset)
{
    if (node.m_readOnly)
        ThrowDOMException(7);
    // The offset must fall inside the text: "hello" at 2 leaves "he" here and puts "llo" in a new
    // node; at 0 this node ends empty; at 5 it throws 1.
    if (offset >= node.m_value.size())
        ThrowDOMException(1);
    Text* rest = node.m_owner->createTextNode(node.m_value.substr(offset));
    if (rest == nullptr)
        ThrowDOMException(501);
    // Without a parent the new node is returned unattached; with one it goes right after this
    // node.
    if (node.m_parent != nullptr)
    {
        try
        {
            node.m_parent->InsertBefore(rest, NodeImp::SelfOf(node.m_next));
        }
        catch (...)
        {
            rest->Release();
            throw;
        }
    }
    // The text is cut only after the insertion succeeded, so a failure leaves it whole.
    node.m_value.resize(offset);
    return rest;
}

TextImp::TextImp(DocumentImp* owner, const std::string& data) : CharacterDataT<Text>(owner, TEXT_NODE, "#text", data) {}

NodeImp* TextImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<TextImp*>(doc->createTextNode(m_value));
}

CDATASectionImp::CDATASectionImp(DocumentImp* owner, const std::string& data)
    : CharacterDataT<CDATASection>(owner, CDATA_SECTION_NODE, "#cdata-section", data)
{
}

NodeImp* CDATASectionImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<CDATASectionImp*>(doc->createCDATASection(m_value));
}

CommentImp::CommentImp(DocumentImp* owner, const std::string& data)
    : CharacterDataT<Comment>(owner, COMMENT_NODE, "#comment", data)
{
}

NodeImp* CommentImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<CommentImp*>(doc->createComment(m_value));
}

// --- other nodes --------------------------------------------------------------------

ProcessingInstructionImp::ProcessingInstructionImp(DocumentImp* owner, const std::string& target,
                                                   const std::string& data)
    : NodeT<ProcessingInstruction>(owner, PROCESSING_INSTRUCTION_NODE, target)
{
    m_value = data;
}

void ProcessingInstructionImp::setData(const std::string& data)
{
    if (m_readOnly)
        ThrowDOMException(7);
    m_value = data;
}

NodeImp* ProcessingInstructionImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<ProcessingInstructionImp*>(doc->createProcessingInstruction(m_name, m_value));
}

DocumentFragmentImp::DocumentFragmentImp(DocumentImp* owner)
    : NodeT<DocumentFragment>(owner, DOCUMENT_FRAGMENT_NODE, "#document-fragment")
{
}

NodeImp* DocumentFragmentImp::CloneShallow(DocumentImp* doc) const
{
    return static_cast<DocumentFragmentImp*>(doc->createDocumentFragment());
}

EntityReferenceImp::EntityReferenceImp(DocumentImp* owner, const std::string& name)
    : NodeT<EntityReference>(owner, ENTITY_REFERENCE_NODE, name)
{
    // Read-only from creation, so its value cannot be set and nothing can be inserted into it.
    m_readOnly = true;
}

NodeImp* EntityReferenceImp::CloneShallow(DocumentImp* doc) const
{
    EntityReferenceImp* copy = static_cast<EntityReferenceImp*>(doc->createEntityReference(m_name));
    if (copy != nullptr)
    {
        try
        {
            copy->m_value = m_value;
        }
        catch (const std::bad_alloc&)
        {
            copy->ReleaseNode();
            return nullptr;
        }
    }
    return copy;
}

} // namespace xml_dom
