/*
 * Exercises the xml_dom node tree through gtest cases. Documents come from CreateDocument and
 * nodes from the document's create methods. Each case checks tree links, DOMException codes and
 * the results of Release. Helpers in the anonymous namespace wrap the calls: DocumentPtr releases
 * a document at scope end, and CodeOf turns a thrown DOMException into its numeric code.
 * ChildNames and AttributeNames read names in order, and ChildNames cross-checks the two ways of
 * walking the children. Nodes left outside the tree are released by the test that made them, while
 * inserted nodes are left for the document to free.
 */
#include "xml_dom/dom.h"
#include "xml_dom/DOMException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace xml_dom;

namespace
{

// Frees a document however many references a test added with AddRef. Release is repeated until it
// reports that this call freed the object, so an extra reference left by a test does not keep the
// tree alive.
struct DocumentDeleter
{
    void operator()(Document* d) const
    {
        while (!d->Release())
        {
        }
    }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

// Records a failed creation as a test failure but still returns the pointer, null included.
DocumentPtr NewDocument()
{
    DocumentPtr doc(CreateDocument());
    EXPECT_NE(doc, nullptr);
    return doc;
}

// Runs f and returns the code of the DOMException it throws, or 0 when it returns normally.
// Comparing the result with a nonzero code therefore both demands a throw and checks which one.
// Exceptions of any other type pass through, and gtest reports them as failures.
template <class F>
unsigned short CodeOf(F f)
{
    try
    {
        f();
    }
    catch (const DOMException& e)
    {
        return e.code;
    }
    return 0;
}

// Collects child names by following the sibling links from the first child. It then checks that
// getChildNodes reports the same length and the same name at each index. The loop stops at the
// smaller count, so a length mismatch gives one failure instead of reading past either list.
std::vector<std::string> ChildNames(Node* parent)
{
    std::vector<std::string> names;
    for (Node* c = parent->getFirstChild(); c != nullptr; c = c->getNextSibling())
        names.push_back(c->getNodeName());
    // The child list and the sibling links agree.
    NodeList* list = parent->getChildNodes();
    EXPECT_EQ(list->getLength(), names.size());
    for (unsigned i = 0; i < list->getLength() && i < names.size(); ++i)
        EXPECT_EQ(list->item(i)->getNodeName(), names[i]);
    return names;
}

// Reads attribute names by index, which gives the order kept by the element's attribute map, not
// the order of the setAttribute calls.
std::vector<std::string> AttributeNames(Element* e)
{
    std::vector<std::string> names;
    NamedNodeMap* map = e->getAttributes();
    for (unsigned i = 0; i < map->getLength(); ++i)
        names.push_back(map->item(i)->getNodeName());
    return names;
}

} // namespace

// A new document is empty, is its own owner document and has no attribute map. After AddRef, the
// first Release returns false because the creation reference remains, and the last Release returns
// true.
TEST(DomDocument, NewDocumentAndReferences)
{
    Document* doc = CreateDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getNodeType(), DOCUMENT_NODE);
    EXPECT_EQ(doc->getNodeName(), "#document");
    EXPECT_EQ(doc->getNodeValue(), "");
    EXPECT_FALSE(doc->hasChildNodes());
    EXPECT_EQ(doc->getDocumentElement(), nullptr);
    EXPECT_EQ(doc->getDoctype(), nullptr);
    EXPECT_EQ(doc->getOwnerDocument(), doc);
    EXPECT_EQ(doc->getAttributes(), nullptr);
    doc->AddRef();
    EXPECT_FALSE(doc->Release());
    EXPECT_EQ(doc->getNodeName(), "#document"); // still alive
    EXPECT_TRUE(doc->Release());
}

