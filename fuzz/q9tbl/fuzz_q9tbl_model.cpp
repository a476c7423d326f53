// The table engine against a plain model. The input is a program of
// operations on one small table (a non-unique integer key, unique keys, short
// and long texts, a double, a decimal, on both kinds of index) whose values
// come from small ranges, so that keys collide often: inserts, updates that
// keep or move keys, deletes and finds by any index, walks both ways with and
// without bounds (some of whose callbacks change the table, even in nested
// walks), transactions, marks (nested, inside and around transactions, undone
// or released), truncates, old revisions cleared, flushes and loads.
// Each one is applied to the engine and to the model at once and its status,
// the rows it delivers or finds, the row count, the latest revision and the
// change stamp are checked; every few operations the whole table is: each
// index's walk, each row's bytes and its finds by every key.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9Scheme.h"
#include "platform/q9tbl/Q9Tbl.h"

namespace
{

[[noreturn]] void Fail(int line, const char* what)
{
    std::fprintf(stderr, "fuzz_q9tbl_model:%d: %s\n", line, what);
    std::abort();
}
#define CHECK(cond, what)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
            Fail(__LINE__, what);                                                                                      \
    } while (0)

enum Field
{
    ID,
    REV,
    ACT,
    K,
    U,
    VAL,
    FLAG,
    T,
    D,
    NOTE,
    L,
    kFields
};
enum class Kind
{
    I8,
    I4,
    U1,
    Text,
    Dbl,
    Dec
};
const char* const kFieldEntries[kFields] = {"replID,i8", "replRev,i8", "replAct,i8", "K,i4",    "U,c3", "Val,f",
                                            "Flag,u1",   "T,c9",       "D,d16.5",    "Note,c5", "L,c70"};
const Kind kKinds[kFields] = {Kind::I8, Kind::I8,   Kind::I8,  Kind::I4,   Kind::Text, Kind::Dbl,
                              Kind::U1, Kind::Text, Kind::Dec, Kind::Text, Kind::Text};

struct Col
{
    Field f;
    bool desc;
};
struct IndexDef
{
    const char* entry;
    bool unique;
    std::vector<Col> cols;
};
// B+ trees of byte keys but for IX_DK, IX_L (71 bytes) and IX_TD (decimals).
const IndexDef kIndexes[] = {
    {"IX_ID,unique,replID", true, {{ID, false}}},
    {"IX_REV,unique,replRev", true, {{REV, false}}},
    {"IX_K,K", false, {{K, false}}},
    {"IX_U,unique,U", true, {{U, false}}},
    {"IX_KV,K,Val,desc", false, {{K, false}, {VAL, true}}},
    {"IX_FT,Flag,desc,T", false, {{FLAG, true}, {T, false}}},
    {"IX_DK,D,K", false, {{D, false}, {K, false}}},
    {"IX_L,L,desc", false, {{L, true}}},
    {"IX_TD,unique,T,D", true, {{T, false}, {D, false}}},
};
constexpr uint32_t kIndexCount = sizeof kIndexes / sizeof kIndexes[0];
const char* const kCaches[3] = {"CacheOnly", "WriteBack", "NoCache"};

// Field places, read from the scheme.
uint32_t g_off[kFields];
uint32_t g_size[kFields];
uint32_t g_recSize;
Q9DBScheme* g_schemes[3];

struct Rec
{
    uint8_t b[160];
    bool operator==(const Rec& o) const { return std::memcmp(b, o.b, g_recSize) == 0; }
    bool operator!=(const Rec& o) const { return !(*this == o); }
    uint8_t* at(Field f) { return b + g_off[f]; }
    const uint8_t* at(Field f) const { return b + g_off[f]; }
    template <class V>
    V get(Field f) const
    {
        V v;
        std::memcpy(&v, at(f), sizeof v);
        return v;
    }
    template <class V>
    void set(Field f, V v)
    {
        std::memcpy(at(f), &v, sizeof v);
    }
    int64_t id() const { return get<int64_t>(ID); }
    int64_t rev() const { return get<int64_t>(REV); }
};

