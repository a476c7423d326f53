// The instrument reply over arbitrary bytes: the bytes are the body of the
// server's reply to GetInstrumentParameters, sent by a scripted router on a
// background thread to a logged-in client whose dispatcher holds the demo
// market. The reply goes through the whole load: unpacking, reading and
// inserting into the four instrument tables.
//
// The first byte says how the body is sent, the rest is the body:
//   bits 0-1  0 plain text with its NUL, 1 plain text without one, 2 packed
//             by LZO as the server packs it (sizes as they are), 3 the bytes
//             themselves as the packed body, with a stated unpacked size of
//             16 times their length (the unpacker's checks)
//
// Invariants, each a fault when it fails:
//   - a failed load leaves the instruments held before exactly as they
//     were (every row of the four tables byte for byte), no transaction
//     open and the loaded flag clear;
//   - a successful load leaves no transaction open and sets the flag; a
//     reply whose document element is empty changes no instrument; no
//     decimal a load stored is NaN; the records its closing log line counts
//     as loaded, with the instruments held before that it says a refused
//     record left in place, are the rows the tables hold; when the reply
//     reads as a document, loaded and refused records make up its
//     instrument elements, and every instrument stored comes from an
//     element of its kind (the code of one of them), so nothing is loaded
//     from elsewhere or dropped unseen.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "dispatcher/GoDispHolder.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/Scratch.h"
#include "model/RecordText.h"
#include "platform/q9sys/Q9Log.h"
#include "serverlink/GoMQClient.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"
#include "tests/serverlink/ScriptedPeer.h"
#include "xml_dom/xml_dom.h"

extern "C" const char* __asan_default_options()
{
    return "handle_sigfpe=0";
}

namespace
{

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_instrument_reply: %s\n", why.c_str());
    std::abort();
}

using fuzz_support::ReadFile;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The closing line of the last load: its counts.
struct STally
{
    bool seen = false;
    unsigned loaded = 0;
    unsigned refused = 0;
    unsigned kept = 0; // instruments held before, left by a refused record
};
STally g_tally;

void Sink(void*, Q9LogImpl*, uint32_t, const char*, const char* text)
{
    unsigned loaded = 0, refused = 0, warnings = 0;
    if (std::sscanf(text, "Instrument load: %u records loaded, %u refused, %u warnings", &loaded, &refused,
                    &warnings) == 3)
    {
        g_tally.seen = true;
        g_tally.loaded = loaded;
        g_tally.refused = refused;
    }
    else
    {
        // The code inside the line may hold any text: the line's end tells.
        static const char kKept[] = "] keeps the values held before the load";
        const size_t length = std::strlen(text), kept = sizeof(kKept) - 1;
        if (std::strncmp(text, "Instrument load: ", 17) == 0 && length >= kept &&
            std::strcmp(text + length - kept, kKept) == 0)
            ++g_tally.kept;
    }
}

struct Session
{
    std::string dir;
    std::string market;
    serverlink_test::ScriptedPeer peer;
    CGoDispHolder holder;
    std::unique_ptr<CGoMQClient> client;
    // Whether the tables hold the demo market as its last load left it.
    bool marketHeld = false;
};

Session& TheSession()
{
    static Session* session = [] {
        auto* s = new Session();
        s->dir = fuzz_support::ScratchFolder();
        setenv("Q9_REGISTRY", (s->dir + "/registry").c_str(), 1);
        s->market = ReadFile(Q9_SOURCE_DIR "/tools/demo/market.xml");
        if (s->market.empty())
            Fail("no demo market");
        // Both logs discard their lines, the own log after the sink below
        // has seen them.
        WriteFile(s->dir + "/log.ini", "level=0\n");
        const std::string ini = s->dir + "/go.ini";
        WriteFile(ini, "level=2\n[log]\nmainlog=" + s->dir + "/log.ini\n[mq]\nport=" + std::to_string(s->peer.Port()) +
                           "\ntimeout=5000\n");
        Q9LogTestSetSink(&Sink, nullptr);
        if (!s->holder.CreateDispatcher(ini.c_str()))
            Fail("CreateDispatcher: " + s->holder.m_lastError);
        s->client = std::make_unique<CGoMQClient>();
        CGoMQClient& c = *s->client;
        if (!c.Startup(ini.c_str(), &s->holder) || !c.Connect() || !c.Login("trader", "Fz-5120-reply"))
            Fail("the link: " + c.m_lastError);
        return s;
    }();
    return *session;
}