// The document accepts one element, and comments and processing instructions in any position. It
// refuses text, null and a second element with code 3.
TEST(DomDocument, ChildRules)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    EXPECT_EQ(doc->appendChild(root), root);
    EXPECT_EQ(doc->getDocumentElement(), root);

    Element* second = doc->createElement("second");
    EXPECT_EQ(CodeOf([&] { doc->appendChild(second); }), 3);
    EXPECT_NO_THROW(doc->appendChild(doc->createComment("c")));
    // A processing instruction inserted before the document element goes first, giving the order
    // pi, root, #comment.
    EXPECT_NO_THROW(doc->insertBefore(doc->createProcessingInstruction("pi", "d"), root));
    Text* text = doc->createTextNode("t");
    EXPECT_EQ(CodeOf([&] { doc->appendChild(text); }), 3);
    EXPECT_EQ(CodeOf([&] { doc->appendChild(nullptr); }), 3);
    EXPECT_EQ(ChildNames(doc.get()), (std::vector<std::string>{"pi", "root", "#comment"}));

    // Replacing the document element by another element inserts first: refused.
    EXPECT_EQ(CodeOf([&] { doc->replaceChild(second, root); }), 3);
    EXPECT_EQ(doc->getDocumentElement(), root);
    // After removeChild the node has no parent, so the caller's Release frees it; text was never
    // inserted and is freed the same way.
    EXPECT_EQ(doc->removeChild(root), root);
    EXPECT_EQ(doc->getDocumentElement(), nullptr);
    doc->appendChild(second);
    EXPECT_EQ(doc->getDocumentElement(), second);
    EXPECT_TRUE(root->Release());
    EXPECT_TRUE(text->Release());

    // Children allowed under an element, an attribute and a text.
    Element* e = doc->createElement("e");
    second->appendChild(e);
    for (Node* n : std::vector<Node*>{doc->createTextNode("x"), doc->createCDATASection("y"), doc->createComment("z"),
                                      doc->createEntityReference("ent"), doc->createProcessingInstruction("p", "q"),
                                      doc->createElement("f")})
        EXPECT_NO_THROW(e->appendChild(n)) << n->getNodeName();
    // An element takes no attribute as a child: appending one is refused with code 3. An attribute
    // in turn takes text but not an element.
    Attr* attr = doc->createAttribute("a");
    EXPECT_EQ(CodeOf([&] { e->appendChild(attr); }), 3);
    Element* x = doc->createElement("x");
    EXPECT_EQ(CodeOf([&] { attr->appendChild(x); }), 3);
    EXPECT_TRUE(x->Release());
    EXPECT_NO_THROW(attr->appendChild(doc->createTextNode("v")));
    // t is the first child of e, the text x; text takes no children, so even a comment is refused
    // with code 3.
    Node* t = e->getFirstChild();
    Comment* c = doc->createComment("c");
    EXPECT_EQ(CodeOf([&] { t->appendChild(c); }), 3);
    EXPECT_TRUE(attr->Release());
    EXPECT_TRUE(c->Release());
}

// Nodes from another document are refused with code 4. Appending a node to itself or to any of its
// descendants is refused with code 3, by appendChild and by insertBefore with a null reference
// alike, and a keeps its single child b.
TEST(DomDocument, WrongDocumentAndCycles)
{
    DocumentPtr doc = NewDocument();
    DocumentPtr other = NewDocument();
    Element* a = doc->createElement("a");
    doc->appendChild(a);
    Element* foreign = other->createElement("f");
    EXPECT_EQ(CodeOf([&] { a->appendChild(foreign); }), 4);
    EXPECT_TRUE(foreign->Release());

    Element* b = doc->createElement("b");
    Element* c = doc->createElement("c");
    a->appendChild(b);
    b->appendChild(c);
    EXPECT_EQ(CodeOf([&] { a->appendChild(a); }), 3);
    EXPECT_EQ(CodeOf([&] { c->appendChild(a); }), 3);
    EXPECT_EQ(CodeOf([&] { c->insertBefore(b, nullptr); }), 3);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"b"}));
}

