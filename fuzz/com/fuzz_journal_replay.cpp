// The journal replay over arbitrary bytes: the bytes are a journal file that
// Serialize replays on an initialised main object (logged in to the stand-in
// router on a background thread, tables in memory). Before every input the
// object gets a fresh dispatcher with the demo market loaded from the server
// and pre-calculated, so each input starts from the same state.
//
// Invariants, each a fault when it fails:
//   - Serialize gives S_OK, or DISP_E_EXCEPTION naming a "Wrong method";
//   - no decimal stored in an instrument, participant, position, order or
//     money calc-order is NaN (what a put through the value object refuses,
//     the replay never stores);
//   - every field a value object reads and writes, read from a stored row
//     and written back, is taken unchanged (what the object's put refuses,
//     the replay never stores);
//   - no money calc-order level holds a negative quantity, unless an order
//     line of the replay gave a negative quantity itself;
//   - the journal the replayed calls write (a session's own journal, written
//     through its mapping as Init opens it) replays without an error on the
//     same starting state and journals itself again byte for byte: the
//     journal's writer and its reader agree. It is replayed as a crash would
//     leave it, followed by zero bytes to the end of a page.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/BCD.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/ValueObjects.h"
#include "com/ValueProperties.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/q9sys/Q9MapFile.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"

// Floating-point traps of the guarded calculations arrive as SIGFPE, which
// the system's own handler turns into errors. Every input makes and drops a
// whole dispatcher: a small quarantine keeps reusing its memory fast.
extern "C" const char* __asan_default_options()
{
    return "handle_sigfpe=0:quarantine_size_mb=16";
}

namespace
{

const char kUser[] = "trader";
const char kPassword[] = "Fz-3071-replay";

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_journal_replay: %s\n", why.c_str());
    std::abort();
}

using fuzz_support::ReadFile;

// A new file each time: rewriting one in place makes some file systems
// write it through to the disk at close.
void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

BSTR Wide(const std::string& ascii)
{
    std::u16string w(ascii.begin(), ascii.end());
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// The calling thread's error description (ASCII), cleared.
std::string TakeError()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "";
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    std::string text;
    for (UINT i = 0; d && i < SysStringLen(d); ++i)
        text += d[i] < 0x80 ? static_cast<char>(d[i]) : '?';
    SysFreeString(d);
    return text;
}

struct Session
{
    std::string dir;
    std::string ini;
    std::string input;
    std::string journals[2];
    // The first journal as a crash leaves it: its lines, then zero bytes.
    std::string crashed;
    q9mq::Router router;
    COleKavel* kavel = nullptr;
    // Whether the dispatcher holds the starting state.
    bool fresh = false;
};

Session& TheSession()
{
    static Session* session = [] {
        auto* s = new Session();
        char templ[] = "/tmp/fuzz_journal_replay_XXXXXX";
        if (!mkdtemp(templ))
            Fail("no scratch folder");
        s->dir = templ;
        setenv("Q9_REGISTRY", (s->dir + "/registry").c_str(), 1);
        const std::string market = ReadFile(Q9_SOURCE_DIR "/tools/demo/market.xml");
        if (market.empty())
            Fail("no demo market");
        s->router.SetUsers({{kUser, kPassword}});
        s->router.SetInstruments(market);
        const std::string started = s->router.Start();
        if (!started.empty())
            Fail("router: " + started);

        // Both logs discard their lines; only errors are even formatted. To
        // see what a replay did, FUZZ_LOG names a file for the own log.
        const std::string logIni = s->dir + "/log.ini";
        const char* ownLog = getenv("FUZZ_LOG");
        const std::string logText = ownLog ? std::string("level=0\nfile=") + ownLog + "\n" : "level=2\n";
        WriteFile(logIni, logText.data(), logText.size());
        s->ini = s->dir + "/kavel.ini";
        const std::string ini = "level=2\n[log]\nmainlog=" + logIni +
                                "\n[mq]\nport=" + std::to_string(s->router.Port()) + "\ntimeout=5000\n";
        WriteFile(s->ini, ini.data(), ini.size());
        s->input = s->dir + "/input.xplog";
        s->journals[0] = s->dir + "/first.xplog";
        s->journals[1] = s->dir + "/second.xplog";
        s->crashed = s->dir + "/crashed.xplog";

        s->kavel = COleKavel::New();
        BSTR iniText = Wide(s->ini), user = Wide(kUser), password = Wide(kPassword);
        const HRESULT hr = s->kavel->Init(iniText, user, password);
        SysFreeString(iniText);
        SysFreeString(user);
        SysFreeString(password);
        if (hr != S_OK)
            Fail("Init: " + TakeError());
        return s;
    }();
    return *session;
}

// A fresh dispatcher (empty tables, counters from the start) with the market
// loaded from the server and pre-calculated; the link stays as it is.
void Reset(Session& s)
{
    CGoDispHolder& holder = s.kavel->m_holder;
    if (!holder.CreateDispatcher(s.ini.c_str()))
        Fail("CreateDispatcher: " + holder.m_lastError);
    s.kavel->m_client.m_instrumentsLoaded = 0;
    if (!s.kavel->m_client.RequestInstruments(nullptr))
        Fail("RequestInstruments: " + s.kavel->m_client.m_lastError);
    if (!holder.PreCalcBCAll())
        Fail("PreCalcBCAll: " + holder.m_lastError);
}

