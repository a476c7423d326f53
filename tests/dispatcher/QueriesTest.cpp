// The list queries through the holder: each box owns a new list of the
// right class filled from the right table and key.
#include <functional>

#include "StoredMarket.h"

namespace
{

using dispatcher_test::StoredMarketTest;

// Adds a direct order store and a reader of participant codes to the stored-market fixture.
class QueriesTest : public StoredMarketTest
{
protected:
    // A stored order of a client of FIRM in F1.
    void StoreOrder(int64_t clientId, uint8_t direction, int32_t quantity)
    {
        // The order is written straight through COrder, not through the holder, so nothing is
        // recalculated. It goes to instrument F1 under the fixture's firmId.
        SOrderStruct r;
        SetTextField(r.Instr, "F1");
        SetTextField(r.Firm, "FIRM");
        r.ClientID = clientId;
        r.FirmID = firmId;
        r.Direction = direction;
        r.Quantity = quantity;
        // Pre-increment gives each order a distinct number, starting at 1.
        r.OrdNum = ++orderNumber;
        COrder(FactoryEx1(), r).Insert();
    }

    // The codes of a participant box, in list order.
    static std::vector<std::string> PartCodes(CListHolder* box)
    {
        std::vector<std::string> codes;
        // Codes come in the list's own order, so tests can compare the order each query gives.
        for (const CPart& part : box->GetList<CPartList>()->Items())
            codes.push_back(part.GetCodeString());
        return codes;
    }