TEST(DomNode, RemoveChildKeepsTheLinks)
{
    DocumentPtr doc = NewDocument();
    Element* p = doc->createElement("p");
    doc->appendChild(p);
    Element* first = doc->createElement("first");
    Element* middle = doc->createElement("middle");
    Element* last = doc->createElement("last");
    p->appendChild(first);
    p->appendChild(middle);
    p->appendChild(last);
    EXPECT_EQ(middle->getParentNode(), p);
    // Release on a node that still has a parent returns false and the node stays in the tree; once
    // removeChild detaches it, the next Release frees it.
    EXPECT_FALSE(middle->Release()); // in the tree

    // Removing the middle of three children links first and last to each other and clears the
    // removed node's parent and sibling links. Removing it a second time gives code 8.
    EXPECT_EQ(p->removeChild(middle), middle);
    EXPECT_EQ(first->getNextSibling(), last);
    EXPECT_EQ(last->getPreviousSibling(), first);
    EXPECT_EQ(p->getFirstChild(), first);
    EXPECT_EQ(p->getLastChild(), last);
    EXPECT_EQ(middle->getParentNode(), nullptr);
    EXPECT_EQ(middle->getNextSibling(), nullptr);
    EXPECT_EQ(middle->getPreviousSibling(), nullptr);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(CodeOf([&] { p->removeChild(middle); }), 8);
    EXPECT_TRUE(middle->Release());

    // Removing an only child leaves the parent with null first and last child. Asking the child
    // list for an index past its end gives null rather than a throw.
    Element* only = doc->createElement("only");
    Element* q = doc->createElement("q");
    p->appendChild(q);
    q->appendChild(only);
    q->removeChild(only);
    EXPECT_EQ(q->getFirstChild(), nullptr);
    EXPECT_EQ(q->getLastChild(), nullptr);
    EXPECT_FALSE(q->hasChildNodes());
    EXPECT_TRUE(only->Release());
    EXPECT_EQ(p->getChildNodes()->item(5), nullptr);
}

// insertBefore with a null reference appends to the end. A reference that is not a child of p
// gives code 8, as does replaceChild with an old child that is not a child. replaceChild returns
// the replaced node detached, so its Release frees it.
TEST(DomNode, InsertBeforeAndReplace)
{
    DocumentPtr doc = NewDocument();
    Element* p = doc->createElement("p");
    doc->appendChild(p);
    Element* b = doc->createElement("b");
    p->appendChild(b);
    p->insertBefore(doc->createElement("a"), b);
    p->insertBefore(doc->createElement("c"), nullptr);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"a", "b", "c"}));
    Element* stray = doc->createElement("stray");
    Element* x = doc->createElement("x");
    EXPECT_EQ(CodeOf([&] { p->insertBefore(x, stray); }), 8);
    EXPECT_EQ(p->replaceChild(x, b), b);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"a", "x", "c"}));
    EXPECT_EQ(b->getParentNode(), nullptr);
    EXPECT_EQ(CodeOf([&] { p->replaceChild(stray, b); }), 8);
    EXPECT_TRUE(b->Release());
    EXPECT_TRUE(stray->Release());
}

// A node that already has a parent leaves it before it is inserted
// elsewhere, so that it is never in two child lists.
TEST(DomNode, InsertingAnAttachedNodeMovesIt)
{
    DocumentPtr doc = NewDocument();
    Element* root = doc->createElement("root");
    doc->appendChild(root);
    Element* a = doc->createElement("a");
    Element* b = doc->createElement("b");
    root->appendChild(a);
    root->appendChild(b);
    Element* c = doc->createElement("c");
    Element* d = doc->createElement("d");
    a->appendChild(c);
    a->appendChild(d);

    b->appendChild(c);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"d"}));
    EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"c"}));
    EXPECT_EQ(c->getParentNode(), b);
    EXPECT_EQ(d->getPreviousSibling(), nullptr);

    a->insertBefore(c, d);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"c", "d"}));
    EXPECT_FALSE(b->hasChildNodes());
    // Appending a node to its own parent moves it to the end of that parent's list instead of
    // refusing it.
    root->appendChild(a); // to the end of its own parent
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b", "a"}));
    // Moving within one parent: d goes before c, and insertBefore(d, d) leaves the order as it
    // was.
    a->insertBefore(d, c);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"d", "c"}));
    a->insertBefore(d, d);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"d", "c"}));

    // The document takes no element while it has one, its own included.
    Comment* first = doc->createComment("first");
    doc->insertBefore(first, nullptr);
    // Both calls are refused with code 3. The document keeps root as first child and as document
    // element, with the comment last.
    EXPECT_EQ(CodeOf([&] { doc->insertBefore(root, first); }), 3);
    EXPECT_EQ(CodeOf([&] { doc->appendChild(root); }), 3);
    EXPECT_EQ(doc->getFirstChild(), root);
    EXPECT_EQ(doc->getLastChild(), first);
    EXPECT_EQ(doc->getDocumentElement(), root);
}

