// Values of the server's replies: attribute texts read as numbers the way the
// server's other clients read them, and the walk over the children of a
// reply's document element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

// The text as a base-10 32-bit integer by the rules of atol on a 32-bit long:
// leading white space, an optional sign, the digits up to the first other
// character; no digits give 0; a value out of range gives the nearest limit
// (2147483647 or -2147483648). Null reads as "".
int32_t AttributeToLong(const char* text);

// The text as a double by the rules of atof in the "C" locale (a decimal
// point whatever the process's locale); no number gives 0.0.
double AttributeToReal(const char* text);

// Checks of an attribute's text against what the conversions above make of
// it, for the warnings of the instrument load (they change no value):
// - the whole text is one integer as AttributeToLong reads it: an optional
//   sign and at least one digit, white space allowed around;
bool IsWholeInteger(const char* text);
// - the whole text is one number as AttributeToReal reads it, white space
//   allowed around;
bool IsWholeReal(const char* text);
// - the integer the text starts with, taken without the 32-bit limits, lies
//   in [min, max].
bool IntegerInRange(const char* text, int64_t min, int64_t max);

// The value of the named attribute of the reader's current element; the
// empty text when it has none.
std::string GetXmlAttribute(const xml_dom::XmlReader& reader, const char* name);

// True when a and b are equal without regard to the case of ASCII letters.
bool EqualsNoCase(const char* a, const char* b);

// True when the text holds nothing but spaces, tabs and line ends.
inline bool IsWhiteSpace(const char* text)
{
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// Reads on from the end of the reply's document element (an empty element
// the reader stands on, or the end tag of one it read into) to the end of
// the text. Only comments, processing instructions and white space may
// follow the document element: an element or text there raises
// xml_dom::DOMException 701 with its position, so nothing of the reply is
// dropped unseen.
inline void ReadPastDocumentElement(xml_dom::XmlReader& reader)
{
    while (reader.Read() && !reader.IsEOF())
    {
        const unsigned type = reader.GetNodeType();
        if (type == xml_dom::XNT_COMMENT || type == xml_dom::XNT_PI)
            continue;
        if (type == xml_dom::XNT_TEXT && IsWhiteSpace(reader.GetValue()))
            continue;
        if (type == xml_dom::XNT_NONE)
            break;
        xml_dom::ThrowDOMException(701, reader.GetLineNumber(), reader.GetLinePosition());
    }
}

// Reads into the document element the reader stands on (MoveToContent done,
// not an empty element) and calls onChild(reader) for each node directly
// below it, then reads past that node with its children. Ends at the
// element's end; the end of the text before it raises
// xml_dom::DOMException 602, so a cut document can neither keep the loop
// going nor be taken for a whole one. What follows the element's end is
// read as ReadPastDocumentElement reads it.
//
// A child's content is read node by node, not skipped by a search for its
// end tag: that search takes "<Name>" inside a comment, a CDATA section or
// a value for a tag, and sees no nesting error, so a malformed child could
// end where the document does not, and the instruments after it be dropped
// or taken from inside it.
template <class OnChild>
void ForEachChild(xml_dom::XmlReader& reader, OnChild&& onChild)
{
    // At the end of the text the reader may still show the element it was
    // in, so the end is told by the read state, not by the node.
    bool more = reader.Read();
    for (;;)
    {
        if (!more || reader.IsEOF() || reader.GetNodeType() == xml_dom::XNT_NONE)
            xml_dom::ThrowDOMException(602);
        if (reader.GetNodeType() == xml_dom::XNT_END_ELEMENT)
            break;
        onChild(reader);
        if (reader.GetNodeType() == xml_dom::XNT_ELEMENT && !reader.IsEmptyElement())
        {
            // To the child's own end tag; the reader checks that each end tag
            // names the element it closes.
            for (size_t open = 1; open > 0;)
            {
                if (!reader.Read() || reader.IsEOF() || reader.GetNodeType() == xml_dom::XNT_NONE)
                    xml_dom::ThrowDOMException(602);
                if (reader.GetNodeType() == xml_dom::XNT_ELEMENT && !reader.IsEmptyElement())
                    ++open;
                else if (reader.GetNodeType() == xml_dom::XNT_END_ELEMENT)
                    --open;
            }
        }
        reader.Read();
        more = reader.GetReadState() == xml_dom::XRS_READING;
    }
    ReadPastDocumentElement(reader);
}
