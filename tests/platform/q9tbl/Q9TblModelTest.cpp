// Many random changes checked against a plain model: index order, ties and
// key ranges stay right while the indexes grow, split and shrink, for both
// kinds of index (byte keys, and keys with a decimal column); rows found by
// id agree with the id index through inserts, deletes, ids taken again,
// updates and rolled back transactions.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "TblTestScheme.h"

namespace
{

using Model = TblFixture;

struct Row
{
    int64_t id;
    std::string code;
    int32_t qty;
    int price; // whole units, stored as a decimal
    std::string name;
};

std::string CodeOf(uint32_t n)
{
    std::string s;
    do
    {
        s.insert(s.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
        n /= 36;
    } while (n != 0);
    return s;
}

class Checker
{
public:
    explicit Checker(Q9TblTable* t) : m_table(t) {}

    std::vector<int64_t> Ids(uint32_t index, uint32_t flag, const ItemRec* low, const ItemRec* high)
    {
        std::vector<int64_t> ids;
        EXPECT_EQ(0u, Q9TBLEnumRecs(
                          m_table, index, flag, low, high,
                          [](void*, const void* r, void* c) -> uint32_t {
                              static_cast<std::vector<int64_t>*>(c)->push_back(static_cast<const ItemRec*>(r)->replID);
                              return 0;
                          },
                          &ids));
        return ids;
    }

private:
    Q9TblTable* m_table;
};

TEST_F(Model, RandomChangesKeepEveryIndexInOrder)
{
    std::mt19937 rng(12345);
    std::map<int64_t, Row> rows;
    uint32_t nextCode = 0;
    auto makeRec = [&](const Row& r) {
        ItemRec rec = NewItem(r.code.c_str(), r.qty);
        rec.replID = r.id;
        SetDecimal(rec.Price, Q9BCD_FMT_16_5, std::to_string(r.price).c_str());
        std::snprintf(rec.Name, sizeof(rec.Name), "%s", r.name.c_str());
        return rec;
    };
    auto randomName = [&] {
        // Long shared prefixes, so the byte keys differ late.
        return std::string("INSTRUMENT-") + std::to_string(rng() % 40) + (rng() % 2 ? "\xC0" : "");
    };

    Checker check(item);
    for (int round = 0; round < 6; ++round)
    {
        // Grow.
        for (int i = 0; i < 1500; ++i)
        {
            Row r{0, CodeOf(nextCode++), static_cast<int32_t>(rng() % 25) - 12, static_cast<int>(rng() % 9) - 4,
                  randomName()};
            ItemRec rec = makeRec(r);
            ASSERT_EQ(0u, Q9TBLInsertRecord(item, &rec));
            r.id = rec.replID;
            rows[r.id] = r;
        }
        // Change some keys, delete most rows of some keys.
        for (auto it = rows.begin(); it != rows.end();)
        {
            const uint32_t dice = rng() % 10;
            if (dice < 6)
            {
                ItemRec key{};
                key.replID = it->first;
                ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
                it = rows.erase(it);
                continue;
            }
            if (dice < 8)
            {
                it->second.qty = static_cast<int32_t>(rng() % 25) - 12;
                it->second.price = static_cast<int>(rng() % 9) - 4;
                it->second.name = randomName();
                ItemRec rec = makeRec(it->second);
                ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_CODE, &rec));
            }
            ++it;
        }
        ASSERT_EQ(rows.size(), Count(item));

        std::vector<Row> all;
        for (const auto& kv : rows)
            all.push_back(kv.second);
        auto ids = [](const std::vector<Row>& v) {
            std::vector<int64_t> out;
            for (const Row& r : v)
                out.push_back(r.id);
            return out;
        };
        auto reversed = [](std::vector<int64_t> v) {
            std::reverse(v.begin(), v.end());
            return v;
        };

        // Qty (byte key, many ties).
        std::vector<Row> byQty = all;
        std::stable_sort(byQty.begin(), byQty.end(), [](const Row& a, const Row& b) { return a.qty < b.qty; });
        EXPECT_EQ(ids(byQty), check.Ids(IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr));
        EXPECT_EQ(reversed(ids(byQty)), check.Ids(IX_QTY, Q9TBL_ENUM_DESC, nullptr, nullptr));
        // Name (a 26-byte key with long shared prefixes).
        std::vector<Row> byName = all;
        std::stable_sort(byName.begin(), byName.end(), [](const Row& a, const Row& b) {
            return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        });
        EXPECT_EQ(ids(byName), check.Ids(IX_NAME, Q9TBL_ENUM_ASC, nullptr, nullptr));
        // Qty, Price desc (a decimal column).
        std::vector<Row> byQtyPrice = all;
        std::stable_sort(byQtyPrice.begin(), byQtyPrice.end(),
                         [](const Row& a, const Row& b) { return a.qty != b.qty ? a.qty < b.qty : a.price > b.price; });
        EXPECT_EQ(ids(byQtyPrice), check.Ids(IX_QTY_PRICE, Q9TBL_ENUM_ASC, nullptr, nullptr));
        // Code (unique).
        std::vector<Row> byCode = all;
        std::sort(byCode.begin(), byCode.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
        EXPECT_EQ(ids(byCode), check.Ids(IX_CODE, Q9TBL_ENUM_ASC, nullptr, nullptr));

        // Ranges on Qty, and on (Qty, Price desc) compared by value.
        for (int k = 0; k < 20; ++k)
        {
            const int32_t a = static_cast<int32_t>(rng() % 27) - 13;
            const int32_t b = a + static_cast<int32_t>(rng() % 6);
            const int pa = static_cast<int>(rng() % 9) - 4;
            const int pb = static_cast<int>(rng() % 9) - 4;
            ItemRec low = NewItem("", a);
            ItemRec high = NewItem("", b);
            SetDecimal(low.Price, Q9BCD_FMT_16_5, std::to_string(pa).c_str());
            SetDecimal(high.Price, Q9BCD_FMT_16_5, std::to_string(pb).c_str());
            std::vector<Row> inQty;
            for (const Row& r : byQty)
                if (r.qty >= a && r.qty <= b)
                    inQty.push_back(r);
            EXPECT_EQ(ids(inQty), check.Ids(IX_QTY, Q9TBL_ENUM_ASC, &low, &high));
            EXPECT_EQ(reversed(ids(inQty)), check.Ids(IX_QTY, Q9TBL_ENUM_DESC, &low, &high));
            auto geLow = [&](const Row& r) { return r.qty != a ? r.qty > a : r.price >= pa; };
            auto leHigh = [&](const Row& r) { return r.qty != b ? r.qty < b : r.price <= pb; };
            std::vector<Row> inPair;
            for (const Row& r : byQtyPrice)
                if (geLow(r) && leHigh(r))
                    inPair.push_back(r);
            EXPECT_EQ(ids(inPair), check.Ids(IX_QTY_PRICE, Q9TBL_ENUM_ASC, &low, &high));
            EXPECT_EQ(reversed(ids(inPair)), check.Ids(IX_QTY_PRICE, Q9TBL_ENUM_DESC, &low, &high));
        }
        // Every row is found by each of its keys.
        for (const Row& r : all)
        {
            ItemRec key = NewItem(r.code.c_str());
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
            EXPECT_EQ(r.id, key.replID);
        }
    }
    // Emptying the table row by row leaves a usable index.
    for (const auto& kv : rows)
    {
        ItemRec key{};
        key.replID = kv.first;
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
    }
    EXPECT_TRUE(check.Ids(IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr).empty());
    Insert(NewItem("last", 1));
    EXPECT_EQ(1u, check.Ids(IX_NAME, Q9TBL_ENUM_DESC, nullptr, nullptr).size());
}

TEST_F(Model, RollbackOfManyChangesRestoresEveryIndex)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i)
        Insert(NewItem(CodeOf(static_cast<uint32_t>(i)).c_str(), static_cast<int32_t>(rng() % 50)));
    Checker check(item);
    const auto qtyBefore = check.Ids(IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr);
    const auto codeBefore = check.Ids(IX_CODE, Q9TBL_ENUM_DESC, nullptr, nullptr);
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    for (int i = 0; i < 3000; i += 3)
    {
        ItemRec key = NewItem(CodeOf(static_cast<uint32_t>(i)).c_str());
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
        key.Qty = 1000 + i;
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_CODE, &key));
        ItemRec del = NewItem(CodeOf(static_cast<uint32_t>(i + 1)).c_str());
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_CODE, &del));
        const std::string fresh = std::string(1, 'n').append(CodeOf(static_cast<uint32_t>(i)));
        Insert(NewItem(fresh.c_str(), 7));
    }
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    for (int i = 0; i < 500; ++i)
        Insert(NewItem(CodeOf(static_cast<uint32_t>(i)).c_str(), 3));
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ(qtyBefore, check.Ids(IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr));
    EXPECT_EQ(codeBefore, check.Ids(IX_CODE, Q9TBL_ENUM_DESC, nullptr, nullptr));
    EXPECT_EQ(3000u, Count(item));
}

