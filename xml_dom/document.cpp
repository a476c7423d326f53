/*
 * Implements the document node, which creates every kind of node bound to itself, counts its own
 * references and keeps its document element pointer in step with its children. Each create
 * operation goes through Make, so running out of memory yields null. The four tree operations call
 * into NodeImp, whose checks call back into AllowsChild and AllowsFragment here, and then rescan
 * the children. Cloning builds a separate document; loadXML and getXml hand the tree to the parser
 * and the composer.
 */
#include "xml_dom/document.h"

#include "xml_dom/composer.h"
#include "xml_dom/parser.h"

#include <new>
#include <utility>

namespace xml_dom
{

bool DOMImplementationImp::hasFeature(const std::string& feature, const std::string& version) const
{
    return feature == "xml" && version == "1.0";
}

// The count starts at 1 for the caller of CreateDocument, and the document passes itself as its
// own owner.
DocumentImp::DocumentImp()
    : NodeT<Document>(this, DOCUMENT_NODE, "#document"), m_doctype(nullptr), m_documentElement(nullptr), m_refs(1)
{
    m_xml.reserve(512);
}

DocumentImp::~DocumentImp()
{
    // The children go while the document is still whole.
    RemoveAllChildren();
}

void DocumentImp::RemoveAllChildren()
{
    // The pointers are cleared after the children are gone, so getDocumentElement never hands out
    // a destroyed element.
    DestroyChildren();
    m_documentElement = nullptr;
    m_doctype = nullptr;
}

void DocumentImp::AddRef()
{
    m_refs.fetch_add(1);
}

bool DocumentImp::ReleaseNode()
{
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // deletes: with a count of 2 the first call returns false and the second destroys.
    if (m_refs.fetch_sub(1) != 1)
        return false;
    delete this;
    return true;
}

Element* DocumentImp::getDocumentElement() const
{
    return m_documentElement;
}

// --- creation -------------------------------------------------------------------------

namespace
{

// Null when memory fails, whether for the node or for its strings.
template <class T, class... Args>
T* Make(Args&&... args)
{
    // Only bad_alloc is turned into null; any other exception from a constructor passes through.
    try
    {
        return new T(std::forward<Args>(args)...);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

} // namespace

Element* DocumentImp::createElement(const std::string& tagName)
{
    return Make<ElementImp>(this, tagName);
}

DocumentFragment* DocumentImp::createDocumentFragment()
{
    return Make<DocumentFragmentImp>(this);
}

Text* DocumentImp::createTextNode(const std::string& data)
{
    return Make<TextImp>(this, data);
}

Comment* DocumentImp::createComment(const std::string& data)
{
    return Make<CommentImp>(this, data);
}

CDATASection* DocumentImp::createCDATASection(const std::string& data)
{
    if (data.find("]]>") != std::string::npos)
        ThrowDOMException(5);
    return Make<CDATASectionImp>(this, data);
}

ProcessingInstruction* DocumentImp::createProcessingInstruction(const std::string& target, const std::string& data)
{
    return Make<ProcessingInstructionImp>(this, target, data);
}

Attr* DocumentImp::createAttribute(const std::string& name)
{
    return Make<AttrImp>(this, name);
}

EntityReference* DocumentImp::createEntityReference(const std::string& name)
{
    return Make<EntityReferenceImp>(this, name);
}

// --- tree -------------------------------------------------------------------------------

bool DocumentImp::AllowsChild(const NodeImp& child) const
{
    // Takes at most one element and one doctype, and any number of processing instructions and
    // comments; text and every other kind are refused.
    switch (child.m_type)
    {
    case ELEMENT_NODE:
        return m_documentElement == nullptr;
    case DOCUMENT_TYPE_NODE:
        return m_doctype == nullptr;
    case PROCESSING_INSTRUCTION_NODE:
    case COMMENT_NODE:
        return true;
    default:
        return false;
    }
}

// A fragment may bring at most one element, and only while there is none.
bool DocumentImp::AllowsFragment(const NodeImp& fragment) const
{
    // The element already present counts too: with a document element in place, a fragment holding
    // a comment and an element reaches 2 and is refused.
    unsigned elements = m_documentElement != nullptr ? 1 : 0;
    for (const NodeImp* c = fragment.m_firstChild; c != nullptr; c = c->m_next)
    {
        if (c->m_type == ELEMENT_NODE)
            ++elements;
        else if (c->m_type != PROCESSING_INSTRUCTION_NODE && c->m_type != COMMENT_NODE)
            return false;
    }
    return elements <= 1;
}

void DocumentImp::TrackDocumentElement()
{
    // Rebuilt from the children rather than adjusted, so every kind of change ends with the first
    // element child, or null when there is none.
    m_documentElement = nullptr;
    for (NodeImp* c = m_firstChild; c != nullptr; c = c->m_next)
    {
        if (c->m_type == ELEMENT_NODE)
        {
            m_documentElement = static_cast<ElementImp*>(c);
            break;
        }
    }
}

Node* DocumentImp::AppendChild(Node* newChild)
{
    Node* result = NodeImp::AppendChild(newChild);
    TrackDocumentElement();
    return result;
}

Node* DocumentImp::InsertBefore(Node* newChild, Node* refChild)
{
    Node* result = NodeImp::InsertBefore(newChild, refChild);
    TrackDocumentElement();
    return result;
}

Node* DocumentImp::RemoveChild(Node* oldChild)
{
    Node* result = NodeImp::RemoveChild(oldChild);
    TrackDocumentElement();
    return result;
}

Node* DocumentImp::ReplaceChild(Node* newChild, Node* oldChild)
{
    Node* result = NodeImp::ReplaceChild(newChild, oldChild);
    TrackDocumentElement();
    return result;
}

NodeImp* DocumentImp::CloneShallow(DocumentImp*) const
{
    return Make<DocumentImp>();
}

// A new document; with deep, clones of the children owned by it.
Node* DocumentImp::CloneNode(bool deep)
{
    // The clones are created by the new document, so they pass the owner check when appended; a
    // null clone or a throw releases the copy with the clones appended so far.
    DocumentImp* copy = Make<DocumentImp>();
    if (copy == nullptr)
        return nullptr;
    try
    {
        for (const NodeImp* c = m_firstChild; deep && c != nullptr; c = c->m_next)
        {
            NodeImp* childCopy = c->CloneInto(copy, true);
            if (childCopy == nullptr)
            {
                copy->ReleaseNode();
                return nullptr;
            }
            try
            {
                copy->AppendChild(childCopy->m_self);
            }
            catch (...)
            {
                // The clone is not yet in the copy's tree, so it is released on its own.
                childCopy->ReleaseNode();
                throw;
            }
        }
    }
    catch (...)
    {
        copy->ReleaseNode();
        throw;
    }
    return copy;
}

// --- text -------------------------------------------------------------------------------

const std::string& DocumentImp::getXml()
{
    // Recomposed on each call, so the text reflects the tree as it is now and overwrites the
    // previous result.
    ComposeDocumentXml(*this, m_xml);
    return m_xml;
}

bool DocumentImp::loadXML(const std::string& text)
{
    // The old children are destroyed before parsing starts, so they are gone even when the parse
    // throws.
    RemoveAllChildren();
    XmlDocParser parser(*this, text.c_str());
    parser.Parse();
    return true;
}

} // namespace xml_dom

xml_dom::Document* CreateDocument()
{
    try
    {
        return new xml_dom::DocumentImp();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
