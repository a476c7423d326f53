// The journal replay over arbitrary bytes: the bytes are a journal file that
// Serialize replays on an initialised main object (logged in to the stand-in
// router on a background thread, tables in memory). The object and its
// dispatcher live as long as the program: once, at the start, the demo
// market is loaded from the server and pre-calculated, the demo book's
// participants (its lines up to its first Commit) are replayed, and the rows
// of every table and the dispatcher's own values are kept. Before an input
// that follows one that changed something, the tables are reset to those
// rows (each table whose change stamp moved emptied and its rows put back,
// under their own ids, in id order) and the dispatcher's values are set to
// those kept, so each input starts
// from the same rows and values. (Rows an input inserts get ids past those
// of every earlier input's, and rows put back new revisions: a table never
// gives an id or a revision twice. A fault that depends on those numbers may
// need the inputs before it to show again.) The rows are checked once at
// the start, and after each input those of the tables it changed.
//
// Invariants, each a fault when it fails:
//   - Serialize gives S_OK, or DISP_E_EXCEPTION naming a "Wrong method";
//   - no transaction is open after it: one that the input's own BeginTrans
//     began and left open is rolled back by the replay, at the end of the
//     file as at an early stop;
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
//     leave it, followed by zero bytes to the end of a page, with the
//     dispatcher taken out of the object for that replay: each call fails at
//     once after its line is written.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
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
#include "fuzz/support/Scratch.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/q9sys/Q9MapFile.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"

// Floating-point traps of the guarded calculations arrive as SIGFPE, which
// the system's own handler turns into errors. Every reset drops and makes
// the rows of every table: a small quarantine keeps reusing their memory
// fast.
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
    // The journals of the two replays of an input, each open as long as the
    // program (reopened empty when it grows past kJournalLimit): a replay's
    // lines are those it appends.
    struct SJournal
    {
        std::string path;
        FILE* stream = nullptr;
    } journals[2];
    // The first journal as a crash leaves it: its lines, then zero bytes.
    std::string crashed;
    q9mq::Router router;
    COleKavel* kavel = nullptr;
    // Whether the dispatcher holds the starting state.
    bool fresh = false;
};

// One table's rows as the start left them: the records, one after another.
struct SSavedTable
{
    Q9TblTable* table;
    uint32_t size;
    std::string rows;
    // The table's change stamp when it last held these rows: a table whose
    // stamp is still that one needs no reset.
    uint64_t stamp;
};

// What every input starts from.
struct SStart
{
    std::vector<SSavedTable> tables;
    int64_t lastOrderNum = 0;
    Q9BCDII clientGO;
    Q9BCDII firmGO;
    uint8_t instrumentsLoaded = 0;
};

