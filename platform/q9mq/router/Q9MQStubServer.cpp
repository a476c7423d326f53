// Replies of the stand-in server (see Q9MQStubServer.h).
#include "platform/q9mq/router/Q9MQStubServer.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <mutex>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/router/Q9MQUsers.h"

namespace q9mq
{

namespace
{

const char kXmlDecl[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";

// Sets the body to text and its NUL, packed when the request asks for it.
bool SetTextBody(const Q9MsgImpl& request, std::string_view text, PackedBody packed, Q9MsgImpl& reply,
                 std::string& reason)
{
    // The terminating NUL is part of the body and of the unpacked size: a 10-byte text gives an
    // 11-byte plain body or an lzo_decompressedSize of 11.
    std::string withNul(text);
    withNul.push_back('\0');
    uint32_t lzo = 0;
    // Packing happens only when the request carries lzo_support exactly 1; a missing field or any
    // other value gets the plain text, and the packed switch is then ignored.
    if (!request.GetUInt32(Q9MQ_FIELD_LZO_SUPPORT, lzo) || lzo != 1)
    {
        reply.body.Assign(withNul.data(), withNul.size());
        return true;
    }
    // The limit is checked on the unpacked text with its NUL, before any packing is done.
    if (withNul.size() > kMaxFrame)
    {
        reason = "reply text above the frame limit";
        return false;
    }
    std::vector<uint8_t> out = LzoPack(withNul.data(), withNul.size());
    uint32_t decompressed = static_cast<uint32_t>(withNul.size());
    switch (packed)
    {
    case PackedBody::Normal:
    case PackedBody::MissingSizes:
        break;
    case PackedBody::Corrupt:
        // Corrupt keeps half of the packed bytes but at least one, so the body is never empty;
        // lzo_compressedSize below reports this shortened length.
        out.resize(std::max<size_t>(1, out.size() / 2));
        break;
    case PackedBody::Understated:
        // For the 11-byte example, Understated sends 10.
        decompressed -= 1;
        break;
    case PackedBody::Huge:
        decompressed = 0xFFFFFFFFu;
        break;
    }
    reply.SetUInt32(Q9MQ_FIELD_LZO_SUPPORT, 1);
    // MissingSizes still sends lzo_support 1 and the packed body but leaves out both size fields.
    if (packed != PackedBody::MissingSizes)
    {
        reply.SetUInt32(Q9MQ_FIELD_LZO_DECOMPRESSED, decompressed);
        reply.SetUInt32(Q9MQ_FIELD_LZO_COMPRESSED, static_cast<uint32_t>(out.size()));
    }
    reply.body.Assign(out.data(), out.size());
    return true;
}

std::string ChangeTimesXml(const Q9MsgImpl& request, const std::vector<std::string>& dates)
{
    // The request body is read as text up to its first NUL or up to its size, whichever comes
    // first.
    const std::string_view body(reinterpret_cast<const char*>(request.body.Data()),
                                std::min(request.body.Size(), std::char_traits<char>::length(
                                                                  reinterpret_cast<const char*>(request.body.Data()))));
    std::optional<std::string> from = FindXmlAttribute(body, "from");
    std::optional<std::string> to = FindXmlAttribute(body, "to");
    // A bound that is present but not a valid date is dropped, which leaves that side open instead
    // of failing the request.
    if (from && !ValidChangeDate(*from))
        from.reset();
    if (to && !ValidChangeDate(*to))
        to.reset();
    std::string xml = kXmlDecl;
    std::string items;
    for (const std::string& d : dates)
    {
        // Dates are fixed-width digit fields with separators, so plain string comparison orders
        // them in time; both bounds are inclusive, so a date equal to from or to is kept.
        if ((from && d < *from) || (to && d > *to))
            continue;
        items += "<ChangeTimes date=\"" + d + "\"/>";
    }
    // When no date matches, the reply is an empty root element.
    xml += items.empty() ? "<root/>" : "<root>" + items + "</root>";
    return xml;
}

} // namespace

ServerData DefaultServerData()
{
    ServerData d;
    d.instruments = std::make_shared<const std::string>(std::string(kXmlDecl) + "<root/>");
    d.tradeInfo = std::make_shared<const std::string>(std::string(kXmlDecl) +
                                                      "<root><TradeInfo session=\"1\" state=\"open\"/></root>");
    d.changeDates = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"2024/01/15/10/00/00/000", "2024/02/15/10/00/00/000", "2024/03/15/10/00/00/000"});
    return d;
}

