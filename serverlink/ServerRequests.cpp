// Requests to the server: the ping, trade information and the dates of
// instrument changes, and the exchange that the XML requests share (request
// message with an XML body, one reply of the expected type, packed replies
// unpacked). The instrument request is in InstrumentLoading.cpp.
#include "serverlink/ServerRequests.h"

#include <lzo/lzo1x.h>
#include <string.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/Except.h"
#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "platform/q9mq/Q9MQ.h"
#include "platform/q9sys/Q9Printable.h"
#include "platform/q9sys/Q9Time.h"
#include "platform/win32/Win32Time.h"
#include "serverlink/ReplyValues.h"
#include "xml_dom/xml_dom.h"

namespace
{

// Every request carries these in Q9_From and Q9_Category, the ping included.
const char kFrom[] = "tq4go";
const char kCategory[] = "tq4go";

// Reads a u32 field through its bytes, as the server's other clients do.
uint32_t ReadTypeField(Q9MsgImpl* message, uint32_t& value)
{
    const void* data = nullptr;
    uint64_t size = 4;
    const uint32_t result = Q9MsgGetBinaryField(message, "Q9_Type", &data, &size);
    // data is read only on success; otherwise value stays as the caller set it, and callers pass
    // 0.
    if (result == 0)
        std::memcpy(&value, data, 4);
    return result;
}

// Appends a node made for the parent; one that cannot be appended is still
// outside the tree, and is given back here.
void AppendOrRelease(xml_dom::Node& parent, xml_dom::Node* child)
{
    try
    {
        parent.appendChild(child);
    }
    catch (...)
    {
        // appendChild threw, so the document does not own the node; it is released here and the
        // exception goes on.
        child->Release();
        throw;
    }
}

// The request body: a document with "root" and the request element under it.
// A document that cannot be made gives the empty text; an element that
// cannot be made, the text of what was built. Whatever leaves it, the
// document and its nodes are given back.
std::string ComposeBody(const char* elementName, const std::vector<std::pair<std::string, std::string>>& attributes,
                        const std::function<void()>& onElementMade)
{
    xml_dom::Document* document = CreateDocument();
    // A null document gives an empty body, which SendRequest still sends as one NUL byte (size 0 +
    // 1).
    if (!document)
        return std::string();
    std::string text;
    try
    {
        xml_dom::Element* root = document->createElement("root");
        if (root)
        {
            AppendOrRelease(*document, root);
            xml_dom::Element* element = document->createElement(elementName);
            if (element)
            {
                AppendOrRelease(*root, element);
                for (const auto& attribute : attributes)
                    element->setAttribute(attribute.first, attribute.second);
                if (onElementMade)
                    onElementMade();
            }
        }
        text = document->getXml();
    }
    catch (const xml_dom::DOMException&)
    {
        // A DOM error while building drops the whole text, so the request goes out with an empty
        // body rather than a partial one.
        text.clear();
    }
    catch (...)
    {
        // Any other exception releases the document before leaving, so only DOM errors are
        // absorbed here.
        document->Release();
        throw;
    }
    document->Release();
    return text;
}

} // namespace

std::string FormatRequestDateTime(const CQ9DateTime& t)
{
    char text[64];
    // Each field is zero-padded to its width, e.g. csec 7 prints as "007" and month 3 as "03".
    std::snprintf(text, sizeof(text), "%04u/%02u/%02u/%02u/%02u/%02u/%03u", static_cast<unsigned>(t.year),
                  static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                  static_cast<unsigned>(t.min), static_cast<unsigned>(t.sec), static_cast<unsigned>(t.csec));
    return text;
}

// CreateXmlReader may give null, so callers check get() before reading.
CReplyReader::CReplyReader(const char* text) : m_reader(CreateXmlReader(text)) {}

CReplyReader::~CReplyReader()
{
    if (m_reader)
        m_reader->Release();
}

CGoMQClient::Exchange::~Exchange()
{
    // The reply is freed before the request; body and xml may point into the reply, so neither may
    // be used once the exchange ends.
    Q9MsgFreeMessage(reply);
    Q9MsgFreeMessage(request);
}

