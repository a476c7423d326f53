// Enumeration: key ranges, directions, callback results, and callbacks that
// change the table they walk.
#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "TblTestScheme.h"

namespace
{

using Enum = TblFixture;

ItemRec QtyKey(int32_t qty)
{
    ItemRec r{};
    r.Qty = qty;
    return r;
}

TEST_F(Enum, RangesAreInclusiveInBothDirections)
{
    for (int q = 1; q <= 6; ++q)
        Insert(NewItem(std::to_string(q).c_str(), q));
    Insert(NewItem("3b", 3)); // a tie on the low bound
    const ItemRec low = QtyKey(3);
    const ItemRec high = QtyKey(5);
    EXPECT_EQ((std::vector<std::string>{"3", "3b", "4", "5"}), Codes(IX_QTY, Q9TBL_ENUM_ASC, &low, &high));
    EXPECT_EQ((std::vector<std::string>{"5", "4", "3b", "3"}), Codes(IX_QTY, Q9TBL_ENUM_DESC, &low, &high));
    // One key as both bounds: every row with that key.
    EXPECT_EQ((std::vector<std::string>{"3", "3b"}), Codes(IX_QTY, Q9TBL_ENUM_ASC, &low, &low));
    // Open at one end.
    EXPECT_EQ((std::vector<std::string>{"5", "6"}), Codes(IX_QTY, Q9TBL_ENUM_ASC, &high, nullptr));
    EXPECT_EQ((std::vector<std::string>{"3b", "3", "2", "1"}), Codes(IX_QTY, Q9TBL_ENUM_DESC, nullptr, &low));
    // Low above high, or a range between keys: nothing, no error.
    EXPECT_TRUE(Codes(IX_QTY, Q9TBL_ENUM_ASC, &high, &low).empty());
    EXPECT_TRUE(Codes(IX_QTY, Q9TBL_ENUM_DESC, &high, &low).empty());
    const ItemRec none = QtyKey(100);
    EXPECT_TRUE(Codes(IX_QTY, Q9TBL_ENUM_ASC, &none, &none).empty());
}

TEST_F(Enum, TextRangeUpToFFBytesTakesEveryText)
{
    for (const char* n : {"", "a", "\xC0\xC1", "\xFF\xFF", "zz"})
    {
        ItemRec r = NewItem(n[0] == '\0' ? "empty" : n);
        std::snprintf(r.Name, sizeof(r.Name), "%s", n);
        Insert(r);
    }
    ItemRec low{};
    ItemRec high{};
    std::memset(high.Name, 0xFF, 25); // 25 characters 0xFF and the NUL
    EXPECT_EQ(5u, Codes(IX_NAME, Q9TBL_ENUM_ASC, &low, &high).size());
    // A bound filling the whole field without a NUL works too.
    std::memset(high.Name, 0xFF, sizeof(high.Name));
    EXPECT_EQ(5u, Codes(IX_NAME, Q9TBL_ENUM_ASC, &low, &high).size());
    std::snprintf(high.Name, sizeof(high.Name), "\xC0\xC1");
    std::snprintf(low.Name, sizeof(low.Name), "a");
    EXPECT_EQ((std::vector<std::string>{"a", "zz", "\xC0\xC1"}), Codes(IX_NAME, Q9TBL_ENUM_ASC, &low, &high));
}

TEST_F(Enum, RangesOverDescendingColumnsCompareValues)
{
    // (Qty, Price desc): bounds compare in value order on every column.
    struct Row
    {
        const char* code;
        int32_t qty;
        const char* price;
    } rows[] = {{"a", 1, "5"}, {"b", 2, "1"}, {"c", 2, "3"}, {"d", 2, "7"}, {"e", 3, "0"}, {"f", 3, "2"}};
    for (const Row& r : rows)
    {
        ItemRec rec = NewItem(r.code, r.qty);
        SetDecimal(rec.Price, Q9BCD_FMT_16_5, r.price);
        Insert(rec);
    }
    ItemRec low = NewItem("", 2);
    ItemRec high = NewItem("", 2);
    SetDecimal(low.Price, Q9BCD_FMT_16_5, "2");
    SetDecimal(high.Price, Q9BCD_FMT_16_5, "9");
    EXPECT_EQ((std::vector<std::string>{"d", "c"}), Codes(IX_QTY_PRICE, Q9TBL_ENUM_ASC, &low, &high));
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), Codes(IX_QTY_PRICE, Q9TBL_ENUM_DESC, &low, &high));
    // Across the first column: (1, >= 6) is empty, all of 2, (3, <= 0).
    low = NewItem("", 1);
    SetDecimal(low.Price, Q9BCD_FMT_16_5, "6");
    high = NewItem("", 3);
    SetDecimal(high.Price, Q9BCD_FMT_16_5, "0");
    EXPECT_EQ((std::vector<std::string>{"d", "c", "b", "e"}), Codes(IX_QTY_PRICE, Q9TBL_ENUM_ASC, &low, &high));

    // A descending first column (Flag desc, Code).
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    for (int f = 0; f < 4; ++f)
    {
        for (const char* c : {"x", "y"})
        {
            ItemRec r = NewItem((std::string(c) + std::to_string(f)).c_str());
            r.Flag = static_cast<uint8_t>(f);
            Insert(r);
        }
    }
    ItemRec fl{};
    ItemRec fh{};
    fl.Flag = 1;
    fh.Flag = 2;
    std::memset(fh.Code, 0xFF, 7);
    EXPECT_EQ((std::vector<std::string>{"x2", "y2", "x1", "y1"}), Codes(IX_FLAG_DESC, Q9TBL_ENUM_ASC, &fl, &fh));
    EXPECT_EQ((std::vector<std::string>{"y1", "x1", "y2", "x2"}), Codes(IX_FLAG_DESC, Q9TBL_ENUM_DESC, &fl, &fh));
    // Open above: (2, "") and every greater key.
    ItemRec from{};
    from.Flag = 2;
    EXPECT_EQ((std::vector<std::string>{"x3", "y3", "x2", "y2"}), Codes(IX_FLAG_DESC, Q9TBL_ENUM_ASC, &from, nullptr));
    // (2, 0xFF...) is above every code of flag 2.
    EXPECT_EQ((std::vector<std::string>{"x3", "y3"}), Codes(IX_FLAG_DESC, Q9TBL_ENUM_ASC, &fh, nullptr));
}

