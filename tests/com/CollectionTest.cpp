// The collections over list boxes, filled here from lists built in memory:
// the order of their checks, the independence of the items they hand out,
// the points' owner type and spread aspect, and their release (the sanitizer
// build finds a box released twice or never).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ComTestSupport.h"
#include "com/Collections.h"
#include "com/ComDataClasses.h"

using namespace comtest;

namespace
{

// A box around a list of L with one record per given replID.
template <class L>
CListHolder* BoxOf(std::initializer_list<int64_t> ids)
{
    auto list = std::make_unique<L>();
    for (int64_t id : ids)
    {
        typename L::Record r;
        r.replID = id;
        list->Add(typename L::Entity(nullptr, r));
    }
    return CListHolder::Create(std::move(list));
}

class CollectionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_locks = ComModuleLockCount().GetLockCount(); }
    void TearDown() override { EXPECT_EQ(ComModuleLockCount().GetLockCount(), m_locks) << "an object lives on"; }
    LONG m_locks = 0;
};

TEST_F(CollectionTest, ChecksComeInTheirOrder)
{
    // Made by its class factory, a collection has no holder: E_FAIL first.
    IOleOrderCol* empty = nullptr;
    ASSERT_EQ(COleOrderCol::CreateInstance(nullptr, IID_IOleOrderCol, reinterpret_cast<void**>(&empty)), S_OK);
    EXPECT_EQ(empty->get_Item(-1, nullptr), E_FAIL);
    EXPECT_EQ(empty->get_Count(nullptr), E_FAIL);
    empty->Release();

    // A failed query hands over no box: still no holder.
    COleOrderCol* failed = COleOrderCol::New();
    failed->SetHolder(nullptr);
    LONG count = -1;
    EXPECT_EQ(failed->get_Count(&count), E_FAIL);
    failed->Release();

    COleOrderCol* orders = COleOrderCol::New();
    orders->SetHolder(BoxOf<COrderList>({7, 8}));
    EXPECT_EQ(orders->get_Item(5, nullptr), E_POINTER);
    EXPECT_EQ(orders->get_Count(nullptr), E_POINTER);
    IOleOrder* item = reinterpret_cast<IOleOrder*>(0x1);
    EXPECT_EQ(orders->get_Item(-1, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
    item = reinterpret_cast<IOleOrder*>(0x1);
    EXPECT_EQ(orders->get_Item(2, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(orders->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(orders->get_Item(1, &item), S_OK);
    LONGLONG id = 0;
    item->get_repl_id(&id);
    EXPECT_EQ(id, 8);
    item->Release();

    // An empty list: no items at all.
    orders->SetHolder(BoxOf<COrderList>({}));
    EXPECT_EQ(orders->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    item = reinterpret_cast<IOleOrder*>(0x1);
    EXPECT_EQ(orders->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
    orders->Release();
}

TEST_F(CollectionTest, ItemsAreIndependentCopies)
{
    COlePositionCol* positions = COlePositionCol::New();
    positions->SetHolder(BoxOf<CPositionList>({1}));
    IOlePosition* a = nullptr;
    IOlePosition* b = nullptr;
    ASSERT_EQ(positions->get_Item(0, &a), S_OK);
    ASSERT_EQ(positions->get_Item(0, &b), S_OK);
    EXPECT_NE(a, b);

    EXPECT_EQ(a->put_Quantity(50), S_OK);
    LONG q = -1;
    b->get_Quantity(&q);
    EXPECT_EQ(q, 0);
    IOlePosition* c = nullptr;
    ASSERT_EQ(positions->get_Item(0, &c), S_OK);
    c->get_Quantity(&q);
    EXPECT_EQ(q, 0); // the held list is unchanged

    // Items outlive their collection, in whatever order they are released.
    positions->Release();
    a->get_Quantity(&q);
    EXPECT_EQ(q, 50);
    b->Release();
    a->Release();
    c->Release();
}

// A collection of Col over two records hands out its own value objects with
// the list's records (the extra risk provides no property: its repl_id is
// not checked).
template <class Col>
void CheckCollection(const char* name)
{
    SCOPED_TRACE(name);
    Col* col = Col::New();
    col->SetHolder(BoxOf<typename Col::ListClass>({31, 32}));
    LONG count = 0;
    EXPECT_EQ(col->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    typename Col::ItemClass::Interface* item = nullptr;
    ASSERT_EQ(col->get_Item(1, &item), S_OK);
    EXPECT_NE(dynamic_cast<typename Col::ItemClass*>(item), nullptr);
    LONGLONG id = 0;
    if (item->get_repl_id(&id) != E_NOTIMPL)
    {
        EXPECT_EQ(id, 32);
    }
    item->Release();
    col->Release();
}

TEST_F(CollectionTest, EachCollectionHandsOutItsOwnValueObjects)
{
    CheckCollection<COleBaseContractCol>("COleBaseContractCol");
    CheckCollection<COleFuturesCol>("COleFuturesCol");
    CheckCollection<COleVirtFuturesCol>("COleVirtFuturesCol");
    CheckCollection<COleOptionCol>("COleOptionCol");
    CheckCollection<COlePartCol>("COlePartCol");
    CheckCollection<COleOrderCol>("COleOrderCol");
    CheckCollection<COlePositionCol>("COlePositionCol");
    CheckCollection<COleClientGOCol>("COleClientGOCol");
    CheckCollection<COleGroupGOCol>("COleGroupGOCol");
    CheckCollection<COleExtraRiskCol>("COleExtraRiskCol");
    CheckCollection<COleRiskCol>("COleRiskCol");

    // A box of another list type holds nothing for the collection.
    COleFuturesCol* wrong = COleFuturesCol::New();
    wrong->SetHolder(BoxOf<CPartList>({1}));
    LONG count = -1;
    EXPECT_EQ(wrong->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    wrong->Release();
}

TEST(CollectionCountTest, CountsAreThirtyTwoBitLongs)
{
    EXPECT_EQ(CountAsLong(3), 3);
    EXPECT_EQ(CountAsLong(size_t(1) << 40), 2147483647);
}

TEST_F(CollectionTest, ItemAndCountLateBound)
{
    COlePartCol* parts = COlePartCol::New();
    parts->SetHolder(BoxOf<CPartList>({4, 5, 6}));
    Var count;
    ASSERT_EQ(GetByName(parts, "count", &count.v).hr, S_OK);
    EXPECT_EQ(count.v.vt, VT_I4);
    EXPECT_EQ(count.v.lVal, 3);

    // Item(2), the index given as text, and a property of what it returned.
    Var index("2");
    Var item;
    ASSERT_EQ(GetByName(parts, "Item", &item.v, {index.v}).hr, S_OK);
    ASSERT_EQ(item.v.vt, VT_DISPATCH);
    Var id;
    ASSERT_EQ(GetByName(item.v.pdispVal, "Repl_ID", &id.v).hr, S_OK);
    EXPECT_EQ(id.v.llVal, 6);

    Var outside(3);
    Var none;
    SCall call = GetByName(parts, "Item", &none.v, {outside.v});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, E_INVALIDARG);
    parts->Release();
}

SFuturesStruct Futures(const char* code, BYTE spreadAspect)
{
    SFuturesStruct f;
    std::strcpy(f.Code, code);
    f.SpreadAspect = spreadAspect;
    return f;
}

SPartStruct Part(int64_t id, const char* firm, const char* code)
{
    SPartStruct p;
    p.replID = id;
    std::strcpy(p.Firm, firm);
    std::strcpy(p.Code, code);
    return p;
}

SPartRiskStruct Point(int64_t owner, const char* instr)
{
    SPartRiskStruct r;
    r.OwnerID = owner;
    std::strcpy(r.Instr, instr);
    return r;
}

template <class L>
CListHolder* BoxOfRecords(std::initializer_list<typename L::Record> records)
{
    auto list = std::make_unique<L>();
    for (const auto& r : records)
        list->Add(typename L::Entity(nullptr, r));
    return CListHolder::Create(std::move(list));
}

struct SPointSeen
{
    BYTE ownerType;
    BYTE spreadAspect;
};

SPointSeen PointAt(COlePointCol* col, LONG i)
{
    IOlePoint* point = nullptr;
    EXPECT_EQ(col->get_Item(i, &point), S_OK);
    SPointSeen seen{99, 99};
    if (point)
    {
        point->get_OwnerType(&seen.ownerType);
        point->get_SpreadAspect(&seen.spreadAspect);
        point->Release();
    }
    return seen;
}

TEST_F(CollectionTest, PointsTakeOwnerTypeAndSpreadAspect)
{
    COlePointCol* col = COlePointCol::New();
    col->SetHolders(BoxOfRecords<CPartRiskList>({
                        Point(10, "Si-3.25"),  // the firm's own participant; futures Si
                        Point(11, "Eu-3.25"),  // a client; no futures begins Eu-3.25
                        Point(99, "RTS-3.25"), // no participant; the first of two matching futures
                        Point(11, "Si"),       // a code longer than the instrument does not begin it
                    }),
                    BoxOfRecords<CPartList>({Part(11, "F1", "C1"), Part(10, "F1", "F1"), Part(11, "F1", "F1")}),
                    BoxOfRecords<CFuturesList>(
                        {Futures("Si-3.25-x", 9), Futures("RTS", 4), Futures("Si", 0), Futures("RTS-3", 6)}));
    LONG count = 0;
    EXPECT_EQ(col->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);

    SPointSeen p0 = PointAt(col, 0);
    EXPECT_EQ(p0.ownerType, 3);
    EXPECT_EQ(p0.spreadAspect, 0);
    SPointSeen p1 = PointAt(col, 1);
    EXPECT_EQ(p1.ownerType, 1); // the first participant of that id counts
    EXPECT_EQ(p1.spreadAspect, 2);
    SPointSeen p2 = PointAt(col, 2);
    EXPECT_EQ(p2.ownerType, 0);
    EXPECT_EQ(p2.spreadAspect, 4);
    SPointSeen p3 = PointAt(col, 3);
    EXPECT_EQ(p3.spreadAspect, 0);
    col->Release();

    // A futures with an empty code begins every instrument; without the
    // participants and futures lists a point reads 0 and 2.
    COlePointCol* empty = COlePointCol::New();
    empty->SetHolders(BoxOfRecords<CPartRiskList>({Point(10, "Si-3.25")}),
                      BoxOfRecords<CPartList>({Part(10, "F1", "C1")}),
                      BoxOfRecords<CFuturesList>({Futures("", 1), Futures("Si", 0)}));
    EXPECT_EQ(PointAt(empty, 0).spreadAspect, 1);
    empty->SetHolders(BoxOfRecords<CPartRiskList>({Point(10, "Si-3.25")}), nullptr, nullptr);
    SPointSeen alone = PointAt(empty, 0);
    EXPECT_EQ(alone.ownerType, 0);
    EXPECT_EQ(alone.spreadAspect, 2);
    // Without points there is no holder, whatever else it holds.
    empty->SetHolders(nullptr, BoxOfRecords<CPartList>({}), BoxOfRecords<CFuturesList>({}));
    EXPECT_EQ(empty->get_Count(&count), E_FAIL);
    empty->Release();
}

TEST_F(CollectionTest, DatesAndEdgeGOs)
{
    COleDateCol* dates = COleDateCol::New();
    DATE d = 5.0;
    EXPECT_EQ(dates->get_Item(0, &d), E_FAIL);
    EXPECT_EQ(d, 5.0);
    dates->SetDates(std::make_unique<std::vector<DATE>>(std::vector<DATE>{45000.5, 45001.25}));
    LONG count = 0;
    EXPECT_EQ(dates->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dates->get_Item(1, &d), S_OK);
    EXPECT_EQ(d, 45001.25);
    EXPECT_EQ(dates->get_Item(2, &d), E_INVALIDARG);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(dates->get_Item(0, nullptr), E_POINTER);
    Var index(0);
    Var got;
    ASSERT_EQ(GetByName(dates, "Item", &got.v, {index.v}).hr, S_OK);
    EXPECT_EQ(got.v.vt, VT_DATE);
    EXPECT_EQ(got.v.date, 45000.5);
    dates->Release();

    COleEdgeGOCol* edges = COleEdgeGOCol::New();
    IOleEdgeGO* edge = reinterpret_cast<IOleEdgeGO*>(0x1);
    EXPECT_EQ(edges->get_Item(0, &edge), S_OK);
    EXPECT_EQ(edge, reinterpret_cast<IOleEdgeGO*>(0x1));
    count = 7;
    EXPECT_EQ(edges->get_Count(&count), S_OK);
    EXPECT_EQ(count, 7);
    edges->Release();
}

TEST_F(CollectionTest, ReleasedInAnyOrder)
{
    // Collections, their boxes and their items, released in mixed orders;
    // a box replaced by another is released at once.
    COlePointCol* points = COlePointCol::New();
    points->SetHolders(BoxOfRecords<CPartRiskList>({Point(1, "A"), Point(2, "B")}),
                       BoxOfRecords<CPartList>({Part(1, "F", "F")}), BoxOfRecords<CFuturesList>({Futures("A", 0)}));
    points->SetHolders(BoxOfRecords<CPartRiskList>({Point(1, "A"), Point(2, "B")}),
                       BoxOfRecords<CPartList>({Part(1, "F", "F")}), BoxOfRecords<CFuturesList>({Futures("A", 0)}));
    IOlePoint* first = nullptr;
    IOlePoint* second = nullptr;
    ASSERT_EQ(points->get_Item(0, &first), S_OK);
    ASSERT_EQ(points->get_Item(1, &second), S_OK);

    COleRiskCol* risks = COleRiskCol::New();
    risks->SetHolder(BoxOf<CRiskList>({1}));
    risks->SetHolder(BoxOf<CRiskList>({2}));
    IOleRisk* risk = nullptr;
    ASSERT_EQ(risks->get_Item(0, &risk), S_OK);

    first->Release();
    risks->Release();
    points->Release();
    risk->Release();
    second->Release();
}

} // namespace
