// Record operations: get, insert, update, delete on unique and non-unique
// indexes, ids and revisions, duplicates, bad arguments.
#include <functional>
#include <set>

#include "TblTestScheme.h"

namespace
{

using Crud = TblFixture;

TEST_F(Crud, LayoutOfTheTestRecordMatchesTheScheme)
{
    uint32_t size = 0;
    ASSERT_EQ(0u, Q9TBLGetRecordSize(item, &size));
    EXPECT_EQ(sizeof(ItemRec), size);
}

TEST_F(Crud, InsertAssignsIdsAndRevisionsAndWritesThemBack)
{
    ItemRec a = NewItem("A");
    a.replRev = 777; // ignored: the table stamps its own
    ASSERT_EQ(0u, Q9TBLInsertRecord(item, &a));
    EXPECT_EQ(1, a.replID);
    EXPECT_EQ(1, a.replRev);
    ItemRec b = Insert(NewItem("B"));
    EXPECT_EQ(2, b.replID);
    EXPECT_EQ(2, b.replRev);

    // A given id is kept and moves the counter past it; a 0 id follows it.
    ItemRec c = NewItem("C");
    c.replID = 10;
    c = Insert(c);
    EXPECT_EQ(10, c.replID);
    EXPECT_EQ(11, Insert(NewItem("D")).replID);
    // A given id below the counter does not move it back.
    ItemRec e = NewItem("E");
    e.replID = 5;
    EXPECT_EQ(5, Insert(e).replID);
    EXPECT_EQ(12, Insert(NewItem("F")).replID);

    // Ids are per table.
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    EXPECT_EQ(1, o.replID);

    // Ids are never reused after a delete.
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &b));
    EXPECT_EQ(13, Insert(NewItem("G")).replID);
}

TEST_F(Crud, GetByUniqueAndNonUniqueIndex)
{
    const ItemRec a = Insert(NewItem("A", 5));
    Insert(NewItem("B", 7));
    const ItemRec c = Insert(NewItem("C", 5));

    ItemRec key = NewItem("A");
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
    EXPECT_EQ(0, std::memcmp(&key, &a, sizeof(a)));

    ItemRec byId{};
    byId.replID = c.replID;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &byId));
    EXPECT_STREQ("C", byId.Code);

    ItemRec byRev{};
    byRev.replRev = a.replRev;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_REV, &byRev));
    EXPECT_STREQ("A", byRev.Code);

    // Several rows on a non-unique key: the first in replID order.
    ItemRec byQty = NewItem("");
    byQty.Qty = 5;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_QTY, &byQty));
    EXPECT_STREQ("A", byQty.Code);
}

TEST_F(Crud, NotFoundCodesLeaveTheRecordAlone)
{
    Insert(NewItem("A", 5));
    struct Case
    {
        uint32_t index;
        uint32_t expected;
    } cases[] = {{IX_ID, Q9TBL_E_NOT_FOUND}, {IX_CODE, Q9TBL_E_NOT_FOUND}, {IX_QTY, Q9TBL_E_NO_RECORD}};
    for (const Case& c : cases)
    {
        ItemRec key = NewItem("Z", 99);
        key.replID = 99;
        const ItemRec before = key;
        EXPECT_EQ(c.expected, Q9TBLGetRec(item, c.index, &key)) << c.index;
        EXPECT_EQ(0, std::memcmp(&key, &before, sizeof(key)));
        EXPECT_EQ(c.expected, Q9TBLUpdateRecord(item, c.index, &key)) << c.index;
        EXPECT_EQ(c.expected, Q9TBLDeleteRecord(item, c.index, &key)) << c.index;
    }
    EXPECT_EQ(0x8006u, static_cast<uint32_t>(Q9TBL_E_NOT_FOUND));
    EXPECT_EQ(0x8010u, static_cast<uint32_t>(Q9TBL_E_NO_RECORD));
    EXPECT_EQ(1u, Count(item));
}

