// A rename (UpdatePart with a new Code) changes the participant's own row
// only: its positions, orders and GO rows keep the code they were stored
// with and are found through its record number. So after C01 is renamed C09
// and a new participant takes C01, the new code reaches the renamed client's
// rows, the reused code the new participant's only, an item read back and
// given back is taken, and a code beside a number that is neither the
// participant's nor its row's is refused with the book unchanged.
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BookFixture.h"
#include "BookSnapshot.h"

namespace
{

using namespace dispatcher_test;

class ParticipantRenameTest : public BookTest
{
protected:
    // The rows a difference of the book names, one an entry: a table row
    // ("tq4db.Position replID 7"), or "pending deltas" and the like.
    static std::set<std::string> Touched(const std::string& differences)
    {
        std::set<std::string> touched;
        std::istringstream lines(differences);
        std::string line;
        std::getline(lines, line); // "N difference(s):"
        while (std::getline(lines, line))
        {
            const size_t from = line.find_first_not_of(' ');
            touched.insert(line.substr(from, line.find(':') - from));
        }
        return touched;
    }

    std::string PositionKey(int64_t clientId, const std::string& instr)
    {
        return "tq4db.Position replID " + std::to_string(PositionRow(clientId, instr).replID);
    }

    // The client's position in the instrument as the host reads it back
    // from GetPositionsAll (the test fails when it is not there).
    SPositionStruct ReadBack(int64_t clientId, const std::string& instr)
    {
        CListHolder* box = holder.GetPositionsAll();
        SPositionStruct found;
        bool there = false;
        for (const CPosition& p : box->GetList<CPositionList>()->Items())
            if (p.GetRecord().ClientID == clientId && GetTextField(p.GetRecord().Instr) == instr)
            {
                found = p.GetRecord();
                there = true;
            }
        CListHolder::Release(box);
        EXPECT_TRUE(there) << clientId << " " << instr;
        return found;
    }

    // The record numbers (ClientID, or PartID / OwnerID) of a box's rows.
    template <class L, class F>
    static std::vector<int64_t> Owners(CListHolder* box, F owner)
    {
        std::vector<int64_t> ids;
        for (const auto& e : box->GetList<L>()->Items())
            ids.push_back(owner(e));
        CListHolder::Release(box);
        return ids;
    }
    static std::vector<std::string> Codes(CListHolder* box)
    {
        std::vector<std::string> codes;
        for (const CPart& p : box->GetList<CPartList>()->Items())
            codes.push_back(p.GetCodeString());
        CListHolder::Release(box);
        return codes;
    }

    std::string GoSum(const char* code) { return DecText(holder.GetGoSum(code)); }

    void Rename(const std::string& from, const std::string& to)
    {
        SPartStruct r = PartRow(from);
        SetTextField(r.Code, to);
        if (r.FirmID == r.replID)
            SetTextField(r.Firm, to);
        ASSERT_TRUE(holder.UpdatePart(&r)) << holder.m_lastError;
    }

    static std::string Id(int64_t id) { return "[" + std::to_string(id) + "]"; }

