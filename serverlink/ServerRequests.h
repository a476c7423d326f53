// The exchange of one XML request with the server: the request message, its
// reply and the reply's XML text, all released when the exchange ends.
// Internal to the server link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serverlink/GoMQClient.h"
#include "xml_dom/XmlReader.h"

// A platform result in words for a last error: its description, or
// "result N" for a result without one.
std::string PlatformResultText(uint32_t result);

struct CGoMQClient::Exchange
{
    Exchange() = default;
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // ---- The request ----
    uint32_t type = 0;
    uint32_t replyType = 0;
    bool packedReply = false; // "lzo_support" 1: the reply may come packed
    const char* element = ""; // the element under "root"
    std::vector<std::pair<std::string, std::string>> attributes;
    uint32_t codeNotLogged = kCodeGeneral; // code of "System is not logged"
    uint32_t codeWrongType = 0;            // code of a reply of another type
    bool refuseWhenLoaded = false;         // the instrument request: once per connection
    OnlineTimer* sendTimer = nullptr;      // measures the send alone
    std::function<void()> onElementMade;   // runs once the request element exists

    // ---- The reply ----
    Q9MsgImpl* request = nullptr;
    Q9MsgImpl* reply = nullptr;
    const char* body = nullptr; // valid while reply lives
    uint64_t bodySize = 0;
    // The XML text: the body itself when it holds its NUL, else a copy, or
    // the unpacked bytes; NUL-terminated.
    const char* xml = "";
    std::string bodyCopy;
    std::unique_ptr<char[]> unpacked;
    uint32_t compressedSize = 0;
    uint32_t decompressedSize = 0;
};

// Marks the client busy for the duration of an operation: a keep-alive tick
// due meanwhile waits for the next pump.
class CClientBusyScope
{
public:
    explicit CClientBusyScope(CGoMQClient& client) : m_client(client) { ++m_client.m_busy; }
    ~CClientBusyScope() { --m_client.m_busy; }
    CClientBusyScope(const CClientBusyScope&) = delete;
    CClientBusyScope& operator=(const CClientBusyScope&) = delete;

private:
    CGoMQClient& m_client;
};

// Owns a pull reader over a reply text; declared after the exchange whose
// text it reads, so it goes first.
class CReplyReader
{
public:
    explicit CReplyReader(const char* text);
    ~CReplyReader();
    CReplyReader(const CReplyReader&) = delete;
    CReplyReader& operator=(const CReplyReader&) = delete;

    xml_dom::XmlReader* get() const { return m_reader; }

private:
    xml_dom::XmlReader* m_reader;
};

// Dates of the server's texts: "%04u/%02u/%02u/%02u/%02u/%02u/%03u".
std::string FormatRequestDateTime(const CQ9DateTime& t);