// Replays the file with the journal open on journalPath; its HRESULT and
// error text.
HRESULT Replay(Session& s, const std::string& file, const std::string& journalPath, std::string& error)
{
    std::remove(journalPath.c_str());
    s.kavel->m_journal = Q9MapFileOpen(journalPath.c_str());
    if (!s.kavel->m_journal)
        Fail("cannot open " + journalPath);
    BSTR name = Wide(file);
    SetErrorInfo(0, nullptr);
    const HRESULT hr = s.kavel->Serialize(name);
    SysFreeString(name);
    error = hr == S_OK ? "" : TakeError();
    std::fclose(s.kavel->m_journal);
    s.kavel->m_journal = nullptr;
    return hr;
}

using fuzz_support::Rows;

// A row as its journal text, for messages; empty for a table without a codec.
template <class S>
void SerializeRecordFor(S& row, std::string& line)
{
    void (*codec)(S*, FILE*, int) = nullptr;
    if constexpr (std::is_same_v<S, SBaseContractStruct>)
        codec = SerializeBaseContractRecord;
    else if constexpr (std::is_same_v<S, SFuturesStruct>)
        codec = SerializeFuturesRecord;
    else if constexpr (std::is_same_v<S, SOptionStruct>)
        codec = SerializeOptionRecord;
    else if constexpr (std::is_same_v<S, SPartStruct>)
        codec = SerializePartRecord;
    else if constexpr (std::is_same_v<S, SPositionStruct>)
        codec = SerializePositionRecord;
    else if constexpr (std::is_same_v<S, SOrderStruct>)
        codec = SerializeOrderRecord;
    if (!codec)
        return;
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    codec(&row, f, kJournalWrite);
    std::fclose(f);
    line = text;
    std::free(text);
}

// The offsets of the decimal fields of a table's records, from the table
// catalogue.
std::vector<size_t> DecimalOffsets(const char* table)
{
    struct SEntry
    {
        const char* table; // a table's entry, before its fields'
        const char* kind;
        size_t offset;
    };
    static const SEntry kEntries[] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) {#table, nullptr, 0},
#define TQ4_FIELD(name, kind, offset) {nullptr, TQ4_KIND_TEXT_##kind, offset},
#include "storage/tables/Tables.h"
    };
    std::vector<size_t> offsets;
    const char* current = "";
    for (const SEntry& e : kEntries)
    {
        if (e.table)
            current = e.table;
        else if (std::strcmp(current, table) == 0 && e.kind[0] == 'd')
            offsets.push_back(e.offset);
    }
    return offsets;
}

// No decimal field of a stored row is NaN.
template <class S>
void CheckNoNaN(ITblFactory& factory, int tableId, const char* table)
{
    static const std::vector<size_t> offsets = DecimalOffsets(table);
    if (offsets.empty())
        Fail(std::string("no decimal field in table ") + table);
    for (const S& row : Rows<S>(factory, tableId))
        for (size_t offset : offsets)
        {
            const auto* field = reinterpret_cast<const unsigned char*>(&row) + offset;
            const Q9BCDII& value = *reinterpret_cast<const Q9BCDII*>(field);
            if (std::isnan(BCDToDouble(value)))
            {
                S copy = row;
                std::string line;
                SerializeRecordFor(copy, line);
                Fail(std::string("a NaN decimal stored in ") + table + " at offset " + std::to_string(offset) + ": " +
                     line);
            }
        }
}

// Every field a value object both reads and writes, read from a stored row
// and written back, is taken and leaves the row as it was: nothing is stored
// that the object's own put would refuse or change.
template <class C>
void CheckValueObject(ITblFactory& factory, int tableId, const char* table)
{
    using Record = typename C::Record;
    for (const Record& row : Rows<Record>(factory, tableId))
    {
        for (const SPropertyRow& p : C::kProperties)
        {
            if (p.get.rule != EPropRule::Field || p.put.rule != EPropRule::Field || p.get.field != p.put.field ||
                p.get.offset != p.put.offset)
                continue;
            Record copy = row;
            HRESULT got = S_OK, put = S_OK;
            switch (p.type)
            {
            case VT_I8: {
                LONGLONG v = 0;
                got = PropertyGet(p, &row, &v);
                put = PropertyPut(p, &copy, v);
                break;
            }
            case VT_I4: {
                LONG v = 0;
                got = PropertyGet(p, &row, &v);
                put = PropertyPut(p, &copy, v);
                break;
            }
            case VT_UI1: {
                BYTE v = 0;
                got = PropertyGet(p, &row, &v);
                put = PropertyPut(p, &copy, v);
                break;
            }
            case VT_BSTR: {
                BSTR v = nullptr;
                got = PropertyGet(p, &row, &v);
                put = PropertyPut(p, &copy, v);
                SysFreeString(v);
                break;
            }
            default:
                continue;
            }
            const auto* before = reinterpret_cast<const unsigned char*>(&row) + p.put.offset;
            const auto* after = reinterpret_cast<const unsigned char*>(&copy) + p.put.offset;
            bool same = std::memcmp(before, after, p.put.size) == 0;
            if (!same && p.put.field == EPropField::Double)
            {
                double a, b;
                std::memcpy(&a, before, sizeof a);
                std::memcpy(&b, after, sizeof b);
                same = std::isnan(a) && std::isnan(b);
            }
            if (got != S_OK || put != S_OK || !same)
                Fail(std::string("the ") + table + " property " + p.name +
                     " of a stored row does not write back as read");
        }
    }
}