TEST_F(Enum, EachColumnBoundsLeaveOutRowsBetweenTheWholeKeys)
{
    // A byte-key index with a descending first column (Flag desc, Code) and
    // one with a decimal column (Qty, Price desc), each over rows that lie
    // between the bounds as whole keys but outside them in a later column.
    for (int f = 0; f < 4; ++f)
        for (const char* c : {"x", "y", "z"})
        {
            ItemRec r = NewItem((std::string(c) + std::to_string(f)).c_str(), f);
            r.Flag = static_cast<uint8_t>(f);
            SetDecimal(r.Price, Q9BCD_FMT_16_5, std::to_string(c[0] - 'x').c_str());
            Insert(r);
        }
    struct Case
    {
        const char* what;
        uint32_t index;
        uint8_t lowFlag, highFlag;
        const char *lowCode, *highCode;
        int32_t lowQty, highQty;
        const char *lowPrice, *highPrice;
        std::vector<std::string> ascending;
    } cases[] = {
        {"flags 1..2, codes y..y9", IX_FLAG_DESC, 1, 2, "y", "y9", 0, 0, "0", "0", {"y2", "y1"}},
        {"flags 0..3, codes x..y9",
         IX_FLAG_DESC,
         0,
         3,
         "x",
         "y9",
         0,
         0,
         "0",
         "0",
         {"x3", "y3", "x2", "y2", "x1", "y1", "x0", "y0"}},
        {"flag 2 alone, every code", IX_FLAG_DESC, 2, 2, "", "\xFF", 0, 0, "0", "0", {"x2", "y2", "z2"}},
        {"codes past every row", IX_FLAG_DESC, 0, 3, "zz", "zz9", 0, 0, "0", "0", {}},
        {"qty 1..3, price 1..2", IX_QTY_PRICE, 0, 0, "", "", 1, 3, "1", "2", {"z1", "y1", "z2", "y2", "z3", "y3"}},
        {"qty 0..3, price 0..0", IX_QTY_PRICE, 0, 0, "", "", 0, 3, "0", "0", {"x0", "x1", "x2", "x3"}},
        {"qty 2..1, nothing", IX_QTY_PRICE, 0, 0, "", "", 2, 1, "0", "2", {}},
    };
    for (const Case& c : cases)
    {
        ItemRec low = NewItem(c.lowCode, c.lowQty);
        ItemRec high = NewItem(c.highCode, c.highQty);
        low.Flag = c.lowFlag;
        high.Flag = c.highFlag;
        SetDecimal(low.Price, Q9BCD_FMT_16_5, c.lowPrice);
        SetDecimal(high.Price, Q9BCD_FMT_16_5, c.highPrice);
        EXPECT_EQ(c.ascending, Codes(c.index, Q9TBL_ENUM_ASC | Q9TBL_ENUM_EACH_COLUMN, &low, &high)) << c.what;
        std::vector<std::string> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(descending, Codes(c.index, Q9TBL_ENUM_DESC | Q9TBL_ENUM_EACH_COLUMN, &low, &high)) << c.what;
    }
    // Without the flag the rows between the whole keys come too; an unknown
    // flag is refused.
    ItemRec low = NewItem("y", 0);
    ItemRec high = NewItem("y9", 0);
    low.Flag = 1;
    high.Flag = 2;
    EXPECT_EQ((std::vector<std::string>{"x2", "y2", "y1", "z1"}), Codes(IX_FLAG_DESC, Q9TBL_ENUM_ASC, &low, &high));
    EXPECT_EQ(Q9TBL_E_BAD_ARG,
              Q9TBLEnumRecs(
                  item, IX_FLAG_DESC, 4, &low, &high, [](void*, const void*, void*) { return 0u; }, nullptr));
}