// Runs of inserts one after another (rows added at the end of each group of
// equal keys, ascending and descending keys) fill index nodes in other
// shapes than random inserts do; every index stays in order through them and
// through deletes in between.
TEST_F(Model, RunsOfInsertsKeepEveryIndexInOrder)
{
    struct Plain
    {
        int64_t id;
        std::string code;
        int32_t qty;
        uint8_t flag;
    };
    std::vector<Plain> rows;
    auto add = [&](const std::string& code, int32_t qty, uint8_t flag) {
        ItemRec rec = NewItem(code.c_str(), qty);
        rec.Flag = flag;
        ASSERT_EQ(0u, Q9TBLInsertRecord(item, &rec));
        rows.push_back(Plain{rec.replID, code, qty, flag});
    };
    char code[8];
    // Descending codes; quantities cycling through groups (each insert at
    // the end of its group); flags in long runs.
    for (int i = 0; i < 4000; ++i)
    {
        std::snprintf(code, sizeof(code), "d%05d", 90000 - i);
        add(code, i % 37, static_cast<uint8_t>(i / 700));
    }
    // Every seventh row goes.
    for (size_t k = 0; k < rows.size(); k += 7)
    {
        ItemRec key{};
        key.replID = rows[k].id;
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
    }
    std::vector<Plain> kept;
    for (size_t k = 0; k < rows.size(); ++k)
        if (k % 7 != 0)
            kept.push_back(rows[k]);
    rows.swap(kept);
    // Ascending codes between the others; descending quantities.
    for (int i = 0; i < 3000; ++i)
    {
        std::snprintf(code, sizeof(code), "d%05dx", 86000 + 2 * i);
        add(code, 500 - i / 3, static_cast<uint8_t>(i % 3));
    }
    ASSERT_EQ(rows.size(), Count(item));

    Checker check(item);
    auto ids = [](const std::vector<Plain>& v) {
        std::vector<int64_t> out;
        for (const Plain& r : v)
            out.push_back(r.id);
        return out;
    };
    std::vector<Plain> byQty = rows;
    std::stable_sort(byQty.begin(), byQty.end(), [](const Plain& a, const Plain& b) { return a.qty < b.qty; });
    EXPECT_EQ(ids(byQty), check.Ids(IX_QTY, Q9TBL_ENUM_ASC, nullptr, nullptr));
    std::vector<Plain> byCode = rows;
    std::sort(byCode.begin(), byCode.end(), [](const Plain& a, const Plain& b) { return a.code < b.code; });
    EXPECT_EQ(ids(byCode), check.Ids(IX_CODE, Q9TBL_ENUM_ASC, nullptr, nullptr));
    std::vector<Plain> byFlag = rows;
    std::sort(byFlag.begin(), byFlag.end(),
              [](const Plain& a, const Plain& b) { return a.flag != b.flag ? a.flag > b.flag : a.code < b.code; });
    EXPECT_EQ(ids(byFlag), check.Ids(IX_FLAG_DESC, Q9TBL_ENUM_ASC, nullptr, nullptr));
    std::vector<Plain> byId = rows;
    std::sort(byId.begin(), byId.end(), [](const Plain& a, const Plain& b) { return a.id < b.id; });
    EXPECT_EQ(ids(byId), check.Ids(IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr));
    // Each row is found by its code, and a taken code is refused.
    for (const Plain& r : rows)
    {
        ItemRec key = NewItem(r.code.c_str());
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
        EXPECT_EQ(r.id, key.replID);
    }
    ItemRec dup = NewItem(rows.back().code.c_str(), 1);
    EXPECT_EQ(Q9TBL_E_DUPLICATE, Q9TBLInsertRecord(item, &dup));
    EXPECT_EQ(rows.size(), Count(item));
}