bool CGoMQClient::SendRequest(Exchange& ex)
{
    // The checks run in this order: a missing connection is reported before the login state, and
    // both before the once-per-connection rule.
    if (!m_connection)
    {
        SetLastError("Connection is not initialized", kCodeGeneral);
        return false;
    }
    // A status of 0 is reported as not logged in, with the code the exchange chose.
    if (GetStatus() == 0)
    {
        SetLastError("System is not logged", ex.codeNotLogged);
        return false;
    }
    if (ex.refuseWhenLoaded && m_instrumentsLoaded)
    {
        SetLastError("Instruments have been already loaded", kCodeGeneral);
        return false;
    }

    uint32_t result = Q9MsgCreateMessage(&ex.request);
    if (result != 0)
    {
        // request is reset so the destructor is not handed whatever the failed call left there.
        ex.request = nullptr;
        SetLastError("Could not create message for server", result);
        return false;
    }
    // Each field is set only while the previous ones succeeded, so result holds the first failure.
    result = Q9MsgSetFieldStr(ex.request, "Q9_To", m_serverAddress);
    if (result == 0)
        result = Q9MsgSetFieldStr(ex.request, "Q9_From", kFrom);
    if (result == 0)
        result = Q9MsgSetFieldStr(ex.request, "Q9_Category", kCategory);
    if (result == 0)
        result = Q9MsgSetFieldUINT32(ex.request, "Q9_Type", ex.type);
    if (result == 0 && ex.packedReply)
        result = Q9MsgSetFieldUINT32(ex.request, "lzo_support", 1);
    if (result == 0)
    {
        const std::string body = ComposeBody(ex.element, ex.attributes, ex.onElementMade);
        // The body is sent with its terminating NUL.
        result = Q9MsgSetBody(ex.request, body.c_str(), body.size() + 1);
    }
    if (result != 0)
    {
        SetLastError("Could not compose message for server", result);
        return false;
    }

    // The timer brackets only Q9MQSendMsg, which waits up to m_timeout for the reply; composing
    // the request is not measured.
    if (ex.sendTimer)
        ex.sendTimer->Start();
    result = Q9MQSendMsg(m_connection, ex.request, &ex.reply, m_timeout);
    if (ex.sendTimer)
        ex.sendTimer->Stop();
    // Each failure's text is followed by why: the link's failure, the time
    // the reply was waited for, the type the reply had.
    if (result != 0)
    {
        const std::string why =
            result == Q9MQ_E_LINK_BROKEN || result == Q9MQ_E_NOT_CONNECTED ? LinkFailure() : PlatformResultText(result);
        SetLastError(("Could not send message for server: " + why).c_str(), result);
        return false;
    }
    // A zero result with no reply is reported as the wait running out.
    if (!ex.reply)
    {
        char text[96];
        std::snprintf(text, sizeof text, "Could not retrieve message from server: no reply within %u ms", m_timeout);
        SetLastError(text, 0);
        return false;
    }
    uint32_t replyType = 0;
    result = ReadTypeField(ex.reply, replyType);
    if (result != 0)
    {
        SetLastError("Could not retrieve message from server: the reply's type cannot be read", result);
        return false;
    }
    if (replyType != ex.replyType)
    {
        char text[112];
        std::snprintf(text, sizeof text, "Could not retrieve message from server: a reply of type %u, not %u",
                      replyType, ex.replyType);
        // A reply of another type fails with the exchange's codeWrongType, which is 0 unless the
        // request sets another.
        SetLastError(text, ex.codeWrongType);
        return false;
    }
    const void* body = nullptr;
    result = Q9MsgGetBody(ex.reply, &body, &ex.bodySize);
    if (result != 0)
    {
        SetLastError("Could not retrieve message from server: the reply's body cannot be read", result);
        return false;
    }
    // body points into ex.reply and need not end with a NUL; UnpackReply or strnlen bounds every
    // read of it.
    ex.body = static_cast<const char*>(body);
    return true;
}

