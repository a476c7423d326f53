// Typed tables over the real schemes: record operations, not-found codes,
// duplicates, ids and revisions, index order of the column types in use,
// inclusive key ranges and enumeration callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "StorageSession.h"
#include "base/Except.h"
#include "storage/TblTable.h"

namespace
{

using storage_test::kMemoryDb;
using storage_test::PlatformTest;
using storage_test::StorageSession;
using tq4tbl::CQ9TblTable;

// Enumeration callback that appends a copy of each record to the std::vector<S> passed as context.
// It returns 0, which lets the walk go on to the next row, as CallbackResults shows.
template <class S>
uint32_t Collect(void*, const void* record, void* context)
{
    static_cast<std::vector<S>*>(context)->push_back(*static_cast<const S*>(record));
    return 0;
}

// A fatal ASSERT inside a void helper returns only from the helper. A parse failure is reported,
// but the calling test carries on with whatever the field then holds.
void SetDecimal(Q9BCDII& field, const char* text)
{
    ASSERT_EQ(Q9BCDIIGetFromStr(&field, text), 0) << text;
}

// A failed conversion is reported without stopping the test, and 0 is returned. Order checks then
// see a wrong value rather than aborting.
double ToDouble(const Q9BCDII& field)
{
    double d = 0;
    EXPECT_EQ(Q9BCDII2Double(&d, &field), 0);
    return d;
}

// Zero-fills the whole array, then copies at most N-1 bytes, so the text is always terminated and
// padded with zeros. For example, N=4 and "abcdefg" give "abc\0".
template <size_t N>
void SetText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Returns the code of a CQ9Error thrown by f, or 0 when f returns normally. Exceptions of any
// other type pass through to gtest.
uint32_t CodeOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const tq4base::CQ9Error& e)
    {
        return e.code;
    }
    return 0;
}

// Each test opens a fresh session on kMemoryDb, so no rows, id counters or revisions carry over
// from one test to the next.
class TypedTables : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        session = std::make_unique<StorageSession>();
        session->Open(kMemoryDb);
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp in reverse: the session is released before the base fixture tears
        // down what it set up first.
        session.reset();
        PlatformTest::TearDown();
    }

    // Both helpers wrap a handle owned by one of the session's two factories. TBL_EX1_* ids are
    // used with Ex1 and the others with Main.
    template <class S>
    CQ9TblTable<S> Main(int id)
    {
        return CQ9TblTable<S>(session->factory.GetTable(id));
    }
    template <class S>
    CQ9TblTable<S> Ex1(int id)
    {
        return CQ9TblTable<S>(session->factoryEx1.GetTable(id));
    }
    // Returns every row, in the order of the given index.
    template <class S>
    std::vector<S> All(const CQ9TblTable<S>& t, uint32_t index)
    {
        std::vector<S> rows;
        t.EnumRecs(index, Collect<S>, &rows);
        return rows;
    }
    // The key columns of low and high bound the index walk, and both ends are inclusive, as the
    // range tests below show.
    template <class S>
    std::vector<S> Range(const CQ9TblTable<S>& t, uint32_t index, const S& low, const S& high)
    {
        std::vector<S> rows;
        t.EnumRecsInRange(index, &low, &high, Collect<S>, &rows);
        return rows;
    }

    std::unique_ptr<StorageSession> session;
};

// Fills only the columns of the unique key and the quantity. replID keeps the struct's default, so
// InsertRecord generates one; the first row gets 1 below.
SGOCalcOrderStruct GOOrder(int64_t client, uint8_t dir, int32_t isin, const char* price, int32_t qty = 1)
{
    SGOCalcOrderStruct r;
    r.ClientID = client;
    r.Direction = dir;
    r.Isin = isin;
    r.Quantity = qty;
    SetDecimal(r.Price, price);
    return r;
}