// Rows are found by id without the id index; the look-up must agree with a
// walk of that index, and with the revision index, after every kind of
// change: inserts with assigned and given ids (ids deleted before given
// again, ids far above the rest, zero and negative ones), deletes by id and
// by another key, updates by id and by another key whose record carries
// another id (the row keeps its own), and transactions committed or rolled
// back (a truncate among their changes included).
TEST_F(Model, RowsFoundByIdAgreeWithTheIdIndex)
{
    struct Stored
    {
        std::string code;
        int64_t rev;
        int32_t qty;
    };
    std::mt19937_64 rng(2024);
    std::map<int64_t, Stored> rows;
    std::vector<int64_t> seen; // every id ever stored, and some never stored
    uint32_t nextCode = 0;
    Checker check(item);

    auto pickId = [&]() -> int64_t {
        if (!seen.empty() && rng() % 4 != 0)
            return seen[rng() % seen.size()];
        switch (rng() % 3)
        {
        case 0:
            return -static_cast<int64_t>(rng() % 5);
        case 1:
            return (int64_t{1} << 40) + static_cast<int64_t>(rng() % 50);
        default:
            return static_cast<int64_t>(rng() % 20000) + 1;
        }
    };
    auto insert = [&](int64_t id) {
        const std::string code = "k" + CodeOf(nextCode++);
        ItemRec rec = NewItem(code.c_str(), static_cast<int32_t>(rng() % 7));
        rec.replID = id;
        const uint32_t st = Q9TBLInsertRecord(item, &rec);
        if (id != 0 && rows.count(id) != 0)
        {
            ASSERT_EQ(Q9TBL_E_DUPLICATE, st) << id;
            return;
        }
        ASSERT_EQ(0u, st) << id;
        if (id != 0)
        {
            ASSERT_EQ(id, rec.replID);
        }
        rows[rec.replID] = Stored{code, rec.replRev, rec.Qty};
        seen.push_back(rec.replID);
    };
    auto change = [&] {
        const int64_t id = pickId();
        auto it = rows.find(id);
        ItemRec key{};
        key.replID = id;
        switch (rng() % 5)
        {
        case 0: // insert, the id assigned
            insert(0);
            break;
        case 1: // insert with a given id, taken or free
            insert(id);
            break;
        case 2: // delete by id, or by code
            if (it == rows.end())
            {
                ASSERT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLDeleteRecord(item, IX_ID, &key)) << id;
            }
            else if (rng() % 2 != 0)
            {
                ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key)) << id;
                rows.erase(it);
            }
            else
            {
                ItemRec byCode = NewItem(it->second.code.c_str());
                ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_CODE, &byCode)) << id;
                rows.erase(it);
            }
            break;
        default: // update by id, or by code with another id in the record
            if (it == rows.end())
            {
                ItemRec rec = NewItem("none");
                rec.replID = id;
                ASSERT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLUpdateRecord(item, IX_ID, &rec)) << id;
                break;
            }
            {
                ItemRec rec = NewItem(it->second.code.c_str(), static_cast<int32_t>(rng() % 7));
                uint32_t index = IX_ID;
                rec.replID = id;
                if (rng() % 2 != 0)
                {
                    index = IX_CODE;
                    rec.replID = pickId(); // not the row's: ignored
                }
                ASSERT_EQ(0u, Q9TBLUpdateRecord(item, index, &rec)) << id;
                int64_t rev = 0;
                ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, 0, &rev));
                it->second.rev = rev;
                it->second.qty = rec.Qty;
            }
            break;
        }
    };
    auto verify = [&] {
        ASSERT_EQ(rows.size(), Count(item));
        std::vector<int64_t> ids;
        std::vector<std::pair<int64_t, int64_t>> byRev;
        for (const auto& kv : rows)
        {
            ids.push_back(kv.first);
            byRev.emplace_back(kv.second.rev, kv.first);
        }
        std::sort(byRev.begin(), byRev.end());
        std::vector<int64_t> revOrder;
        for (const auto& rv : byRev)
            revOrder.push_back(rv.second);
        ASSERT_EQ(ids, check.Ids(IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr));
        ASSERT_EQ(revOrder, check.Ids(IX_REV, Q9TBL_ENUM_ASC, nullptr, nullptr));
        for (const auto& kv : rows)
        {
            ItemRec key{};
            key.replID = kv.first;
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &key)) << kv.first;
            ASSERT_EQ(kv.second.code, key.Code);
            ASSERT_EQ(kv.second.rev, key.replRev);
            ASSERT_EQ(kv.second.qty, key.Qty);
            int64_t rev = 0;
            ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, kv.first, &rev));
            ASSERT_EQ(kv.second.rev, rev);
        }
        for (int64_t id : seen)
        {
            if (rows.count(id) != 0)
                continue;
            ItemRec key{};
            key.replID = id;
            ASSERT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_ID, &key)) << id;
            int64_t rev = 0;
            ASSERT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetLatestTableIdRevision(item, id, &rev)) << id;
        }
    };

    for (int round = 0; round < 12; ++round)
    {
        // Changes outside a transaction.
        for (int i = 0; i < 1500; ++i)
        {
            change();
            if (HasFatalFailure())
                return;
        }
        verify();
        if (HasFatalFailure())
            return;
        // A transaction, rolled back (every other round, after a truncate)
        // or committed.
        const auto before = rows;
        ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        for (int i = 0; i < 800; ++i)
        {
            change();
            if (HasFatalFailure())
                return;
            if (i == 400 && round % 4 == 1)
            {
                ASSERT_EQ(0u, Q9TBLTruncateTable(item));
                rows.clear();
            }
        }
        verify();
        if (HasFatalFailure())
            return;
        if (round % 2 == 0)
        {
            ASSERT_EQ(0u, Q9TBLCommit(conn));
        }
        else
        {
            ASSERT_EQ(0u, Q9TBLRollback(conn));
            rows = before; // ids stored only in the transaction stay as probes
        }
        verify();
        if (HasFatalFailure())
            return;
    }
}

