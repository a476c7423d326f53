// Positions through the holder: the fields the system fills, what a
// calculation after a change counts, and the lookups by client id or client
// code.
#include "BookFixture.h"

namespace
{

using namespace dispatcher_test;

class PositionsTest : public BookTest
{
protected:
    // The stored GO of a participant under the instrument.
    double GO(const std::string& code, const std::string& instr)
    {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId(code), instr)) << code;
        return row.GetGO();
    }
};

TEST_F(PositionsTest, InsertFillsTheFieldsOfTheClientAndTheInstrument)
{
    Create();
    AddBaseContract(BaseContractRecord("BC1"));
    SFuturesStruct f = FuturesRecord("F1", "BC1");
    f.Spot = 3;
    AddFutures(f);
    AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
    AddOption(OptionRecord("O1", "VF1", 100, 1));
    AddPart(FirmRecord("F01"));
    AddPart(ClientRecord("C01", "F01"));
    const int64_t client = PartId("C01");
    const int64_t firm = PartId("F01");

    const struct
    {
        const char* instr;
        int32_t isin;
        int64_t vfid;
        uint8_t optType;
    } cases[] = {{"F1", 1, 0, 7}, {"O1", 2, VirtFuturesRow("VF1").replID, 1}};
    for (const auto& c : cases)
    {
        Begin();
        SPositionStruct r = PositionRecord("C01", c.instr, 5);
        r.OpenQuantity = 9;
        r.Isin = 77;
        r.FID = 88;
        r.OptType = 7;
        AddPosition(r);

        const SPositionStruct row = PositionRow(client, c.instr);
        EXPECT_EQ(row.Isin, c.isin) << c.instr;
        EXPECT_EQ(+row.FirmID, firm);
        EXPECT_EQ(+row.BCID, +BaseContractRow("BC1").replID);
        EXPECT_EQ(+row.FID, +FuturesRow("F1").replID);
        EXPECT_EQ(+row.VFID, c.vfid);
        EXPECT_EQ(row.OptType, c.optType);
        EXPECT_EQ(row.Spot, 3);
        EXPECT_EQ(row.Quantity, 5);
        EXPECT_EQ(row.OpenQuantity, 5);
        EXPECT_EQ(GetTextField(row.Code), "C01");
        EXPECT_TRUE(holder.Commit()) << holder.m_lastError;
    }
}

TEST_F(PositionsTest, InsertRefusesASecondPositionByIdOrByCode)
{
    CreateBook();
    AddPosition(PositionRecord("C01", "F1", 1));

    SPositionStruct byId = PositionRecord("", "F1", 2);
    byId.ClientID = PartId("C01");
    EXPECT_FALSE(holder.InsertPosition(&byId));
    ExpectOwnError("InsertPosition::Position is already exist.");

    const SPositionStruct byCode = PositionRecord("C01", "F1", 2);
    EXPECT_FALSE(holder.InsertPosition(&byCode));
    ExpectOwnError("InsertPosition::Position is already exist.");
    EXPECT_EQ(Rows(TBL_POSITION), 1u);
}

TEST_F(PositionsTest, InsertNeedsTheParticipantAndTheInstrument)
{
    CreateBook();
    SPositionStruct byId = PositionRecord("C01", "F1", 1);
    byId.ClientID = 99;
    EXPECT_FALSE(holder.InsertPosition(&byId));
    ExpectOwnError("InsertPosition::Part [99] is absent.");

    const SPositionStruct byCode = PositionRecord("C77", "F1", 1);
    EXPECT_FALSE(holder.InsertPosition(&byCode));
    ExpectOwnError("InsertPosition::Part [C77] is absent.");

    const SPositionStruct noInstrument = PositionRecord("C01", "X9", 1);
    EXPECT_FALSE(holder.InsertPosition(&noInstrument));
    ExpectOwnError("Instrument [X9] is absent.");
    EXPECT_EQ(Rows(TBL_POSITION), 0u);
}

