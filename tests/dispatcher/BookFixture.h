// Test fixture of the record maintenance: a dispatcher with a small market
// and participants written through the holder, readers of stored rows, and
// makers of order and position records.
//
//   class MyTest : public dispatcher_test::BookTest {};
//   TEST_F(MyTest, Something)
//   {
//       CreateBook();   // dispatcher, BC1 / F1 / VF1 / O1, firm F01, C01, C02
//       ...
//   }
//
// Records are packed to 4 bytes: their 8-byte fields are compared as values
// (+row.replID), never bound to a reference, which could be misaligned.
#pragma once

#include <string>

#include "DispatcherFixture.h"

namespace dispatcher_test
{

// The decimal as text with its own scale ("-1.00", "12345.50000").
inline std::string DecText(const Q9BCDII& v)
{
    return BCDToString(v, -1);
}

inline bool IsEmptyDateTime(const CQ9DateTime& t)
{
    return t.year == 0 && t.month == 1 && t.day == 1 && t.hour == 0 && t.min == 0 && t.sec == 0 && t.csec == 0;
}

inline SOrderStruct OrderRecord(const std::string& client, const std::string& instr, uint8_t direction,
                                int32_t quantity, double price)
{
    SOrderStruct r;
    SetTextField(r.Client, client);
    SetTextField(r.Instr, instr);
    r.Direction = direction;
    r.Quantity = quantity;
    BCDAssign(r.Price, Dec(price));
    return r;
}

inline SPositionStruct PositionRecord(const std::string& client, const std::string& instr, int32_t quantity)
{
    SPositionStruct r;
    SetTextField(r.Code, client);
    SetTextField(r.Instr, instr);
    r.Quantity = quantity;
    return r;
}

class BookTest : public DispatcherTest
{
protected:
    // A dispatcher with base contract BC1, futures F1 (Isin 1), virtual
    // futures VF1 on F1, option O1 on VF1 (Isin 2), firm F01 and its clients
    // C01 and C02.
    void CreateBook()
    {
        Create();
        AddBaseContract(BaseContractRecord("BC1"));
        AddFutures(FuturesRecord("F1", "BC1"));
        AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
        AddOption(OptionRecord("O1", "VF1"));
        AddPart(FirmRecord("F01"));
        AddPart(ClientRecord("C01", "F01"));
        AddPart(ClientRecord("C02", "F01"));
    }

    // ---- Stored rows (the test fails when the row is absent) --------------

    SBaseContractStruct BaseContractRow(const std::string& code)
    {
        CBaseContract e(Factory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    SFuturesStruct FuturesRow(const std::string& code)
    {
        CFutures e(Factory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    SVirtFuturesStruct VirtFuturesRow(const std::string& code)
    {
        CVirtFutures e(Factory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    SOptionStruct OptionRow(const std::string& code)
    {
        COption e(Factory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    SPartStruct PartRow(const std::string& code)
    {
        CPart e(Factory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    int64_t PartId(const std::string& code) { return PartRow(code).replID; }
    SPositionStruct PositionRow(int64_t clientId, const std::string& instr)
    {
        CPosition e(Factory());
        e.SetClientID(clientId);
        e.SetInstr(instr);
        EXPECT_TRUE(e.Get(IDXPosition_ClientID_Instr)) << clientId << " " << instr;
        return e.GetRecord();
    }
    SOrderStruct OrderRow(int64_t ordNum)
    {
        COrder e(FactoryEx1());
        e.SetOrdNum(ordNum);
        EXPECT_TRUE(e.Get(IDXOrder_OrdNum)) << ordNum;
        return e.GetRecord();
    }
    // The stored money calc-order of a level, or false.
    bool FindMoneyCalcOrder(int64_t clientId, uint8_t direction, int32_t isin, double price, uint32_t status,
                            SMoneyCalcOrderStruct* row)
    {
        CMoneyCalcOrder e(Factory());
        e.SetClientID(clientId);
        e.SetDirection(direction);
        e.SetIsin(isin);
        e.SetPrice(Dec(price));
        e.SetStatus(status);
        const bool found = e.Get(IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus);
        if (found && row)
            *row = e.GetRecord();
        return found;
    }

    // ---- Calls through the holder ------------------------------------------

    // Inserts the order (the test fails when that fails); the order as stored.
    SOrderStruct PlaceOrder(SOrderStruct r)
    {
        EXPECT_TRUE(holder.InsertOrder(&r)) << holder.m_lastError;
        return r;
    }
    void AddPosition(const SPositionStruct& r) { EXPECT_TRUE(holder.InsertPosition(&r)) << holder.m_lastError; }
    void Begin() { ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError; }

    // The last error, checked as a failure of the dispatcher's own (code 21).
    void ExpectOwnError(const std::string& text)
    {
        EXPECT_EQ(holder.m_lastError, text);
        EXPECT_EQ(holder.m_lastErrorCode, CGoDispHolder::kDefaultErrorCode);
    }
};

} // namespace dispatcher_test