TEST_F(TypedTables, GetInsertUpdateDeleteOnUniqueAndNonUniqueIndexes)
{
    auto t = Main<SGOCalcOrderStruct>(TBL_GOCALCORDER);
    SGOCalcOrderStruct a = GOOrder(5, 1, 100, "10.5", 3);
    t.InsertRecord(&a);
    EXPECT_EQ(+a.replID, 1);
    EXPECT_GT(+a.replRev, 0);

    // By the unique index on (ClientID, Direction, Isin, Price) and by replID.
    SGOCalcOrderStruct key = GOOrder(5, 1, 100, "10.50");
    ASSERT_TRUE(t.GetRec(IDXGOCalcOrder_ClientIDDirIsinPrice, &key));
    // GetRec overwrites the whole key record. It ends up byte-identical to a, including the id and
    // revision that InsertRecord wrote back into a.
    EXPECT_EQ(std::memcmp(&key, &a, sizeof(a)), 0);
    SGOCalcOrderStruct byId;
    // Only replID is set, because the ID_U index looks at nothing else.
    byId.replID = 1;
    ASSERT_TRUE(t.GetRec(IDXGOCalcOrder_ID_U, &byId));
    EXPECT_EQ(byId.Quantity, 3);
    // By the non-unique index on (ClientID, Isin).
    SGOCalcOrderStruct byClient;
    byClient.ClientID = 5;
    byClient.Isin = 100;
    ASSERT_TRUE(t.GetRec(IDXGOCalcOrder_ClientIDIsin, &byClient));
    EXPECT_EQ(+byClient.replID, 1);

    // Missing keys: false on either kind of index, the library's two codes.
    SGOCalcOrderStruct missing = GOOrder(5, 2, 100, "10.5");
    EXPECT_FALSE(t.GetRec(IDXGOCalcOrder_ClientIDDirIsinPrice, &missing));
    // The typed GetRec turns not-found into false. The raw call shows the codes: 0x8006 from the
    // unique index and 0x8010 from the non-unique one.
    EXPECT_EQ(Q9TBLGetRec(t.Get(), IDXGOCalcOrder_ClientIDDirIsinPrice, &missing), 0x8006u);
    missing.Isin = 101;
    EXPECT_FALSE(t.GetRec(IDXGOCalcOrder_ClientIDIsin, &missing));
    EXPECT_EQ(Q9TBLGetRec(t.Get(), IDXGOCalcOrder_ClientIDIsin, &missing), 0x8010u);

    // Update keeps the row's replID and stamps a new revision.
    SGOCalcOrderStruct upd = GOOrder(5, 1, 100, "10.5", 9);
    // The row is found by its key columns, so the 999 in upd is not stored and the row keeps id 1.
    upd.replID = 999;
    t.UpdateRecord(IDXGOCalcOrder_ClientIDDirIsinPrice, &upd);
    SGOCalcOrderStruct after = GOOrder(5, 1, 100, "10.5");
    ASSERT_TRUE(t.GetRec(IDXGOCalcOrder_ClientIDDirIsinPrice, &after));
    EXPECT_EQ(+after.replID, 1);
    EXPECT_EQ(after.Quantity, 9);
    EXPECT_GT(+after.replRev, +a.replRev);

    // Update of a missing row fails with the not-found code of its index.
    SGOCalcOrderStruct none = GOOrder(6, 1, 100, "10.5");
    // UpdateRecord throws CQ9Error carrying the same not-found code that GetRec returns on that
    // index.
    EXPECT_EQ(CodeOf([&] { t.UpdateRecord(IDXGOCalcOrder_ClientIDDirIsinPrice, &none); }), 0x8006u);
    EXPECT_EQ(CodeOf([&] { t.UpdateRecord(IDXGOCalcOrder_ClientIDIsin, &none); }), 0x8010u);

    // Delete: a missing row is no error; a present one goes.
    EXPECT_NO_THROW(t.DeleteRecord(IDXGOCalcOrder_ClientIDDirIsinPrice, &none));
    EXPECT_NO_THROW(t.DeleteRecord(IDXGOCalcOrder_ClientIDIsin, &none));
    // after holds the row as read back after the update, including its new revision.
    t.DeleteRecord(IDXGOCalcOrder_ClientIDDirIsinPrice, &after);
    SGOCalcOrderStruct gone = GOOrder(5, 1, 100, "10.5");
    EXPECT_FALSE(t.GetRec(IDXGOCalcOrder_ClientIDDirIsinPrice, &gone));
    EXPECT_TRUE(All(t, IDXGOCalcOrder_ID_U).empty());
}