// A row is found by the whole key of any index but the revision's (a Get,
// and the Update and Delete that find their row the same way) without a
// descent of the index, from the first such look-up on; what is found must
// be what a walk of the index gives first for that key (the row of the
// lowest id among equal keys of a non-unique index), or nothing, after
// inserts, deletes and updates that move the keys and the first row of a
// key, in transactions committed or rolled back (a truncate among them).
TEST_F(Model, RowsFoundByKeyAreTheFirstOfTheirKeyInTheIndex)
{
    std::mt19937_64 rng(77);
    std::map<int64_t, std::pair<std::string, int32_t>> rows; // id: code, qty
    uint32_t nextCode = 0;
    Checker check(item);
    auto codeOf = [&]() { return "c" + CodeOf(static_cast<uint32_t>(rng() % (nextCode + 1))); };

    auto verify = [&] {
        for (int32_t qty = -1; qty <= 8; ++qty)
        {
            ItemRec low = NewItem("", qty);
            const std::vector<int64_t> walk = check.Ids(IX_QTY, Q9TBL_ENUM_ASC, &low, &low);
            ItemRec key = NewItem("", qty);
            const uint32_t st = Q9TBLGetRec(item, IX_QTY, &key);
            if (walk.empty())
            {
                ASSERT_EQ(Q9TBL_E_NO_RECORD, st) << qty;
                continue;
            }
            ASSERT_EQ(0u, st) << qty;
            ASSERT_EQ(walk.front(), key.replID) << qty;
        }
        for (uint32_t n = 0; n <= nextCode; ++n)
        {
            const std::string code = "c" + CodeOf(n);
            ItemRec key = NewItem(code.c_str());
            const uint32_t st = Q9TBLGetRec(item, IX_CODE, &key);
            auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& kv) { return kv.second.first == code; });
            if (it == rows.end())
            {
                ASSERT_EQ(Q9TBL_E_NOT_FOUND, st) << code;
                continue;
            }
            ASSERT_EQ(0u, st) << code;
            ASSERT_EQ(it->first, key.replID) << code;
            ASSERT_EQ(it->second.second, key.Qty) << code;
        }
    };
    auto change = [&] {
        switch (rng() % 4)
        {
        case 0: { // insert, with an id below or above the rest now and then
            const std::string code = "c" + CodeOf(nextCode++);
            ItemRec rec = NewItem(code.c_str(), static_cast<int32_t>(rng() % 7));
            if (rng() % 4 == 0)
                rec.replID = -static_cast<int64_t>(rng() % 1000) - 1;
            const uint32_t st = Q9TBLInsertRecord(item, &rec);
            if (st == Q9TBL_E_DUPLICATE)
                return; // an id taken
            ASSERT_EQ(0u, st);
            rows[rec.replID] = {code, rec.Qty};
            break;
        }
        case 1: { // delete by code, or the first row of a qty
            if (rng() % 2 != 0)
            {
                ItemRec key = NewItem(codeOf().c_str());
                const uint32_t st = Q9TBLDeleteRecord(item, IX_CODE, &key);
                for (auto it = rows.begin(); it != rows.end(); ++it)
                    if (it->second.first == key.Code)
                    {
                        ASSERT_EQ(0u, st);
                        rows.erase(it);
                        return;
                    }
                ASSERT_EQ(Q9TBL_E_NOT_FOUND, st);
            }
            else
            {
                const int32_t qty = static_cast<int32_t>(rng() % 7);
                ItemRec low = NewItem("", qty);
                const std::vector<int64_t> walk = check.Ids(IX_QTY, Q9TBL_ENUM_ASC, &low, &low);
                ItemRec key = NewItem("", qty);
                const uint32_t st = Q9TBLDeleteRecord(item, IX_QTY, &key);
                if (walk.empty())
                {
                    ASSERT_EQ(Q9TBL_E_NO_RECORD, st);
                    return;
                }
                ASSERT_EQ(0u, st);
                rows.erase(walk.front());
            }
            break;
        }
        default: { // update by code: a new qty, and now and then a new code
            auto it = rows.begin();
            if (rows.empty())
                return;
            std::advance(it, static_cast<long>(rng() % rows.size()));
            ItemRec rec = NewItem(it->second.first.c_str(), static_cast<int32_t>(rng() % 7));
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &rec));
            rec.Qty = static_cast<int32_t>(rng() % 7);
            ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &rec));
            it->second.second = rec.Qty;
            if (rng() % 3 == 0)
            {
                const std::string code = "c" + CodeOf(nextCode++);
                std::snprintf(rec.Code, sizeof(rec.Code), "%s", code.c_str());
                ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &rec));
                it->second.first = code;
            }
            break;
        }
        }
    };

    verify(); // the first look-ups, on an empty table
    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 400; ++i)
        {
            change();
            if (HasFatalFailure())
                return;
        }
        verify();
        if (HasFatalFailure())
            return;
        const auto before = rows;
        const uint32_t codesBefore = nextCode;
        ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        for (int i = 0; i < 300; ++i)
        {
            change();
            if (HasFatalFailure())
                return;
            if (i == 100 && round % 4 == 1)
            {
                ASSERT_EQ(0u, Q9TBLTruncateTable(item));
                rows.clear();
            }
        }
        verify();
        if (HasFatalFailure())
            return;
        if (round % 2 == 0)
        {
            ASSERT_EQ(0u, Q9TBLCommit(conn));
        }
        else
        {
            ASSERT_EQ(0u, Q9TBLRollback(conn));
            rows = before;
            nextCode = std::max(nextCode, codesBefore); // codes of the transaction stay as probes
        }
        verify();
        if (HasFatalFailure())
            return;
    }
}