void MakeSchemes()
{
    for (int c = 0; c < 3; ++c)
    {
        std::vector<SchemeEntry> entries;
        for (const char* f : kFieldEntries)
            entries.push_back({"field", f});
        for (const IndexDef& ix : kIndexes)
            entries.push_back({"index", ix.entry});
        entries.push_back({"cache_type", kCaches[c]});
        entries.push_back({"isamsm_type", "Common"});
        entries.push_back({nullptr, nullptr});
        const SchemeEntry list[] = {{"table", "Fz"}, {nullptr, nullptr}};
        const SchemeSection sections[] = {{"dbscheme:f", list}, {"table:f:Fz", entries.data()}, {nullptr, nullptr}};
        const SchemeDescriptor descriptor{sections};
        CHECK(Q9SchemeCreateSchemeFromStruct(&g_schemes[c], &descriptor, "f") == 0, "scheme");
    }
    Q9DBTableScheme* ts = nullptr;
    CHECK(Q9SchemeGetTableByIndex(g_schemes[0], 0, &ts) == 0 && Q9SchemeGetRecordSize(ts, &g_recSize) == 0, "scheme");
    CHECK(g_recSize <= sizeof(Rec::b), "record size");
    for (uint32_t f = 0; f < kFields; ++f)
    {
        Q9SchemeFieldInfo info;
        CHECK(Q9SchemeGetFieldInfoByIndex(ts, f, &info) == 0, "field info");
        g_off[f] = info.offset;
        g_size[f] = info.size;
    }
    Q9SchemeFreeTableScheme(ts);
}

// --- The model's order: values as the engine's header defines them ---------------

template <class V>
int Cmp(V a, V b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A decimal's value (NaN below every number), its conversions kept: the
// fields hold a few dozen values.
double DecimalKey(const uint8_t* p)
{
    static std::map<std::array<uint8_t, 16>, double> known;
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), p, g_size[D]);
    auto it = known.find(bytes);
    if (it != known.end())
        return it->second;
    const auto* d = reinterpret_cast<const Q9BCDII*>(p);
    double v;
    CHECK(Q9BCDII2Double(&v, d) == 0, "decimal");
    return known[bytes] = Q9BCDIIIsNAN(d) ? -INFINITY : v;
}

int CompareField(Field f, const Rec& a, const Rec& b)
{
    switch (kKinds[f])
    {
    case Kind::I8:
        return Cmp(a.get<int64_t>(f), b.get<int64_t>(f));
    case Kind::I4:
        return Cmp(a.get<int32_t>(f), b.get<int32_t>(f));
    case Kind::U1:
        return Cmp(a.get<uint8_t>(f), b.get<uint8_t>(f));
    case Kind::Text: // unsigned bytes up to the NUL or the field's end
        for (uint32_t i = 0; i < g_size[f]; ++i)
        {
            if (a.at(f)[i] != b.at(f)[i])
                return a.at(f)[i] < b.at(f)[i] ? -1 : 1;
            if (a.at(f)[i] == 0)
                break;
        }
        return 0;
    case Kind::Dbl: { // NaN lowest, -0 = +0
        const double x = a.get<double>(f), y = b.get<double>(f);
        if (std::isnan(x) || std::isnan(y))
            return Cmp(!std::isnan(x), !std::isnan(y));
        return Cmp(x, y);
    }
    case Kind::Dec: // by value, NaN lowest
        return Cmp(DecimalKey(a.at(f)), DecimalKey(b.at(f)));
    }
    return 0;
}

// Index order of the keys (0: equal keys); `values`: ascending whatever the
// directions, as bounds compare.
int CompareKey(uint32_t index, const Rec& a, const Rec& b, bool values = false)
{
    for (const Col& c : kIndexes[index].cols)
        if (const int r = CompareField(c.f, a, b))
            return c.desc && !values ? -r : r;
    return 0;
}

// Index order of rows: equal keys in replID order.
int Order(uint32_t index, const Rec& a, const Rec& b)
{
    const int r = CompareKey(index, a, b);
    return r != 0 ? r : Cmp(a.id(), b.id());
}

// --- Input ----------------------------------------------------------------------------