TEST_F(TypedTables, DuplicatesAreRefusedAndChangeNothing)
{
    auto t = Main<SGOCalcOrderStruct>(TBL_GOCALCORDER);
    SGOCalcOrderStruct a = GOOrder(1, 1, 7, "1", 1);
    SGOCalcOrderStruct b = GOOrder(1, 2, 7, "1", 2);
    t.InsertRecord(&a);
    t.InsertRecord(&b);

    // "1.00000" equals "1" by value, so dupKey collides with a on the unique key.
    SGOCalcOrderStruct dupKey = GOOrder(1, 1, 7, "1.00000", 5);
    EXPECT_EQ(CodeOf([&] { t.InsertRecord(&dupKey); }), 0x8005u);
    SGOCalcOrderStruct dupId = GOOrder(9, 9, 9, "9");
    // A duplicate replID is refused even though every key column differs.
    dupId.replID = a.replID;
    EXPECT_EQ(CodeOf([&] { t.InsertRecord(&dupId); }), 0x8005u);
    // An update that would give b the key of a.
    SGOCalcOrderStruct clash = b;
    // The update finds b by its id through ID_U. The clash is on the other, unique key.
    clash.Direction = 1;
    EXPECT_EQ(CodeOf([&] { t.UpdateRecord(IDXGOCalcOrder_ID_U, &clash); }), 0x8005u);

    const auto rows = All(t, IDXGOCalcOrder_ID_U);
    ASSERT_EQ(rows.size(), 2u);
    // Both rows are still byte-identical to what InsertRecord returned. The refused update stamped
    // no revision on b.
    EXPECT_EQ(std::memcmp(&rows[0], &a, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(&rows[1], &b, sizeof(b)), 0);
    // The refused insert left no trace in the other indexes either.
    EXPECT_EQ(All(t, IDXGOCalcOrder_ClientIDIsin).size(), 2u);
    SGOCalcOrderStruct k = GOOrder(9, 9, 9, "9");
    EXPECT_FALSE(t.GetRec(IDXGOCalcOrder_ClientIDDirIsinPrice, &k));
}

TEST_F(TypedTables, IdsAndRevisions)
{
    auto risk = Main<SOptionRiskStruct>(TBL_OPTIONRISK);
    auto part = Main<SPartRiskStruct>(TBL_PARTRISK);
    SOptionRiskStruct o;
    // replID 0 or the default asks for a generated id. Traced: 1, 2, then a given 10, the next
    // generated 11, a given 5, the next generated 12.
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 1);
    // o still holds the id written back by the last insert. Clearing it asks for a new generated
    // id.
    o.replID = 0;
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 2);
    o.replID = 10; // a given id is kept and moves the counter past it
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 10);
    o.replID = 0;
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 11);
    o.replID = 5; // below the counter: kept, counter unchanged
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 5);
    o.replID = 0;
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 12);
    // Deleted ids are never handed out again.
    risk.DeleteRecord(IDXOptionRisk_ID_U, &o);
    o.replID = 0;
    risk.InsertRecord(&o);
    EXPECT_EQ(+o.replID, 13);
    // GetMaxReplID reports the largest id handed out so far.
    EXPECT_EQ(risk.GetMaxReplID(), 13);

    // Ids are per table.
    SPartRiskStruct p;
    part.InsertRecord(&p);
    EXPECT_EQ(+p.replID, 1);

    // Every insert and update stamps a fresh revision, whatever the record
    // holds: two calc-orders arriving with the same replRev are both kept.
    auto money = Main<SMoneyCalcOrderStruct>(TBL_MONEYCALCORDER);
    SMoneyCalcOrderStruct m1, m2;
    m1.ClientID = 1;
    // Both records carry the same caller-set replRev of 77. InsertRecord overwrites it in each.
    m1.replRev = 77;
    m2.ClientID = 2;
    m2.replRev = 77;
    money.InsertRecord(&m1);
    money.InsertRecord(&m2);
    EXPECT_NE(+m1.replRev, +m2.replRev);
    EXPECT_GT(+m2.replRev, +m1.replRev);
    SMoneyCalcOrderStruct u = m1;
    u.Quantity = 3;
    // u carries m1's id, so ID_U finds m1's row.
    money.UpdateRecord(IDXMoneyCalcOrder_ID_U, &u);
    ASSERT_TRUE(money.GetRec(IDXMoneyCalcOrder_ID_U, &u));
    EXPECT_GT(+u.replRev, +m2.replRev);
    // The revision index finds the row by its new revision only.
    SMoneyCalcOrderStruct byRev;
    byRev.replRev = m1.replRev;
    // The old revision is no longer in the REV_U index once the update has stamped a new one.
    EXPECT_FALSE(money.GetRec(IDXMoneyCalcOrder_REV_U, &byRev));
    byRev.replRev = u.replRev;
    EXPECT_TRUE(money.GetRec(IDXMoneyCalcOrder_REV_U, &byRev));
    int64_t latest = 0;
    // The raw call reports the table's latest revision. It equals the revision of the last update.
    ASSERT_EQ(Q9TBLGetLatestTableIdRevision(money.Get(), 0, &latest), 0u);
    EXPECT_EQ(latest, +u.replRev);
}