Session& TheSession()
{
    static Session* session = [] {
        auto* s = new Session();
        // The scratch folder in memory when the system has one: every input
        // writes its files there.
        s->dir = fuzz_support::ScratchFolder(true);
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
        s->journals[0].path = s->dir + "/first.xplog";
        s->journals[1].path = s->dir + "/second.xplog";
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
void LoadMarket(Session& s)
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

// A journal reopened empty once it holds this many bytes.
constexpr long kJournalLimit = 64L << 20;

// Replays the file with the journal open; its HRESULT and error text, and in
// lines what the replay journaled.
HRESULT Replay(Session& s, const std::string& file, Session::SJournal& journal, std::string& error, std::string& lines)
{
    if (journal.stream && std::ftell(journal.stream) > kJournalLimit)
    {
        std::fclose(journal.stream);
        journal.stream = nullptr;
    }
    if (!journal.stream)
    {
        std::remove(journal.path.c_str());
        journal.stream = Q9MapFileOpen(journal.path.c_str());
        if (!journal.stream)
            Fail("cannot open " + journal.path);
    }
    const long before = std::ftell(journal.stream);
    s.kavel->m_journal = journal.stream;
    BSTR name = Wide(file);
    SetErrorInfo(0, nullptr);
    const HRESULT hr = s.kavel->Serialize(name);
    SysFreeString(name);
    s.kavel->m_journal = nullptr;
    error = hr == S_OK ? "" : TakeError();
    const long after = std::ftell(journal.stream);
    if (before < 0 || after < before)
        Fail("the journal's length cannot be read");
    lines.resize(static_cast<size_t>(after - before));
    if (!lines.empty() &&
        ::pread(Q9MapFileDescriptor(journal.stream), lines.data(), lines.size(), before) != ssize_t(lines.size()))
        Fail("the journal cannot be read back");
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

    // The dispatcher's own values that the start fixes.
    static void Save(COleGoDisp& d, SStart& start)
    {
        if (d.m_pendingMoneyCalcOrders.Count() || d.m_carriedMoneyCalcOrders.Count() || !d.m_countedPositions.Empty() ||
            !d.m_countedOrderLevels.Empty() || d.m_calcWorkspace || d.m_tblConn.GetDepth() || d.m_tblConnEx1.GetDepth())
            Fail("the start holds pending changes, a calculation's workspace or a transaction");
        start.lastOrderNum = d.m_lastOrderNum;
        start.clientGO = d.m_clientGO;
        start.firmGO = d.m_firmGO;
    }

    // Whether a transaction is open on either connection.
    static bool InTransaction(COleGoDisp& d) { return d.m_tblConn.GetDepth() || d.m_tblConnEx1.GetDepth(); }

    // The values back as the start left them: no pending change, no counted
    // position, no workspace.
    static void Restore(COleGoDisp& d, const SStart& start)
    {
        d.m_pendingMoneyCalcOrders.Clear();
        d.m_carriedMoneyCalcOrders.Clear();
        d.m_countedPositions.ForgetAll();
        d.m_countedPositions.Commit();
        d.m_countedOrderLevels.ForgetAll();
        d.m_countedOrderLevels.Commit();
        d.m_calcWorkspace.reset();
        d.m_lastOrderNum = start.lastOrderNum;
        d.m_clientGO = start.clientGO;
        d.m_firmGO = start.firmGO;
    }
};

namespace
{

// Every table of both schemes, with the factory it comes from.
template <class F>
void ForEachTable(ITblFactory& factory, int count, F f)
{
    for (int id = 0; id < count; ++id)
        f(factory.GetTable(id));
}

// Keeps what every input starts from: the rows of every table, in id order,
// and the dispatcher's own values.
void SaveStart(Session& s, SStart& start)
{
    COleGoDisp& disp = *s.kavel->m_holder.m_disp;
    COleGoDispTestAccess::Save(disp, start);
    start.instrumentsLoaded = s.kavel->m_client.m_instrumentsLoaded;
    auto save = [&](Q9TblTable* table) {
        SSavedTable saved{table, 0, {}, 0};
        if (!table || Q9TBLGetRecordSize(table, &saved.size) != 0 || Q9TBLGetChangeStamp(table, &saved.stamp) != 0)
            Fail("a table of the start cannot be read");
        const uint32_t rc = Q9TBLEnumRecs(
            table, 0, Q9TBL_ENUM_ASC, nullptr, nullptr,
            [](void* t, const void* record, void* context) -> uint32_t {
                uint32_t size = 0;
                Q9TBLGetRecordSize(static_cast<Q9TblTable*>(t), &size);
                static_cast<std::string*>(context)->append(static_cast<const char*>(record), size);
                return 0;
            },
            &saved.rows);
        if (rc != 0)
            Fail("the rows of the start cannot be read: " + std::to_string(rc));
        start.tables.push_back(std::move(saved));
    };
    ForEachTable(COleGoDispTestAccess::Factory(disp), TBL_MAIN_COUNT, save);
    ForEachTable(COleGoDispTestAccess::FactoryEx1(disp), TBL_EX1_COUNT, save);
}

// Sets the dispatcher back to the start: every table that changed emptied
// and its rows put back under their ids, the dispatcher's own values as they
// were.
void ResetToStart(Session& s, SStart& start)
{
    COleGoDisp& disp = *s.kavel->m_holder.m_disp;
    std::string record;
    for (SSavedTable& t : start.tables)
    {
        uint64_t stamp = 0;
        if (Q9TBLGetChangeStamp(t.table, &stamp) != 0)
            Fail("a table's change stamp cannot be read");
        if (stamp == t.stamp)
            continue;
        if (Q9TBLTruncateTable(t.table) != 0)
            Fail("a table cannot be emptied");
        for (size_t at = 0; at < t.rows.size(); at += t.size)
        {
            record.assign(t.rows, at, t.size);
            if (Q9TBLInsertRecord(t.table, record.data()) != 0)
                Fail("a row of the start cannot be put back");
        }
        if (Q9TBLGetChangeStamp(t.table, &t.stamp) != 0)
            Fail("a table's change stamp cannot be read");
    }
    COleGoDispTestAccess::Restore(disp, start);
    s.kavel->m_client.m_instrumentsLoaded = start.instrumentsLoaded;
}

// The checks of the rows of every table that changed since the start (with
// start null: of every table).
void CheckState(Session& s, const std::string& journal, const SStart* start)
{
    COleGoDisp& disp = *s.kavel->m_holder.m_disp;
    ITblFactory& main = COleGoDispTestAccess::Factory(disp);
    ITblFactory& ex1 = COleGoDispTestAccess::FactoryEx1(disp);
    // A table whose change stamp is still the one it had with the start's
    // rows holds those rows, checked once.
    auto changed = [start](ITblFactory& factory, int id) {
        if (!start)
            return true;
        Q9TblTable* table = factory.GetTable(id);
        uint64_t stamp = 0;
        for (const SSavedTable& t : start->tables)
            if (t.table == table)
                return Q9TBLGetChangeStamp(table, &stamp) != 0 || stamp != t.stamp;
        return true;
    };
    if (changed(main, TBL_BASECONTRACT))
    {
        CheckNoNaN<SBaseContractStruct>(main, TBL_BASECONTRACT, "BaseContract");
        CheckValueObject<COleBaseContract>(main, TBL_BASECONTRACT, "BaseContract");
    }
    if (changed(main, TBL_FUTURES))
    {
        CheckNoNaN<SFuturesStruct>(main, TBL_FUTURES, "Futures");
        CheckValueObject<COleFutures>(main, TBL_FUTURES, "Futures");
    }
    if (changed(main, TBL_VIRTFUTURES))
        CheckValueObject<COleVirtFutures>(main, TBL_VIRTFUTURES, "VirtFutures");
    if (changed(main, TBL_OPTION))
    {
        CheckNoNaN<SOptionStruct>(main, TBL_OPTION, "Option");
        CheckValueObject<COleOption>(main, TBL_OPTION, "Option");
    }
    if (changed(main, TBL_PART))
    {
        CheckNoNaN<SPartStruct>(main, TBL_PART, "Part");
        CheckValueObject<COlePart>(main, TBL_PART, "Part");
    }
    if (changed(main, TBL_POSITION))
    {
        CheckNoNaN<SPositionStruct>(main, TBL_POSITION, "Position");
        CheckValueObject<COlePosition>(main, TBL_POSITION, "Position");
    }
    if (changed(ex1, TBL_EX1_ORDER))
    {
        CheckNoNaN<SOrderStruct>(ex1, TBL_EX1_ORDER, "Order");
        CheckValueObject<COleOrder>(ex1, TBL_EX1_ORDER, "Order");
    }
    if (!changed(main, TBL_MONEYCALCORDER))
        return;
    CheckNoNaN<SMoneyCalcOrderStruct>(main, TBL_MONEYCALCORDER, "MoneyCalcOrder");
    const bool negativeGiven = NegativeOrderQuantity(journal);
    for (const SMoneyCalcOrderStruct& level : Rows<SMoneyCalcOrderStruct>(main, TBL_MONEYCALCORDER))
    {
        if (level.Quantity < 0 && !negativeGiven)
            Fail("money calc-order level of client " + std::to_string(+level.ClientID) +
                 " below 0: " + std::to_string(+level.Quantity));
    }
}

} // namespace

namespace
{

// The session with the market loaded once, and what every input starts
// from.
struct SStarted
{
    Session& session;
    SStart start;
};

// The participants of the demo book: its lines up to its first Commit.
std::string BookParticipants()
{
    const std::string book = ReadFile(Q9_SOURCE_DIR "/tools/demo/book.xplog");
    const size_t commit = book.find("[Commit]");
    if (commit == std::string::npos)
        Fail("no demo book");
    return book.substr(0, book.find('\n', commit) + 1);
}

SStarted& Started()
{
    static SStarted* started = [] {
        Session& s = TheSession();
        auto* p = new SStarted{s, {}};
        LoadMarket(s);
        const std::string parts = BookParticipants();
        WriteFile(s.input, parts.data(), parts.size());
        std::string error;
        std::string journaled;
        if (Replay(s, s.input, s.journals[0], error, journaled) != S_OK)
            Fail("the book's participants: " + error);
        if (Rows<SPartStruct>(COleGoDispTestAccess::Factory(*s.kavel->m_holder.m_disp), TBL_PART).size() != 5)
            Fail("the book's participants are not all stored");
        CheckState(s, journaled, nullptr);
        SaveStart(s, p->start);
        return p;
    }();
    return *started;
}

// A journal of more bytes than this reaches nothing a shorter one does not:
// the start holds the market and the book's participants, so a few lines
// reach every method, and each line replayed costs about a third of a
// millisecond under the sanitizers. Unless the command line says otherwise,
// inputs are kept to it.
constexpr char kMaxLen[] = "-max_len=2048";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, const_cast<char*>(kMaxLen));
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SStarted& started = Started();
    Session& s = started.session;
    WriteFile(s.input, data, size);

    // Every call that changes the state writes its journal line before it
    // runs: a replay that journaled nothing left the state as it found it,
    // and the next input needs no reset.
    if (!s.fresh)
        ResetToStart(s, started.start);
    std::string error;
    std::string first;
    const HRESULT hr = Replay(s, s.input, s.journals[0], error, first);
    if (hr != S_OK && !(hr == DISP_E_EXCEPTION && error.rfind("Wrong method [", 0) == 0))
        Fail("Serialize: " + std::to_string(hr) + " " + error);
    if (COleGoDispTestAccess::InTransaction(*s.kavel->m_holder.m_disp))
        Fail("the replay left a transaction open");
    CheckState(s, first, &started.start);
    s.fresh = first.empty();
    if (first.empty())
        return 0;

    // What is journaled depends on the lines alone, not on the state: the
    // journal replays without a dispatcher, each call failing at once after
    // its line is written. The dispatcher is taken out for that replay and
    // put back after it.
    const std::string tail(4096 - first.size() % 4096, '\0');
    const std::string crashed = first + tail;
    WriteFile(s.crashed, crashed.data(), crashed.size());
    std::unique_ptr<COleGoDisp> disp = std::move(s.kavel->m_holder.m_disp);
    std::string second;
    const HRESULT again = Replay(s, s.crashed, s.journals[1], error, second);
    s.kavel->m_holder.m_disp = std::move(disp);
    if (again != S_OK)
        Fail("the session's own journal does not replay: " + error);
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
