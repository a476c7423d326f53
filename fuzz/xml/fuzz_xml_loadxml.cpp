// loadXML over arbitrary text, then getXml. A document that loaded its root
// must write text that loads again and writes the same text.

#include "xml_dom/DOMException.h"
#include "xml_dom/dom.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    xml_dom::Document* doc = CreateDocument();
    if (doc == nullptr)
        return 0;
    try
    {
        doc->loadXML(text);
    }
    catch (const xml_dom::DOMException&)
    {
    }
    const std::string written = doc->getXml();
    if (doc->getDocumentElement() != nullptr)
    {
        xml_dom::Document* again = CreateDocument();
        try
        {
            again->loadXML(written);
        }
        catch (const xml_dom::DOMException&)
        {
            __builtin_trap(); // our own output must load
        }
        if (again->getXml() != written)
            __builtin_trap();
        again->Release();
        // A deep clone writes the same text too.
        xml_dom::Node* copy = doc->cloneNode(true);
        if (copy == nullptr || static_cast<xml_dom::Document*>(copy)->getXml() != written)
            __builtin_trap();
        copy->Release();
    }
    doc->Release();
    return 0;
}