    // gtest builds a new fixture for each test, so numbering restarts at 0 in every test.
    int64_t orderNumber = 0;
};

// Every query, with the count it gives on the market of the test below.
struct Query
{
    // Used only in failure messages, to tell the queries apart.
    const char* name;
    std::function<CListHolder*(CGoDispHolder&)> run;
    // The GetCount the box must report after the setup in the test below.
    size_t count;
    // The box holds a list of the query's class.
    std::function<bool(CListHolder*)> hasClass;
};

template <class L>
bool Holds(CListHolder* box)
{
    // True when the box's list can be taken as L, which is how each query's class is checked.
    return box->GetList<L>() != nullptr;
}

TEST_F(QueriesTest, EveryQueryBoxesTheRowsOfItsTableAndKey)
{
    Create();
    StoreMarket({0, "", true});
    // A fourth participant outside FIRM. With it GetPartsAll counts 4 while GetParts("FIRM")
    // counts FIRM, CL1 and CL2, and the OTHER/CL2 pair finds nothing.
    SPartStruct other = dispatcher_test::FirmRecord("OTHER");
    StorePart(other);
    StorePosition("CL1", cl1, "F1", 1, 2);
    StorePosition("CL2", cl2, "F1", 1, -1);
    // CL1 has two orders in direction 1 (5 and 6) and one in direction 2, and CL2 has one in
    // direction 1. That gives 4 in all, 2 for CL1 in direction 1, and none for CL2 in direction 2.
    StoreOrder(cl1, 1, 5);
    StoreOrder(cl1, 1, 6);
    StoreOrder(cl1, 2, 7);
    StoreOrder(cl2, 1, 8);
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")); // 2 points, 2 GO rows
    ASSERT_TRUE(holder.PreCalcBC("BC1"));    // extra risks of C1, one per curve

    // The GetRisksAll count is read from the risk table itself, after the calculations above have
    // filled it.
    const std::vector<Query> queries = {
        {"GetBaseContracts", [](CGoDispHolder& h) { return h.GetBaseContracts(); }, 1, Holds<CBaseContractList>},
        {"GetFutures", [](CGoDispHolder& h) { return h.GetFutures(); }, 1, Holds<CFuturesList>},
        {"GetVirtFutures", [](CGoDispHolder& h) { return h.GetVirtFutures(); }, 1, Holds<CVirtFuturesList>},
        {"GetOptions", [](CGoDispHolder& h) { return h.GetOptions(); }, 1, Holds<COptionList>},
        {"GetExtraRisksAll", [](CGoDispHolder& h) { return h.GetExtraRisksAll(); }, 3, Holds<COptionRiskList>},
        {"GetExtraRisks", [](CGoDispHolder& h) { return h.GetExtraRisks("C1", 2); }, 1, Holds<COptionRiskList>},
        {"GetExtraRisks of a curve without rows", [](CGoDispHolder& h) { return h.GetExtraRisks("C1", 3); }, 0,
         Holds<COptionRiskList>},
        {"GetOrdersAll", [](CGoDispHolder& h) { return h.GetOrdersAll(); }, 4, Holds<COrderList>},
        {"GetPositionsAll", [](CGoDispHolder& h) { return h.GetPositionsAll(); }, 2, Holds<CPositionList>},
        {"GetPartsAll", [](CGoDispHolder& h) { return h.GetPartsAll(); }, 4, Holds<CPartList>},
        {"GetPartsByFirmClient", [](CGoDispHolder& h) { return h.GetPartsByFirmClient("FIRM", "CL2"); }, 1,
         Holds<CPartList>},
        {"GetPartsByFirmClient of another firm",
         [](CGoDispHolder& h) { return h.GetPartsByFirmClient("OTHER", "CL2"); }, 0, Holds<CPartList>},
        {"GetParts", [](CGoDispHolder& h) { return h.GetParts("FIRM"); }, 3, Holds<CPartList>},
        {"GetPointsAll", [](CGoDispHolder& h) { return h.GetPointsAll(); }, 2, Holds<CPartRiskList>},
        {"GetPartGOsAll", [](CGoDispHolder& h) { return h.GetPartGOsAll(); }, 2, Holds<CPartGOList>},
        {"GetOrders", [](CGoDispHolder& h) { return h.GetOrders("F1", "FIRM", "CL1", 1); }, 2, Holds<COrderList>},
        {"GetOrders of a direction without orders",
         [](CGoDispHolder& h) { return h.GetOrders("F1", "FIRM", "CL2", 2); }, 0, Holds<COrderList>},
        {"GetPositions", [](CGoDispHolder& h) { return h.GetPositions("FIRM", "CL2", "F1"); }, 1, Holds<CPositionList>},
        {"GetPoints", [](CGoDispHolder& h) { return h.GetPoints("FIRM", "CL1", "F1"); }, 1, Holds<CPartRiskList>},
        {"GetPartGOs", [](CGoDispHolder& h) { return h.GetPartGOs("FIRM", "CL1"); }, 1, Holds<CPartGOList>},
        {"GetRisksAll", [](CGoDispHolder& h) { return h.GetRisksAll(); }, size_t(Rows(TBL_RISK)), Holds<CRiskList>},
    };
    // For each query the box must exist, hold the right class, report the expected count and leave
    // no error code. It is then released.
    for (const Query& q : queries)
    {
        CListHolder* box = q.run(holder);
        ASSERT_NE(box, nullptr) << q.name << ": " << holder.m_lastError;
        EXPECT_TRUE(q.hasClass(box)) << q.name;
        EXPECT_EQ(box->GetCount(), q.count) << q.name;
        EXPECT_EQ(holder.m_lastErrorCode, 0u) << q.name;
        CListHolder::Release(box);
    }
}

TEST_F(QueriesTest, OnEmptyTablesEveryPlainQueryGivesAnEmptyBox)
{
    // No market is stored, so every table starts empty.
    Create();
    const std::function<CListHolder*()> queries[] = {
        [&] { return holder.GetBaseContracts(); }, [&] { return holder.GetFutures(); },
        [&] { return holder.GetVirtFutures(); },   [&] { return holder.GetOptions(); },
        [&] { return holder.GetExtraRisksAll(); }, [&] { return holder.GetOrdersAll(); },
        [&] { return holder.GetPositionsAll(); },  [&] { return holder.GetPartsAll(); },
        [&] { return holder.GetPointsAll(); },     [&] { return holder.GetPartGOsAll(); },
        [&] { return holder.GetRisksAll(); },      [&] { return holder.GetParts("FIRM"); },
    };
    for (const auto& query : queries)
    {
        CListHolder* box = query();
        ASSERT_NE(box, nullptr);
        // An empty result still comes as a box holding a list, not as a box without one.
        EXPECT_TRUE(box->HasList());
        EXPECT_EQ(box->GetCount(), 0u);
        CListHolder::Release(box);
    }
}

TEST_F(QueriesTest, TheParticipantsOfAFirmComeInCodeOrder)
{
    Create();
    StoreParticipants();
    // Stored out of code order, so the sorted result cannot come from insertion order.
    for (const char* code : {"ZED", "ALPHA", "MID"})
    {
        SPartStruct client = dispatcher_test::ClientRecord(code, "FIRM");
        client.FirmID = firmId;
        StorePart(client);
    }
    CListHolder* box = holder.GetParts("FIRM");
    ASSERT_NE(box, nullptr);
    // FIRM appears among its own participants because a firm links to itself, and it sorts between
    // CL2 and MID.
    EXPECT_EQ(PartCodes(box), (std::vector<std::string>{"ALPHA", "CL1", "CL2", "FIRM", "MID", "ZED"}));
    CListHolder::Release(box);
}

TEST_F(QueriesTest, AnAbsentParticipantGivesAnEmptyBoxEvenWhenRowsCarryNoParticipant)
{
    Create();
    StoreMarket({});
    // Rows whose participant id is 0: a query for nobody must not return
    // them.
    StorePosition("", 0, "F1", 1, 4);
    // Client id 0 gives an order with no participant.
    StoreOrder(0, 1, 3);
    // Only the instrument is set, so the GO row and the point row carry no participant either.
    CPartGO go(Factory());
    go.SetInstr("F1");
    go.Insert();
    CPartRisk point(Factory());
    point.SetInstr("F1");
    point.Insert();

    const std::function<CListHolder*()> queries[] = {
        [&] { return holder.GetOrders("F1", "FIRM", "NOBODY", 1); },
        [&] { return holder.GetPositions("FIRM", "NOBODY", "F1"); },
        [&] { return holder.GetPoints("FIRM", "NOBODY", "F1"); },
        [&] { return holder.GetPartGOs("FIRM", "NOBODY"); },
        // A client of another firm is absent too.
        [&] { return holder.GetPositions("OTHER", "CL1", "F1"); },
    };
    for (const auto& query : queries)
    {
        CListHolder* box = query();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetCount(), 0u);
        // An absent participant is not an error: the box is empty and the error code stays 0.
        EXPECT_EQ(holder.m_lastErrorCode, 0u);
        CListHolder::Release(box);
    }
}

TEST_F(QueriesTest, BoxesAreSnapshotsThatOutliveEachOtherAndTheDispatcher)
{
    Create();
    StoreParticipants();
    CListHolder* first = holder.GetPartsAll();
    CListHolder* second = holder.GetPartsAll();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each call makes a new box with its own list, so releasing one cannot affect the other.
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetList<CPartList>(), second->GetList<CPartList>());
    CListHolder::Release(first);
    // GetPartsAll puts FIRM before CL1, so its order is not the code order that GetParts gives.
    EXPECT_EQ(PartCodes(second), (std::vector<std::string>{"FIRM", "CL1", "CL2"}));

    // A later row is not in a box taken before.
    StorePart(dispatcher_test::FirmRecord("LATE"));
    // The box is a snapshot: a row stored after it was taken does not change its count.
    EXPECT_EQ(second->GetCount(), 3u);

    holder.ReleaseDispatcher();
    // The box stays readable after the dispatcher is released.
    EXPECT_EQ(PartCodes(second), (std::vector<std::string>{"FIRM", "CL1", "CL2"}));
    CListHolder::Release(second);
    // Releasing a null box is accepted.
    CListHolder::Release(nullptr);
}

} // namespace
