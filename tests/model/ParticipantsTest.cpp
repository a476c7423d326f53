// Participants, participant GO rows and positions.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ModelSession.h"
#include "base/BCD.h"
#include "model/Instruments.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/Position.h"
#include "platform/q9sys/Q9Err.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using model_test::ErrorOf;
using model_test::ModelTest;

// The stored firm and code come back when the lookup keys are longer. The extra characters are cut
// off before the keys are compared.
TEST_F(ModelTest, ParticipantFinders)
{
    CPart p(f);
    p.SetFirm("FIRM001");
    p.SetCode("ABCDEFG");
    p.SetFirmID(3);
    p.Insert();

    CPart byCode(f);
    ASSERT_TRUE(byCode.FindByCode("ABCDEFGHIJ"));
    EXPECT_EQ(byCode.GetReplID(), p.GetReplID());
    EXPECT_EQ(GetCodeString(byCode.GetRecord()), "FIRM001");
    CPart byFirmCode(f);
    // Both the firm and the code must match. A different firm finds nothing even with the right
    // code.
    EXPECT_TRUE(byFirmCode.FindByFirmCode("FIRM001XX", "ABCDEFGXX"));
    EXPECT_FALSE(byFirmCode.FindByFirmCode("FIRM002", "ABCDEFG"));
    CPart byId(f);
    EXPECT_TRUE(byId.FindByID(p.GetReplID()));
    EXPECT_FALSE(byId.FindByID(p.GetReplID() + 1));

    CPartList list;
    list.LoadByFirmID(f, 3);
    EXPECT_EQ(list.Count(), 1u);
    list.LoadByFirmID(f, 4);
    EXPECT_EQ(list.Count(), 0u);
}

// Puts through the IGO interface change only this object's record. The stored row is not touched
// until an Update writes it.
TEST_F(ModelTest, PartGOTakesResultsIntoTheRecordOnly)
{
    CPartGO go(f);
    go.SetPartID(9);
    go.SetInstr("FUT1-6.24");
    go.Insert();

    CPartGO found(f);
    ASSERT_TRUE(found.FindByPartInstr(9, "FUT1-6.24"));
    IGO* sink = &found;
    sink->PutGO(1234.5);
    sink->PutRezervOrdPrem(1.0);
    sink->PutRezervOrdPremUSD(2.0);
    sink->PutRezervOrdVM(3.0);
    sink->PutRezervOrdVMUSD(4.0);
    EXPECT_EQ(found.GetGO(), 1234.5);
    {
        // Dropped without an update: the row is unchanged.
        CPartGO again(f);
        ASSERT_TRUE(again.FindByPartInstr(9, "FUT1-6.24"));
        EXPECT_EQ(again.GetGO(), 0.0);
    }
    // A copy of the object carries the record with all five put values, so updating the copy
    // stores them.
    CPartGO copy(found);
    copy.Update(IDXPartGO_ID_U);
    CPartGO stored(f);
    ASSERT_TRUE(stored.FindByPartInstr(9, "FUT1-6.24"));
    EXPECT_EQ(stored.GetGO(), 1234.5);
    EXPECT_EQ(stored.GetRezervOrdPrem(), 1.0);
    EXPECT_EQ(stored.GetRezervOrdPremUSD(), 2.0);
    EXPECT_EQ(stored.GetRezervOrdVM(), 3.0);
    EXPECT_EQ(stored.GetRezervOrdVMUSD(), 4.0);
    EXPECT_FALSE(stored.FindByPartInstr(8, "FUT1-6.24"));
    // A 25-character code is used whole, a longer one cut to it.
    CPartGO longGo(f);
    longGo.SetPartID(9);
    longGo.SetInstr(std::string(25, 'L'));
    longGo.Insert();
    EXPECT_TRUE(CPartGO(f).FindByPartInstr(9, std::string(25, 'L') + "M"));
    EXPECT_FALSE(CPartGO(f).FindByPartInstr(9, std::string(24, 'L')));
}

// Rows of code "A" are removed for all three parts, and every "B" row stays.
TEST_F(ModelTest, PartGODeleteByInstrRemovesEveryRowOfTheCode)
{
    for (int64_t part : {1, 2, 3})
        for (const char* instr : {"A", "B"})
        {
            CPartGO go(f);
            go.SetPartID(part);
            go.SetInstr(instr);
            go.Insert();
        }
    CPartGOList::DeleteByInstr(f, "A");
    CPartGOList list;
    list.LoadAll(f);
    ASSERT_EQ(list.Count(), 3u);
    for (const CPartGO& g : list)
        EXPECT_EQ(g.GetInstr(), "B");
}