// Inserting a fragment inserts its children in their order at the reference position and returns
// the fragment itself, now empty. The fragment can be filled again. A fragment holding elements is
// refused with code 3 by a document that already has an element. The fragment is never in the
// tree, so its Release frees it.
TEST(DomNode, DocumentFragmentChildrenMove)
{
    DocumentPtr doc = NewDocument();
    Element* p = doc->createElement("p");
    doc->appendChild(p);
    p->appendChild(doc->createElement("z"));
    DocumentFragment* f = doc->createDocumentFragment();
    EXPECT_EQ(f->getNodeName(), "#document-fragment");
    f->appendChild(doc->createElement("x"));
    f->appendChild(doc->createTextNode("y"));
    EXPECT_EQ(p->insertBefore(f, p->getFirstChild()), f);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"x", "#text", "z"}));
    EXPECT_FALSE(f->hasChildNodes());

    f->appendChild(doc->createElement("e1"));
    f->appendChild(doc->createElement("e2"));
    DocumentPtr empty = NewDocument();
    EXPECT_EQ(CodeOf([&] { doc->appendChild(f); }), 3); // a second document element
    EXPECT_TRUE(f->Release());
}

TEST(DomElement, Attributes)
{
    DocumentPtr doc = NewDocument();
    Element* e = doc->createElement("e");
    doc->appendChild(e);
    EXPECT_EQ(e->getTagName(), "e");
    EXPECT_EQ(e->getAttribute("a"), "");
    e->setAttribute("c", "1");
    e->setAttribute("x", "2");
    e->setAttribute("a", "3");
    // The order comes from the map, not from the calls: x (120) and a (97) both give 5 modulo 23
    // and keep their insertion order within that bucket, while c (99) gives 7 and comes last.
    EXPECT_EQ(AttributeNames(e), (std::vector<std::string>{"x", "a", "c"}));
    e->setAttribute("x", "changed"); // same place, new value
    EXPECT_EQ(AttributeNames(e), (std::vector<std::string>{"x", "a", "c"}));
    EXPECT_EQ(e->getAttribute("x"), "changed");
    EXPECT_EQ(e->getAttributes()->getNamedItem("x")->getNodeValue(), "changed");
    // Names are matched with case, so X finds nothing.
    EXPECT_EQ(e->getAttributes()->getNamedItem("X"), nullptr);
    e->removeAttribute("a");
    EXPECT_EQ(AttributeNames(e), (std::vector<std::string>{"x", "c"}));
    // Removing a missing attribute by name throws code 8, through the element and through its map
    // alike. Asking for item 2, equal to the remaining length, gives null.
    EXPECT_EQ(CodeOf([&] { e->removeAttribute("a"); }), 8);
    EXPECT_EQ(CodeOf([&] { e->getAttributes()->removeNamedItem("a"); }), 8);
    EXPECT_EQ(e->getAttributes()->item(2), nullptr);
}

TEST(DomElement, AttributeOrderFollowsSignedByteSums)
{
    DocumentPtr doc = NewDocument();
    Element* e = doc->createElement("e");
    // Buckets (byte sum of signed bytes, modulo 23): c 7, j 14, 0xC0 17, B 20.
    for (const char* name : {"B", "\xC0", "j", "c"})
        e->setAttribute(name, "v");
    // The names come out in ascending bucket order whatever order they were set in. For example, c
    // is 99 - 4 * 23 = 7 and B is 66 - 2 * 23 = 20.
    EXPECT_EQ(AttributeNames(e), (std::vector<std::string>{"c", "j", "\xC0", "B"}));
    // Random access agrees with the sequential walk.
    NamedNodeMap* map = e->getAttributes();
    EXPECT_EQ(map->item(3)->getNodeName(), "B");
    EXPECT_EQ(map->item(1)->getNodeName(), "j");
    EXPECT_EQ(map->item(0)->getNodeName(), "c");
    // e was never inserted into the document, so its Release frees it.
    EXPECT_TRUE(e->Release());
}