struct CallbackCount
{
    uint32_t result;
    int calls = 0;
};

TEST_F(Enum, CallbackResultStopsAndIsReturned)
{
    for (int q = 1; q <= 3; ++q)
        Insert(NewItem(std::to_string(q).c_str(), q));
    auto cb = [](void* platform, const void*, void* ctx) -> uint32_t {
        EXPECT_NE(nullptr, platform);
        auto* c = static_cast<CallbackCount*>(ctx);
        ++c->calls;
        return c->result;
    };
    struct Case
    {
        uint32_t result;
        int calls;
    } cases[] = {{0, 3}, {Q9TBL_ENUM_STOP, 1}, {3, 1}, {0x8006, 1}, {0xFFFFFFFF, 1}};
    for (const Case& k : cases)
    {
        CallbackCount c{k.result};
        EXPECT_EQ(k.result, Q9TBLEnumRecs(item, IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr, cb, &c));
        EXPECT_EQ(k.calls, c.calls) << k.result;
    }
    // An empty table: no call, result 0.
    CallbackCount c{Q9TBL_ENUM_STOP};
    EXPECT_EQ(0u, Q9TBLEnumRecs(other, 0, Q9TBL_ENUM_DESC, nullptr, nullptr, cb, &c));
    EXPECT_EQ(0, c.calls);
}

// Context of the mutating callbacks below.
struct Walk
{
    Q9TblTable* table;
    std::vector<std::string> seen;
    std::function<uint32_t(const ItemRec&)> act;
};

uint32_t WalkCallback(void*, const void* rec, void* ctx)
{
    auto* w = static_cast<Walk*>(ctx);
    const auto* r = static_cast<const ItemRec*>(rec);
    w->seen.push_back(r->Code);
    return w->act ? w->act(*r) : 0;
}