TEST_F(Crud, UpdateKeepsTheIdStampsARevisionAndMovesKeys)
{
    const ItemRec a = Insert(NewItem("A", 1));
    Insert(NewItem("B", 2));

    ItemRec changed = a;
    changed.replID = 12345; // ignored: the row keeps its id
    changed.Qty = 9;
    std::snprintf(changed.Name, sizeof(changed.Name), "renamed");
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_CODE, &changed));

    ItemRec got = NewItem("A");
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &got));
    EXPECT_EQ(a.replID, got.replID);
    EXPECT_EQ(3, got.replRev);
    EXPECT_EQ(9, got.Qty);
    EXPECT_STREQ("renamed", got.Name);

    // The old revision and the old non-unique key are gone from their indexes.
    ItemRec byRev{};
    byRev.replRev = a.replRev;
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_REV, &byRev));
    ItemRec byQty = NewItem("");
    byQty.Qty = 1;
    EXPECT_EQ(Q9TBL_E_NO_RECORD, Q9TBLGetRec(item, IX_QTY, &byQty));
    byQty.Qty = 9;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_QTY, &byQty));
    EXPECT_STREQ("A", byQty.Code);

    // An update that keeps every key moves only the revision: the record's
    // own id and revision are ignored, its replAct is stored.
    ItemRec same = got;
    same.replID = 777;
    same.replRev = 1;
    same.replAct = 42;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_CODE, &same));
    ItemRec again = NewItem("A");
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &again));
    EXPECT_EQ(a.replID, again.replID);
    EXPECT_EQ(4, again.replRev);
    EXPECT_EQ(42, again.replAct);
    EXPECT_EQ(9, again.Qty);
    byRev.replRev = 3;
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_REV, &byRev));
    byRev.replRev = 4;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_REV, &byRev));
    EXPECT_STREQ("A", byRev.Code);
    ItemRec unknown = NewItem("");
    unknown.replID = 777;
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_ID, &unknown));

    // Update through the id index can change the unique Code.
    ItemRec recode = got;
    std::snprintf(recode.Code, sizeof(recode.Code), "AA");
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &recode));
    ItemRec old = NewItem("A");
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_CODE, &old));
    EXPECT_EQ((std::vector<std::string>{"AA", "B"}), Codes(IX_CODE));
}

TEST_F(Crud, DuplicatesAreRefusedAndChangeNothing)
{
    const ItemRec a = Insert(NewItem("A", 1));
    const ItemRec b = Insert(NewItem("B", 2));

    ItemRec dupCode = NewItem("A", 3);
    EXPECT_EQ(Q9TBL_E_DUPLICATE, Q9TBLInsertRecord(item, &dupCode));
    EXPECT_EQ(0, dupCode.replID); // nothing written back
    ItemRec dupId = NewItem("C");
    dupId.replID = a.replID;
    EXPECT_EQ(Q9TBL_E_DUPLICATE, Q9TBLInsertRecord(item, &dupId));
    EXPECT_EQ(2u, Count(item));
    // The failed inserts used no id or revision.
    const ItemRec c = Insert(NewItem("C"));
    EXPECT_EQ(3, c.replID);
    EXPECT_EQ(3, c.replRev);

    // An update onto another row's unique key changes nothing.
    ItemRec clash = b;
    std::snprintf(clash.Code, sizeof(clash.Code), "A");
    clash.Qty = 50;
    EXPECT_EQ(Q9TBL_E_DUPLICATE, Q9TBLUpdateRecord(item, IX_ID, &clash));
    ItemRec got{};
    got.replID = b.replID;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &got));
    EXPECT_EQ(0, std::memcmp(&got, &b, sizeof(b)));
    // Qty order: C (0), A (1), B (2, not 50).
    EXPECT_EQ((std::vector<std::string>{"C", "A", "B"}), Codes(IX_QTY_PRICE));
}

TEST_F(Crud, DeleteByNonUniqueKeyTakesTheFirstRow)
{
    Insert(NewItem("A", 5));
    Insert(NewItem("B", 5));
    ItemRec key = NewItem("");
    key.Qty = 5;
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_QTY, &key));
    EXPECT_EQ((std::vector<std::string>{"B"}), Codes(IX_ID));
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_QTY, &key));
    EXPECT_EQ(Q9TBL_E_NO_RECORD, Q9TBLDeleteRecord(item, IX_QTY, &key));
    EXPECT_EQ(0u, Count(item));
}

