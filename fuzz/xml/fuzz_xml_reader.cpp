// Pull reader over arbitrary text: reads to the end mixing Read, Skip,
// MoveToContent, ReadString and ReadChars, and touches every getter of the
// current node and its attributes. A DOMException is an expected outcome;
// a crash or a sanitizer report is not.

#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Every getter result is added into this volatile sink, so the reads count as used and are not
// dropped.
volatile size_t g_sink;

void Touch(const char* s)
{
    if (s != nullptr)
        g_sink = g_sink + std::strlen(s);
}

// Reads all node getters, then walks the attributes by index and by name, and ends with
// MoveToElement so the next step starts from the element rather than an attribute.
void LookAtNode(xml_dom::XmlReader& r)
{
    Touch(r.GetName());
    Touch(r.GetValue());
    g_sink = g_sink + r.GetNodeType() + r.GetDepth() + r.IsEmptyElement() + r.HasValue() + r.IsEOF() +
             r.GetLineNumber() + r.GetLinePosition();
    const int count = r.GetAttributeCount();
    for (int i = 0; i < count; ++i)
    {
        Touch(r.GetAttributeAt(i));
        r.MoveToAttribute(i);
        const std::string name = r.GetName();
        Touch(r.GetValue());
        Touch(r.GetAttribute(name));
        g_sink = g_sink + static_cast<size_t>(r.GetAttributeInt(name)) + r.GetAttributeBool(name) +
                 r.GetAttributeString(name).size();
    }
    // The index equal to the count is one past the last attribute, which probes out-of-range
    // lookup.
    Touch(r.GetAttributeAt(count));
    Touch(r.GetAttribute("a"));
    if (r.MoveToFirstAttribute())
    {
        while (r.MoveToNextAttribute())
            Touch(r.GetName());
    }
    r.MoveToElement();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte drives the run: bit 0 starts with MoveToContent, bits 1 to 6 offset the cycle
    // of operations, and bit 7 enables ReadChars.
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    xml_dom::XmlReader* r = CreateXmlReader(text.c_str());
    if (r == nullptr)
        return 0;
    try
    {
        if (mode & 1)
            r->MoveToContent();
        char buffer[16];
        // The step bound caps the run even when the reader never reports the end.
        for (unsigned step = 0; step < 10000; ++step)
        {
            LookAtNode(*r);
            // Example: mode 6 gives 3 + step, so step 0 takes case 3, step 1 case 4 and step 5
            // case 0.
            const unsigned choice = (mode >> 1) + step;
            switch (choice % 8)
            {
            case 0:
            case 1:
                r->Skip();
                break;
            case 2:
                Touch(r->ReadString());
                break;
            case 3:
                if (mode & 0x80)
                {
                    // Writes up to 7 characters from offset 2, so at most 9 of the 16 bytes are
                    // used; a result of 0 falls through to Read so the reader still moves.
                    const size_t n = r->ReadChars(buffer, 2, 7);
                    g_sink = g_sink + n;
                    if (n != 0)
                        break;
                }
                r->Read();
                break;
            case 4:
                r->MoveToContent();
                r->Read();
                break;
            default:
                r->Read();
                break;
            }
            // Stops at end of input or as soon as the read state leaves XRS_READING.
            if (r->IsEOF() || r->GetReadState() != xml_dom::XRS_READING)
                break;
        }
        LookAtNode(*r);
        g_sink = g_sink + r->GetElementCount("a");
    }
    catch (const xml_dom::DOMException& e)
    {
        Touch(e.GetMessage());
    }
    r->Release();
    return 0;
}