// Every update moves its row's entry in the revision index; the entry is
// erased from the leaf where it went in, also after leaves emptied by
// updates were freed and taken again, after rolled back updates and
// deletes, and after a truncate rolled back. The revision index holds each
// row once, in order of its present revision, and finds it by revision.
TEST_F(Model, RevisionIndexFollowsEveryUpdate)
{
    std::mt19937 rng(11);
    auto pairs = [&](uint32_t index) {
        std::vector<std::pair<int64_t, int64_t>> out; // (revision, id)
        EXPECT_EQ(0u, Q9TBLEnumRecs(
                          item, index, Q9TBL_ENUM_ASC, nullptr, nullptr,
                          [](void*, const void* r, void* c) -> uint32_t {
                              const ItemRec* rec = static_cast<const ItemRec*>(r);
                              static_cast<std::vector<std::pair<int64_t, int64_t>>*>(c)->emplace_back(rec->replRev,
                                                                                                      rec->replID);
                              return 0;
                          },
                          &out));
        return out;
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<std::pair<int64_t, int64_t>> expected = pairs(IX_ID);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected, pairs(IX_REV));
        for (size_t k = 0; k < expected.size(); k += 97)
        {
            ItemRec key{};
            key.replRev = expected[k].first;
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_REV, &key));
            EXPECT_EQ(expected[k].second, key.replID);
        }
    };
    std::vector<int64_t> ids;
    for (int i = 0; i < 4000; ++i)
        ids.push_back(Insert(NewItem(CodeOf(static_cast<uint32_t>(i)).c_str(), 1)).replID);
    auto update = [&](int64_t id, int32_t qty) {
        ItemRec rec{};
        rec.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &rec));
        rec.Qty = qty;
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &rec));
    };
    // The oldest rows first, so whole leaves empty; then at random.
    for (int64_t id : ids)
        update(id, 2);
    check("every row updated in order");
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4000; ++i)
            update(ids[rng() % ids.size()], static_cast<int32_t>(round));
    check("updates at random");
    const auto before = pairs(IX_REV);
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    for (int i = 0; i < 3000; ++i)
        update(ids[rng() % ids.size()], 9);
    for (size_t k = 0; k < ids.size(); k += 5)
    {
        ItemRec key{};
        key.replID = ids[k];
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
    }
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    Insert(NewItem("after truncate", 1));
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ(before, pairs(IX_REV));
    check("rolled back");
    for (size_t k = 1; k < ids.size(); k += 3)
    {
        ItemRec key{};
        key.replID = ids[k];
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
    }
    for (int i = 0; i < 2000; ++i)
    {
        const int64_t id = ids[rng() % ids.size()];
        ItemRec rec{};
        rec.replID = id;
        if (Q9TBLGetRec(item, IX_ID, &rec) == 0)
            update(id, 4);
        else
            Insert(NewItem(("n" + CodeOf(static_cast<uint32_t>(i))).c_str(), 4));
    }
    check("deletes, inserts and updates");
}

} // namespace