// One instrument request answered by the responder; its result.
bool Request(Session& s, serverlink_test::ScriptedPeer::Responder responder)
{
    g_tally = STally();
    s.peer.Respond(std::move(responder));
    s.client->m_instrumentsLoaded = 0;
    return s.client->RequestInstruments(nullptr);
}

using fuzz_support::Rows;

// The bytes of every row of the four instrument tables, table by table.
std::vector<std::string> Snapshot(Session& s)
{
    ITblFactory& f = *s.holder.m_disp->GetFactory();
    std::vector<std::string> tables(4);
    auto add = [](std::string& out, const auto& rows) {
        for (const auto& row : rows)
            out.append(reinterpret_cast<const char*>(&row), sizeof row);
    };
    add(tables[0], Rows<SBaseContractStruct>(f, TBL_BASECONTRACT));
    add(tables[1], Rows<SFuturesStruct>(f, TBL_FUTURES));
    add(tables[2], Rows<SVirtFuturesStruct>(f, TBL_VIRTFUTURES));
    add(tables[3], Rows<SOptionStruct>(f, TBL_OPTION));
    return tables;
}

// No transaction is left open: a new one begins (and is rolled back).
void CheckNoTransaction(Session& s, const char* after)
{
    if (!s.holder.BeginTrans())
        Fail(std::string("a transaction is left open after ") + after + ": " + s.holder.m_lastError);
    s.holder.Rollback();
}

bool IsNaN(const Q9BCDII& v)
{
    return std::isnan(BCDToDouble(v));
}

bool SameNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The codes (as a code field keeps them) of the document element's child
// elements of each instrument kind, and how many there are; false when the
// text is no document.
bool ReplyCodes(const std::string& text, std::set<std::string> (&codes)[4], unsigned& elements)
{
    static const char* const kKinds[] = {"BaseContract", "Futures", "VirtFutures", "Option"};
    xml_dom::Document* doc = CreateDocument();
    if (!doc)
        return false;
    bool read = true;
    try
    {
        doc->loadXML(text);
    }
    catch (const xml_dom::DOMException&)
    {
        read = false;
    }
    xml_dom::Element* root = read ? doc->getDocumentElement() : nullptr;
    for (xml_dom::Node* n = root ? root->getFirstChild() : nullptr; n; n = n->getNextSibling())
    {
        if (n->getNodeType() != xml_dom::ELEMENT_NODE)
            continue;
        auto* e = static_cast<xml_dom::Element*>(n);
        for (int k = 0; k < 4; ++k)
            if (SameNoCase(e->getTagName(), kKinds[k]))
            {
                char field[26];
                SetTextField(field, e->getAttribute("Code"));
                codes[k].insert(field);
                ++elements;
            }
    }
    doc->Release();
    return root != nullptr;
}

// Whether the text's document element is written as an empty element, which
// loads nothing and leaves the instruments as they are.
bool EmptyDocumentElement(const std::string& text)
{
    xml_dom::XmlReader* reader = CreateXmlReader(text.c_str());
    if (!reader)
        return false;
    bool empty = false;
    try
    {
        reader->MoveToContent();
        empty = reader->GetNodeType() == xml_dom::XNT_ELEMENT && reader->IsEmptyElement();
    }
    catch (const xml_dom::DOMException&)
    {
    }
    reader->Release();
    return empty;
}

template <class S>
void CheckCodes(const std::vector<S>& rows, const std::set<std::string>& codes, const char* table)
{
    for (const S& row : rows)
        if (codes.count(GetTextField(row.Code)) == 0)
            Fail(std::string(table) + " " + GetTextField(row.Code) +
                 " was loaded, and no element of the reply names it");
}