TEST_F(TypedTables, IntegerDecimalAndUnsignedColumnsSortByValue)
{
    // IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus: ClientID i8, Isin i4,
    // Direction u1, Price d16.5 asc, Status u4.
    auto t = Main<SMoneyCalcOrderStruct>(TBL_MONEYCALCORDER);
    struct Row
    {
        int64_t client;
        int32_t isin;
        uint8_t dir;
        const char* price;
        uint32_t status;
    };
    // The rows cross sign and width boundaries: a client of -2^40 and one of -5, a negative Isin,
    // decimals between -100 and -0.00001 and between 0.00001 and 7, and Direction 200, above the
    // signed byte range. Status 0x80000000 must sort after 1 as unsigned.
    const Row rows[] = {
        {3, 1, 1, "5", 0},     {-5, 1, 1, "5", 0},       {-(int64_t(1) << 40), 9, 2, "0", 0},
        {3, -7, 2, "0", 0},    {3, 1, 2, "-100", 0},     {3, 1, 2, "-1.5", 0},
        {3, 1, 2, "-0.25", 0}, {3, 1, 2, "0.00001", 0},  {3, 1, 2, "7", 0x80000000u},
        {3, 1, 2, "7", 1},     {3, 1, 2, "-0.00001", 0}, {3, 1, 200, "-99999999999.5", 0},
    };
    for (const Row& r : rows)
    {
        SMoneyCalcOrderStruct m;
        m.ClientID = r.client;
        m.Isin = r.isin;
        m.Direction = r.dir;
        SetDecimal(m.Price, r.price);
        m.Status = r.status;
        t.InsertRecord(&m);
    }
    // The tuple lists the columns in the index's order, so std::sort's lexicographic tuple order
    // gives the expected index order. The prices differ enough for double order to match decimal
    // order.
    typedef std::tuple<int64_t, int32_t, uint8_t, double, uint32_t> Key;
    std::vector<Key> expected;
    for (const Row& r : rows)
        expected.emplace_back(r.client, r.isin, r.dir, std::stod(r.price), r.status);
    std::sort(expected.begin(), expected.end());
    std::vector<Key> got;
    for (const auto& m : All(t, IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus))
        got.emplace_back(+m.ClientID, m.Isin, m.Direction, ToDouble(m.Price), m.Status);
    EXPECT_EQ(got, expected);
}