// The program's bytes (zeros once they run out), or bytes of a generator.
struct In
{
    const uint8_t* p = nullptr;
    size_t n = 0;
    uint64_t seed = 0;
    bool random = false;
    uint8_t Byte()
    {
        if (random)
        {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            return static_cast<uint8_t>(seed >> 56);
        }
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
};

// A text of a few characters (bytes above 0x7F and below 'a' among them), or
// filling the whole field; a long text (L) mostly after a shared prefix;
// sometimes bytes after the NUL, which no comparison reads.
void MakeText(In& in, Rec& r, Field f)
{
    const uint8_t x = in.Byte(), y = in.Byte();
    const uint32_t size = g_size[f];
    const uint32_t prefix = f == L && (x & 0x20) == 0 ? size - 7 : 0;
    const uint32_t len = (x & 0x40) ? size : prefix + x % 4;
    static const uint8_t kAlphabet[4] = {'a', 'b', 0x01, 0xFF};
    uint8_t* p = r.at(f);
    std::memset(p, 0, size);
    for (uint32_t i = 0; i < len; ++i)
        p[i] = i < prefix ? 'p' : kAlphabet[(y >> (2 * (i % 4))) & 3];
    for (uint32_t i = len + 1; (x & 0x80) && i < size; ++i)
        p[i] = 'z';
}

void MakeField(In& in, Rec& r, Field f)
{
    const uint8_t x = in.Byte();
    switch (f)
    {
    case ACT:
        r.set<int64_t>(ACT, x - 128);
        break;
    case K:
        r.set<int32_t>(K, x < 240 ? x % 5 - 2 : (x & 1) ? INT32_MIN : INT32_MAX);
        break;
    case VAL: {
        const double kValues[8] = {NAN, -NAN, -0.0, 0.0, 1.5, -1.5, INFINITY, -INFINITY};
        r.set<double>(VAL, kValues[x % 8]);
        break;
    }
    case FLAG:
        r.set<uint8_t>(FLAG, x % 3 == 2 ? 0xFF : x % 3);
        break;
    case D: { // -2 to 2 by halves, or NaN, in formats of the field's size
        const uint16_t kFormats[4] = {Q9BCD_FMT_16_5, Q9BCD_FMT_16_5, Q9BCDMakeFormat(18, 2), Q9BCDMakeFormat(15, 6)};
        auto* d = reinterpret_cast<Q9BCDII*>(r.at(D));
        CHECK(Q9BCDIIInit(d, kFormats[(x >> 4) & 3]) == 0, "decimal");
        CHECK((x % 10 == 9 ? Q9BCDIISetNAN(d) : Q9BCDIIGetFromInt64(d, (x % 10 - 4) * 5, 1)) == 0, "decimal");
        break;
    }
    default:
        MakeText(in, r, f);
        break;
    }
}

// Fields ACT on chosen by the bits of `mask`: bit 0 the two non-key fields,
// bits 1 to 7 the key fields K, U, VAL, FLAG, T, D and L.
void MakeFields(In& in, Rec& r, uint32_t mask)
{
    static const Field kByBit[8][2] = {{ACT, NOTE}, {K, K}, {U, U}, {VAL, VAL}, {FLAG, FLAG}, {T, T}, {D, D}, {L, L}};
    for (uint32_t bit = 0; bit < 8; ++bit)
        if (mask & (1u << bit))
        {
            MakeField(in, r, kByBit[bit][0]);
            if (kByBit[bit][1] != kByBit[bit][0])
                MakeField(in, r, kByBit[bit][1]);
        }
}

// --- The run: engine and model side by side ---------------------------------------------

struct Run
{
    int cache = 0;
    Q9TblConnection* conn = nullptr;
    Q9TblTable* tbl = nullptr;
    const uint64_t* word = nullptr;
    In in;

    // The rows, with the next record number and the last revision: what a
    // rollback or an undo to a mark gives back whole.
    struct State
    {
        std::map<int64_t, Rec> rows;
        int64_t nextId, lastRev;
    };
    std::map<int64_t, Rec> rows;
    State saved; // when the transaction began
    // The state when each open mark was set, and how many were open when the
    // transaction began.
    std::vector<State> marks;
    size_t txnMarks = 0;
    int64_t nextId = 1, lastRev = 0;
    State Now() const { return State{rows, nextId, lastRev}; }
    void Back(const State& s)
    {
        if (rows != s.rows)
        {
            rows = s.rows;
            ++version;
        }
        nextId = s.nextId;
        lastRev = s.lastRev;
    }
    bool inTxn = false;
    uint64_t version = 0; // counts the model's changes of rows
    std::set<uint64_t> stamps;
    uint64_t stamp = 0, stampVersion = 0;
    uint32_t verifies = 0;