bool CGoMQClient::UnpackReply(Exchange& ex)
{
    uint32_t packed = 0;
    // A reply without the field, or one whose field cannot be read, counts as not packed.
    if (Q9MsgCopyFieldUINT32(ex.reply, "lzo_support", &packed) != 0)
        packed = 0;
    if (packed == 0)
    {
        // Read in place when the body holds its NUL; else a copy up to the
        // end of the body, so the reader never reads past it.
        if (ex.bodySize == 0)
            ex.xml = "";
        else if (std::memchr(ex.body, '\0', ex.bodySize) != nullptr)
            ex.xml = ex.body;
        else
        {
            ex.bodyCopy.assign(ex.body, ex.bodySize);
            ex.xml = ex.bodyCopy.c_str();
        }
        return true;
    }

    uint32_t result = Q9MsgCopyFieldUINT32(ex.reply, "lzo_decompressedSize", &ex.decompressedSize);
    if (result == 0)
        result = Q9MsgCopyFieldUINT32(ex.reply, "lzo_compressedSize", &ex.compressedSize);
    if (result != 0)
    {
        SetLastError("Could not process message from server", result);
        return false;
    }
    // The sizes come from the peer: the packed bytes must lie within the
    // body, and the unpacked size is capped before anything is allocated.
    if (ex.compressedSize > ex.bodySize || ex.decompressedSize > kMaxUnpackedSize)
    {
        SetLastError("Could not process message from server", kCodeUnpack);
        return false;
    }
    // One byte more than decompressedSize is allocated for the NUL added after unpacking. With
    // nothrow, a failed allocation becomes a result rather than an exception, and it is marked
    // transient.
    ex.unpacked.reset(new (std::nothrow) char[static_cast<size_t>(ex.decompressedSize) + 1]);
    if (!ex.unpacked)
    {
        SetLastError("Could not process message from server", kCodeUnpack);
        m_lastFailureTransient = true;
        return false;
    }
    lzo_uint length = ex.decompressedSize;
    const int unpackResult =
        lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(ex.body), ex.compressedSize,
                              reinterpret_cast<unsigned char*>(ex.unpacked.get()), &length, nullptr);
    // lzo1x_decompress_safe checks against the output size it is given; the length check also
    // keeps the NUL written at unpacked[length] inside the buffer.
    if (unpackResult != LZO_E_OK || length > ex.decompressedSize)
    {
        // The buffer is dropped so that xml keeps its empty default.
        ex.unpacked.reset();
        SetLastError("Could not process message from server", kCodeUnpack);
        return false;
    }
    ex.unpacked[length] = '\0';
    ex.xml = ex.unpacked.get();
    return true;
}

// ---- Ping ------------------------------------------------------------------------

bool CGoMQClient::Ping()
{
    // The client is busy for the whole ping, so a keep-alive tick from a nested message loop is
    // deferred instead of pinging inside this one.
    CClientBusyScope busy(*this);
    Q9MsgImpl* message = nullptr;
    uint32_t result = Q9MsgCreateMessage(&message);
    if (result != 0)
    {
        SetLastError("Could not create message for server", result);
        return false;
    }
    // The send tick travels in tq4go_ping; the reply is judged only by its type.
    const DWORD tick = GetTickCount();
    result = Q9MsgSetFieldStr(message, "Q9_To", m_serverAddress);
    if (result == 0)
        result = Q9MsgSetFieldStr(message, "Q9_From", kFrom);
    if (result == 0)
        result = Q9MsgSetFieldStr(message, "Q9_Category", kCategory);
    if (result == 0)
        result = Q9MsgSetFieldUINT32(message, "Q9_Type", kTypePing);
    if (result == 0)
        result = Q9MsgSetFieldUINT32(message, "tq4go_ping", tick);
    if (result != 0)
    {
        Q9MsgFreeMessage(message);
        SetLastError("Could not compose message for server", result);
        return false;
    }

    bool answered = false;
    // The same message is sent up to kPingSends times. A failed send, or a send with no reply,
    // ends the loop at once, so only a reply of the wrong type leads to another try.
    for (int send = 0; send < kPingSends && !answered; ++send)
    {
        Q9MsgImpl* reply = nullptr;
        result = Q9MQSendMsg(m_connection, message, &reply, m_timeout);
        if (result != 0 || !reply)
            break;
        uint32_t type = 0;
        answered = ReadTypeField(reply, type) == 0 && type == kTypePingReply;
        Q9MsgFreeMessage(reply);
    }
    Q9MsgFreeMessage(message);
    if (!answered)
        SetLastError("Network connection failed", kCodeGeneral);
    return answered;
}

