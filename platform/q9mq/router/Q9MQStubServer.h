// The stand-in server application behind the router (service "tq4go_srv"):
// it answers the four requests of the margin server's server link.
//
//   request                 Q9_Type  reply  reply body
//   ping                    105      106    none; "tq4go_ping" copied back
//   trade information       107      108    the trade-information text
//   instrument parameters   109      110    the instrument XML file
//   instrument changes      113      114    <root><ChangeTimes date="..."/>...</root>
//
// Bodies are text with their terminating NUL. When a request carries
// "lzo_support" 1 (the two instrument requests), the reply body is packed
// with lzo1x_1_compress and the reply carries "lzo_support" 1,
// "lzo_decompressedSize" (the text with its NUL) and "lzo_compressedSize".
// The "datetime" of an instrument request is not looked at: the whole file is
// the answer. An instrument-change request gets the dates between its "from"
// and "to" attributes (inclusive; a missing or malformed bound leaves that
// side open). Dates have the form YYYY/MM/DD/hh/mm/ss/mmm.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/q9mq/Q9MQWire.h"

namespace q9mq
{

enum : uint32_t
{
    kTypePing = 105,
    kTypePingReply = 106,
    kTypeTradeInfo = 107,
    kTypeTradeInfoReply = 108,
    kTypeInstruments = 109,
    kTypeInstrumentsReply = 110,
    kTypeInstrumentChanges = 113,
    kTypeInstrumentChangesReply = 114,
};

#define Q9MQ_FIELD_LZO_SUPPORT "lzo_support"
#define Q9MQ_FIELD_LZO_DECOMPRESSED "lzo_decompressedSize"
#define Q9MQ_FIELD_LZO_COMPRESSED "lzo_compressedSize"
#define Q9MQ_FIELD_PING "tq4go_ping"

// How packed replies are spoilt, to test the client's checks.
enum class PackedBody
{
    Normal,
    Corrupt,      // the packed bytes cut in half (sizes as sent): unpacking fails
    Understated,  // lzo_decompressedSize one byte short: unpacking overruns its output
    Huge,         // lzo_decompressedSize 0xFFFFFFFF
    MissingSizes, // lzo_support 1 without the two size fields
};

// What the server answers with.
struct ServerData
{
    std::shared_ptr<const std::string> instruments; // the instrument XML
    std::shared_ptr<const std::string> tradeInfo;
    std::shared_ptr<const std::vector<std::string>> changeDates; // sorted
};

// The default data: an empty instrument document, a short trade-information
// text and three change dates.
ServerData DefaultServerData();

// The reply type of a request type, or 0 for a request the server does not
// answer.
uint32_t ReplyTypeOf(uint32_t requestType);

// Adds the reply's own fields and body for request (whose type has a reply
// type). False, with a reason, when the body cannot be made.
bool FillReply(const Q9MsgImpl& request, uint32_t requestType, const ServerData& data, PackedBody packed,
               Q9MsgImpl& reply, std::string& reason);

// A date of the form YYYY/MM/DD/hh/mm/ss/mmm (digits and separators only).
bool ValidChangeDate(std::string_view date);

// Parses a change-dates file: one date per line; empty lines and lines
// starting with '#' skipped. "" or "line N: ...".
std::string ParseChangeDates(std::string_view text, std::vector<std::string>& dates);

// The value of attribute name in the first element that has it, in XML text
// (double or single quotes; no entity decoding); nullopt when absent.
std::optional<std::string> FindXmlAttribute(std::string_view xml, std::string_view name);

// Packs text with lzo1x_1_compress.
std::vector<uint8_t> LzoPack(const void* data, size_t size);

} // namespace q9mq