    // The first row in index order whose key equals that of `key`.
    const Rec* FirstEqual(uint32_t index, const Rec& key) const
    {
        if (index == 0)
        {
            auto it = rows.find(key.id());
            return it == rows.end() ? nullptr : &it->second;
        }
        for (const auto& kv : rows) // replID order
            if (CompareKey(index, kv.second, key) == 0)
                return &kv.second;
        return nullptr;
    }
    // A unique index other than the id's holds the key of `r` for a row other than `self`.
    bool Taken(const Rec& r, int64_t self) const
    {
        for (uint32_t i = 2; i < kIndexCount; ++i)
            if (kIndexes[i].unique)
                for (const auto& kv : rows)
                    if (kv.first != self && CompareKey(i, kv.second, r) == 0)
                        return true;
        return false;
    }
    static uint32_t Missing(uint32_t index) { return kIndexes[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD; }
    std::vector<const Rec*> Sorted(uint32_t index) const
    {
        std::vector<const Rec*> v;
        for (const auto& kv : rows)
            v.push_back(&kv.second);
        std::sort(v.begin(), v.end(), [&](const Rec* a, const Rec* b) { return Order(index, *a, *b) < 0; });
        return v;
    }

    void Insert(Rec r)
    {
        Rec sent = r;
        const uint32_t st = Q9TBLInsertRecord(tbl, sent.b);
        const int64_t id = r.id() != 0 ? r.id() : nextId;
        if (rows.count(id) != 0 || Taken(r, id))
        {
            CHECK(st == Q9TBL_E_DUPLICATE && sent == r, "insert of a taken key");
            return;
        }
        CHECK(st == 0, "insert");
        r.set<int64_t>(ID, id);
        r.set<int64_t>(REV, ++lastRev);
        CHECK(sent == r, "insert writes back replID and replRev only");
        rows[id] = r;
        ++version;
        if (id >= nextId)
            nextId = id + 1;
    }
    void Update(uint32_t index, Rec r)
    {
        const uint32_t st = Q9TBLUpdateRecord(tbl, index, r.b);
        const Rec* found = FirstEqual(index, r);
        if (found == nullptr)
        {
            CHECK(st == Missing(index), "update of a missing key");
            return;
        }
        const int64_t id = found->id();
        if (Taken(r, id))
        {
            CHECK(st == Q9TBL_E_DUPLICATE, "update to a taken key");
            return;
        }
        CHECK(st == 0, "update");
        r.set<int64_t>(ID, id);
        r.set<int64_t>(REV, ++lastRev);
        rows[id] = r;
        ++version;
    }
    void Delete(uint32_t index, const Rec& key)
    {
        const uint32_t st = Q9TBLDeleteRecord(tbl, index, key.b);
        const Rec* found = FirstEqual(index, key);
        CHECK(st == (found ? 0 : Missing(index)), "delete");
        if (found)
        {
            rows.erase(found->id());
            ++version;
        }
    }
    void Get(uint32_t index, const Rec& key)
    {
        Rec got = key;
        const uint32_t st = Q9TBLGetRec(tbl, index, got.b);
        const Rec* found = FirstEqual(index, key);
        CHECK(found ? st == 0 && got == *found : st == Missing(index) && got == key, "find by key");
    }
    void Truncate()
    {
        CHECK(Q9TBLTruncateTable(tbl) == 0, "truncate");
        version += !rows.empty();
        rows.clear();
    }
    void Transaction(uint32_t what)
    {
        if (what == 0)
        {
            CHECK(Q9TBLBeginTransaction(conn) == (inTxn ? Q9TBL_E_TRANSACTION_OPEN : 0), "begin");
            if (!inTxn)
            {
                saved = Now();
                txnMarks = marks.size();
            }
            inTxn = true;
            return;
        }
        if (what >= 3)
        {
            Mark(what);
            return;
        }
        const uint32_t st = what == 1 ? Q9TBLCommit(conn) : Q9TBLRollback(conn);
        if (!inTxn)
        {
            CHECK(st == (what == 1 ? Q9TBL_E_COMMIT_NO_TRANSACTION : Q9TBL_E_ROLLBACK_NO_TRANSACTION),
                  "no transaction");
            return;
        }
        CHECK(st == 0, "commit or rollback");
        if (what == 2)
            Back(saved);
        // A rollback ends the marks set inside the transaction.
        if (what == 2 && marks.size() > txnMarks)
            marks.resize(txnMarks);
        inTxn = false;
    }
    // 3: a mark set; 4: the innermost released; 5: an undo to one of them
    // (refused for one set before the open transaction began).
    void Mark(uint32_t what)
    {
        if (what == 3)
        {
            uint64_t mark = ~uint64_t{0};
            CHECK(Q9TBLSetMark(conn, &mark) == 0 && mark == marks.size(), "set mark");
            marks.push_back(Now());
            return;
        }
        if (marks.empty())
        {
            CHECK((what == 4 ? Q9TBLReleaseMark(conn, 0) : Q9TBLUndoToMark(conn, 0)) == Q9TBL_E_BAD_ARG,
                  "no mark open");
            return;
        }
        if (what == 4)
        {
            CHECK(marks.size() < 2 || Q9TBLReleaseMark(conn, 0) == Q9TBL_E_BAD_ARG, "release of an outer mark");
            CHECK(Q9TBLReleaseMark(conn, marks.size() - 1) == 0, "release mark");
            marks.pop_back();
            // A mark set before the transaction and released inside it is
            // no longer one of those under it: a mark set next is the
            // transaction's own.
            if (inTxn && marks.size() < txnMarks)
                txnMarks = marks.size();
            return;
        }
        const size_t mark = in.Byte() % marks.size();
        if (inTxn && mark < txnMarks)
        {
            CHECK(Q9TBLUndoToMark(conn, mark) == Q9TBL_E_IN_TRANSACTION, "undo under the transaction");
            return;
        }
        CHECK(Q9TBLUndoToMark(conn, mark) == 0, "undo to mark");
        Back(marks[mark]);
        marks.resize(mark);
    }

    // A row of the model chosen by the input, or none.
    const Rec* Pick()
    {
        const uint8_t x = in.Byte();
        if (rows.empty() || x == 0xFF)
            return nullptr;
        auto it = rows.begin();
        std::advance(it, x % rows.size());
        return &it->second;
    }
    // A record of a row's (or new) values, some changed: a key to look for, a
    // row's new values, a bound.
    Rec Record()
    {
        const Rec* row = Pick();
        Rec r{};
        if (row)
            r = *row;
        const uint8_t how = in.Byte();
        MakeFields(in, r, row ? in.Byte() : 0xFF);
        if (how & 1)
            r.set<int64_t>(ID, row && (how & 2) ? row->id() + 1 : int64_t{how >> 2} - 4);
        if (how & 2)
            r.set<int64_t>(REV, lastRev - (how >> 2));
        return r;
    }
    Rec NewRow(In& src)
    {
        Rec r{};
        MakeFields(src, r, 0xFF);
        const uint8_t x = src.Byte();
        const int64_t kIds[8] = {1, 2, 5, -1, -3, int64_t{1} << 40, nextId, nextId + 2};
        r.set<int64_t>(ID, x % 2 == 0 ? 0 : kIds[(x >> 1) % 8]);
        r.set<int64_t>(REV, x >> 4); // stamped anew whatever it holds
        return r;
    }

    void CheckCheap();
    void Verify();
    void Walk(int depth);
    void Step(int depth);
};

// Count, latest revision and change stamp: a stamp never seen before after
// every change of the rows (a new one is allowed without one), its word
// reading the same.
void Run::CheckCheap()
{
    uint64_t count = 0;
    int64_t rev = -1;
    CHECK(Q9TBLGetRecordCount(tbl, &count) == 0 && count == rows.size(), "row count");
    CHECK(Q9TBLGetLatestTableIdRevision(tbl, 0, &rev) == 0 && rev == lastRev, "latest revision");
    uint64_t s = 0;
    CHECK(Q9TBLGetChangeStamp(tbl, &s) == 0 && s != 0 && *word == s, "change stamp");
    if (s != stamp)
        CHECK(stamps.insert(s).second, "a change stamp seen before");
    else
        CHECK(version == stampVersion, "rows changed, the change stamp did not");
    stamp = s;
    stampVersion = version;
}

struct Collect
{
    std::vector<Rec> rows;
    static uint32_t Callback(void*, const void* rec, void* ctx)
    {
        auto* c = static_cast<Collect*>(ctx);
        c->rows.emplace_back();
        std::memcpy(c->rows.back().b, rec, g_recSize);
        return 0;
    }
};

// Every index walked (ascending, one of them descending as well), every row
// found by its id and by the key of each other index (the first of its key).
void Run::Verify()
{
    CheckCheap();
    const uint32_t reversed = verifies++ % kIndexCount;
    for (uint32_t i = 0; i < kIndexCount; ++i)
    {
        const std::vector<const Rec*> order = Sorted(i);
        for (uint32_t flag : {Q9TBL_ENUM_ASC, Q9TBL_ENUM_DESC})
        {
            if (flag == Q9TBL_ENUM_DESC && i != reversed)
                continue;
            Collect c;
            CHECK(Q9TBLEnumRecs(tbl, i, flag, nullptr, nullptr, Collect::Callback, &c) == 0, "walk");
            CHECK(c.rows.size() == order.size(), "walk length");
            for (size_t k = 0; k < order.size(); ++k)
                CHECK(c.rows[flag == Q9TBL_ENUM_ASC ? k : order.size() - 1 - k] == *order[k], "walk order or bytes");
        }
        for (size_t k = 0; k < order.size(); ++k)
            if (k == 0 || CompareKey(i, *order[k - 1], *order[k]) != 0)
            {
                Rec got = *order[k];
                got.set<int64_t>(ID, i == 0 ? order[k]->id() : -7);
                CHECK(Q9TBLGetRec(tbl, i, got.b) == 0 && got == *order[k], "find by key");
            }
    }
    for (const auto& [id, row] : rows)
    {
        int64_t rev = 0;
        CHECK(Q9TBLGetLatestTableIdRevision(tbl, id, &rev) == 0 && rev == row.rev(), "revision of a row");
    }
    int64_t rev = 0;
    CHECK(Q9TBLGetLatestTableIdRevision(tbl, nextId, &rev) == Q9TBL_E_NOT_FOUND, "revision of no row");
}

// A walk, checked row by row against the model as it stands at each
// delivery: the next row is the first after the one delivered last (as it
// was delivered) in the walk's direction and bounds. Its callback may run
// other operations (a walk among them, once) now and then, and may stop it.
struct WalkState
{
    Run* run = nullptr;
    int depth = 0;
    uint32_t index = 0;
    bool asc = true, each = false;
    const Rec *low = nullptr, *high = nullptr;
    bool hasLast = false, stopped = false;
    Rec last{};
    uint32_t delivered = 0, actAt = 0, actEvery = 1, actLeft = 0, stopAt = ~0u, stopWith = 0;
    std::vector<const Rec*> order; // rows in bounds, ascending
    uint64_t orderVersion = ~uint64_t{0};
    Rec after{};