// ---- Trade information -----------------------------------------------------------

bool CGoMQClient::RequestTradeInfo(std::string& text)
{
    // This reply is not unpacked: packedReply stays false, so lzo_support is not set on the
    // request.
    CClientBusyScope busy(*this);
    try
    {
        Exchange ex;
        ex.type = kTypeTradeInfo;
        ex.replyType = kTypeTradeInfoReply;
        ex.element = "RequestTradeInfo";
        ex.attributes = {{"msg_type", "107"}};
        ex.codeNotLogged = kCodeNotLoggedTradeInfo;
        ex.codeWrongType = kCodeGeneral;
        if (!SendRequest(ex))
            return false;
        // strnlen stops at the first NUL or at bodySize, so a body without a terminator is still
        // read within its bounds.
        text.assign(ex.body, ::strnlen(ex.body, ex.bodySize));
        return true;
    }
    catch (const std::exception& e)
    {
        // Other standard exceptions, such as a failed allocation, become a last error with
        // kCodeUnpack instead of leaving the call.
        SetLastError(e.what(), kCodeUnpack);
        return false;
    }
}

// ---- Instrument changes ------------------------------------------------------------

bool CGoMQClient::RequestInstrumentChanges(const CQ9DateTime& from, const CQ9DateTime& to, std::vector<double>& dates)
{
    CClientBusyScope busy(*this);
    try
    {
        Exchange ex;
        ex.type = kTypeInstrumentChanges;
        ex.replyType = kTypeInstrumentChangesReply;
        // The reply may come packed, so UnpackReply runs before the text is read.
        ex.packedReply = true;
        ex.element = "RequestInstrumentChanges";
        ex.attributes = {{"msg_type", "113"}, {"from", FormatRequestDateTime(from)}, {"to", FormatRequestDateTime(to)}};
        if (!SendRequest(ex) || !UnpackReply(ex))
            return false;

        // A read-only query: the dates are appended only when the whole
        // reply was read, and no table or transaction is touched.
        std::vector<double> found;
        // This is declared after ex, so the reader is destroyed before the text it reads.
        CReplyReader replyReader(ex.xml);
        if (xml_dom::XmlReader* reader = replyReader.get())
        {
            reader->MoveToContent();
            // An empty document element holds no dates, but the rest of the text is still checked.
            if (reader->IsEmptyElement())
                ReadPastDocumentElement(*reader);
            else
                ForEachChild(*reader, [&found](xml_dom::XmlReader& r) {
                    // Only ChangeTimes elements, in any letter case, give dates; other children,
                    // text and comments are passed over.
                    if (r.GetNodeType() != xml_dom::XNT_ELEMENT || !EqualsNoCase(r.GetName(), "ChangeTimes"))
                        return;
                    const std::string text = GetXmlAttribute(r, "date");
                    CQ9DateTime t;
                    double date = 0;
                    // A date that cannot be parsed is logged in printable form and skipped, and
                    // the other dates still count.
                    if (Q9TimeGetFromStr(&t, text.c_str()) != 0 || !Q9TimeToDate(t, date))
                    {
                        TQ4_LOG_INFO("Instrument change date '%s' skipped: not a date", Q9PrintableText(text).c_str());
                        return;
                    }
                    found.push_back(date);
                });
        }
        // The dates already in the vector stay; the found dates go after them.
        dates.insert(dates.end(), found.begin(), found.end());
        return true;
    }
    catch (const xml_dom::DOMException& e)
    {
        // DOM errors, such as 602 for a cut document or 701 for content after the document
        // element, are both logged and reported with their message.
        TQ4_LOG_INFO("XMLReader: Exception: %s", e.GetMessage());
        SetLastError((std::string("Could not parse message from server. ") + e.GetMessage()).c_str(), kCodeGeneral);
        return false;
    }
    catch (const tq4base::CQ9Error& e)
    {
        // A CQ9Error keeps its own code in the last error.
        SetLastError(e.what(), e.code);
        return false;
    }
    catch (const std::exception& e)
    {
        SetLastError(e.what(), kCodeUnpack);
        return false;
    }
}