TEST(DomElement, AttributeNodes)
{
    DocumentPtr doc = NewDocument();
    Element* e = doc->createElement("e");
    Element* other = doc->createElement("o");
    doc->appendChild(e);
    e->appendChild(other);
    Attr* a = doc->createAttribute("a");
    EXPECT_TRUE(a->getSpecified());
    a->setValue("1");
    // setAttributeNode returns null when no attribute of that name was there. The element now
    // holds a, so Release on a returns false.
    EXPECT_EQ(e->setAttributeNode(a), nullptr);
    EXPECT_EQ(e->getAttributeNode("a"), a);
    EXPECT_EQ(e->getAttribute("a"), "1");
    EXPECT_FALSE(a->Release()); // it belongs to the element now
    // An attribute already on one element is refused by another with code 10, through
    // setAttributeNode and through the map alike. Null is refused with the same code, and an
    // element put into an attribute map is refused with code 3.
    EXPECT_EQ(CodeOf([&] { other->setAttributeNode(a); }), 10);
    EXPECT_EQ(CodeOf([&] { other->getAttributes()->setNamedItem(a); }), 10);
    EXPECT_EQ(CodeOf([&] { e->setAttributeNode(nullptr); }), 10);
    EXPECT_EQ(CodeOf([&] { e->getAttributes()->setNamedItem(other); }), 3);

    DocumentPtr doc2 = NewDocument();
    Attr* foreign = doc2->createAttribute("f");
    // An attribute from another document gives code 4 and stays the caller's to release.
    EXPECT_EQ(CodeOf([&] { e->setAttributeNode(foreign); }), 4);
    EXPECT_TRUE(foreign->Release());

    Attr* a2 = doc->createAttribute("a");
    a2->setValue("2");
    EXPECT_EQ(e->setAttributeNode(a2), a); // replaced; the caller owns it
    EXPECT_TRUE(a->Release());
    // removeAttributeNode needs the very node the element holds. An unattached attribute of the
    // same name, or null, gives code 8. The held node is returned and leaves the map empty.
    Attr* stranger = doc->createAttribute("a");
    EXPECT_EQ(CodeOf([&] { e->removeAttributeNode(stranger); }), 8);
    EXPECT_EQ(CodeOf([&] { e->removeAttributeNode(nullptr); }), 8);
    EXPECT_EQ(e->removeAttributeNode(a2), a2);
    EXPECT_EQ(e->getAttributes()->getLength(), 0u);
    EXPECT_TRUE(a2->Release());
    EXPECT_TRUE(stranger->Release());
}

// Values of an element, the document and an entity reference cannot be set (code 7), and an entity
// reference takes no children (code 7). CDATA refuses text containing ]]> with code 5, at
// creation, by setNodeValue, or by an append that would complete it: a]] plus > would do so, and
// the data stays a]].
TEST(DomNode, ReadOnlyAndValueRules)
{
    DocumentPtr doc = NewDocument();
    Element* e = doc->createElement("e");
    EXPECT_EQ(CodeOf([&] { e->setNodeValue("x"); }), 7);
    EXPECT_EQ(CodeOf([&] { doc->setNodeValue("x"); }), 7);
    EntityReference* ref = doc->createEntityReference("ent");
    EXPECT_EQ(ref->getNodeType(), ENTITY_REFERENCE_NODE);
    EXPECT_EQ(ref->getNodeName(), "ent");
    EXPECT_EQ(CodeOf([&] { ref->setNodeValue("x"); }), 7);
    Text* t = doc->createTextNode("t");
    EXPECT_EQ(CodeOf([&] { ref->appendChild(t); }), 7);
    EXPECT_TRUE(t->Release());
    EXPECT_EQ(CodeOf([&] { doc->createCDATASection("a]]>b"); }), 5);
    CDATASection* cdata = doc->createCDATASection("a]]");
    EXPECT_EQ(CodeOf([&] { cdata->setNodeValue("]]>"); }), 5);
    EXPECT_EQ(CodeOf([&] { cdata->appendData(">"); }), 5);
    EXPECT_EQ(cdata->getData(), "a]]");
    ProcessingInstruction* pi = doc->createProcessingInstruction("target", "data");
    EXPECT_EQ(pi->getTarget(), "target");
    // For a processing instruction, the data and the node value are the same string.
    pi->setData("new");
    EXPECT_EQ(pi->getData(), "new");
    EXPECT_EQ(pi->getNodeValue(), "new");
    // normalize throws code 9, and getElementsByTagName returns null on both document and element.
    // hasFeature accepts only lowercase xml with version 1.0.
    EXPECT_EQ(CodeOf([&] { e->normalize(); }), 9);
    EXPECT_EQ(doc->getElementsByTagName("e"), nullptr);
    EXPECT_EQ(e->getElementsByTagName("e"), nullptr);
    EXPECT_TRUE(doc->getImplementation()->hasFeature("xml", "1.0"));
    EXPECT_FALSE(doc->getImplementation()->hasFeature("XML", "1.0"));
    EXPECT_FALSE(doc->getImplementation()->hasFeature("xml", "2.0"));
    for (Node* n : std::vector<Node*>{e, ref, cdata, pi})
        EXPECT_TRUE(n->Release());
}

