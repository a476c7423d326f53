#pragma once

// A small market on the real storage for the tests of the calculation
// drivers: both schemes opened on an in-memory database the way the
// dispatcher opens them, and helpers that insert instruments, participants,
// positions and money calc-orders.
//
// The default market (AddDefaultMarket):
//   BC1  CodeMCS "MCS1", VolatNum 3, PointsNum 5, SubRiskStep 3, HasOptions,
//        EdgeCoeff 1
//   F1   futures of BC1, Isin 11: CalcFutPrice 100, Limit 5, MinStep 1,
//        MinStepPrice 1, SubRisk (6 sub-points at 93 .. 108), SpreadAspect 0
//   VF1  virtual futures on F1: VolatRange 0.5, SqrtT 0.5, smile A 20
//   C1   call on VF1, Isin 21, strike 100, CalcOptPrice 4
//   P1   put on VF1, Isin 22, strike 100, CalcOptPrice 4
//   BC2  CodeMCS "MCS1", same shape, with futures F2 (Isin 12, no SubRisk)
//   FIRM a firm; CL1 and CL2 its clients.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/BCD.h"
#include "calc/PreCalc.h"
#include "calc/Reports.h"
#include "model/Model.h"
#include "tests/storage/StorageSession.h"

namespace drivers_test
{

inline Q9BCDII Dec(double v)
{
    return BCDFromDouble16_5(v);
}

struct BCSpec
{
    std::string code;
    std::string mcs;
    uint8_t volatNum = 3;
    uint8_t pointsNum = 5;
    double subRiskStep = 3;
    int8_t hasOptions = 1;
    double edgeCoeff = 1;
    uint8_t isUSD = 0;
    double usdRadius = 0;
    double somc = 0;
};

struct FuturesSpec
{
    std::string code;
    int32_t isin = 0;
    std::string codeBC;
    double calcFutPrice = 100;
    double realCalcPrice = 100;
    double limit = 5;
    uint8_t subRisk = 1;
    uint8_t spreadAspect = 0;
    double minStep = 1;
    double minStepPrice = 1;
    int32_t lot = 1;
    uint8_t spot = 0;
};

struct VFSpec
{
    std::string code;
    std::string codeRF;
    double volatRange = 0.5;
    double sqrtT = 0.5;
    double a = 20, b = 0, c = 0, d = 0, e = 1, s = 0;
    double maxAddRisk = 1000;
    uint8_t futuresType = 0;
    int8_t useNullVolat = 0;
    uint8_t netPositive = 0;
};

struct OptionSpec
{
    std::string code;
    int32_t isin = 0;
    std::string codeVF;
    double strike = 100;
    uint8_t optType = 2;
    double calcOptPrice = 4;
};

class DriversMarket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetStorageTypes();
        ASSERT_EQ(Q9TBLStartup(), 0u);
        ASSERT_EQ(Q9DBStartup(), 0u);
        m_session = std::make_unique<storage_test::StorageSession>();
        m_session->Open(storage_test::kMemoryDb);
        ResetReports();
        CPreCalc::ResetBaseGOCalculator();
    }

    void TearDown() override
    {
        ResetReports();
        CPreCalc::ResetBaseGOCalculator();
        m_session->Close();
        m_session.reset();
        EXPECT_EQ(Q9DBCleanup(), 0u);
        EXPECT_EQ(Q9TBLCleanup(), 0u);
        ResetStorageTypes();
    }

    ITblFactory* F() { return &m_session->factory; }
    ITblFactory* FEx1() { return &m_session->factoryEx1; }

    int64_t AddBC(const BCSpec& spec)
    {
        CBaseContract bc(F());
        SBaseContractStruct& r = bc.GetRecord();
        SetTextField(r.Code, spec.code);
        SetTextField(r.CodeMCS, spec.mcs);
        r.VolatNum = spec.volatNum;
        r.PointsNum = spec.pointsNum;
        r.SubRiskStep = spec.subRiskStep;
        r.HasOptions = spec.hasOptions;
        r.EdgeCoeff = spec.edgeCoeff;
        r.IsUSDContract = spec.isUSD;
        r.USDRateCurvatureRadius = spec.usdRadius;
        r.ShortOptionMinimumCharge = spec.somc;
        bc.Insert();
        return bc.GetReplID();
    }

    int64_t AddFutures(const FuturesSpec& spec)
    {
        CFutures fut(F());
        SFuturesStruct& r = fut.GetRecord();
        SetTextField(r.Code, spec.code);
        SetTextField(r.CodeBC, spec.codeBC);
        r.Isin = spec.isin;
        BCDAssign(r.CalcFutPrice, Dec(spec.calcFutPrice));
        BCDAssign(r.RealCalcPrice, Dec(spec.realCalcPrice));
        r.Limit = spec.limit;
        r.SubRisk = spec.subRisk;
        r.SpreadAspect = spec.spreadAspect;
        r.MinStep = spec.minStep;
        r.MinStepPrice = spec.minStepPrice;
        r.Lot = spec.lot;
        r.Spot = spec.spot;
        fut.Insert();
        return fut.GetReplID();
    }

    int64_t AddVF(const VFSpec& spec)
    {
        CVirtFutures vf(F());
        SVirtFuturesStruct& r = vf.GetRecord();
        SetTextField(r.Code, spec.code);
        SetTextField(r.CodeRF, spec.codeRF);
        r.VolatRange = spec.volatRange;
        r.SqrtT = spec.sqrtT;
        r.A = spec.a;
        r.B = spec.b;
        r.C = spec.c;
        r.D = spec.d;
        r.E = spec.e;
        r.S = spec.s;
        r.MaxAddRisk = spec.maxAddRisk;
        r.FuturesType = spec.futuresType;
        r.UseNullVolat = spec.useNullVolat;
        r.NetPositive = spec.netPositive;
        vf.Insert();
        return vf.GetReplID();
    }

    int64_t AddOption(const OptionSpec& spec)
    {
        COption opt(F());
        SOptionStruct& r = opt.GetRecord();
        SetTextField(r.Code, spec.code);
        SetTextField(r.CodeVF, spec.codeVF);
        r.Isin = spec.isin;
        BCDAssign(r.Strike, Dec(spec.strike));
        r.OptType = spec.optType;
        BCDAssign(r.CalcOptPrice, Dec(spec.calcOptPrice));
        opt.Insert();
        return opt.GetReplID();
    }

    // A firm: its FirmID is its own replID.
    int64_t AddFirm(const std::string& code)
    {
        CPart part(F());
        part.SetCode(code);
        part.SetFirm(code);
        part.Insert();
        part.SetFirmID(part.GetReplID());
        part.Update(IDXPart_ID_U);
        return part.GetReplID();
    }

    int64_t AddClient(const std::string& code, const std::string& firm, int64_t firmId, uint8_t noFutDiscount = 0)
    {
        CPart part(F());
        part.SetCode(code);
        part.SetFirm(firm);
        part.SetFirmID(firmId);
        part.SetNoFutDiscount(noFutDiscount);
        part.Insert();
        return part.GetReplID();
    }

    int64_t AddPosition(const std::string& code, int64_t clientId, int64_t firmId, const std::string& instr,
                        int32_t quantity, double waPrice)
    {
        CPosition pos(F());
        pos.SetCode(code);
        pos.SetClientID(clientId);
        pos.SetFirmID(firmId);
        pos.SetInstr(instr);
        pos.SetQuantity(quantity);
        BCDAssign(pos.GetWAPriceDecimal(), Dec(waPrice));
        pos.Insert();
        return pos.GetReplID();
    }

    int64_t AddMoneyCalcOrder(int64_t clientId, uint8_t direction, int32_t isin, int32_t quantity, double price,
                              uint32_t status = 0)
    {
        CMoneyCalcOrder order(F());
        order.SetClientID(clientId);
        order.SetDirection(direction);
        order.SetIsin(isin);
        order.SetQuantity(quantity);
        order.SetPrice(Dec(price));
        order.SetStatus(status);
        order.Insert();
        return order.GetReplID();
    }

    // The default market; the ids are kept in the members below.
    void AddDefaultMarket()
    {
        bc1 = AddBC({"BC1", "MCS1"});
        f1 = AddFutures({"F1", 11, "BC1"});
        vf1 = AddVF({"VF1", "F1"});
        c1 = AddOption({"C1", 21, "VF1", 100, 2, 4});
        p1 = AddOption({"P1", 22, "VF1", 100, 1, 4});
        bc2 = AddBC({"BC2", "MCS1"});
        FuturesSpec f2spec{"F2", 12, "BC2"};
        f2spec.subRisk = 0;
        f2 = AddFutures(f2spec);
        firm = AddFirm("FIRM");
        cl1 = AddClient("CL1", "FIRM", firm);
        cl2 = AddClient("CL2", "FIRM", firm);
    }

    // Rows of the tables.
    size_t PartRiskRows()
    {
        CPartRiskList l;
        l.LoadAll(F());
        return l.Count();
    }
    size_t OptionRiskRows()
    {
        COptionRiskList l;
        l.LoadAll(F());
        return l.Count();
    }
    size_t RiskRows()
    {
        CRiskList l;
        l.LoadAll(F());
        return l.Count();
    }
    size_t PartGORows()
    {
        CPartGOList l;
        l.LoadAll(F());
        return l.Count();
    }

    // Risk rows whose owner record does not exist: types 1 and 2 belong to
    // point rows, 3 to 6 to option risks.
    size_t OrphanRiskRows()
    {
        CPartRiskList points;
        points.LoadAll(F());
        COptionRiskList risks;
        risks.LoadAll(F());
        CRiskList rows;
        rows.LoadAll(F());
        size_t orphans = 0;
        for (const CRisk& row : rows)
        {
            bool found = false;
            if (row.GetType() <= 2)
            {
                for (const CPartRisk& p : points)
                    found = found || p.GetReplID() == row.GetOwnerID();
            }
            else
            {
                for (const COptionRisk& r : risks)
                    found = found || r.GetReplID() == row.GetOwnerID();
            }
            orphans += found ? 0 : 1;
        }
        return orphans;
    }

    // The point row of (owner, code, curve), loaded with its arrays; false
    // when absent.
    bool FindPoint(int64_t owner, const std::string& code, uint8_t curve, CPartRisk& out)
    {
        return out.FindByOwnerInstrCurve(owner, code, curve);
    }

    // The GO stored for (participant, code); NaN when the row is absent.
    double StoredGO(int64_t partId, const std::string& code)
    {
        CPartGO go(F());
        if (!go.FindByPartInstr(partId, code))
            return std::numeric_limits<double>::quiet_NaN();
        return go.GetGO();
    }

    std::unique_ptr<storage_test::StorageSession> m_session;
    int64_t bc1 = 0, f1 = 0, vf1 = 0, c1 = 0, p1 = 0, bc2 = 0, f2 = 0;
    int64_t firm = 0, cl1 = 0, cl2 = 0;
};

} // namespace drivers_test