// Whether an order line of the journal gives a negative quantity.
bool NegativeOrderQuantity(const std::string& journal)
{
    std::istringstream lines(journal);
    std::string line;
    while (std::getline(lines, line))
        if ((line.rfind("[InsertOrder", 0) == 0 || line.rfind("[UpdateOrder", 0) == 0) &&
            line.find(";Quantity:-") != std::string::npos)
            return true;
    return false;
}

} // namespace

// The dispatcher's tables, read through the access the dispatcher grants
// its test programs (this program is one; it links no other definition).
class COleGoDispTestAccess
{
public:
    static CTblFactory& Factory(COleGoDisp& d) { return d.m_factory; }
    static CTblFactoryEx1& FactoryEx1(COleGoDisp& d) { return d.m_factoryEx1; }
};

namespace
{

void CheckState(Session& s, const std::string& journal)
{
    COleGoDisp& disp = *s.kavel->m_holder.m_disp;
    ITblFactory& main = COleGoDispTestAccess::Factory(disp);
    ITblFactory& ex1 = COleGoDispTestAccess::FactoryEx1(disp);
    CheckNoNaN<SBaseContractStruct>(main, TBL_BASECONTRACT, "BaseContract");
    CheckNoNaN<SFuturesStruct>(main, TBL_FUTURES, "Futures");
    CheckNoNaN<SOptionStruct>(main, TBL_OPTION, "Option");
    CheckNoNaN<SPartStruct>(main, TBL_PART, "Part");
    CheckNoNaN<SPositionStruct>(main, TBL_POSITION, "Position");
    CheckNoNaN<SOrderStruct>(ex1, TBL_EX1_ORDER, "Order");
    CheckNoNaN<SMoneyCalcOrderStruct>(main, TBL_MONEYCALCORDER, "MoneyCalcOrder");
    CheckValueObject<COleBaseContract>(main, TBL_BASECONTRACT, "BaseContract");
    CheckValueObject<COleFutures>(main, TBL_FUTURES, "Futures");
    CheckValueObject<COleVirtFutures>(main, TBL_VIRTFUTURES, "VirtFutures");
    CheckValueObject<COleOption>(main, TBL_OPTION, "Option");
    CheckValueObject<COlePart>(main, TBL_PART, "Part");
    CheckValueObject<COlePosition>(main, TBL_POSITION, "Position");
    CheckValueObject<COleOrder>(ex1, TBL_EX1_ORDER, "Order");

    const bool negativeGiven = NegativeOrderQuantity(journal);
    for (const SMoneyCalcOrderStruct& level : Rows<SMoneyCalcOrderStruct>(main, TBL_MONEYCALCORDER))
    {
        if (level.Quantity < 0 && !negativeGiven)
            Fail("money calc-order level of client " + std::to_string(+level.ClientID) +
                 " below 0: " + std::to_string(+level.Quantity));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Session& s = TheSession();
    WriteFile(s.input, data, size);

    // Every call that changes the state writes its journal line before it
    // runs: a replay that journaled nothing left the state as it found it,
    // and the next input needs no new dispatcher.
    if (!s.fresh)
        Reset(s);
    std::string error;
    const HRESULT hr = Replay(s, s.input, s.journals[0], error);
    if (hr != S_OK && !(hr == DISP_E_EXCEPTION && error.rfind("Wrong method [", 0) == 0))
        Fail("Serialize: " + std::to_string(hr) + " " + error);
    const std::string first = ReadFile(s.journals[0]);
    CheckState(s, first);
    s.fresh = first.empty();
    if (first.empty())
        return 0;

    // What is journaled depends on the lines alone, not on the state: the
    // journal replays without a dispatcher, each call failing at once after
    // its line is written.
    s.kavel->m_holder.ReleaseDispatcher();
    const std::string tail(4096 - first.size() % 4096, '\0');
    const std::string crashed = first + tail;
    WriteFile(s.crashed, crashed.data(), crashed.size());
    if (Replay(s, s.crashed, s.journals[1], error) != S_OK)
        Fail("the session's own journal does not replay: " + error);
    const std::string second = ReadFile(s.journals[1]);
    if (second != first)
    {
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at])
            ++at;
        Fail("the journal does not journal itself again; from byte " + std::to_string(at) + ":\n" +
             first.substr(at, 300) + "\n----\n" + second.substr(at, 300));
    }
    return 0;
}