TEST_F(TypedTables, TextColumnsCompareAsUnsignedBytesWith0xFFUpperBounds)
{
    auto t = Main<SPartStruct>(TBL_PART);
    // The codes cover case, prefixes and bytes above 0x7F. Compared as unsigned bytes, "A" < "ABC"
    // < "ab" < "abc" < "abcdefg" < "z" < "\xC0\xC1" < "\xFF\xFE".
    const std::vector<std::string> codes = {"abc", "ABC", "\xC0\xC1", "z", "ab", "\xFF\xFE", "abcdefg", "A"};
    for (const std::string& c : codes)
    {
        SPartStruct p;
        SetText(p.Code, c);
        SetText(p.Firm, "F1");
        t.InsertRecord(&p);
    }
    std::vector<std::string> got;
    for (const auto& p : All(t, IDXPart_Code))
        got.push_back(p.Code);
    EXPECT_EQ(got, (std::vector<std::string>{"A", "ABC", "ab", "abc", "abcdefg", "z", "\xC0\xC1", "\xFF\xFE"}));

    // The whole range of a text column: empty text to 0xFF bytes.
    SPartStruct low, high;
    SetText(low.Firm, "F1");
    SetText(high.Firm, "F1");
    // Filling every byte, the last included, gives the highest possible key for the column, with
    // no terminator.
    std::memset(high.Code, 0xFF, sizeof(high.Code));
    EXPECT_EQ(Range(t, IDXPart_FirmCode, low, high).size(), codes.size());
    // Inclusive at both ends.
    SetText(low.Code, "ab");
    SetText(high.Code, "abc");
    got.clear();
    for (const auto& p : Range(t, IDXPart_FirmCode, low, high))
        got.push_back(p.Code);
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "abc"}));
    // A Cyrillic key found exactly.
    SPartStruct key;
    SetText(key.Code, "\xC0\xC1");
    EXPECT_TRUE(t.GetRec(IDXPart_Code, &key));
}

TEST_F(TypedTables, MixedAscendingAndDescendingColumns)
{
    auto t = Ex1<SOrderStruct>(TBL_EX1_ORDER);
    struct Row
    {
        int64_t ordNum;
        int32_t isin;
        uint8_t dir;
        const char* price;
    };
    // Traced for the descending index: Isin 4 comes first (6). Then Isin 5, Direction 1 by price 3
    // (OrdNum 2, 4 tie, broken by OrdNum), 2 (1), 1 (3), -2 (7) and -10.5 (8). Direction 2 (5)
    // comes last.
    const Row rows[] = {{1, 5, 1, "2"}, {2, 5, 1, "3"}, {3, 5, 1, "1"},  {4, 5, 1, "3"},
                        {5, 5, 2, "9"}, {6, 4, 1, "0"}, {7, 5, 1, "-2"}, {8, 5, 1, "-10.5"}};
    for (const Row& r : rows)
    {
        SOrderStruct o;
        o.OrdNum = r.ordNum;
        o.Isin = r.isin;
        o.Direction = r.dir;
        SetDecimal(o.Price, r.price);
        t.InsertRecord(&o);
    }
    auto ordNums = [](const std::vector<SOrderStruct>& v) {
        std::vector<int64_t> n;
        for (const auto& o : v)
            n.push_back(+o.OrdNum);
        return n;
    };
    // Index 10: Isin, Direction, Price descending, OrdNum.
    EXPECT_EQ(ordNums(All(t, IDXOrder_IsinDirPrice_desc_ID)), (std::vector<int64_t>{6, 2, 4, 1, 3, 7, 8, 5}));
    // Index 11: the same with Price ascending.
    EXPECT_EQ(ordNums(All(t, IDXOrder_IsinDirPrice_asc_ID)), (std::vector<int64_t>{6, 8, 7, 3, 1, 2, 4, 5}));

    // A range over the descending column compares values: -2 <= Price <= 2,
    // delivered in index order.
    SOrderStruct low, high;
    low.Isin = high.Isin = 5;
    low.Direction = high.Direction = 1;
    SetDecimal(low.Price, "-2");
    SetDecimal(high.Price, "2");
    // The extreme OrdNum bounds keep the last column from cutting any row off the price range.
    low.OrdNum = INT64_MIN;
    high.OrdNum = INT64_MAX;
    // low and high are given in value order even for the descending column. The rows with prices
    // 2, 1 and -2 come in that index order.
    EXPECT_EQ(ordNums(Range(t, IDXOrder_IsinDirPrice_desc_ID, low, high)), (std::vector<int64_t>{1, 3, 7}));
    EXPECT_EQ(ordNums(Range(t, IDXOrder_IsinDirPrice_asc_ID, low, high)), (std::vector<int64_t>{7, 3, 1}));
    // The descending flag reverses the delivery.
    std::vector<SOrderStruct> rev;
    // Q9TBL_ENUM_DESC walks the same range from the other end.
    ASSERT_EQ(Q9TBLEnumRecs(t.Get(), IDXOrder_IsinDirPrice_desc_ID, Q9TBL_ENUM_DESC, &low, &high, Collect<SOrderStruct>,
                            &rev),
              0u);
    EXPECT_EQ(ordNums(rev), (std::vector<int64_t>{7, 3, 1}));
}