namespace
{

// Updates that keep the keys and ones that move them, inserts, deletes,
// old revisions cleared and transactions committed or rolled back (with a
// truncate among them), checked against a plain map of revisions: the
// revision index walks in the same order both ways, with each row's
// contents, while its leaves fill at the right end, split, empty and go.
TEST_F(Model, RevisionWalksMatchAPlainMapThroughEveryKindOfChange)
{
    struct Entry
    {
        int64_t id;
        int32_t qty;
        std::string code;
        bool operator==(const Entry&) const = default;
    };
    using Revisions = std::map<int64_t, Entry>;
    Revisions model;
    std::map<int64_t, int64_t> revOf; // id -> revision
    std::mt19937 rng(29);
    uint32_t codes = 0;

    auto walk = [&](uint32_t flag) {
        std::vector<std::pair<int64_t, Entry>> out;
        EXPECT_EQ(0u, Q9TBLEnumRecs(
                          item, IX_REV, flag, nullptr, nullptr,
                          [](void*, const void* r, void* c) -> uint32_t {
                              const ItemRec* rec = static_cast<const ItemRec*>(r);
                              static_cast<std::vector<std::pair<int64_t, Entry>>*>(c)->emplace_back(
                                  rec->replRev, Entry{rec->replID, rec->Qty, rec->Code});
                              return 0;
                          },
                          &out));
        return out;
    };
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        std::vector<std::pair<int64_t, Entry>> expected(model.begin(), model.end());
        ASSERT_EQ(expected, walk(Q9TBL_ENUM_ASC));
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(expected, walk(Q9TBL_ENUM_DESC));
    };
    auto insert = [&]() {
        const std::string code = "r" + CodeOf(codes++);
        const ItemRec r = Insert(NewItem(code.c_str(), static_cast<int32_t>(rng() % 1000)));
        model[r.replRev] = Entry{r.replID, r.Qty, code};
        revOf[r.replID] = r.replRev;
    };
    auto someId = [&]() {
        auto it = revOf.begin();
        std::advance(it, static_cast<long>(rng() % revOf.size()));
        return it->first;
    };
    auto update = [&](int64_t id, bool newCode) {
        ItemRec rec{};
        rec.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &rec));
        rec.Qty = static_cast<int32_t>(rng() % 1000);
        if (newCode)
            std::snprintf(rec.Code, sizeof(rec.Code), "%.7s", ("u" + CodeOf(codes++)).c_str());
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &rec));
        ItemRec stored{};
        stored.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &stored));
        ASSERT_GT(stored.replRev, model.rbegin()->first);
        model.erase(revOf[id]);
        model[stored.replRev] = Entry{id, rec.Qty, rec.Code};
        revOf[id] = stored.replRev;
    };
    auto erase = [&](int64_t id) {
        ItemRec key{};
        key.replID = id;
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &key));
        model.erase(revOf[id]);
        revOf.erase(id);
    };

    for (int i = 0; i < 700; ++i)
        insert();
    check(0);
    for (int step = 1; step <= 40; ++step)
    {
        const bool inTransaction = step % 3 != 0;
        const bool rollBack = step % 3 == 1;
        const Revisions modelBefore = model;
        const std::map<int64_t, int64_t> revOfBefore = revOf;
        if (inTransaction)
        {
            ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        }
        for (int op = 0; op < 300; ++op)
        {
            const uint32_t r = rng() % 100;
            if (revOf.size() < 200 || r < 15)
                insert();
            else if (r < 80)
                update(someId(), r < 20); // most keep their keys
            else if (r < 95)
                erase(someId());
            else
                update(revOf.begin()->first, false); // the oldest ids: their leaves empty
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (step % 10 == 5)
        {
            // The older half of the revisions goes.
            auto mid = model.begin();
            std::advance(mid, static_cast<long>(model.size() / 2));
            const int64_t bound = mid->first;
            ASSERT_EQ(0u, Q9TBLClearOldRev(item, bound));
            for (auto it = model.begin(); it != model.end() && it->first < bound;)
            {
                revOf.erase(it->second.id);
                it = model.erase(it);
            }
        }
        if (rollBack && step % 4 == 1)
        {
            ASSERT_EQ(0u, Q9TBLTruncateTable(item));
            model.clear();
            revOf.clear();
            insert();
        }
        check(step);
        if (inTransaction)
        {
            if (rollBack)
            {
                ASSERT_EQ(0u, Q9TBLRollback(conn));
                model = modelBefore;
                revOf = revOfBefore;
            }
            else
            {
                ASSERT_EQ(0u, Q9TBLCommit(conn));
            }
            check(-step);
        }
    }
    // Rows found by revision (from here on through the key hash).
    for (const auto& [rev, e] : model)
    {
        ItemRec key{};
        key.replRev = rev;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_REV, &key));
        EXPECT_EQ(e.id, key.replID);
    }
}

} // namespace