TEST_F(Crud, BadArgumentsGiveStatuses)
{
    ItemRec r = NewItem("A");
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLInsertRecord(nullptr, &r));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLGetRec(reinterpret_cast<Q9TblTable*>(conn), 0, &r));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLInsertRecord(item, nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_INDEX, Q9TBLGetRec(item, 14, &r));
    EXPECT_EQ(Q9TBL_E_BAD_INDEX, Q9TBLUpdateRecord(item, 99, &r));
    EXPECT_EQ(Q9TBL_E_BAD_INDEX, Q9TBLDeleteRecord(item, 99, &r));
    EXPECT_EQ(Q9TBL_E_BAD_ARG,
              Q9TBLEnumRecs(
                  item, 0, 2, nullptr, nullptr, [](void*, const void*, void*) -> uint32_t { return 0; }, nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLEnumRecs(item, 0, 0, nullptr, nullptr, nullptr, nullptr));
    Q9TblTable* t = nullptr;
    EXPECT_EQ(Q9TBL_E_BAD_TABLE_ID, Q9TBLOpenTableByIndex(conn, 2, &t));
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(0u, Q9TBLCloseTable(nullptr));
    int64_t rev = 0;
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLGetLatestTableIdRevision(item, 0, nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLGetLatestTableIdRevision(nullptr, 0, &rev));
}

TEST_F(Crud, TwoOpensReachTheSameRows)
{
    Q9TblTable* again = nullptr;
    ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 0, &again));
    Insert(NewItem("A"));
    uint64_t n = 0;
    ASSERT_EQ(0u, Q9TBLGetRecordCount(again, &n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ(0u, Q9TBLCloseTable(again));
    EXPECT_EQ(1u, Count(item)); // closing one handle leaves the other usable
}

TEST_F(Crud, RevisionsAndClearingOldOnes)
{
    int64_t rev = -1;
    ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, 0, &rev));
    EXPECT_EQ(0, rev);
    const ItemRec a = Insert(NewItem("A"));
    const ItemRec b = Insert(NewItem("B"));
    Insert(NewItem("C"));
    ItemRec touch = a;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &touch)); // A now has revision 4
    ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, 0, &rev));
    EXPECT_EQ(4, rev);
    ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, b.replID, &rev));
    EXPECT_EQ(2, rev);
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetLatestTableIdRevision(item, 99, &rev));

    // Rows below the bound go: B (2) and C (3); A (4) stays.
    ASSERT_EQ(0u, Q9TBLClearOldRev(item, 4));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_ID));
    // Two above the latest clears everything.
    ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, 0, &rev));
    ASSERT_EQ(0u, Q9TBLClearOldRev(item, rev + 2));
    EXPECT_EQ(0u, Count(item));
    // The revision counter is not reset by clearing or truncating.
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    EXPECT_EQ(5, Insert(NewItem("D")).replRev);
}

} // namespace