TEST_F(TypedTables, SingleDescendingColumnAndInclusiveRangesBothWays)
{
    auto pos = Main<SPositionStruct>(TBL_POSITION);
    // The rows are inserted out of order, so the index, not the insert order, gives the result.
    for (int64_t d : {3, -1, 4, 1, 5, 2})
    {
        SPositionStruct p;
        p.LastDealID = d;
        pos.InsertRecord(&p);
    }
    auto deals = [](const std::vector<SPositionStruct>& v) {
        std::vector<int64_t> n;
        for (const auto& p : v)
            n.push_back(+p.LastDealID);
        return n;
    };
    EXPECT_EQ(deals(All(pos, IDXPosition_LastDealID_desc)), (std::vector<int64_t>{5, 4, 3, 2, 1, -1}));
    SPositionStruct low, high;
    low.LastDealID = 2;
    high.LastDealID = 4;
    // The bounds are given in value order, 2 to 4. Delivery follows the descending index: 4, 3, 2.
    EXPECT_EQ(deals(Range(pos, IDXPosition_LastDealID_desc, low, high)), (std::vector<int64_t>{4, 3, 2}));

    auto fut = Main<SFuturesStruct>(TBL_FUTURES);
    for (int32_t isin = -3; isin <= 3; ++isin)
    {
        SFuturesStruct f;
        f.Isin = isin;
        SetText(f.Code, "F" + std::to_string(isin));
        fut.InsertRecord(&f);
    }
    SFuturesStruct fl, fh;
    fl.Isin = -1;
    fh.Isin = 2;
    std::vector<int32_t> isins;
    for (const auto& f : Range(fut, IDXFutures_Isin, fl, fh))
        isins.push_back(f.Isin);
    EXPECT_EQ(isins, (std::vector<int32_t>{-1, 0, 1, 2}));
    std::vector<SFuturesStruct> rev;
    ASSERT_EQ(Q9TBLEnumRecs(fut.Get(), IDXFutures_Isin, Q9TBL_ENUM_DESC, &fl, &fh, Collect<SFuturesStruct>, &rev), 0u);
    isins.clear();
    for (const auto& f : rev)
        isins.push_back(f.Isin);
    EXPECT_EQ(isins, (std::vector<int32_t>{2, 1, 0, -1}));
    // An exact key as both bounds gives that row only; an empty range none.
    EXPECT_EQ(Range(fut, IDXFutures_Isin, fh, fh).size(), 1u);
    // A low bound above the high bound gives no rows, and no error.
    EXPECT_TRUE(Range(fut, IDXFutures_Isin, fh, fl).empty());
}