namespace
{

// Updates that change no key column (here replAct alone) move only their
// row's revision: through many of them, at random and on the oldest rows
// (whose leaves of the revision index empty), each takes a stamp never seen
// before, the revision walk follows a plain map and every other index walks
// as before; a rolled back run of them gives back every row's bytes and
// every index's walk, with a new stamp.
TEST_F(Model, UpdatesKeepingTheKeysMoveOnlyTheRevision)
{
    std::mt19937 rng(31);
    std::map<int64_t, int64_t> byRev; // revision -> id
    std::map<int64_t, int64_t> revOf; // id -> revision
    std::vector<int64_t> ids;
    for (uint32_t i = 0; i < 1500; ++i)
    {
        const ItemRec r = Insert(NewItem(("k" + CodeOf(i)).c_str(), static_cast<int32_t>(i % 17)));
        ids.push_back(r.replID);
        byRev[r.replRev] = r.replID;
        revOf[r.replID] = r.replRev;
    }
    Checker check(item);
    auto walks = [&] {
        std::vector<std::vector<int64_t>> out;
        for (uint32_t index = IX_ID; index <= IX_AMOUNT; ++index)
            out.push_back(check.Ids(index, Q9TBL_ENUM_ASC, nullptr, nullptr));
        return out;
    };
    auto rows = [&] {
        std::vector<std::vector<uint8_t>> out;
        EXPECT_EQ(0u, Q9TBLEnumRecs(
                          item, IX_ID, Q9TBL_ENUM_ASC, nullptr, nullptr,
                          [](void*, const void* r, void* c) -> uint32_t {
                              const auto* b = static_cast<const uint8_t*>(r);
                              static_cast<std::vector<std::vector<uint8_t>>*>(c)->emplace_back(b, b + sizeof(ItemRec));
                              return 0;
                          },
                          &out));
        return out;
    };
    std::set<uint64_t> stamps;
    auto stamp = [&] {
        uint64_t s = 0;
        EXPECT_EQ(0u, Q9TBLGetChangeStamp(item, &s));
        EXPECT_TRUE(stamps.insert(s).second) << "a stamp seen before";
    };
    stamp();
    auto touch = [&](int64_t id, int64_t act) {
        ItemRec rec{};
        rec.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &rec));
        rec.replAct = act;
        rec.replRev = 1; // stamped anew whatever it holds
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &rec));
        stamp();
        ItemRec stored{};
        stored.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &stored));
        EXPECT_EQ(act, stored.replAct);
        ASSERT_GT(stored.replRev, byRev.rbegin()->first);
        rec.replRev = stored.replRev;
        EXPECT_EQ(0, std::memcmp(&rec, &stored, sizeof(rec)));
        byRev.erase(revOf[id]);
        byRev[stored.replRev] = id;
        revOf[id] = stored.replRev;
    };
    auto revisionWalk = [&] {
        std::vector<int64_t> expected;
        for (const auto& kv : byRev)
            expected.push_back(kv.second);
        ASSERT_EQ(expected, check.Ids(IX_REV, Q9TBL_ENUM_ASC, nullptr, nullptr));
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(expected, check.Ids(IX_REV, Q9TBL_ENUM_DESC, nullptr, nullptr));
        for (auto it = byRev.begin(); it != byRev.end();
             std::advance(it, std::min<long>(37, std::distance(it, byRev.end()))))
        {
            ItemRec key{};
            key.replRev = it->first;
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_REV, &key));
            EXPECT_EQ(it->second, key.replID);
        }
    };

    std::vector<std::vector<int64_t>> before = walks();
    for (int i = 0; i < 4000; ++i)
    {
        // Mostly rows at random, some the oldest, some the newest again.
        const uint32_t dice = rng() % 10;
        const int64_t id = dice < 6   ? ids[rng() % ids.size()]
                           : dice < 9 ? byRev.begin()->second
                                      : byRev.rbegin()->second;
        touch(id, static_cast<int64_t>(rng()));
        if (HasFatalFailure())
            return;
    }
    revisionWalk();
    std::vector<std::vector<int64_t>> after = walks();
    after[IX_REV] = before[IX_REV];
    EXPECT_EQ(before, after);

    const std::vector<std::vector<uint8_t>> rowsBefore = rows();
    before = walks();
    const auto byRevBefore = byRev;
    const auto revOfBefore = revOf;
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    for (int i = 0; i < 2000; ++i)
    {
        touch(i % 3 == 0 ? byRev.begin()->second : ids[rng() % 200], -i);
        if (HasFatalFailure())
            return;
    }
    revisionWalk();
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    stamp();
    byRev = byRevBefore;
    revOf = revOfBefore;
    EXPECT_EQ(rowsBefore, rows());
    EXPECT_EQ(before, walks());
    revisionWalk();
}

} // namespace