// The walk that collects the rows to delete, at each of its allocations:
// want of memory fails the delete with a no-memory code, never as an
// internal error, so that the caller tells it from a fault of the book.
TEST_F(ModelTest, PartGODeleteByInstrThatRunsOutOfMemoryFailsForWantOfMemory)
{
    for (int64_t part : {1, 2, 3})
    {
        CPartGO go(f);
        go.SetPartID(part);
        go.SetInstr("A");
        go.Insert();
    }
    int failed = 0;
    // Allocation n fails on each pass, n counting up from 1. The loop ends on the first pass in
    // which the delete finished without reaching allocation n.
    for (uint64_t n = 1;; ++n)
    {
        uint32_t code = 0;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            try
            {
                CPartGOList::DeleteByInstr(f, "A");
            }
            catch (const tq4base::CQ9Error& e)
            {
                code = e.code;
            }
            catch (const std::bad_alloc&)
            {
                // A bad_alloc that escapes counts as the same no-memory failure as a CQ9Error
                // carrying that code.
                code = Q9ERR_NO_MEMORY;
            }
            reached = failing.Reached();
        }
        if (!reached)
            break;
        // A pass that completes without an error is skipped, even if its failed allocation was
        // reached.
        if (code == 0)
            continue;
        ++failed;
        EXPECT_TRUE(code == Q9ERR_NO_MEMORY || code == Q9TBL_E_NO_MEMORY)
            << "allocation " << n << ": 0x" << std::hex << code;
    }
    // At least one pass must have failed, so some allocation was actually exercised. Afterwards
    // every row is gone.
    EXPECT_GT(failed, 0);
    CPartGOList list;
    list.LoadAll(f);
    EXPECT_EQ(list.Count(), 0u);
}

// Builds a position in memory only. Nothing is inserted, so the list tests below work without the
// table.
CPosition MakePosition(ITblFactory* f, int64_t client, const std::string& instr)
{
    CPosition p(f);
    p.SetClientID(client);
    p.SetInstr(instr);
    return p;
}

// A fresh position reads client 0 and empty strings. The code "CLIENT1X" is stored cut to
// "CLIENT1", as the check after the lookup shows.
TEST_F(ModelTest, PositionIsTheEnginesPosition)
{
    CPosition pos(f);
    EXPECT_EQ(pos.GetClientID(), 0);
    EXPECT_EQ(pos.GetInstr(), "");
    EXPECT_EQ(pos.GetCodeString(), "");
    pos.SetCode("CLIENT1X");
    pos.SetInstr("FUT2-6.24");
    pos.SetClientID(77);
    pos.SetFirmID(7);
    pos.SetQuantity(-5);
    pos.SetBuyingOrdNum(3);
    pos.SetSellingOrdNum(4);
    pos.SetNegVMReserve(-12.5);
    BCDAssign(pos.GetWAPriceDecimal(), BCDFromDouble16_5(101.25));
    pos.Insert();

    CPosition found(f);
    found.SetInstr("FUT2-6.24");
    found.SetClientID(77);
    // Get looks up the position through the given index, using the client and instrument set
    // beforehand as the key.
    ASSERT_TRUE(found.Get(IDXPosition_ClientID_Instr));
    IPosition* ip = &found;
    EXPECT_EQ(ip->GetQuantity(), -5);
    EXPECT_EQ(ip->GetWAPrice(), 101.25);
    EXPECT_EQ(ip->GetBuyingOrdNum(), 3);
    EXPECT_EQ(ip->GetSellingOrdNum(), 4);
    EXPECT_EQ(ip->GetNegVMReserve(), -12.5);
    EXPECT_EQ(found.GetFirmID(), 7);
    EXPECT_EQ(found.GetCodeString(), "CLIENT1");

    CPosition byCode(f);
    byCode.SetInstr("FUT2-6.24");
    byCode.SetCode("CLIENT1");
    EXPECT_TRUE(byCode.Get(IDXPosition_Code_Instr));

    // A decimal that is not one fails the conversion.
    std::memset(found.GetRecord().WAPrice.m_data, 0, sizeof(found.GetRecord().WAPrice.m_data));
    EXPECT_EQ(ErrorOf([&] { ip->GetWAPrice(); }).second, 3u);
    // Each read converts the value the record holds then, by any road it
    // came there.
    found.SetRecord(pos.GetRecord());
    EXPECT_EQ(ip->GetWAPrice(), 101.25);
    BCDAssign(found.GetWAPriceDecimal(), BCDFromDouble16_5(99.5));
    EXPECT_EQ(ip->GetWAPrice(), 99.5);
    EXPECT_EQ(ip->GetWAPrice(), 99.5);
    found.SetRecord(pos.GetRecord());
    EXPECT_EQ(ip->GetWAPrice(), 101.25);
    // A copy owns its own record, so changing the copy's price leaves the original reading 101.25.
    CPosition copy(found);
    BCDAssign(copy.GetWAPriceDecimal(), BCDFromDouble16_5(-3.125));
    EXPECT_EQ(copy.GetWAPrice(), -3.125);
    EXPECT_EQ(ip->GetWAPrice(), 101.25);

    CPositionList list;
    list.LoadByClientInstr(f, "FUT2-6.24", 77);
    EXPECT_EQ(list.Count(), 1u);
    list.LoadByClientInstr(f, "FUT2-6.24", 78);
    EXPECT_EQ(list.Count(), 0u);
    list.LoadByInstr(f, "FUT2-6.24");
    EXPECT_EQ(list.Count(), 1u);
    list.LoadByClient(f, 77);
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ModelTest, PositionListFindAndSort)
{
    CPositionList list;
    // A miss, including a search in an empty list, returns 0xFFFFFFFF.
    EXPECT_EQ(list.FindIndex(MakePosition(f, 1, "A")), 0xFFFFFFFFu);
    list.Add(MakePosition(f, 5, "Si"));
    list.Add(MakePosition(f, -3, "Si"));
    list.Add(MakePosition(f, 7, "SI"));
    list.Add(MakePosition(f, 7, "Si"));
    list.Add(MakePosition(f, 7, "Si"));
    // FindIndex returns the first match among duplicates, index 3 rather than 4. Instrument codes
    // are compared case-sensitively, so "SI" and "Si" are told apart.
    EXPECT_EQ(list.FindIndex(MakePosition(f, 7, "Si")), 3u);
    EXPECT_EQ(list.FindIndex(MakePosition(f, 7, "SI")), 2u);
    EXPECT_EQ(list.FindIndex(MakePosition(f, -3, "SI")), 0xFFFFFFFFu);
    EXPECT_EQ(list.FindIndexByClientInstr(f, 5, "Si"), 0u);
    // An instrument code 27 characters long matches no position in the list.
    EXPECT_EQ(list.FindIndexByClientInstr(f, 5, "Si" + std::string(25, 'x')), 0xFFFFFFFFu);

    CPositionList three;
    for (int64_t id : {5, -3, 7})
        three.Add(MakePosition(f, id, "X"));
    // Sort orders positions by descending client ID, 7, 5, -3, which is the order ClientIDGreater
    // defines.
    three.Sort();
    std::vector<int64_t> ids;
    for (const CPosition& p : three)
        ids.push_back(p.GetClientID());
    EXPECT_EQ(ids, (std::vector<int64_t>{7, 5, -3}));
    EXPECT_TRUE(CPositionList::ClientIDGreater(three.At(0), three.At(1)));
    EXPECT_FALSE(CPositionList::ClientIDGreater(three.At(2), three.At(1)));
}