TEST_F(TypedTables, TiesOnANonUniqueIndexComeInReplIdOrder)
{
    auto t = Main<SPartGOStruct>(TBL_PARTGO);
    // The ids are given out of order. The row inserted afterwards gets the generated id 31, one
    // past the largest.
    for (int64_t id : {30, 10, 20})
    {
        SPartGOStruct g;
        g.replID = id;
        g.PartID = 5;
        SetText(g.Instr, "FUT1-6.27");
        t.InsertRecord(&g);
    }
    SPartGOStruct other;
    other.PartID = 6;
    SetText(other.Instr, "FUT1-6.27");
    t.InsertRecord(&other);

    std::vector<int64_t> ids;
    for (const auto& g : All(t, IDXPartGO_Instr))
        ids.push_back(+g.replID);
    // Ties on Instr come in ascending replID, so the generated 31 comes last.
    EXPECT_EQ(ids, (std::vector<int64_t>{10, 20, 30, 31}));
    // All rows of one participant, as the loaders ask: the text column from
    // empty to 0xFF bytes.
    SPartGOStruct low, high;
    // low.Instr keeps its default and high.Instr is all 0xFF. This covers every Instr of
    // participant 5 and excludes participant 6's row.
    low.PartID = high.PartID = 5;
    std::memset(high.Instr, 0xFF, sizeof(high.Instr));
    ids.clear();
    for (const auto& g : Range(t, IDXPartGO_PartIDInstr, low, high))
        ids.push_back(+g.replID);
    EXPECT_EQ(ids, (std::vector<int64_t>{10, 20, 30}));
    // GetRec on a non-unique key takes the first in index order.
    SPartGOStruct key;
    SetText(key.Instr, "FUT1-6.27");
    ASSERT_TRUE(t.GetRec(IDXPartGO_Instr, &key));
    // Among the tied rows, the one with the lowest replID is returned.
    EXPECT_EQ(+key.replID, 10);
}

struct CallbackScript
{
    std::vector<uint32_t> results; // result per call; 0 past the end
    size_t calls = 0;
};

uint32_t Scripted(void*, const void*, void* context)
{
    auto* s = static_cast<CallbackScript*>(context);
    // Post-increment counts every call, including the one whose result ends the walk.
    const size_t i = s->calls++;
    return i < s->results.size() ? s->results[i] : 0;
}

TEST_F(TypedTables, CallbackResults)
{
    auto t = Ex1<SPosStruct>(TBL_EX1_POS);
    for (int32_t isin = 1; isin <= 4; ++isin)
    {
        SPosStruct p;
        p.Isin = isin;
        t.InsertRecord(&p);
    }
    struct Case
    {
        std::vector<uint32_t> results;
        size_t calls;
        uint32_t thrown; // 0: returns normally
    } cases[] = {
        {{}, 4, 0},         // 0 throughout: every row
        {{12}, 1, 0},       // 12 stops at once, no error
        {{0, 0, 12}, 3, 0}, // 12 later
        {{3}, 1, 3},        // any other result fails with its code
        {{0, 0x4242}, 2, 0x4242},
    };
    // Each case runs through EnumRecs and through EnumRecsInRange over the full range 1..4, with a
    // fresh script for each, and both must end the same way.
    for (const Case& c : cases)
    {
        CallbackScript s{c.results};
        const uint32_t code = CodeOf([&] { t.EnumRecs(IDXPos_Isin, Scripted, &s); });
        EXPECT_EQ(code, c.thrown);
        EXPECT_EQ(s.calls, c.calls);
        CallbackScript r{c.results};
        SPosStruct low, high;
        low.Isin = 1;
        high.Isin = 4;
        EXPECT_EQ(CodeOf([&] { t.EnumRecsInRange(IDXPos_Isin, &low, &high, Scripted, &r); }), c.thrown);
        EXPECT_EQ(r.calls, c.calls);
    }
}

struct Mutator
{
    Q9TblTable* table;
    size_t calls = 0;
};

// Replaces each original row it is given by a new one, while enumerating.
uint32_t DeleteAndInsert(void*, const void* record, void* context)
{
    auto* m = static_cast<Mutator*>(context);
    ++m->calls;
    SPosStruct row = *static_cast<const SPosStruct*>(record);
    // Only original rows (Isin below 100) are replaced. Replacements have Isin above 1000, so one
    // met later in the walk is left alone.
    if (row.Isin < 100)
    {
        // A result of 3 makes the enumeration throw CQ9Error 3, which EXPECT_NO_THROW would
        // report.
        if (Q9TBLDeleteRecord(m->table, IDXPos_ID_U, &row) != 0)
            return 3;
        SPosStruct added;
        added.Isin = row.Isin + 1000;
        if (Q9TBLInsertRecord(m->table, &added) != 0)
            return 3;
    }
    // After 100 calls the callback returns 12 and ends the walk without error, so a walk that
    // keeps meeting new rows cannot run on without end.
    return m->calls > 100 ? 12 : 0;
}