TEST(DomCharacterData, Operations)
{
    DocumentPtr doc = NewDocument();
    Text* t = doc->createTextNode("hello");
    EXPECT_EQ(t->getLength(), 5u);
    EXPECT_EQ(t->substringData(0, 5), "hello");
    EXPECT_EQ(t->substringData(1, 3), "ell");
    // For hello, whose length is 5, a count past the end gives code 2 and an offset equal to the
    // length gives code 1. With offset 1 and count 0xFFFFFFFF the sum would wrap to 0 in 32-bit
    // unsigned arithmetic, and the expected code 2 shows the overrun is still caught.
    EXPECT_EQ(CodeOf([&] { t->substringData(0, 6); }), 2);
    EXPECT_EQ(CodeOf([&] { t->substringData(5, 0); }), 1);
    EXPECT_EQ(CodeOf([&] { t->substringData(1, 0xFFFFFFFFu); }), 2);
    // An offset equal to the length is refused by insertData too, so text is added at the end with
    // appendData.
    EXPECT_EQ(CodeOf([&] { t->insertData(5, "!"); }), 1);
    t->insertData(0, ">");
    EXPECT_EQ(t->getData(), ">hello");
    t->appendData("!");
    // Traced: >hello! minus two characters from offset 1 is >llo!. A delete count past the end
    // cuts only to the end, unlike substringData, leaving >ll. An offset of 3 on length 3 is then
    // refused with code 1.
    t->deleteData(1, 2);
    EXPECT_EQ(t->getData(), ">llo!");
    t->deleteData(3, 100);
    EXPECT_EQ(t->getData(), ">ll");
    EXPECT_EQ(CodeOf([&] { t->deleteData(3, 1); }), 1);
    // In >ll, replacing one character at offset 1 by AB gives >ABl.
    t->replaceData(1, 1, "AB");
    EXPECT_EQ(t->getData(), ">ABl");
    // A replacement that reaches the end keeps the new text.
    t->replaceData(2, 10, "xyz");
    EXPECT_EQ(t->getData(), ">Axyz");
    t->setData("plain");
    EXPECT_EQ(t->getNodeValue(), "plain");
    EXPECT_TRUE(t->Release());

    // A comment supports the same character data operations as text.
    Comment* c = doc->createComment("note");
    c->appendData("s");
    EXPECT_EQ(c->getNodeValue(), "notes");
    EXPECT_EQ(c->getNodeName(), "#comment");
    EXPECT_TRUE(c->Release());
}