TEST_F(PositionsTest, AGivenClientIdDecides)
{
    CreateBook();
    // Given by id and a code that is not the client's, another client's or
    // nobody's: refused, nothing stored.
    SPositionStruct r = PositionRecord("C09", "F1", 1);
    r.ClientID = PartId("C01");
    EXPECT_FALSE(holder.InsertPosition(&r));
    ExpectOwnError("InsertPosition::Part [" + std::to_string(PartId("C01")) + "] is C01, not C09.");
    EXPECT_EQ(Rows(TBL_POSITION), 0u);
    // Given by id and the client's code: C01's position under that code.
    SetTextField(r.Code, "C01");
    AddPosition(r);
    EXPECT_EQ(GetTextField(PositionRow(PartId("C01"), "F1").Code), "C01");

    // Given by id with an empty code: stored without one.
    Begin();
    SPositionStruct noCode = PositionRecord("", "O1", 1);
    noCode.ClientID = PartId("C02");
    AddPosition(noCode);
    EXPECT_EQ(GetTextField(PositionRow(PartId("C02"), "O1").Code), "");
}

TEST_F(PositionsTest, UpdateOfAnAbsentPositionDoesNothingButNeedsTheInstrument)
{
    CreateBook();
    const SPositionStruct absent = PositionRecord("C01", "F1", 4);
    EXPECT_TRUE(holder.UpdatePosition(&absent)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_POSITION), 0u);

    const SPositionStruct noInstrument = PositionRecord("C01", "X9", 4);
    EXPECT_FALSE(holder.UpdatePosition(&noInstrument));
    ExpectOwnError("Instrument [X9] is absent.");
}

TEST_F(PositionsTest, UpdateWritesTheRecordAndTheNextCalculationCountsFromTheCountedPosition)
{
    CreateBook();
    SPositionStruct first = PositionRecord("C01", "F1", 3);
    BCDAssign(first.WAPrice, Dec(100));
    AddPosition(first);
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    const double counted = GO("C01", "F1");
    const SPositionStruct inserted = PositionRow(PartId("C01"), "F1");

    Begin();
    SPositionStruct r = inserted;
    r.replID = 0;
    r.Isin = 55;
    r.Quantity = 10;
    r.BuyingOrdNum = 4;
    EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
    r.Quantity = 12;
    EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;

    const SPositionStruct row = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(+row.replID, +inserted.replID);
    EXPECT_EQ(row.Isin, 1);
    EXPECT_EQ(row.Quantity, 12);
    EXPECT_EQ(row.BuyingOrdNum, 4);
    EXPECT_EQ(Rows(TBL_POSITION), 1u);

    // Two updates, one calculation: it counts the change from the 3 counted
    // to the 12 stored, as the whole book recalculated from the stored rows
    // does.
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    const double running = GO("C01", "F1");
    EXPECT_GT(running, counted);
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_NEAR(running, GO("C01", "F1"), 1e-9 * running);
    EXPECT_TRUE(holder.Commit()) << holder.m_lastError;
}

TEST_F(PositionsTest, UpdateByCodeKeepsTheClientAndFirmLinks)
{
    CreateBook();
    AddPosition(PositionRecord("C01", "F1", 3));

    // Addressed by code alone, without ids: the stored links stay.
    const SPositionStruct r = PositionRecord("C01", "F1", 8);
    EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
    const SPositionStruct row = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(row.Quantity, 8);
    EXPECT_EQ(+row.ClientID, PartId("C01"));
    EXPECT_EQ(+row.FirmID, PartId("F01"));

    // Ids that are given are the client's own (others are refused).
    SPositionStruct again = row;
    again.Quantity = 9;
    EXPECT_TRUE(holder.UpdatePosition(&again)) << holder.m_lastError;
    EXPECT_EQ(PositionRow(PartId("C01"), "F1").Quantity, 9);
    EXPECT_EQ(+PositionRow(PartId("C01"), "F1").FirmID, PartId("F01"));
}