TEST_F(TypedTables, ACallbackMayChangeTheTableItEnumerates)
{
    auto t = Ex1<SPosStruct>(TBL_EX1_POS);
    for (int32_t isin = 1; isin <= 5; ++isin)
    {
        SPosStruct p;
        p.Isin = isin;
        t.InsertRecord(&p);
    }
    Mutator m{t.Get()};
    // The walk is by id. Replacements get higher ids and may be met, so there are 5 calls for the
    // originals plus at most 5 for replacements.
    EXPECT_NO_THROW(t.EnumRecs(IDXPos_ID_U, DeleteAndInsert, &m));
    EXPECT_LE(m.calls, 10u);
    EXPECT_GE(m.calls, 5u);
    // Every original row was replaced; the indexes agree.
    const auto byId = All(t, IDXPos_ID_U);
    EXPECT_EQ(byId.size(), 5u);
    // Equal counts on both indexes show that no index kept an entry of a deleted row.
    EXPECT_EQ(All(t, IDXPos_Isin).size(), byId.size());
    for (const auto& p : byId)
        EXPECT_GT(p.Isin, 1000);
}

TEST_F(TypedTables, GetMaxReplId)
{
    auto t = Main<SRiskStruct>(TBL_RISK);
    // An empty table reports 0.
    EXPECT_EQ(t.GetMaxReplID(), 0);
    for (int64_t id : {5, 50, 7})
    {
        SRiskStruct r;
        r.replID = id;
        t.InsertRecord(&r);
    }
    // The largest given id, 50, counts, not the last inserted, 7.
    EXPECT_EQ(t.GetMaxReplID(), 50);
}

TEST_F(TypedTables, ATypedTableWithoutHandleThrowsTheLibraryStatus)
{
    // A default-constructed wrapper holds no handle. Every typed call below throws CQ9Error 0x8001
    // instead of returning.
    CQ9TblTable<SPartStruct> t;
    SPartStruct p;
    EXPECT_EQ(CodeOf([&] { t.GetRec(IDXPart_ID_U, &p); }), 0x8001u);
    EXPECT_EQ(CodeOf([&] { t.InsertRecord(&p); }), 0x8001u);
    EXPECT_EQ(CodeOf([&] { t.UpdateRecord(IDXPart_ID_U, &p); }), 0x8001u);
    EXPECT_EQ(CodeOf([&] { t.DeleteRecord(IDXPart_ID_U, &p); }), 0x8001u);
    // A null context is enough, because the check for 0x8001 comes before any row is delivered.
    EXPECT_EQ(CodeOf([&] { t.EnumRecs(IDXPart_ID_U, Collect<SPartStruct>, nullptr); }), 0x8001u);
    EXPECT_EQ(CodeOf([&] { t.GetMaxReplID(); }), 0x8001u);
}

TEST_F(TypedTables, DestroyingOrReattachingATypedTableLeavesTheTableOpen)
{
    // The factory owns the handle. Two GetTable calls with the same id return the same pointer, as
    // the Detach check relies on.
    Q9TblTable* h = session->factory.GetTable(TBL_PART);
    {
        CQ9TblTable<SPartStruct> a(h);
        SPartStruct p;
        SetText(p.Code, "C1");
        a.InsertRecord(&p);
    }
    CQ9TblTable<SPartStruct> b;
    b.Attach(h);
    // Attach replaces h without closing it, because c later reads through h.
    b.Attach(session->factory.GetTable(TBL_RF));
    // Detach hands back the current handle and leaves the wrapper without one.
    EXPECT_EQ(b.Detach(), session->factory.GetTable(TBL_RF));
    EXPECT_TRUE(b.IsNull());
    CQ9TblTable<SPartStruct> c(h);
    SPartStruct key;
    SetText(key.Code, "C1");
    EXPECT_TRUE(c.GetRec(IDXPart_Code, &key));
    // Copies share the handle.
    CQ9TblTable<SPartStruct> d = c;
    EXPECT_EQ(d.Get(), h);
}

} // namespace