    bool InBounds(const Rec& r) const
    {
        if (!each)
            return (!low || CompareKey(index, r, *low, true) >= 0) && (!high || CompareKey(index, r, *high, true) <= 0);
        for (const Col& c : kIndexes[index].cols)
            if ((low && CompareField(c.f, r, *low) < 0) || (high && CompareField(c.f, r, *high) > 0))
                return false;
        return true;
    }
    const Rec* Next()
    {
        if (orderVersion != run->version)
        {
            order.clear();
            for (const Rec* r : run->Sorted(index))
                if (InBounds(*r))
                    order.push_back(r);
            orderVersion = run->version;
        }
        auto less = [&](const Rec* a, const Rec* b) { return Order(index, *a, *b) < 0; };
        if (asc)
        {
            auto it = hasLast ? std::upper_bound(order.begin(), order.end(), &last, less) : order.begin();
            return it == order.end() ? nullptr : *it;
        }
        auto it = hasLast ? std::lower_bound(order.begin(), order.end(), &last, less) : order.end();
        return it == order.begin() ? nullptr : *(it - 1);
    }
    static uint32_t Callback(void* platform, const void* rec, void* ctx)
    {
        auto& w = *static_cast<WalkState*>(ctx);
        CHECK(platform == w.run->tbl, "callback's table handle");
        Rec got{};
        std::memcpy(got.b, rec, g_recSize);
        const Rec* expected = w.Next();
        CHECK(expected && *expected == got, "walk delivered another row than the model's next");
        w.last = got;
        w.hasLast = true;
        const uint32_t d = w.delivered++;
        CHECK(d < 100000, "endless walk");
        if (w.actLeft > 0 && d >= w.actAt && (d - w.actAt) % w.actEvery == 0)
        {
            --w.actLeft;
            w.run->Step(w.depth + 1);
            // The record stays readable for the whole call, whatever the call changed.
            std::memcpy(w.after.b, rec, g_recSize);
        }
        w.stopped = d == w.stopAt;
        return w.stopped ? w.stopWith : 0;
    }
};

void Run::Walk(int depth)
{
    const uint8_t how = in.Byte();
    WalkState w;
    w.run = this;
    w.depth = depth;
    w.index = in.Byte() % kIndexCount;
    w.asc = (how & 1) == 0;
    w.each = (how & 2) != 0;
    const Rec low = Record(), high = Record();
    w.low = (how & 4) ? &low : nullptr;
    w.high = (how & 8) ? &high : nullptr;
    const uint8_t act = (how >> 4) & 3;
    w.actLeft = depth < 2 ? act : 0;
    w.actAt = act ? in.Byte() % 16 : 0;
    w.actEvery = act ? in.Byte() % 8 + 1 : 1;
    w.stopAt = (how & 0x40) ? in.Byte() : ~0u;
    w.stopWith = (how & 0x80) ? 7 : Q9TBL_ENUM_STOP; // any other result stops a walk as well
    const uint32_t flag = (w.asc ? Q9TBL_ENUM_ASC : Q9TBL_ENUM_DESC) | (w.each ? Q9TBL_ENUM_EACH_COLUMN : 0);
    const uint32_t st = Q9TBLEnumRecs(tbl, w.index, flag, w.low ? w.low->b : nullptr, w.high ? w.high->b : nullptr,
                                      WalkState::Callback, &w);
    CHECK(st == (w.stopped ? w.stopWith : 0), "walk result");
    CHECK(w.stopped || w.Next() == nullptr, "walk ended before the model's last row");
}

void Run::Step(int depth)
{
    const uint8_t op = in.Byte();
    switch (op % 16)
    {
    case 0:
    case 1:
        Insert(NewRow(in));
        break;
    case 2: { // many rows at once, from a generator: the indexes' nodes fill and split
        In gen{nullptr, 0, in.Byte() * 977u + in.Byte(), true};
        for (uint32_t n = in.Byte() % 96 + 1; n > 0; --n)
            Insert(NewRow(gen));
        break;
    }
    case 3:
    case 4:
        Update(in.Byte() % kIndexCount, Record());
        break;
    case 5: { // many updates by id in a row: the oldest rows, or some at random; keys kept or not
        const uint8_t how = in.Byte();
        In gen{nullptr, 0, how * 31u + 7, true};
        for (uint32_t n = in.Byte() % 64 + 1; n > 0 && !rows.empty(); --n)
        {
            const Rec* row = &rows.begin()->second;
            if (how & 1)
                for (const auto& kv : rows)
                    row = kv.second.rev() < row->rev() ? &kv.second : row;
            else
                row = &std::next(rows.begin(), static_cast<long>(gen.Byte() % rows.size()))->second;
            Rec r = *row;
            MakeFields(gen, r, (how & 2) ? gen.Byte() : 1);
            Update(0, r);
        }
        break;
    }
    case 6:
        Delete(in.Byte() % kIndexCount, Record());
        break;
    case 7: { // many deletes by one index's keys
        const uint32_t index = in.Byte() % kIndexCount;
        for (uint32_t n = in.Byte() % 32 + 1; n > 0; --n)
            if (const Rec* row = Pick())
                Delete(index, *row);
        break;
    }
    case 8:
        Get(in.Byte() % kIndexCount, Record());
        break;
    case 9:
    case 10:
        Walk(depth);
        break;
    case 11:
        Transaction(in.Byte() % 6);
        break;
    case 12:
        if (in.Byte() % 4 == 0)
        {
            Truncate();
        }
        else
        {
            const int64_t bound = lastRev - in.Byte() % 32;
            CHECK(Q9TBLClearOldRev(tbl, bound) == 0, "clear old revisions");
            for (auto it = rows.begin(); it != rows.end();)
                it = it->second.rev() < bound ? (++version, rows.erase(it)) : std::next(it);
        }
        break;
    case 13: { // flush, load (the stored rows are the rows), or the table opened anew
        const uint8_t what = in.Byte() % 3;
        const uint32_t inTxnStatus = inTxn ? Q9TBL_E_IN_TRANSACTION : 0;
        if (what == 0)
            CHECK(Q9TBLFlushChanges(conn) == inTxnStatus, "flush");
        else if (what == 1)
            CHECK(Q9TBLLoadTable(tbl) == (marks.empty() ? inTxnStatus : Q9TBL_E_IN_TRANSACTION), "load");
        else if (depth == 0)
        {
            CHECK(Q9TBLCloseTable(tbl) == 0 && Q9TBLOpenTableByIndex(conn, 0, &tbl) == 0, "reopen");
            CHECK(Q9TBLGetChangeStampWord(tbl, &word) == 0, "stamp word");
        }
        break;
    }
    case 14:
        Verify();
        break;
    default: {
        int64_t rev = 0;
        const Rec* row = Pick();
        const int64_t id = row ? row->id() : nextId;
        CHECK(Q9TBLGetLatestTableIdRevision(tbl, id, &rev) == (row ? 0 : Q9TBL_E_NOT_FOUND) &&
                  (!row || rev == row->rev()),
              "revision of a row");
        break;
    }
    }
    CheckCheap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        Q9TBLStartup();
        MakeSchemes();
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    Run run;
    run.cache = data[0] % 3;
    run.in = In{data + 1, size - 1};
    Q9DBScheme* scheme = g_schemes[run.cache];
    CHECK(Q9TBLCreateConnection("q9isam64.dll", &run.conn) == 0, "connection");
    CHECK(Q9TBLConnect(run.conn, scheme, "q9dbsqlite64.dll;;:memory:") == 0, "connect");
    Q9DBConnection* db = nullptr;
    Q9DBTableScheme* ts = nullptr;
    CHECK(Q9TBLGetDBConnection(run.conn, &db) == 0 && Q9SchemeGetTableByIndex(scheme, 0, &ts) == 0, "database");
    CHECK(Q9DBCreateTable(db, ts) == 0, "stored table");
    Q9SchemeFreeTableScheme(ts);
    Q9DBFreeConnection(db);
    CHECK(Q9TBLOpenTableByIndex(run.conn, 0, &run.tbl) == 0 && Q9TBLLoadTable(run.tbl) == 0, "open");
    CHECK(Q9TBLGetChangeStampWord(run.tbl, &run.word) == 0, "stamp word");
    run.CheckCheap();
    // The whole table checked every 8 operations, less often as it grows.
    for (size_t ops = 0; run.in.n > 0;)
    {
        run.Step(0);
        if (++ops >= 8 + run.rows.size() / 16)
        {
            run.Verify();
            ops = 0;
        }
    }
    run.Verify();
    if (run.inTxn && data[0] & 0x80)
    {
        run.Transaction(2);
        run.Verify();
    }
    // Disconnected, the open table answers no more and its stamp word reads 0.
    CHECK(Q9TBLDisconnect(run.conn) == 0, "disconnect");
    uint64_t stamp = 0;
    CHECK(*run.word == 0 && Q9TBLGetChangeStamp(run.tbl, &stamp) == Q9TBL_E_NOT_CONNECTED, "disconnected table");
    Q9TBLCloseTable(run.tbl);
    Q9TBLFreeConnection(run.conn);
    return 0;
}
