#pragma once

// The public headers of the XML library in one include: the exception, the
// DOM (CreateDocument), the pull reader (CreateXmlReader) and the streaming
// writer (CreateXmlWriter, XmlWriterPtr).

#include "eutil/Exception.h"
#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"
#include "xml_dom/XmlWriter.h"
#include "xml_dom/dom.h"