uint32_t ReplyTypeOf(uint32_t requestType)
{
    switch (requestType)
    {
    case kTypePing:
        return kTypePingReply;
    case kTypeTradeInfo:
        return kTypeTradeInfoReply;
    case kTypeInstruments:
        return kTypeInstrumentsReply;
    case kTypeInstrumentChanges:
        return kTypeInstrumentChangesReply;
    default:
        // Any other type, the reply types included, gives 0.
        return 0;
    }
}

bool FillReply(const Q9MsgImpl& request, uint32_t requestType, const ServerData& data, PackedBody packed,
               Q9MsgImpl& reply, std::string& reason)
{
    switch (requestType)
    {
    case kTypePing: {
        uint32_t tick = 0;
        // The ping value is copied back only when the request has it; a ping without it still gets
        // a reply, with no field of its own and no body.
        if (request.GetUInt32(Q9MQ_FIELD_PING, tick))
            reply.SetUInt32(Q9MQ_FIELD_PING, tick);
        return true;
    }
    case kTypeTradeInfo:
        // Never packed: the request does not offer it.
        reply.body.Assign(data.tradeInfo->c_str(), data.tradeInfo->size() + 1);
        return true;
    case kTypeInstruments:
        return SetTextBody(request, *data.instruments, packed, reply, reason);
    case kTypeInstrumentChanges:
        return SetTextBody(request, ChangeTimesXml(request, *data.changeDates), packed, reply, reason);
    default:
        reason = "no such request";
        return false;
    }
}

bool ValidChangeDate(std::string_view date)
{
    // Only the '/' positions of the pattern matter; every other position must hold an ASCII digit,
    // so a month of 99 passes.
    static const char kForm[] = "9999/99/99/99/99/99/999";
    // sizeof counts the pattern's NUL, hence the -1: a date has exactly 23 characters.
    if (date.size() != sizeof kForm - 1)
        return false;
    for (size_t i = 0; i < date.size(); ++i)
    {
        const bool ok = kForm[i] == '/' ? date[i] == '/' : (date[i] >= '0' && date[i] <= '9');
        if (!ok)
            return false;
    }
    return true;
}

std::string ParseChangeDates(std::string_view text, std::vector<std::string>& dates)
{
    dates.clear();
    std::vector<std::string> found;
    const std::string error = ForEachFileLine(text, [&found](std::string_view row) -> std::string {
        if (!ValidChangeDate(row))
            return "not a date of the form YYYY/MM/DD/hh/mm/ss/mmm";
        found.emplace_back(row);
        return "";
    });
    if (!error.empty())
        return error;
    // Sorting puts the dates of the reply XML in order; duplicate dates are kept.
    std::sort(found.begin(), found.end());
    // dates is filled only on success; after an error it stays cleared.
    dates.swap(found);
    return "";
}

std::optional<std::string> FindXmlAttribute(std::string_view xml, std::string_view name)
{
    size_t pos = 0;
    while ((pos = xml.find(name, pos)) != std::string_view::npos)
    {
        const size_t after = pos + name.size();
        // The name must follow a space, tab or line break, so "from" inside "xfrom" is rejected,
        // and a match at the very start of the text never counts.
        const bool startsName =
            pos > 0 && (xml[pos - 1] == ' ' || xml[pos - 1] == '\t' || xml[pos - 1] == '\n' || xml[pos - 1] == '\r');
        size_t eq = after;
        while (eq < xml.size() && (xml[eq] == ' ' || xml[eq] == '\t'))
            ++eq;
        // eq + 1 < size makes sure a character follows the '='.
        if (startsName && eq + 1 < xml.size() && xml[eq] == '=')
        {
            size_t q = eq + 1;
            while (q < xml.size() && (xml[q] == ' ' || xml[q] == '\t'))
                ++q;
            if (q < xml.size() && (xml[q] == '"' || xml[q] == '\''))
            {
                // The value ends at the next quote of the same kind, so a single quote inside
                // double quotes stays in the value; an unclosed quote rejects this match and the
                // search goes on.
                const size_t close = xml.find(xml[q], q + 1);
                if (close != std::string_view::npos)
                    return std::string(xml.substr(q + 1, close - q - 1));
            }
        }
        // The search resumes after the rejected name, so a later " from=" is still found.
        pos = after;
    }
    return std::nullopt;
}

std::vector<uint8_t> LzoPack(const void* data, size_t size)
{
    // lzo_init runs once per process, even when several threads pack at the same time.
    static std::once_flag once;
    std::call_once(once, [] { lzo_init(); });
    // The output buffer has the worst-case room the LZO library needs for input that does not
    // compress.
    std::vector<uint8_t> out(size + size / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint outLen = out.size();
    // On return outLen holds the packed length, and the buffer is cut to it.
    lzo1x_1_compress(static_cast<const unsigned char*>(data), size, out.data(), &outLen, work.data());
    out.resize(outLen);
    return out;
}

} // namespace q9mq