    // A position opened at the futures' price, so that it carries GO.
    static SPositionStruct PricedPosition(const std::string& client, int32_t quantity)
    {
        SPositionStruct r = PositionRecord(client, "F1", quantity);
        BCDAssign(r.WAPrice, Dec(100));
        return r;
    }
};

TEST_F(ParticipantRenameTest, ACodeFindsItsOwnClientAfterARenameAndACodeBesideANumberMustBeTheRows)
{
    // C01 with positions in F1, F2 and O1 and a buy order in F1; C02 with a
    // position in F1; then C01 renamed C09. The rename touches its own row
    // only.
    CreateBook();
    AddFutures(FuturesRecord("F2", "BC1"));
    AddPosition(PositionRecord("C01", "F1", 3));
    AddPosition(PositionRecord("C01", "F2", 1));
    AddPosition(PositionRecord("C01", "O1", 2));
    AddPosition(PositionRecord("C02", "F1", 4));
    SOrderStruct placed = OrderRecord("C01", "F1", 1, 5, 100);
    SetTextField(placed.Firm, "F01");
    placed = PlaceOrder(placed);
    const int64_t c01 = PartId("C01");
    const int64_t c02 = PartId("C02");
    const int64_t f01 = PartId("F01");
    {
        const BookSnapshot before = BookSnapshot::Take(Disp());
        Rename("C01", "C09");
        EXPECT_EQ(Touched(BookSnapshot::Differences(Disp(), before, BookSnapshot::Take(Disp()))),
                  std::set<std::string>{"tq4db.Part replID " + std::to_string(c01)});
    }
    int64_t n01 = 0; // the new participant of the code C01

    const auto updatePosition = [this](SPositionStruct r) { return [this, r] { return holder.UpdatePosition(&r); }; };
    const auto insertPosition = [this](SPositionStruct r) { return [this, r] { return holder.InsertPosition(&r); }; };
    const auto byId = [](const char* code, int64_t id, const char* instr, int32_t quantity) {
        SPositionStruct r = PositionRecord(code, instr, quantity);
        r.ClientID = id;
        return r;
    };
    const auto order = [&placed](const char* client, const char* firm, int32_t quantity) {
        SOrderStruct r;
        r.OrdNum = placed.OrdNum;
        SetTextField(r.Client, client);
        SetTextField(r.Firm, firm);
        SetTextField(r.Instr, "F1");
        r.Quantity = quantity;
        return r;
    };
    const auto updateOrder = [this](SOrderStruct r) { return [this, r] { return holder.UpdateOrder(&r); }; };
    const auto deleteOrder = [this](SOrderStruct r) { return [this, r] { return holder.DeleteOrder(&r); }; };

    struct Step
    {
        std::string name;
        std::function<bool()> call;
        // The refusal's text; empty: the call is taken.
        std::function<std::string()> refusal;
        // What a taken call changes, read after it; and what it stores.
        std::function<std::set<std::string>()> touched = nullptr;
        std::function<void()> check = nullptr;
    };
    const auto none = [] { return std::string(); };
    const std::vector<Step> steps = {
        // The old code is nobody's.
        {"a fresh position of the new code changes the renamed client's",
         updatePosition(PositionRecord("C09", "F2", 5)), none,
         [&] { return std::set<std::string>{PositionKey(c01, "F2")}; },
         [&] {
             EXPECT_EQ(PositionRow(c01, "F2").Quantity, 5);
             EXPECT_EQ(GetTextField(PositionRow(c01, "F2").Code), "C09");
         }},
        {"a fresh position of the old code, which no participant has, changes the row stored with it",
         updatePosition(PositionRecord("C01", "F1", 6)), none,
         [&] { return std::set<std::string>{PositionKey(c01, "F1")}; },
         [&] { EXPECT_EQ(PositionRow(c01, "F1").Quantity, 6); }},
        // A new participant takes the old code.
        {"a new participant takes the old code",
         [this] {
             const SPartStruct r = ClientRecord("C01", "F01");
             return holder.InsertPart(&r);
         },
         none,
         [&] {
             n01 = PartId("C01");
             return std::set<std::string>{"tq4db.Part replID " + std::to_string(n01)};
         },
         [&] { EXPECT_NE(n01, c01); }},
        {"a fresh position of the reused code finds the new participant's, which is none",
         updatePosition(PositionRecord("C01", "F1", 7)), none, [] { return std::set<std::string>{}; },
         [&] { EXPECT_EQ(PositionRow(c01, "F1").Quantity, 6); }},
        {"an insert by the reused code is the new participant's", insertPosition(PositionRecord("C01", "O1", 8)), none,
         [&] { return std::set<std::string>{PositionKey(n01, "O1")}; },
         [&] {
             EXPECT_EQ(PositionRow(n01, "O1").Quantity, 8);
             EXPECT_EQ(PositionRow(c01, "O1").Quantity, 2);
         }},
        {"an order of the reused code makes the new participant's position",
         [this] {
             SOrderStruct r = OrderRecord("C01", "F1", 2, 4, 101);
             SetTextField(r.Firm, "F01");
             return holder.InsertOrder(&r);
         },
         none,
         [&] {
             COrderList orders;
             orders.LoadByClient(FactoryEx1(), n01);
             EXPECT_EQ(orders.Count(), 1u);
             const int64_t orderId = orders.Count() == 1 ? orders.At(0).GetReplID() : 0;
             return std::set<std::string>{PositionKey(n01, "F1"), "tq4db_ex1.Order replID " + std::to_string(orderId),
                                          "tq4db.MoneyCalcOrder replID " + std::to_string(orderId), "pending deltas"};
         },
         [&] {
             EXPECT_EQ(PositionRow(n01, "F1").SellingOrdNum, 4);
             EXPECT_EQ(PositionRow(c01, "F1").SellingOrdNum, 0);
         }},
        {"a fresh position of the reused code changes the new participant's",
         updatePosition(PositionRecord("C01", "F1", 9)), none,
         [&] { return std::set<std::string>{PositionKey(n01, "F1")}; },
         [&] {
             EXPECT_EQ(PositionRow(n01, "F1").Quantity, 9);
             EXPECT_EQ(PositionRow(c01, "F1").Quantity, 6);
         }},
        {"the renamed client's item read back (its row's old code) and given back",
         [&] {
             SPositionStruct r = ReadBack(c01, "O1");
             EXPECT_EQ(GetTextField(r.Code), "C01");
             r.Quantity = 10;
             return holder.UpdatePosition(&r);
         },
         none, [&] { return std::set<std::string>{PositionKey(c01, "O1")}; },
         [&] {
             EXPECT_EQ(PositionRow(c01, "O1").Quantity, 10);
             EXPECT_EQ(PositionRow(n01, "O1").Quantity, 8);
         }},
        {"the new participant's item read back and given back",
         [&] {
             SPositionStruct r = ReadBack(n01, "F1");
             r.Quantity = 11;
             return holder.UpdatePosition(&r);
         },
         none, [&] { return std::set<std::string>{PositionKey(n01, "F1")}; },
         [&] { EXPECT_EQ(PositionRow(n01, "F1").Quantity, 11); }},
        {"the renamed client's number and its new code", [&] { return updatePosition(byId("C09", c01, "F1", 12))(); },
         none, [&] { return std::set<std::string>{PositionKey(c01, "F1")}; },
         [&] { EXPECT_EQ(PositionRow(c01, "F1").Quantity, 12); }},
        {"the renamed client's order changed with the code it was placed with", updateOrder(order("C01", "F01", 3)),
         none,
         [&] {
             return std::set<std::string>{"tq4db_ex1.Order replID " + std::to_string(placed.replID),
                                          PositionKey(c01, "F1"), "pending deltas"};
         },
         [&] {
             EXPECT_EQ(OrderRow(placed.OrdNum).Quantity, 3);
             EXPECT_EQ(PositionRow(c01, "F1").BuyingOrdNum, 3);
         }},
        {"the renamed client's order changed with its new code", updateOrder(order("C09", "", 2)), none,
         [&] {
             return std::set<std::string>{"tq4db_ex1.Order replID " + std::to_string(placed.replID),
                                          PositionKey(c01, "F1"), "pending deltas"};
         },
         [&] { EXPECT_EQ(PositionRow(c01, "F1").BuyingOrdNum, 2); }},

        // A code beside a number that is neither the participant's nor its
        // row's: refused, nothing changes.
        {"the new participant's number and the renamed client's code",
         [&] { return updatePosition(byId("C09", n01, "F1", 13))(); },
         [&] { return "UpdatePosition::Part " + Id(n01) + " is C01, not C09 (part " + Id(c01) + ")."; }},
        {"the renamed client's number and another client's code",
         [&] { return updatePosition(byId("C02", c01, "F1", 13))(); },
         [&] { return "UpdatePosition::Part " + Id(c01) + " is C09, not C02 (part " + Id(c02) + ")."; }},
        {"the renamed client's number and a code of nobody",
         [&] { return updatePosition(byId("ZZ", c01, "O1", 13))(); },
         [&] { return "UpdatePosition::Part " + Id(c01) + " is C09, not ZZ."; }},
        {"an insert by the renamed client's number and its old code, now another's",
         [&] {
             SPositionStruct r = byId("C01", c01, "F2", 13);
             return holder.InsertPosition(&r);
         },
         [&] { return "InsertPosition::Part " + Id(c01) + " is C09, not C01 (part " + Id(n01) + ")."; }},
        {"an insert by the new code where the renamed client has a position",
         insertPosition(PositionRecord("C09", "F1", 13)),
         [] { return std::string("InsertPosition::Position is already exist."); }},
        {"the renamed client's order with another client's code", updateOrder(order("C02", "", 1)),
         [&] { return "UpdateOrder::Part " + Id(c01) + " is C09, not C02 (part " + Id(c02) + ")."; }},
        {"the renamed client's order with a client code of nobody", updateOrder(order("ZZ", "", 1)),
         [&] { return "UpdateOrder::Part " + Id(c01) + " is C09, not ZZ."; }},
        {"the renamed client's order withdrawn with a firm code of nobody", deleteOrder(order("C09", "F9", 1)),
         [&] { return "DeleteOrder::Firm " + Id(f01) + " is F01, not F9."; }},
        {"the renamed client's order withdrawn with an empty code and a client number of another",
         [&] {
             SOrderStruct r = order("", "", 1);
             r.ClientID = n01;
             return holder.DeleteOrder(&r);
         },
         [&] { return "DeleteOrder::Part " + Id(c01) + " is C09, not part " + Id(n01) + "."; }},
        {"the new participant renamed to the renamed client's code",
         [&] {
             SPartStruct r = PartRow("C01");
             SetTextField(r.Code, "C09");
             return holder.UpdatePart(&r);
         },
         [&] { return "UpdatePart::Part " + Id(n01) + " is C01, not C09 (part " + Id(c01) + ")."; }},
    };

    for (const Step& step : steps)
    {
        const BookSnapshot before = BookSnapshot::Take(Disp());
        const bool taken = step.call();
        const std::string differences = BookSnapshot::Differences(Disp(), before, BookSnapshot::Take(Disp()));
        const std::string refusal = step.refusal();
        if (refusal.empty())
        {
            EXPECT_TRUE(taken) << step.name << ": " << holder.m_lastError;
            EXPECT_EQ(Touched(differences), step.touched()) << step.name << "\n" << differences;
            step.check();
        }
        else
        {
            EXPECT_FALSE(taken) << step.name;
            ExpectOwnError(refusal);
            EXPECT_EQ(differences, "") << step.name;
        }
    }
}

TEST_F(ParticipantRenameTest, TheNewCodeGivesTheRenamedClientsFiguresAndTheReusedCodeTheNewParticipantsOnly)
{
    // C01 long 3 in F1 and C02 long 1, each calculated; then C01 renamed
    // C09.
    CreateBook();
    AddPosition(PricedPosition("C01", 3));
    AddPosition(PricedPosition("C02", 1));
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    const std::string clientGo = DecText(holder.GetClientGO());
    ASSERT_TRUE(holder.CalcGO("C02", "F1")) << holder.m_lastError;
    const std::string three = GoSum("C01");
    const std::string one = GoSum("C02");
    ASSERT_NE(three, one);
    ASSERT_NE(three, "0.00");
    const int64_t c01 = PartId("C01");
    const int64_t f01 = PartId("F01");
    Rename("C01", "C09");

    // The new code gives the renamed client's figures; the old one, nobody's
    // now, none.
    EXPECT_EQ(GoSum("C09"), three);
    EXPECT_EQ(holder.GetClientId("C09"), c01);
    ASSERT_TRUE(holder.CalcGO("C09", "F1")) << holder.m_lastError;
    EXPECT_EQ(DecText(holder.GetClientGO()), clientGo);
    EXPECT_EQ(GoSum("C09"), three);

    // A new participant takes C01. Without a position of its own it has no
    // GO, whatever rows were stored with its code.
    AddPart(ClientRecord("C01", "F01"));
    const int64_t n01 = PartId("C01");
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    EXPECT_EQ(GoSum("C01"), "0.00");
    EXPECT_EQ(GoSum("C09"), three);

    // With a long 1 of its own, the GO of one, and the renamed client's
    // stays.
    AddPosition(PricedPosition("C01", 1));
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    EXPECT_EQ(GoSum("C01"), one);
    EXPECT_EQ(GoSum("C09"), three);

    // The queries by firm and code: the new code the renamed client's rows,
    // the reused code the new participant's only.
    const auto clientIds = [](CListHolder* box) {
        return Owners<CPositionList>(box, [](const CPosition& p) { return int64_t(p.GetRecord().ClientID); });
    };
    const auto partIds = [](CListHolder* box) {
        return Owners<CPartGOList>(box, [](const CPartGO& g) { return int64_t(g.GetRecord().PartID); });
    };
    const auto ownerIds = [](CListHolder* box) {
        return Owners<CPartRiskList>(box, [](const CPartRisk& r) { return int64_t(r.GetOwnerID()); });
    };
    using Ids = std::vector<int64_t>;
    EXPECT_EQ(clientIds(holder.GetPositions("F01", "C09", "F1")), Ids{c01});
    EXPECT_EQ(clientIds(holder.GetPositions("F01", "C01", "F1")), Ids{n01});
    EXPECT_EQ(partIds(holder.GetPartGOs("F01", "C09")), Ids{c01});
    EXPECT_EQ(partIds(holder.GetPartGOs("F01", "C01")), Ids{n01});
    EXPECT_EQ(ownerIds(holder.GetPoints("F01", "C09", "F1")), Ids{c01});
    EXPECT_EQ(ownerIds(holder.GetPoints("F01", "C01", "F1")), Ids{n01});
    EXPECT_EQ(Codes(holder.GetPartsByFirmClient("F01", "C09")), std::vector<std::string>{"C09"});

    // The recalculations find each position's client by its record number.
    ASSERT_TRUE(holder.CalcBC("BC1")) << holder.m_lastError;
    EXPECT_EQ(GoSum("C09"), three);
    EXPECT_EQ(GoSum("C01"), one);
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_EQ(GoSum("C09"), three);
    EXPECT_EQ(GoSum("C01"), one);

    // A firm's rename: its new code gives its participants, through their
    // FirmID, whatever Firm their rows were stored with; its old code,
    // nobody's, the rows stored with it; once a new firm takes the old
    // code, that firm's only.
    Rename("F01", "F09");
    using CodeList = std::vector<std::string>;
    EXPECT_EQ(Codes(holder.GetParts("F09")), (CodeList{"C01", "C02", "C09", "F09"}));
    EXPECT_EQ(Codes(holder.GetParts("F01")), (CodeList{"C01", "C02", "C09"}));
    EXPECT_EQ(clientIds(holder.GetPositions("F09", "C09", "F1")), Ids{c01});
    EXPECT_EQ(Codes(holder.GetPartsByFirmClient("F09", "C02")), CodeList{"C02"});
    AddPart(FirmRecord("F01"));
    EXPECT_EQ(Codes(holder.GetParts("F01")), CodeList{"F01"});
    EXPECT_EQ(Codes(holder.GetParts("F09")), (CodeList{"C01", "C02", "C09", "F09"}));
    // A firm code beside the client's is its firm's, or the one its row was
    // stored with; another firm's is not.
    EXPECT_EQ(clientIds(holder.GetPositions("F01", "C09", "F1")), Ids{c01});
    EXPECT_EQ(clientIds(holder.GetPositions("F02", "C09", "F1")), Ids{});
    EXPECT_EQ(f01, PartId("F09"));
}

} // namespace