TEST_F(Enum, CallbackMayChangeTheTableItWalks)
{
    // Delete every row as it is seen, and the row after the third: on a
    // byte-key index and on one with a decimal column.
    for (uint32_t index : {IX_QTY, IX_QTY_PRICE})
    {
        for (int q = 1; q <= 5; ++q)
            Insert(NewItem(std::to_string(q).c_str(), q * 10));
        Walk w{item, {}, nullptr};
        w.act = [&](const ItemRec& r) {
            ItemRec key = r;
            EXPECT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
            if (std::string(r.Code) == "3")
            {
                ItemRec next = NewItem("4");
                EXPECT_EQ(0u, Q9TBLDeleteRecord(item, IX_CODE, &next));
            }
            return 0u;
        };
        EXPECT_EQ(0u, Q9TBLEnumRecs(item, index, Q9TBL_ENUM_ASC, nullptr, nullptr, WalkCallback, &w));
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "5"}), w.seen) << index;
        EXPECT_EQ(0u, Count(item));
    }
    Walk w{item, {}, nullptr};

    // Insert ahead of the walk (seen) and behind it (not seen), descending.
    for (int q = 1; q <= 3; ++q)
        Insert(NewItem(std::to_string(q).c_str(), q * 10));
    w.act = [&](const ItemRec& r) {
        if (std::string(r.Code) == "3")
        {
            Insert(NewItem("behind", 35));
            Insert(NewItem("ahead", 15));
        }
        return 0u;
    };
    EXPECT_EQ(0u, Q9TBLEnumRecs(item, IX_QTY, Q9TBL_ENUM_DESC, nullptr, nullptr, WalkCallback, &w));
    EXPECT_EQ((std::vector<std::string>{"3", "2", "ahead", "1"}), w.seen);

    // Truncate from inside: the walk ends.
    w = Walk{item, {}, [&](const ItemRec&) { return Q9TBLTruncateTable(item); }};
    EXPECT_EQ(0u, Q9TBLEnumRecs(item, IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr, WalkCallback, &w));
    EXPECT_EQ(1u, w.seen.size());
    EXPECT_EQ(0u, Count(item));
}

TEST_F(Enum, CallbackMovingItsRowAheadDoesNotLoopForever)
{
    for (int q = 1; q <= 3; ++q)
        Insert(NewItem(std::to_string(q).c_str(), q));
    // Each row seen is moved past the end once; a moved row may be seen again.
    Walk w{item, {}, nullptr};
    w.act = [&](const ItemRec& r) {
        if (r.Qty >= 100)
            return 0u;
        ItemRec moved = r;
        moved.Qty = r.Qty + 100;
        EXPECT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &moved));
        return 0u;
    };
    EXPECT_EQ(0u, Q9TBLEnumRecs(item, IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr, WalkCallback, &w));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "1", "2", "3"}), w.seen);
}

// Column bounds over many leaves, most rows passed over: the walk delivers
// the rows of a plain filter in index order, in both directions; and when
// its callback deletes rows a few places ahead (rows the walk has looked at
// already) and inserts rows ahead and behind, it goes on from the row
// delivered last as the table then stands.
TEST_F(Enum, EachColumnWalkOverManyLeavesMatchesAFilter)
{
    std::mt19937 rng(7);
    struct Key
    {
        uint8_t flag;
        std::string code;
    };
    std::vector<Key> keys;
    std::set<std::string> codes;
    while (codes.size() < 3000)
    {
        std::string code;
        for (int i = 0; i < 5; ++i)
            code += static_cast<char>('a' + rng() % 26);
        if (!codes.insert(code).second)
            continue;
        ItemRec r = NewItem(code.c_str(), 0);
        r.Flag = static_cast<uint8_t>(rng() % 4);
        Insert(r);
        keys.push_back(Key{r.Flag, code});
    }
    // Index order of IX_FLAG_DESC: Flag descending, then Code.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::make_tuple(-int(a.flag), a.code) < std::make_tuple(-int(b.flag), b.code);
    });
    ItemRec low = NewItem("c", 0);
    ItemRec high = NewItem("e", 0);
    low.Flag = 1;
    high.Flag = 2;
    auto passes = [&](const Key& k) { return k.flag >= 1 && k.flag <= 2 && k.code >= "c" && k.code <= "e"; };
    std::vector<std::string> expected;
    for (const Key& k : keys)
        if (passes(k))
            expected.push_back(k.code);
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), keys.size() / 4);
    const uint32_t flag = Q9TBL_ENUM_ASC | Q9TBL_ENUM_EACH_COLUMN;
    EXPECT_EQ(expected, Codes(IX_FLAG_DESC, flag, &low, &high));
    std::vector<std::string> descending(expected.rbegin(), expected.rend());
    EXPECT_EQ(descending, Codes(IX_FLAG_DESC, Q9TBL_ENUM_DESC | Q9TBL_ENUM_EACH_COLUMN, &low, &high));

    // Every fifth row delivered (of those there before the walk) deletes the
    // second row after it in the index (whether the bounds pass it or not)
    // and inserts one row just after it (seen) and one before it (not seen).
    std::vector<bool> gone(keys.size());
    std::vector<std::string> model;
    int added = 0;
    int delivered = 0;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (gone[i] || !passes(keys[i]))
            continue;
        model.push_back(keys[i].code);
        if (++delivered % 5 != 0)
            continue;
        size_t after = i + 1;
        int step = 0;
        for (; after < keys.size(); ++after)
            if (!gone[after] && ++step == 2)
                break;
        if (after < keys.size())
            gone[after] = true;
        model.push_back(keys[i].code + "+"); // just after the row: the next one delivered
        ++added;
    }
    Walk w{item, {}, nullptr};
    int calls = 0;
    w.act = [&](const ItemRec& r) {
        if (std::string(r.Code).back() == '+' || ++calls % 5 != 0)
            return 0u;
        auto at = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.code == r.Code; });
        EXPECT_NE(keys.end(), at);
        size_t after = static_cast<size_t>(at - keys.begin()) + 1;
        int step = 0;
        for (; after < keys.size(); ++after)
        {
            ItemRec probe = NewItem(keys[after].code.c_str());
            if (Q9TBLGetRec(item, IX_CODE, &probe) == 0 && ++step == 2)
                break;
        }
        if (after < keys.size())
        {
            ItemRec key = NewItem(keys[after].code.c_str());
            EXPECT_EQ(0u, Q9TBLDeleteRecord(item, IX_CODE, &key));
        }
        ItemRec next = NewItem((std::string(r.Code) + "+").c_str());
        next.Flag = r.Flag;
        Insert(next);
        ItemRec before = NewItem((std::string(r.Code).substr(0, 4) + "-").c_str());
        before.Flag = r.Flag;
        if (std::string(before.Code) >= "c")
            Insert(before);
        return 0u;
    };
    EXPECT_EQ(0u, Q9TBLEnumRecs(item, IX_FLAG_DESC, flag, &low, &high, WalkCallback, &w));
    EXPECT_EQ(model, w.seen);
    EXPECT_GT(added, 10);
}

