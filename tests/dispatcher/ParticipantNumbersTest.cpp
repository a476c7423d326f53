// A record whose record number decides which participant it is for, and
// whose code, firm or other record number is not that participant's, is
// refused before anything changes, its text naming both: positions (client
// and firm), orders changed or withdrawn by their number (client and firm,
// by code and by number), participants updated by their replID (code and
// firm). A code beside a number is the participant's, or the one its row was
// stored with; a code that names no participant is refused too, but for a
// participant's own new code (a rename). A record that names one
// participant, or gives no code beside its number, is taken.
#include <functional>

#include "BookFixture.h"
#include "BookSnapshot.h"

namespace
{

using namespace dispatcher_test;

class ParticipantNumbersTest : public BookTest
{
protected:
    // CreateBook's market and F01 with C01 and C02, a second firm F02 with
    // its client C21, a position of C01 and one of C02 in F1, and an order of
    // C01 in F1.
    void CreateTwoFirms()
    {
        CreateBook();
        AddPart(FirmRecord("F02"));
        AddPart(ClientRecord("C21", "F02"));
        AddPosition(PositionRecord("C01", "F1", 3));
        AddPosition(PositionRecord("C02", "F1", 4));
        order = PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
        f01 = PartId("F01");
        c01 = PartId("C01");
        c02 = PartId("C02");
        f02 = PartId("F02");
    }

    // A record of a position as the host reads it back.
    SPositionStruct StoredPosition(const std::string& code, const std::string& instr)
    {
        SPositionStruct r = PositionRow(PartId(code), instr);
        r.replID = 0;
        return r;
    }

    static std::string Id(int64_t id) { return "[" + std::to_string(id) + "]"; }
    // A code given, as a refusal shows it: with the record number of the
    // participant it names.
    static std::string Of(const std::string& code, int64_t id) { return code + " (part " + Id(id) + ")"; }