TEST_F(ModelTest, SpotPositionLoaders)
{
    struct Row
    {
        int64_t client, firm, bcid;
        uint8_t spot;
        const char* instr;
    } rows[] = {{1, 10, 100, 3, "A"}, {1, 10, 100, 0, "B"}, {1, 10, 200, 3, "C"}, {2, 10, 100, 3, "D"}};
    for (const Row& r : rows)
    {
        CPosition p(f);
        p.SetClientID(r.client);
        p.SetFirmID(r.firm);
        p.SetBCID(r.bcid);
        p.SetFID(r.bcid + 1);
        p.SetSpot(r.spot);
        p.SetInstr(r.instr);
        p.Insert();
    }
    CPositionList list;
    // The spot loaders leave out row B, whose spot is 0. Client 1 with BC ID 100 thus yields only
    // A, firm 10 with BC ID 100 yields A and D, client 1 yields A and C, and firm 10 yields A, C
    // and D.
    list.LoadByClientBCSpot(f, 1, 100);
    EXPECT_EQ(list.Count(), 1u);
    list.LoadByFirmBCSpot(f, 10, 100);
    EXPECT_EQ(list.Count(), 2u);
    list.LoadByClientSpot(f, 1);
    EXPECT_EQ(list.Count(), 2u);
    list.LoadByFirmSpot(f, 10);
    EXPECT_EQ(list.Count(), 3u);
    // FID is set to BC ID + 1, so FID 101 with client 1 matches A and B; this loader applies no
    // spot filter.
    list.LoadByFIDClient(f, 101, 1);
    EXPECT_EQ(list.Count(), 2u);
}

// The stored code and the longer lookup code are cut to the field width, where they agree, so the
// loader finds the row.
TEST_F(ModelTest, RFRows)
{
    CRF rf(f);
    rf.SetRFCode("RF0001XX");
    BCDAssign(rf.GetFreeMoney(), BCDFromInt(1000));
    rf.Insert();
    CRFList list;
    list.LoadByCode(f, "RF0001XYZ");
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(BCDToDouble(list.At(0).GetFreeMoney()), 1000.0);
    list.LoadAll(f);
    EXPECT_EQ(list.Count(), 1u);
}

} // namespace