void CheckLoaded(Session& s, const std::string* text, const std::vector<std::string>& before)
{
    if (text && EmptyDocumentElement(*text))
    {
        if (Snapshot(s) != before)
            Fail("a reply with an empty document element changed the instruments");
        return;
    }
    ITblFactory& f = *s.holder.m_disp->GetFactory();
    const auto baseContracts = Rows<SBaseContractStruct>(f, TBL_BASECONTRACT);
    const auto futures = Rows<SFuturesStruct>(f, TBL_FUTURES);
    const auto virtFutures = Rows<SVirtFuturesStruct>(f, TBL_VIRTFUTURES);
    const auto options = Rows<SOptionStruct>(f, TBL_OPTION);
    for (const auto& r : baseContracts)
        if (IsNaN(r.Rate) || IsNaN(r.CurrVolat))
            Fail("a NaN decimal in base contract " + GetTextField(r.Code));
    for (const auto& r : futures)
        if (IsNaN(r.CalcFutPrice) || IsNaN(r.RealCalcPrice) || IsNaN(r.BaseGO))
            Fail("a NaN decimal in futures " + GetTextField(r.Code));
    for (const auto& r : options)
        if (IsNaN(r.Strike) || IsNaN(r.CalcOptPrice) || IsNaN(r.BaseGOSell) || IsNaN(r.BaseGOBuy))
            Fail("a NaN decimal in option " + GetTextField(r.Code));

    // Every record the load counts as loaded, and every instrument it kept
    // for a refused record, is a row of the emptied tables.
    const size_t rows = baseContracts.size() + futures.size() + virtFutures.size() + options.size();
    if (!g_tally.seen || g_tally.loaded + g_tally.kept != rows)
        Fail("the load counts " + std::to_string(g_tally.loaded) + " records loaded and " +
             std::to_string(g_tally.kept) + " kept, the tables hold " + std::to_string(rows));

    std::set<std::string> codes[4];
    unsigned elements = 0;
    if (text && ReplyCodes(*text, codes, elements))
    {
        if (g_tally.loaded + g_tally.refused != elements)
            Fail("the load counts " + std::to_string(g_tally.loaded) + " loaded and " +
                 std::to_string(g_tally.refused) + " refused of " + std::to_string(elements) + " elements");
        CheckCodes(baseContracts, codes[0], "base contract");
        CheckCodes(futures, codes[1], "futures");
        CheckCodes(virtFutures, codes[2], "virtual futures");
        CheckCodes(options, codes[3], "option");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Session& s = TheSession();

    // The instruments held before: the demo market, loaded as the server
    // sends it.
    if (!s.marketHeld)
    {
        if (!Request(s, serverlink_test::PackedReplyWith(CGoMQClient::kTypeInstrumentsReply, s.market)))
            Fail("the demo market does not load: " + s.client->m_lastError);
        s.marketHeld = true;
    }
    const std::vector<std::string> before = Snapshot(s);

    const uint8_t mode = data[0] & 3;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    serverlink_test::ScriptedPeer::Responder responder;
    if (mode == 0 || mode == 1)
        responder = serverlink_test::ReplyWith(CGoMQClient::kTypeInstrumentsReply, body, mode == 0);
    else if (mode == 2)
        responder = serverlink_test::PackedReplyWith(CGoMQClient::kTypeInstrumentsReply, body);
    else
        responder = [body](const Q9MsgImpl&, Q9MsgImpl& reply) {
            reply.SetUInt32("Q9_Type", CGoMQClient::kTypeInstrumentsReply);
            reply.SetUInt32("lzo_support", 1);
            reply.SetUInt32("lzo_decompressedSize", static_cast<uint32_t>(body.size() * 16));
            reply.SetUInt32("lzo_compressedSize", static_cast<uint32_t>(body.size()));
            reply.body.Assign(body.data(), body.size());
            return true;
        };
    const bool loaded = Request(s, responder);

    if (!loaded)
    {
        if (s.client->m_instrumentsLoaded)
            Fail("a failed load set the loaded flag: " + s.client->m_lastError);
        CheckNoTransaction(s, "a failed load");
        if (Snapshot(s) != before)
            Fail("a failed load changed the instruments held before: " + s.client->m_lastError);
        return 0;
    }
    if (!s.client->m_instrumentsLoaded)
        Fail("a successful load left the loaded flag clear");
    CheckNoTransaction(s, "a successful load");
    // The text the reader read: the plain body up to its first NUL, or the
    // packed text as given (the bytes of mode 3 are not unpacked here).
    const std::string text = body.substr(0, body.find('\0'));
    CheckLoaded(s, mode == 3 ? nullptr : &text, before);
    s.marketHeld = Snapshot(s) == before;
    return 0;
}