    SOrderStruct order;
    int64_t f01 = 0;
    int64_t c01 = 0;
    int64_t c02 = 0;
    int64_t f02 = 0;
};

TEST_F(ParticipantNumbersTest, ARecordNamingTwoParticipantsIsRefusedWithNothingChanged)
{
    CreateTwoFirms();
    struct Case
    {
        std::string name;
        std::function<bool()> call;
        std::string text;
    };
    std::vector<Case> cases;

    // Positions: the ClientID decides; the Code and the FirmID must agree.
    {
        SPositionStruct r = PositionRecord("C01", "O1", 1);
        r.ClientID = c02;
        cases.push_back({"insert: the client id of C02, the code of C01",
                         [this, r] { return holder.InsertPosition(&r); },
                         "InsertPosition::Part " + Id(c02) + " is C02, not " + Of("C01", c01) + "."});
    }
    {
        SPositionStruct r = PositionRecord("C01", "O1", 1);
        r.FirmID = f02;
        cases.push_back({"insert: C01 by code, the firm id of F02", [this, r] { return holder.InsertPosition(&r); },
                         "InsertPosition::Firm " + Id(f01) + " is F01, not firm " + Id(f02) + "."});
    }
    {
        SPositionStruct r = PositionRecord("", "O1", 1);
        r.ClientID = c01;
        r.FirmID = f02;
        cases.push_back({"insert: C01 by id, the firm id of F02", [this, r] { return holder.InsertPosition(&r); },
                         "InsertPosition::Firm " + Id(f01) + " is F01, not firm " + Id(f02) + "."});
    }
    {
        SPositionStruct r = StoredPosition("C01", "F1");
        r.ClientID = c02;
        r.Quantity = 9;
        cases.push_back({"update: C01's position with the client id of C02",
                         [this, r] { return holder.UpdatePosition(&r); },
                         "UpdatePosition::Part " + Id(c02) + " is C02, not " + Of("C01", c01) + "."});
    }
    {
        SPositionStruct r = StoredPosition("C01", "F1");
        r.FirmID = f02;
        r.Quantity = 9;
        cases.push_back({"update: C01's position with the firm id of F02",
                         [this, r] { return holder.UpdatePosition(&r); },
                         "UpdatePosition::Firm " + Id(f01) + " is F01, not firm " + Id(f02) + "."});
    }
    {
        SPositionStruct r = PositionRecord("C01", "F1", 9);
        r.FirmID = f02;
        cases.push_back({"update: C01 by code, the firm id of F02", [this, r] { return holder.UpdatePosition(&r); },
                         "UpdatePosition::Firm " + Id(f01) + " is F01, not firm " + Id(f02) + "."});
    }
    {
        SPositionStruct r = StoredPosition("C01", "F1");
        r.ClientID = 99;
        r.Quantity = 9;
        cases.push_back({"update: a client id of no participant, the code of C01",
                         [this, r] { return holder.UpdatePosition(&r); },
                         "UpdatePosition::Part [99] is absent, not " + Of("C01", c01) + "."});
    }
    // A code that names no participant beside a client id: neither the
    // participant's nor its row's.
    {
        SPositionStruct r = PositionRecord("ZZ", "O1", 1);
        r.ClientID = c01;
        cases.push_back({"insert: the client id of C01, a code of nobody",
                         [this, r] { return holder.InsertPosition(&r); },
                         "InsertPosition::Part " + Id(c01) + " is C01, not ZZ."});
    }
    {
        SPositionStruct r = StoredPosition("C01", "F1");
        SetTextField(r.Code, "ZZ");
        r.Quantity = 9;
        cases.push_back({"update: C01's position with a code of nobody",
                         [this, r] { return holder.UpdatePosition(&r); },
                         "UpdatePosition::Part " + Id(c01) + " is C01, not ZZ."});
    }

    // Orders: the number decides; a client or firm given besides must be the
    // stored order's.
    for (const char* operation : {"UpdateOrder", "DeleteOrder"})
    {
        const bool update = std::string(operation) == "UpdateOrder";
        const auto call = [this, update](SOrderStruct r) {
            return [this, update, r] { return update ? holder.UpdateOrder(&r) : holder.DeleteOrder(&r); };
        };
        SOrderStruct r = order;
        r.Quantity = 7;
        SetTextField(r.Client, "C02");
        cases.push_back({std::string(operation) + ": the client code of C02", call(r),
                         std::string(operation) + "::Part " + Id(c01) + " is C01, not " + Of("C02", c02) + "."});
        r = order;
        r.Quantity = 7;
        SetTextField(r.Client, "C9");
        cases.push_back({std::string(operation) + ": a client code of nobody", call(r),
                         std::string(operation) + "::Part " + Id(c01) + " is C01, not C9."});
        r = order;
        r.Quantity = 7;
        r.ClientID = c02;
        cases.push_back({std::string(operation) + ": the client id of C02", call(r),
                         std::string(operation) + "::Part " + Id(c01) + " is C01, not part " + Id(c02) + "."});
        r = order;
        r.Quantity = 7;
        SetTextField(r.Firm, "F02");
        cases.push_back({std::string(operation) + ": the firm code of F02", call(r),
                         std::string(operation) + "::Firm " + Id(f01) + " is F01, not " + Of("F02", f02) + "."});
        r = order;
        r.Quantity = 7;
        SetTextField(r.Firm, "F9");
        cases.push_back({std::string(operation) + ": a firm code of nobody", call(r),
                         std::string(operation) + "::Firm " + Id(f01) + " is F01, not F9."});
        r = order;
        r.Quantity = 7;
        r.FirmID = f02;
        cases.push_back({std::string(operation) + ": the firm id of F02", call(r),
                         std::string(operation) + "::Firm " + Id(f01) + " is F01, not firm " + Id(f02) + "."});
        // Addressed by replID: the same.
        r = order;
        r.OrdNum = 0;
        r.Quantity = 7;
        SetTextField(r.Client, "C02");
        cases.push_back({std::string(operation) + ": by replID, the client code of C02", call(r),
                         std::string(operation) + "::Part " + Id(c01) + " is C01, not " + Of("C02", c02) + "."});
    }

    // Participants: the replID decides; the Code may not be another
    // participant's, nor the Firm another than the FirmID's.
    {
        SPartStruct r = PartRow("C01");
        SetTextField(r.Code, "C02");
        cases.push_back({"update part: C01's row with the code of C02", [this, r] { return holder.UpdatePart(&r); },
                         "UpdatePart::Part " + Id(c01) + " is C01, not " + Of("C02", c02) + "."});
    }
    {
        SPartStruct r = PartRow("C01");
        SetTextField(r.Firm, "F02");
        cases.push_back({"update part: C01 with the firm code of F02 and the firm id of F01",
                         [this, r] { return holder.UpdatePart(&r); },
                         "UpdatePart::Firm " + Id(f01) + " is F01, not " + Of("F02", f02) + "."});
    }
    {
        SPartStruct r = PartRow("F02");
        SetTextField(r.Firm, "F01");
        cases.push_back({"update part: firm F02 with the firm code of F01", [this, r] { return holder.UpdatePart(&r); },
                         "UpdatePart::Firm " + Id(f02) + " is F02, not " + Of("F01", f01) + "."});
    }
    {
        SPartStruct r = PartRow("C01");
        r.FirmID = 99;
        cases.push_back({"update part: C01 with a firm id of no participant",
                         [this, r] { return holder.UpdatePart(&r); },
                         "UpdatePart::Firm [99] is absent, not " + Of("F01", f01) + "."});
    }
    {
        SPartStruct r = PartRow("C01");
        SetTextField(r.Firm, "ZZ");
        cases.push_back({"update part: C01 with a firm code of nobody and the firm id of F01",
                         [this, r] { return holder.UpdatePart(&r); },
                         "UpdatePart::Firm " + Id(f01) + " is F01, not ZZ."});
    }
    {
        SPartStruct r = PartRow("C01");
        SetTextField(r.Firm, "ZZ");
        r.FirmID = 99;
        cases.push_back({"update part: C01 with a firm code and a firm id of nobody",
                         [this, r] { return holder.UpdatePart(&r); }, "UpdatePart::Firm [99] is absent, not ZZ."});
    }

    for (bool inTransaction : {false, true})
    {
        if (inTransaction)
            Begin();
        for (const Case& c : cases)
        {
            const BookSnapshot before = BookSnapshot::Take(Disp());
            EXPECT_FALSE(c.call()) << c.name;
            ExpectOwnError(c.text);
            EXPECT_EQ(BookSnapshot::Differences(Disp(), before, BookSnapshot::Take(Disp())), "") << c.name;
        }
        if (inTransaction)
        {
            ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        }
    }
    EXPECT_EQ(PositionRow(c01, "F1").Quantity, 3);
    EXPECT_EQ(PositionRow(c02, "F1").Quantity, 4);
    EXPECT_EQ(OrderRow(order.OrdNum).Quantity, 5);
}

// A record that names one participant, by its number, by its code or by
// both, is taken; so is a record that gives no code beside its number, and a
// participant's rename to a code of nobody.
TEST_F(ParticipantNumbersTest, ARecordThatNamesOneParticipantIsTaken)
{
    CreateTwoFirms();

    // Positions: by id and code together, by id with no code (the row is
    // written as given, without one), by code alone, by id alone.
    SPositionStruct r = StoredPosition("C01", "F1");
    r.Quantity = 6;
    EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
    SetTextField(r.Code, "");
    r.Quantity = 7;
    EXPECT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
    EXPECT_EQ(GetTextField(PositionRow(c01, "F1").Code), "");
    const SPositionStruct byCode = PositionRecord("C02", "F1", 8);
    EXPECT_TRUE(holder.UpdatePosition(&byCode)) << holder.m_lastError;
    SPositionStruct byId = PositionRecord("", "O1", 2);
    byId.ClientID = c02;
    byId.FirmID = f01;
    AddPosition(byId);
    EXPECT_EQ(PositionRow(c01, "F1").Quantity, 7);
    EXPECT_EQ(PositionRow(c02, "F1").Quantity, 8);
    EXPECT_EQ(PositionRow(c02, "O1").Quantity, 2);
    // A client id of nobody with no code finds no row and changes nothing.
    SPositionStruct nobody = PositionRecord("", "F1", 1);
    nobody.ClientID = 99;
    EXPECT_TRUE(holder.UpdatePosition(&nobody)) << holder.m_lastError;

    // Orders: the record as stored, and fresh ones with no client, or with
    // the client's code and firm.
    SOrderStruct change = order;
    change.Quantity = 6;
    EXPECT_TRUE(holder.UpdateOrder(&change)) << holder.m_lastError;
    SOrderStruct fresh;
    fresh.OrdNum = order.OrdNum;
    SetTextField(fresh.Instr, "F1");
    fresh.Quantity = 4;
    EXPECT_TRUE(holder.UpdateOrder(&fresh)) << holder.m_lastError;
    EXPECT_EQ(OrderRow(order.OrdNum).Quantity, 4);
    SetTextField(fresh.Client, "C01");
    SetTextField(fresh.Firm, "F01");
    fresh.Quantity = 3;
    EXPECT_TRUE(holder.UpdateOrder(&fresh)) << holder.m_lastError;
    EXPECT_EQ(OrderRow(order.OrdNum).Quantity, 3);
    EXPECT_TRUE(holder.DeleteOrder(&change)) << holder.m_lastError;

    // Participants: a rename to a code of nobody; a client moved to another
    // firm by its code and its number together; a firm renamed with itself.
    SPartStruct part = PartRow("C01");
    SetTextField(part.Code, "C09");
    EXPECT_TRUE(holder.UpdatePart(&part)) << holder.m_lastError;
    SetTextField(part.Firm, "F02");
    part.FirmID = f02;
    EXPECT_TRUE(holder.UpdatePart(&part)) << holder.m_lastError;
    EXPECT_EQ(+PartRow("C09").FirmID, f02);
    SPartStruct firm = PartRow("F02");
    SetTextField(firm.Firm, "F03");
    SetTextField(firm.Code, "F03");
    EXPECT_TRUE(holder.UpdatePart(&firm)) << holder.m_lastError;
    EXPECT_EQ(+PartRow("F03").replID, f02);
    // The firm's client, read back with the Firm it was stored with, and
    // given with the firm's new code.
    part = PartRow("C21");
    EXPECT_EQ(GetTextField(part.Firm), "F02");
    part.No_FutDiscount = 1;
    EXPECT_TRUE(holder.UpdatePart(&part)) << holder.m_lastError;
    SetTextField(part.Firm, "F03");
    EXPECT_TRUE(holder.UpdatePart(&part)) << holder.m_lastError;
    EXPECT_EQ(GetTextField(PartRow("C21").Firm), "F03");
}

} // namespace