TEST_F(PositionsTest, UpdateFillsTheFieldsOfTheInstrumentAndKeepsTheRest)
{
    Create();
    AddBaseContract(BaseContractRecord("BC1"));
    SFuturesStruct f = FuturesRecord("F1", "BC1");
    f.Spot = 3;
    AddFutures(f);
    AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
    AddOption(OptionRecord("O1", "VF1", 100, 1));
    AddPart(FirmRecord("F01"));
    AddPart(ClientRecord("C01", "F01"));
    const int64_t client = PartId("C01");

    const struct
    {
        const char* instr;
        int32_t isin;
        int64_t vfid;
        uint8_t optType; // a futures keeps the given one
    } cases[] = {{"F1", 1, 0, 7}, {"O1", 2, VirtFuturesRow("VF1").replID, 1}};
    for (const auto& c : cases)
    {
        AddPosition(PositionRecord("C01", c.instr, 5));

        // A record the host made: none of the instrument's record numbers,
        // which the interface cannot set.
        SPositionStruct r = PositionRecord("C01", c.instr, 9);
        r.OptType = 7;
        r.Spot = 0;
        r.OpenQuantity = 4;
        r.SellingOrdNum = 6;
        BCDAssign(r.WAPrice, Dec(101.5));
        EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;

        const SPositionStruct row = PositionRow(client, c.instr);
        EXPECT_EQ(row.Isin, c.isin) << c.instr;
        EXPECT_EQ(+row.BCID, +BaseContractRow("BC1").replID) << c.instr;
        EXPECT_EQ(+row.FID, +FuturesRow("F1").replID) << c.instr;
        EXPECT_EQ(+row.VFID, c.vfid) << c.instr;
        EXPECT_EQ(row.OptType, c.optType) << c.instr;
        EXPECT_EQ(row.Spot, 3) << c.instr;
        // The rest as given, the ids as stored.
        EXPECT_EQ(row.Quantity, 9);
        EXPECT_EQ(row.OpenQuantity, 4);
        EXPECT_EQ(row.SellingOrdNum, 6);
        EXPECT_EQ(DecText(row.WAPrice), "101.50000");
        EXPECT_EQ(+row.ClientID, client);
        EXPECT_EQ(+row.FirmID, PartId("F01"));
        EXPECT_EQ(GetTextField(row.Code), "C01");
    }
}

// A stored row's Code need not be its client's code: the client's second row
// in an instrument is refused however the client is given, and an update
// writes the row of the client it found.
TEST_F(PositionsTest, NoPathMakesASecondRowOfAClientAndInstrument)
{
    CreateBook();
    const int64_t c01 = PartId("C01");
    SPositionStruct noCode = PositionRecord("", "F1", 1);
    noCode.ClientID = c01;
    AddPosition(noCode);

    // By code: the stored row has no code to match.
    const SPositionStruct byCode = PositionRecord("C01", "F1", 2);
    EXPECT_FALSE(holder.InsertPosition(&byCode));
    ExpectOwnError("InsertPosition::Position is already exist.");

    // An update by id with the client's code; then an insert by the
    // client's code and an order of the client (which makes a missing
    // position).
    SPositionStruct recoded = PositionRecord("C01", "F1", 3);
    recoded.ClientID = c01;
    EXPECT_TRUE(holder.UpdatePosition(&recoded)) << holder.m_lastError;
    EXPECT_FALSE(holder.InsertPosition(&byCode));
    ExpectOwnError("InsertPosition::Position is already exist.");
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 100));

    // An update by code alone of another client's code finds that client's
    // row, or none.
    const SPositionStruct other = PositionRecord("C02", "F1", 4);
    EXPECT_TRUE(holder.UpdatePosition(&other)) << holder.m_lastError;

    EXPECT_EQ(Rows(TBL_POSITION), 1u);
    const SPositionStruct row = PositionRow(c01, "F1");
    EXPECT_EQ(row.Quantity, 3);
    EXPECT_EQ(row.BuyingOrdNum, 2);
    EXPECT_EQ(GetTextField(row.Code), "C01");
}

} // namespace
