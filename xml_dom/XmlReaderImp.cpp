/*
 * Implements the pull reader as a stack of node records built from XmlScanner tokens. m_nodes
 * starts with a permanent XNT_NONE record. The current node is the top of the stack, with open
 * start elements kept beneath it. The current tag's attributes sit in m_attrs and are found by
 * name through m_attrIndex. Names and values are stored in m_pool in the order the records are
 * made, so popping a record or dropping the attributes releases the pool back to that string's
 * start. Each node reader checks its tokens, calls LeaveCurrent, then PushRecord, and stores the
 * value; a token that begins the next node is handed back with PushBack.
 */
#include "xml_dom/XmlReaderImp.h"

#include "xml_dom/DOMException.h"

#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace xml_dom
{

namespace
{

// Name and value of records that have none, and the text that is read when CreateXmlReader gets
// null.
const char kEmpty[] = "";

// Only A to Z in `s` are folded, so `lower` must be all lower case; "TRUE" matches "true" but
// "trueX" does not, because `s` must end where `lower` does.
bool EqualsIgnoringCase(const char* s, const char* lower)
{
    for (; *lower != '\0'; ++s, ++lower)
    {
        char c = *s;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *lower)
            return false;
    }
    return *s == '\0';
}

// Base-10 reading of a 32-bit value: leading blanks and a sign accepted,
// reading stops at the first non-digit, saturated at the 32-bit limits.
int32_t ParseInt32(const char* s)
{
    // Blanks are the space and the characters from tab to carriage return.
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
    {
        negative = *s == '-';
        ++s;
    }
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
    {
        value = value * 10 + (*s - '0');
        // Capping at 2^31 keeps the 64-bit value from overflowing on long digit runs and still
        // lets "-2147483648" give INT32_MIN. "3000000000" is capped and returns INT32_MAX, "12ab"
        // gives 12, and an empty text gives 0.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

// The node stack begins with an XNT_NONE record that PopRecord never removes, so m_nodes.back()
// always has a record. A 501 thrown here passes through CreateXmlReader's nothrow new to its
// caller.
XmlReaderImp::XmlReaderImp(const char* text)
    : m_readState(XRS_INITIAL), m_currentElement(kNone), m_currentAttr(kNone), m_depth(0), m_eof(false),
      m_keepStrings(false), m_text(text != nullptr ? text : kEmpty)
{
    try
    {
        m_nodes.reserve(16);
        m_attrs.reserve(128);
        m_nodes.push_back(XmlNodeRecord{XNT_NONE, 0, kEmpty, 0, kEmpty, 0, false, kNone});
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
    m_scanner.Reset(m_text);
}

XmlReaderImp::~XmlReaderImp() = default;

bool XmlReaderImp::Release()
{
    // The destructor is protected in XmlReader, so callers give the object back here; the pointer
    // must not be used afterwards.
    delete this;
    return true;
}

void XmlReaderImp::Fail(unsigned short code)
{
    // The error state makes every later Read return false; the reported position is the scanner's
    // current line and column.
    m_readState = XRS_ERROR;
    ThrowDOMException(code, m_scanner.GetLine(), m_scanner.GetColumn());
}

const XmlNodeRecord& XmlReaderImp::Current() const
{
    // While the reader is on an attribute, node queries answer for that attribute; otherwise they
    // answer for the top of the stack.
    if (m_currentAttr != kNone)
        return m_attrs[m_currentAttr];
    return m_nodes.back();
}

// --- simple queries -------------------------------------------------------

int XmlReaderImp::GetAttributeCount() const
{
    // Counts the attributes of the last tag read, including a declaration's pseudo-attributes;
    // they are dropped when the node is left.
    return static_cast<int>(m_attrs.size());
}
unsigned char XmlReaderImp::GetDepth() const
{
    return m_depth;
}
bool XmlReaderImp::IsEOF() const
{
    return m_eof;
}
bool XmlReaderImp::HasAttributes() const
{
    return !m_attrs.empty();
}
bool XmlReaderImp::IsEmptyElement() const
{
    return Current().empty;
}
unsigned XmlReaderImp::GetLineNumber() const
{
    return m_scanner.GetLine();
}
unsigned XmlReaderImp::GetLinePosition() const
{
    return m_scanner.GetColumn();
}
unsigned XmlReaderImp::GetReadState() const
{
    return m_readState;
}
const char* XmlReaderImp::GetName() const
{
    return Current().name;
}
const char* XmlReaderImp::GetValue() const
{
    return Current().value;
}
unsigned XmlReaderImp::GetNodeType() const
{
    return Current().type;
}

bool XmlReaderImp::HasValue() const
{
    switch (Current().type)
    {
    case XNT_ATTRIBUTE:
    case XNT_TEXT:
    case XNT_CDATA:
    case XNT_PI:
    case XNT_COMMENT:
        return true;
    default:
        return false;
    }
}

unsigned XmlReaderImp::GetElementCount(const std::string& name) const
{
    // Passes the whole text from its start, so the result does not depend on where the reader is.
    return XmlScanner::CountStartTags(m_text, name.c_str());
}

void XmlReaderImp::Unsupported()
{
    ThrowDOMException(9);
}

// --- attributes -------------------------------------------------------------

// The attributes of a tag are found through the index of their names; names
// are compared exactly (length and bytes). A tag holds each name once, so the
// attribute found is the one of that name.
uint32_t XmlReaderImp::FindAttribute(const char* name, size_t length, uint32_t hash) const
{
    return m_attrIndex.Find(hash, m_attrs, [&](uint32_t i) {
        const XmlNodeRecord& r = m_attrs[i];
        // Lengths are compared first, so a name that is a prefix of another, such as "id" and
        // "idx", never matches.
        return r.nameLength == length && std::memcmp(r.name, name, length) == 0;
    });
}

const char* XmlReaderImp::GetAttribute(const std::string& name) const
{
    const uint32_t i = FindAttribute(name.data(), name.size());
    // Null tells an absent attribute apart from one with an empty value.
    return i == kNone ? nullptr : m_attrs[i].value;
}

const char* XmlReaderImp::GetAttributeAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_attrs.size())
        return nullptr;
    return m_attrs[static_cast<size_t>(index)].value;
}

std::string XmlReaderImp::GetAttributeString(const std::string& name) const
{
    const uint32_t i = FindAttribute(name.data(), name.size());
    if (i == kNone)
        return std::string();
    return std::string(m_attrs[i].value, m_attrs[i].valueLength);
}

int32_t XmlReaderImp::GetAttributeInt(const std::string& name) const
{
    const char* value = GetAttribute(name);
    // An absent attribute reads as 0, the same as a value of "0".
    return value == nullptr ? 0 : ParseInt32(value);
}

bool XmlReaderImp::GetAttributeBool(const std::string& name) const
{
    const char* value = GetAttribute(name);
    // Only "true" or "yes", in any case, give true; anything else, an absent attribute included,
    // gives false.
    return value != nullptr && (EqualsIgnoringCase(value, "true") || EqualsIgnoringCase(value, "yes"));
}

void XmlReaderImp::MoveToAttribute(const std::string& name)
{
    const uint32_t i = FindAttribute(name.data(), name.size());
    // Code 1 for a name the tag does not have; the position stays where it was.
    if (i == kNone)
        ThrowDOMException(1);
    m_currentAttr = i;
}

void XmlReaderImp::MoveToAttribute(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_attrs.size())
        ThrowDOMException(1);
    m_currentAttr = static_cast<uint32_t>(index);
}

bool XmlReaderImp::MoveToFirstAttribute()
{
    if (m_attrs.empty())
        return false;
    m_currentAttr = 0;
    return true;
}

bool XmlReaderImp::MoveToNextAttribute()
{
    if (m_currentAttr != kNone)
    {
        // On the last attribute the call returns false and stays on it.
        if (m_currentAttr + 1 >= m_attrs.size())
            return false;
        ++m_currentAttr;
        return true;
    }
    // From the element itself, the next attribute is the first one.
    if (Current().type == XNT_ELEMENT)
        return MoveToFirstAttribute();
    return false;
}

bool XmlReaderImp::MoveToElement()
{
    if (m_currentAttr == kNone)
        return false;
    m_currentAttr = kNone;
    return true;
}

void XmlReaderImp::BackToElement()
{
    m_currentAttr = kNone;
}

void XmlReaderImp::ReleaseAttributes()
{
    if (!m_attrs.empty())
    {
        // The first attribute's name was the first string stored for the attributes, so releasing
        // to it frees every attribute name and value. Clearing the records also empties the index,
        // because an index slot counts only while its record exists.
        m_pool.ReleaseTo(m_attrs.front().name);
        m_attrs.clear(); // and so the index of their names
    }
    m_currentAttr = kNone;
}

// --- node stack -------------------------------------------------------------

void XmlReaderImp::PopRecord()
{
    if (m_nodes.size() <= 1)
        return; // the first record stays
    // After ReadString the strings are not released here; a later release to an older mark frees
    // them along with everything stored after it.
    if (!m_keepStrings)
        m_pool.ReleaseTo(m_nodes.back().name);
    m_nodes.pop_back();
}

// Leaves the current node before a new one is pushed (or at the end of the
// text). An open element stays on the stack; an end element takes its start
// element along; every other node goes.
void XmlReaderImp::LeaveCurrent()
{
    const XmlNodeRecord& cur = m_nodes.back();
    switch (cur.type)
    {
    case XNT_NONE:
        break;
    case XNT_ELEMENT:
        // An empty element is left like any other node; an open one stays as the parent of what
        // follows.
        if (cur.empty)
            PopRecord();
        break;
    case XNT_END_ELEMENT:
        PopRecord();
        // Example: after "<a><b/></a>" the stack is NONE, a, end a. Leaving the end element pops
        // both records, back to NONE.
        if (m_nodes.size() > 1 && m_nodes.back().type == XNT_ELEMENT)
            PopRecord();
        break;
    default:
        PopRecord();
        break;
    }
    // Holds the index of the top record when it is an element, else kNone; ReadChars needs it set.
    m_currentElement = m_nodes.back().type == XNT_ELEMENT ? static_cast<uint32_t>(m_nodes.size() - 1) : kNone;
    // Keeping strings holds for one leave only.
    m_keepStrings = false;
}

void XmlReaderImp::PushRecord(unsigned type, const char* name, size_t nameLength)
{
    size_t length = 0;
    // The name is stored before the record exists, so it is the record's first pool string and the
    // mark that PopRecord releases to.
    const char* stored = m_pool.Store(name, nameLength, &length);
    try
    {
        m_nodes.push_back(XmlNodeRecord{type, 0, stored, length, kEmpty, 0, false, kNone});
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
}

void XmlReaderImp::SetTopValue(const char* value, size_t length)
{
    XmlNodeRecord& top = m_nodes.back();
    // The value is stored after the name, so releasing to the name frees the value too.
    top.value = m_pool.Store(value, length, &top.valueLength);
}

// --- reading ----------------------------------------------------------------

bool XmlReaderImp::Read()
{
    // The first Read moves the reader out of the initial state; in the end or error state the
    // reader stays there and Read returns false.
    if (m_readState == XRS_INITIAL)
        m_readState = XRS_READING;
    if (m_readState != XRS_READING)
        return false;
    return ReadNode();
}

bool XmlReaderImp::ReadNode()
{
    BackToElement();
    // Attributes go before new tokens are read, which frees their pool space for the next node.
    ReleaseAttributes();

    // Blanks between markup are kept only for a CDATA section that follows.
    char blanks[256];
    size_t blankLength = 0;
    XmlToken* t = m_scanner.NextToken();
    while (t->kind == XTK_BLANKS)
    {
        // Blank tokens are collected while the total stays under 256 bytes. A token that would
        // reach that limit is left out, though a shorter one after it can still be added.
        if (blankLength + t->length < sizeof(blanks))
        {
            std::memcpy(blanks + blankLength, t->start, t->length);
            blankLength += t->length;
        }
        t = m_scanner.NextToken();
    }

    const XmlNodeRecord& cur = m_nodes.back();
    // Depth rises when the node being left is an open element, since the new node is inside it.
    // For that element's end tag ReadEndTag lowers it again, so both tags of "<a></a>" have depth
    // 0.
    if (cur.type == XNT_ELEMENT && !cur.empty)
        ++m_depth;

    switch (t->kind)
    {
    case XTK_END:
        LeaveCurrent();
        m_readState = XRS_EOF;
        m_eof = true;
        return false;
    case XTK_CHAR_DATA:
    case XTK_ENTITY_REF:
    case XTK_CHAR_REF:
        ReadText(t);
        break;
    case XTK_CDATA:
        if (blankLength != 0)
        {
            // Blanks before a CDATA section become a text node of their own. The section is handed
            // back, so the next Read finds it with no blanks before it and makes it a CDATA node.
            LeaveCurrent();
            PushRecord(XNT_TEXT, "#text");
            SetTopValue(blanks, blankLength);
            m_scanner.PushBack();
        }
        else
        {
            const char* start = t->start;
            const size_t length = t->length;
            LeaveCurrent();
            PushRecord(XNT_CDATA, "#cdata-section");
            SetTopValue(start, length);
        }
        break;
    case XTK_COMMENT: {
        const char* start = t->start;
        const size_t length = t->length;
        LeaveCurrent();
        PushRecord(XNT_COMMENT, "#comment");
        SetTopValue(start, length);
        break;
    }
    case XTK_XML_DECL:
        ReadDeclaration();
        break;
    case XTK_PI_OPEN:
        ReadProcessingInstruction();
        break;
    case XTK_TAG_OPEN:
        ReadElement();
        break;
    case XTK_END_TAG_OPEN:
        ReadEndTag();
        break;
    default:
        // No other token kind can start a node.
        Fail(701);
    }
    return true;
}

// Only the five predefined entities are known, and the token text is compared exactly, so a name
// in another case, such as AMP, fails with 701.
void XmlReaderImp::AppendReference(const XmlToken* t)
{
    if (t->kind == XTK_ENTITY_REF)
    {
        static const struct
        {
            std::string_view name;
            char c;
        } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& e : kEntities)
        {
            if (std::string_view(t->start, t->length) == e.name)
            {
                m_pool.Append(e.c);
                return;
            }
        }
    }
    // Character references and other entities are not accepted.
    Fail(701);
}

// A text node from character data and references; a text may begin with a
// reference. The first token of another kind is left for the next node.
void XmlReaderImp::ReadText(const XmlToken* first)
{
    const XmlToken token = *first;
    LeaveCurrent();
    PushRecord(XNT_TEXT, "#text");
    // Character data and references are joined into one value. Begin comes after PushRecord so
    // that the value follows the name in the pool.
    m_pool.Begin();
    for (const XmlToken* t = &token;; t = m_scanner.NextToken())
    {
        if (t->kind == XTK_CHAR_DATA)
        {
            m_pool.Append(t->start, t->length);
        }
        else if (t->kind == XTK_ENTITY_REF || t->kind == XTK_CHAR_REF)
        {
            AppendReference(t);
        }
        else
        {
            // The token that ends the text is handed back to start the next node.
            m_scanner.PushBack();
            break;
        }
    }
    XmlNodeRecord& top = m_nodes.back();
    top.value = m_pool.End(&top.valueLength);
}

void XmlReaderImp::ReadElement()
{
    XmlToken* t = m_scanner.NextToken();
    // The tag's first token must be a name, or the reader fails with 701 before the current node
    // is left.
    if (t->kind != XTK_NAME)
        Fail(701);
    LeaveCurrent();
    PushRecord(XNT_ELEMENT, t->start, t->length);
    bool empty = false;
    for (bool done = false; !done;)
    {
        t = m_scanner.NextToken();
        switch (t->kind)
        {
        case XTK_BLANKS:
            break;
        case XTK_NAME:
            ReadAttribute(t);
            break;
        case XTK_TAG_CLOSE:
            done = true;
            break;
        case XTK_EMPTY_CLOSE:
            empty = true;
            done = true;
            break;
        default:
            Fail(701);
        }
    }
    // Set only once the tag is closed; an element marked empty is popped by the next LeaveCurrent.
    m_nodes.back().empty = empty;
    m_currentElement = static_cast<uint32_t>(m_nodes.size() - 1);
}

void XmlReaderImp::ReadAttribute(const XmlToken* nameToken)
{
    const char* name = nameToken->start;
    const size_t nameLength = nameToken->length;
    // One hash serves both the duplicate check and the record, which keeps it for later lookups.
    const uint32_t hash = AttributeIndex::Hash(name, nameLength);
    // A name already in this tag fails with code 10; names are compared exactly, so "ID" and "id"
    // are two different names.
    if (FindAttribute(name, nameLength, hash) != kNone)
        Fail(10);

    XmlToken* t = m_scanner.NextToken();
    // One blank token is allowed on each side of '='.
    if (t->kind == XTK_BLANKS)
        t = m_scanner.NextToken();
    if (t->kind != XTK_EQUALS)
        Fail(701);
    t = m_scanner.NextToken();
    if (t->kind == XTK_BLANKS)
        t = m_scanner.NextToken();
    if (t->kind != XTK_QUOTE_OPEN)
        Fail(701);

    XmlNodeRecord r{XNT_ATTRIBUTE, hash, nullptr, 0, nullptr, 0, false, kNone};
    // Name, then value, go into the pool after the element's name; the first attribute's name is
    // the mark that ReleaseAttributes frees from.
    r.name = m_pool.Store(name, nameLength, &r.nameLength);
    m_pool.Begin();
    for (;;)
    {
        t = m_scanner.NextToken();
        if (t->kind == XTK_VALUE_TEXT)
            m_pool.Append(t->start, t->length);
        else if (t->kind == XTK_ENTITY_REF || t->kind == XTK_CHAR_REF)
            AppendReference(t);
        else if (t->kind == XTK_QUOTE_CLOSE)
            break;
        else
            Fail(701);
    }
    r.value = m_pool.End(&r.valueLength);

    try
    {
        m_attrs.push_back(r);
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
    // Entered only once the record is in m_attrs with slot kNone, as InsertLast requires of the
    // last record.
    m_attrIndex.InsertLast(m_attrs);
}

void XmlReaderImp::ReadDeclaration()
{
    LeaveCurrent();
    PushRecord(XNT_XML_DECL, "#xml_decl");
    // m_currentElement points at the declaration record, as it would at an element, until the
    // declaration is left.
    m_currentElement = static_cast<uint32_t>(m_nodes.size() - 1);
    for (;;)
    {
        XmlToken* t = m_scanner.NextToken();
        if (t->kind == XTK_PI_CLOSE)
            return;
        // Pseudo-attributes go through ReadAttribute, so a repeated one fails with 10; blanks
        // between them are skipped.
        if (t->kind == XTK_NAME)
            ReadAttribute(t);
        else if (t->kind != XTK_BLANKS)
            Fail(701);
    }
}

void XmlReaderImp::ReadProcessingInstruction()
{
    XmlToken* t = m_scanner.NextToken();
    // Target, data and close must come in that order; the node is made only after all three have
    // been read.
    if (t->kind != XTK_PI_TARGET)
        Fail(701);
    const char* target = t->start;
    const size_t targetLength = t->length;
    t = m_scanner.NextToken();
    if (t->kind != XTK_PI_DATA)
        Fail(701);
    const char* data = t->start;
    const size_t dataLength = t->length;
    t = m_scanner.NextToken();
    if (t->kind != XTK_PI_CLOSE)
        Fail(701);
    LeaveCurrent();
    PushRecord(XNT_PI, target, targetLength);
    SetTopValue(data, dataLength);
}

void XmlReaderImp::ReadEndTag()
{
    XmlToken* t = m_scanner.NextToken();
    if (t->kind != XTK_NAME)
        Fail(701);
    const char* name = t->start;
    const size_t nameLength = t->length;
    LeaveCurrent();
    // An end tag must close the open element and name it: one that names
    // another element (crossed nesting, an outer element's end) would else
    // be taken for this element's end, and the elements after it for its
    // parent's children.
    const XmlNodeRecord& open = m_nodes.back();
    if (open.type != XNT_ELEMENT || open.empty || open.nameLength != nameLength ||
        std::memcmp(open.name, name, nameLength) != 0)
        Fail(701);
    PushRecord(XNT_END_ELEMENT, name, nameLength);
    // The end tag takes its start tag's depth; the matching rise happened in ReadNode.
    --m_depth;
    t = m_scanner.NextToken();
    // The token after the name must close the tag, or the reader fails with 701.
    if (t->kind != XTK_TAG_CLOSE)
        Fail(701);
}

unsigned XmlReaderImp::MoveToContent()
{
    if (m_readState == XRS_INITIAL)
        m_readState = XRS_READING;
    if (m_readState != XRS_READING)
        return GetNodeType();
    // A content node that is already current is returned without reading on.
    switch (GetNodeType())
    {
    case XNT_ELEMENT:
    case XNT_TEXT:
    case XNT_CDATA:
    case XNT_END_ELEMENT:
        return GetNodeType();
    default:
        break;
    }
    // Tokens of other nodes are dropped without becoming nodes. The first content token, or the
    // end of the text, is handed back, and Read makes it the current node.
    for (bool content = false; !content;)
    {
        switch (m_scanner.NextToken()->kind)
        {
        case XTK_TAG_OPEN:
        case XTK_CHAR_DATA:
        case XTK_END_TAG_OPEN:
        case XTK_CDATA:
        case XTK_END:
            content = true;
            break;
        case XTK_ENTITY_REF:
        case XTK_CHAR_REF:
            // A reference in content starts a text; one inside a quoted
            // value of the declaration is dropped with the declaration.
            content =
                m_scanner.GetState() == XmlScanner::kStateContent || m_scanner.GetState() == XmlScanner::kStateCharData;
            break;
        default:
            break; // declarations, comments, PIs and blanks are dropped
        }
    }
    m_scanner.PushBack();
    Read();
    return GetNodeType();
}

void XmlReaderImp::ReadStartElement(const std::string& name)
{
    // The next content node must be an element of exactly that name; Read then moves past its
    // start tag.
    if (MoveToContent() != XNT_ELEMENT || name != GetName())
        ThrowDOMException(701);
    Read();
}

void XmlReaderImp::ReadStartElement()
{
    if (MoveToContent() != XNT_ELEMENT)
        ThrowDOMException(701);
    Read();
}

void XmlReaderImp::ReadEndElement()
{
    // Reads on until an end element is current; reaching the end of the text first gives 602.
    while (GetNodeType() != XNT_END_ELEMENT)
    {
        if (!Read())
            ThrowDOMException(602);
    }
    // LeaveCurrent keeps the start element beneath its end tag, so the two top records are the
    // pair.
    const XmlNodeRecord& end = m_nodes[m_nodes.size() - 1];
    const XmlNodeRecord& start = m_nodes[m_nodes.size() - 2];
    if (end.nameLength != start.nameLength || std::memcmp(end.name, start.name, end.nameLength) != 0)
        ThrowDOMException(701);
    Read();
}

const char* XmlReaderImp::ReadString()
{
    // Outside the reading state, and on nodes other than open elements, text and CDATA, the result
    // is empty and the reader does not move.
    if (m_readState != XRS_READING)
        return kEmpty;
    BackToElement();
    XmlNodeRecord& cur = m_nodes.back();
    const bool openElement = cur.type == XNT_ELEMENT && !cur.empty;
    if (!openElement && cur.type != XNT_TEXT && cur.type != XNT_CDATA)
        return kEmpty;
    // The attributes go now rather than at the next Read, so that they cannot
    // take the string below along with them.
    if (openElement)
        ReleaseAttributes();

    m_pool.Begin();
    // On a text or CDATA node the string starts with that node's value; on an open element it
    // starts with the element's content.
    if (!openElement)
        m_pool.Append(cur.value, cur.valueLength);
    for (;;)
    {
        XmlToken* t = m_scanner.NextToken();
        // Unlike Read, this takes blanks and CDATA sections into the string, up to the first token
        // of another kind.
        if (t->kind == XTK_CHAR_DATA || t->kind == XTK_CDATA || t->kind == XTK_BLANKS)
        {
            m_pool.Append(t->start, t->length);
        }
        else if (t->kind == XTK_ENTITY_REF || t->kind == XTK_CHAR_REF)
        {
            AppendReference(t);
        }
        else
        {
            m_scanner.PushBack();
            break;
        }
    }
    XmlNodeRecord& top = m_nodes.back();
    // The joined string becomes the top record's value and is then copied to m_string.
    top.value = m_pool.End(&top.valueLength);
    try
    {
        m_string.assign(top.value, top.valueLength);
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
    // The Read below leaves this node without releasing its pool strings; they are freed by a
    // later release to an older mark.
    m_keepStrings = true;
    Read();
    // The caller gets the reader's own copy: it stays valid until the next
    // ReadString, whatever the pool does meanwhile.
    return m_string.c_str();
}

const char* XmlReaderImp::ReadElementString(const std::string& name)
{
    ReadStartElement(name);
    const char* s = ReadString();
    // Set again so that the Read inside ReadEndElement does not release strings either.
    m_keepStrings = true;
    ReadEndElement();
    return s;
}

const char* XmlReaderImp::ReadElementString()
{
    ReadStartElement();
    const char* s = ReadString();
    m_keepStrings = true;
    ReadEndElement();
    return s;
}

size_t XmlReaderImp::ReadChars(char* buffer, int offset, size_t count)
{
    // Nothing is read with a null buffer, a negative offset, outside the reading state or with no
    // element current; an empty element also gives 0.
    if (buffer == nullptr || offset < 0 || m_readState != XRS_READING || m_currentElement == kNone)
        return 0;
    BackToElement();
    if (m_nodes.back().empty)
        return 0;
    ReleaseAttributes();
    return m_scanner.ReadRaw(m_nodes.back().name, buffer, offset, count);
}

void XmlReaderImp::Skip()
{
    BackToElement();
    std::string name;
    bool skipped = false;
    const XmlNodeRecord& cur = m_nodes.back();
    if (cur.type == XNT_ELEMENT && !cur.empty)
    {
        try
        {
            // The name is copied because the Read below can pop the element and release its pool
            // string.
            name.assign(cur.name, cur.nameLength);
        }
        catch (const std::bad_alloc&)
        {
            ThrowDOMException(501);
        }
        m_scanner.SkipRaw(name.c_str());
        skipped = true;
    }
    Read();
    // When SkipRaw has left the element's end tag next, Read makes it current and ReadEndElement
    // moves past it, so the reader ends on the node after the element.
    if (skipped && GetNodeType() == XNT_END_ELEMENT && name == GetName())
        ReadEndElement();
}

} // namespace xml_dom

xml_dom::XmlReader* CreateXmlReader(const char* text)
{
    // Null only when memory for the reader cannot be had.
    return new (std::nothrow) xml_dom::XmlReaderImp(text);
}