namespace
{

// The change stamp of a table as it stands.
uint64_t Stamp(Q9TblTable* t)
{
    uint64_t s = 0;
    EXPECT_EQ(0u, Q9TBLGetChangeStamp(t, &s));
    return s;
}

using ChangeStamps = TblFixture;

// Every road that changes rows gives the table a stamp that no state of any
// table had before, the undo steps of a rollback included (the rows are
// then as before the transaction, the stamp is not); reads, flushes and a
// commit leave it, and so does a change of another table.
TEST_F(ChangeStamps, EveryChangeOfTheRowsAndOnlyThatGivesANewStamp)
{
    Close();
    Open("WriteBack", "CacheOnly");
    std::set<uint64_t> seen{Stamp(item), Stamp(other)};
    EXPECT_EQ(2u, seen.size());
    auto changes = [&](const char* what, auto op) {
        const uint64_t before = Stamp(item);
        op();
        const uint64_t after = Stamp(item);
        EXPECT_NE(before, after) << what;
        EXPECT_TRUE(seen.insert(after).second) << what << ": a stamp seen before";
    };
    auto keeps = [&](const char* what, auto op) {
        const uint64_t before = Stamp(item);
        op();
        EXPECT_EQ(before, Stamp(item)) << what;
    };

    ItemRec a{};
    changes("insert", [&] { a = Insert(NewItem("A", 1)); });
    Insert(NewItem("B", 2));
    changes("update moving no key", [&] { ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &a)); });
    a.Qty = 7;
    changes("update moving a key", [&] { ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &a)); });
    changes("delete", [&] { ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &a)); });
    keeps("get, count, walk, missing delete, flush", [&] {
        ItemRec key = NewItem("B");
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
        EXPECT_EQ(1u, Count(item));
        EXPECT_EQ((std::vector<std::string>{"B"}), Codes(IX_CODE));
        ItemRec gone = NewItem("Z");
        EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLDeleteRecord(item, IX_CODE, &gone));
        ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    });
    keeps("a change of another table", [&] {
        OtherRec o{};
        o.Key = 1;
        ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    });
    changes("load from the database", [&] { ASSERT_EQ(0u, Q9TBLLoadTable(item)); });
    int64_t rev = 0;
    ASSERT_EQ(0u, Q9TBLGetLatestTableIdRevision(item, 0, &rev));
    changes("old revisions cleared", [&] { ASSERT_EQ(0u, Q9TBLClearOldRev(item, rev + 1)); });
    Insert(NewItem("C", 3));
    changes("truncate", [&] { ASSERT_EQ(0u, Q9TBLTruncateTable(item)); });

    // Each undo step of a rollback.
    ItemRec c = Insert(NewItem("C", 3));
    ItemRec d = Insert(NewItem("D", 4));
    struct Step
    {
        const char* what;
        std::function<void()> op;
    };
    const std::vector<Step> steps = {
        {"rolled-back insert", [&] { Insert(NewItem("E", 5)); }},
        {"rolled-back update",
         [&] {
             ItemRec r = c;
             r.Qty = 9;
             ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r));
         }},
        {"rolled-back delete", [&] { ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &d)); }},
        {"rolled-back truncate", [&] { ASSERT_EQ(0u, Q9TBLTruncateTable(item)); }},
    };
    for (const Step& step : steps)
    {
        ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        changes(step.what, step.op);
        changes(step.what, [&] { ASSERT_EQ(0u, Q9TBLRollback(conn)); });
        EXPECT_EQ((std::vector<std::string>{"C", "D"}), Codes(IX_CODE)) << step.what;
    }
    keeps("a commit", [&] {
        ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        ASSERT_EQ(0u, Q9TBLCommit(conn));
    });

    // A table of a new connection starts from a stamp of its own.
    Close();
    Open("WriteBack", "CacheOnly", ":memory:");
    EXPECT_TRUE(seen.insert(Stamp(item)).second);

    uint64_t s = 0;
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLGetChangeStamp(item, nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLGetChangeStamp(nullptr, &s));
}

// The stamp's word reads the stamp as it changes, and 0 once the connection
// is gone, when the stamp itself cannot be read.
TEST_F(ChangeStamps, TheStampsWordFollowsTheStampUntilTheDisconnect)
{
    const uint64_t* word = nullptr;
    ASSERT_EQ(0u, Q9TBLGetChangeStampWord(item, &word));
    ASSERT_NE(nullptr, word);
    EXPECT_EQ(Stamp(item), *word);
    Insert(NewItem("A", 1));
    EXPECT_EQ(Stamp(item), *word);
    EXPECT_NE(0u, *word);
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLGetChangeStampWord(other, nullptr));

    ASSERT_EQ(0u, Q9TBLDisconnect(conn));
    uint64_t s = 0;
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLGetChangeStamp(item, &s));
    EXPECT_EQ(0u, *word);
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLGetChangeStampWord(item, &word));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLGetChangeStampWord(nullptr, &word));
}

} // namespace