TEST(DomCharacterData, SplitText)
{
    DocumentPtr doc = NewDocument();
    Element* p = doc->createElement("p");
    doc->appendChild(p);
    Text* t = doc->createTextNode("abcdef");
    p->appendChild(t);
    p->appendChild(doc->createElement("after"));
    // splitText(2) on abcdef keeps ab and inserts the new node cdef right after it, before the
    // following element. Splitting ab at 2, its length, gives code 1.
    Text* rest = t->splitText(2);
    EXPECT_EQ(t->getData(), "ab");
    EXPECT_EQ(rest->getData(), "cdef");
    EXPECT_EQ(t->getNextSibling(), rest);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"#text", "#text", "after"}));
    EXPECT_EQ(CodeOf([&] { t->splitText(2); }), 1);

    CDATASection* cd = doc->createCDATASection("xyz");
    // Splitting CDATA yields a node of the text type, not a CDATA section, so the test releases
    // both nodes itself.
    Text* tail = cd->splitText(1); // unattached: the rest stays outside the tree
    EXPECT_EQ(cd->getData(), "x");
    EXPECT_EQ(tail->getNodeType(), TEXT_NODE);
    EXPECT_EQ(tail->getParentNode(), nullptr);
    EXPECT_TRUE(tail->Release());
    EXPECT_TRUE(cd->Release());
}

TEST(DomNode, CloneNode)
{
    DocumentPtr doc = NewDocument();
    Element* e = doc->createElement("e");
    doc->appendChild(e);
    e->setAttribute("a", "1");
    e->setAttribute("b", "2");
    Element* child = doc->createElement("child");
    e->appendChild(child);
    child->appendChild(doc->createTextNode("text"));
    e->appendChild(doc->createEntityReference("ent"));

    // A shallow clone has no parent and no children but carries the attributes in the same map
    // order and has the same owner document.
    Element* shallow = static_cast<Element*>(e->cloneNode(false));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(shallow->getTagName(), "e");
    EXPECT_EQ(shallow->getParentNode(), nullptr);
    EXPECT_FALSE(shallow->hasChildNodes());
    EXPECT_EQ(AttributeNames(shallow), AttributeNames(e));
    EXPECT_EQ(shallow->getAttribute("b"), "2");
    EXPECT_EQ(shallow->getOwnerDocument(), doc.get());
    EXPECT_TRUE(shallow->Release());

    // A deep clone copies the subtree, entity reference included, with its own attribute nodes:
    // changing a on the clone leaves the value 1 on e.
    Element* deep = static_cast<Element*>(e->cloneNode(true));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(ChildNames(deep), (std::vector<std::string>{"child", "ent"}));
    EXPECT_EQ(deep->getFirstChild()->getFirstChild()->getNodeValue(), "text");
    deep->setAttribute("a", "changed");
    EXPECT_EQ(e->getAttribute("a"), "1");
    EXPECT_TRUE(deep->Release());

    // Cloning the document gives a new document whose copied element is owned by the copy and
    // which writes the same text. A shallow clone of the document has no children.
    Document* copy = static_cast<Document*>(doc->cloneNode(true));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getDocumentElement(), nullptr);
    EXPECT_NE(copy->getDocumentElement(), e);
    EXPECT_EQ(copy->getDocumentElement()->getOwnerDocument(), copy);
    EXPECT_EQ(copy->getDocumentElement()->getAttribute("b"), "2");
    EXPECT_EQ(copy->getXml(), doc->getXml());
    EXPECT_TRUE(copy->Release());
    Document* empty = static_cast<Document*>(doc->cloneNode(false));
    EXPECT_FALSE(empty->hasChildNodes());
    EXPECT_TRUE(empty->Release());
}

TEST(DomDocument, DestroysItsWholeTree)
{
    // Built and released many times: the sanitizer build reports any node
    // that is lost or freed twice.
    for (int round = 0; round < 3; ++round)
    {
        Document* doc = CreateDocument();
        Element* root = doc->createElement("root");
        doc->appendChild(root);
        for (int i = 0; i < 200; ++i)
        {
            Element* e = doc->createElement("item");
            // Setting n twice replaces the first attribute node, so both the insert and the
            // replace paths run for every item.
            e->setAttribute("n", std::to_string(i));
            e->setAttribute("n", std::to_string(i + 1));
            root->appendChild(e);
            e->appendChild(doc->createTextNode("t"));
        }
        // Moving the first item under the last one reparents it, so the release of the document
        // walks a tree that changed after it was built.
        Element* moved = static_cast<Element*>(root->getFirstChild());
        root->getLastChild()->appendChild(moved);
        // Releasing a document that has no added references frees it together with every node in
        // its tree.
        EXPECT_TRUE(doc->Release());
    }
}