// A callback that empties the table it walks still reads the row it was
// handed until it returns, also when the truncate is written through at once
// (NoCache) or committed by the callback itself, and new rows then take
// memory.
TEST_F(Enum, CallbackReadsItsRowAfterATruncateWrittenOrCommitted)
{
    for (const std::string cache : {"NoCache", "CacheOnly"})
    {
        SCOPED_TRACE(cache);
        Close();
        Open(cache);
        const bool committed = cache == "CacheOnly";
        for (int q = 1; q <= 3; ++q)
            Insert(NewItem(std::to_string(q).c_str(), q));
        Walk w{item, {}, nullptr};
        w.act = [&](const ItemRec& r) {
            const ItemRec delivered = r;
            if (committed)
            {
                EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
            }
            EXPECT_EQ(0u, Q9TBLTruncateTable(item));
            if (committed)
            {
                EXPECT_EQ(0u, Q9TBLCommit(conn));
            }
            for (int i = 0; i < 2000; ++i)
                Insert(NewItem(("n" + std::to_string(i)).c_str(), i));
            EXPECT_EQ(0, std::memcmp(&delivered, &r, sizeof r));
            return uint32_t{Q9TBL_ENUM_STOP};
        };
        EXPECT_EQ(Q9TBL_ENUM_STOP, Q9TBLEnumRecs(item, IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr, WalkCallback, &w));
        EXPECT_EQ((std::vector<std::string>{"1"}), w.seen);
        EXPECT_EQ(2000u, Count(item));
    }
}

TEST_F(Enum, DisconnectFromACallbackEndsTheWalk)
{
    Insert(NewItem("1", 1));
    Insert(NewItem("2", 2));
    Walk w{item, {}, [&](const ItemRec&) { return Q9TBLDisconnect(conn); }};
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLEnumRecs(item, IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr, WalkCallback, &w));
    EXPECT_EQ(1u, w.seen.size());
    uint64_t n = 0;
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLGetRecordCount(item, &n));
    ItemRec r = NewItem("3");
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLInsertRecord(item, &r));
    EXPECT_EQ(0u, Q9TBLCloseTable(item));
    item = nullptr;
}

} // namespace
