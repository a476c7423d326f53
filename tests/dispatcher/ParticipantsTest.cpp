// Participant maintenance through the holder: firm links, the time stamp,
// the futures-discount flag and the short-option minimum charge.
#include "BookFixture.h"

namespace
{

using namespace dispatcher_test;

class ParticipantsTest : public BookTest
{
};

TEST_F(ParticipantsTest, AClientTakesItsFirmsRecordNumber)
{
    Create();
    SPartStruct firm = FirmRecord("F01");
    // The firm's own replID is kept on insert, and the test later expects it as the client's
    // FirmID.
    firm.replID = 7;
    AddPart(firm);
    SPartStruct client = ClientRecord("C01", "F01");
    // A FirmID given on a client is not stored. The insert takes it from the firm found by the
    // Firm code, so 99 becomes the firm's 7.
    client.FirmID = 99;
    AddPart(client);
    EXPECT_EQ(+PartRow("C01").FirmID, 7);
    EXPECT_EQ(GetTextField(PartRow("C01").Firm), "F01");
}

TEST_F(ParticipantsTest, AClientOfAnAbsentFirmIsRefused)
{
    Create();
    const SPartStruct client = ClientRecord("C02", "F09");
    // The client's Firm code must name a stored firm. Otherwise the insert returns false and
    // writes no row.
    EXPECT_FALSE(holder.InsertPart(&client));
    ExpectOwnError("Firm [F09] is absent.");
    EXPECT_EQ(Rows(TBL_PART), 0u);
}

TEST_F(ParticipantsTest, AFirmLinksToItself)
{
    Create();
    AddPart(FirmRecord("F01"));
    SPartStruct f02 = FirmRecord("F02");
    // A FirmID given on a firm is ignored. The stored row links to its own replID instead.
    f02.FirmID = 5;
    AddPart(f02);
    const SPartStruct row = PartRow("F02");
    // A nonzero replID shows that the equality below is a real self-link, not two zeros.
    EXPECT_NE(+row.replID, 0);
    EXPECT_EQ(+row.FirmID, +row.replID);
}

TEST_F(ParticipantsTest, EveryWriteStoresTheEmptyTime)
{
    Create();
    CQ9DateTime real;
    // A non-empty time, so an empty stored time proves that each write replaced it.
    real.Set(2024, 5, 6, 7, 8, 9, 10);
    SPartStruct firm = FirmRecord("F01");
    firm.Time = real;
    AddPart(firm);
    EXPECT_TRUE(IsEmptyDateTime(PartRow("F01").Time));

    SPartStruct client = ClientRecord("C01", "F01");
    client.Time = real;
    AddPart(client);
    EXPECT_TRUE(IsEmptyDateTime(PartRow("C01").Time));

    SPartStruct update = PartRow("C01");
    update.Time = real;
    update.No_FutDiscount = 0;
    EXPECT_TRUE(holder.UpdatePart(&update)) << holder.m_lastError;
    EXPECT_TRUE(IsEmptyDateTime(PartRow("C01").Time));

    // SetFutDiscount's write too (a real time put in straight first).
    CPart stamped(Factory(), PartRow("C01"));
    // Writing through CPart directly, not through the holder, keeps the real time; the next check
    // confirms it is there before SetFutDiscount runs.
    stamped.GetRecord().Time = real;
    stamped.Update(IDXPart_ID_U);
    EXPECT_FALSE(IsEmptyDateTime(PartRow("C01").Time));
    EXPECT_TRUE(holder.SetFutDiscount("C01", 0)) << holder.m_lastError;
    EXPECT_TRUE(IsEmptyDateTime(PartRow("C01").Time));
}

TEST_F(ParticipantsTest, UpdatePartWritesTheRecordAsGiven)
{
    CreateBook();
    SPartStruct r = PartRow("C01");
    // UpdatePart does not re-derive links, so a FirmID of 0 and a firm code that is not stored are
    // both written unchanged.
    r.FirmID = 0;
    SetTextField(r.Firm, "ZZ");
    r.No_FutDiscount = 1;
    EXPECT_TRUE(holder.UpdatePart(&r)) << holder.m_lastError;
    EXPECT_EQ(+PartRow("C01").FirmID, 0);
    EXPECT_EQ(GetTextField(PartRow("C01").Firm), "ZZ");
    EXPECT_EQ(PartRow("C01").No_FutDiscount, 1);

    // The row is found by replID. An unknown one fails with kTblNotFound and inserts nothing.
    r.replID = 12345;
    EXPECT_FALSE(holder.UpdatePart(&r));
    EXPECT_EQ(holder.m_lastErrorCode, tq4tbl::kTblNotFound);
}

TEST_F(ParticipantsTest, FutDiscount)
{
    CreateBook();
    // The sentinel 7 shows that the read overwrites the flag.
    uint32_t flag = 7;
    EXPECT_TRUE(holder.GetFutDiscount("C01", &flag)) << holder.m_lastError;
    // The reported flag is the negation of the stored No_FutDiscount: C01 stores 0 here and
    // reports 1, and after SetFutDiscount(0) it stores 1 and reports 0.
    EXPECT_EQ(flag, 1u);

    // A flag other than 0 does nothing, even for an unknown code.
    EXPECT_TRUE(holder.SetFutDiscount("NOBODY", 1)) << holder.m_lastError;
    EXPECT_TRUE(holder.SetFutDiscount("C01", 1)) << holder.m_lastError;
    EXPECT_EQ(PartRow("C01").No_FutDiscount, 0);

    EXPECT_FALSE(holder.SetFutDiscount("NOBODY", 0));
    ExpectOwnError("Client [NOBODY] is absent.");
    // A firm is refused, and its stored flag stays 0.
    EXPECT_FALSE(holder.SetFutDiscount("F01", 0));
    ExpectOwnError("Broker [F01] can not assign attribute \"FutDiscount\".");
    EXPECT_EQ(PartRow("F01").No_FutDiscount, 0);

    EXPECT_TRUE(holder.SetFutDiscount("C01", 0)) << holder.m_lastError;
    EXPECT_EQ(PartRow("C01").No_FutDiscount, 1);
    EXPECT_TRUE(holder.GetFutDiscount("C01", &flag));
    EXPECT_EQ(flag, 0u);
    // Only the named client changes; C02 keeps its 0.
    EXPECT_EQ(PartRow("C02").No_FutDiscount, 0);

    flag = 7;
    // An unknown code is not an error for the read: it succeeds and reports 0.
    EXPECT_TRUE(holder.GetFutDiscount("NOBODY", &flag)) << holder.m_lastError;
    EXPECT_EQ(flag, 0u);
}

TEST_F(ParticipantsTest, GetFutDiscountClearsTheFlagBeforeTheLookUp)
{
    CreateBook();
    // The participant table is out of reach: the look-up fails, after the
    // flag was set to 0.
    Access::Factory(Disp()).CloseAll();
    uint32_t flag = 7;
    EXPECT_FALSE(holder.GetFutDiscount("C01", &flag));
    EXPECT_NE(holder.m_lastErrorCode, 0u);
    EXPECT_EQ(flag, 0u);
}

TEST_F(ParticipantsTest, ShortOptionMinimumCharge)
{
    Create();
    SBaseContractStruct bc = BaseContractRecord("BC1");
    bc.ShortOptionMinimumCharge = 12.25;
    AddBaseContract(bc);
    // The sentinel -1 shows that both lookups write the value.
    double value = -1;
    EXPECT_TRUE(holder.GetShortOptionMinimumCharge("BC1", &value)) << holder.m_lastError;
    EXPECT_EQ(value, 12.25);
    // An unknown base contract succeeds and gives 0.
    EXPECT_TRUE(holder.GetShortOptionMinimumCharge("BC9", &value)) << holder.m_lastError;
    EXPECT_EQ(value, 0.0);
}

} // namespace
