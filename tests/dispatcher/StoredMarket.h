// A small market written straight into the dispatcher's tables, for the
// tests of the calculations and queries: they must not depend on the
// maintenance rules of the insert operations.
//
//   BC1  VolatNum 3, PointsNum 5, SubRiskStep 3, EdgeCoeff 1, HasOptions as
//        asked (0 for a futures-only market), CodeMCS as asked
//   F1   futures of BC1, Isin 1: CalcFutPrice and RealCalcPrice 100, Limit
//        5, MinStep 1, MinStepPrice 1 (step price 1), no sub-points; its
//        scenario points are 90, 95, 100, 105 and 110
//   VF1, C1 (Isin 2, a call struck at 100) when options are asked for
//   FIRM a firm; CL1 and CL2 its clients
//
// A futures position of q at WAPrice w is worth max(x - w, -10) * q at the
// point x (a short one max(w - x, -10) * -q): the engine's futures value
// bounded at twice the Limit, times the step price 1.
#pragma once

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "DispatcherFixture.h"

namespace dispatcher_test
{

class StoredMarketTest : public DispatcherTest
{
protected:
    struct MarketSpec
    {
        uint8_t spreadAspect = 0;
        std::string codeMCS;
        bool options = false;
    };

    // Stores the market and the participants; the test's dispatcher must
    // exist.
    void StoreMarket(const MarketSpec& spec)
    {
        SBaseContractStruct bc = BaseContractRecord("BC1", spec.codeMCS);
        bc.HasOptions = spec.options ? 1 : 0;
        bcId = StoreBaseContract(bc);
        SFuturesStruct f = FuturesRecord("F1", "BC1");
        f.Isin = 1;
        f.SpreadAspect = spec.spreadAspect;
        fId = StoreFutures(f);
        if (spec.options)
        {
            vfId = StoreVirtFutures(VirtFuturesRecord("VF1", "F1"));
            SOptionStruct o = OptionRecord("C1", "VF1");
            o.Isin = 2;
            StoreOption(o);
        }
        StoreParticipants();
    }

    void StoreParticipants()
    {
        SPartStruct firm = FirmRecord("FIRM");
        firmId = StorePart(firm);
        firm.replID = firmId;
        firm.FirmID = firmId;
        CPart(Factory(), firm).Update(IDXPart_ID_U);
        SPartStruct client = ClientRecord("CL1", "FIRM");
        client.FirmID = firmId;
        cl1 = StorePart(client);
        client = ClientRecord("CL2", "FIRM");
        client.FirmID = firmId;
        cl2 = StorePart(client);
    }

    // A stored position of a client of FIRM.
    int64_t StorePosition(const std::string& code, int64_t clientId, const std::string& instr, int32_t isin,
                          int32_t quantity, double waPrice = 100)
    {
        SPositionStruct r;
        SetTextField(r.Code, code);
        SetTextField(r.Instr, instr);
        r.ClientID = clientId;
        r.FirmID = firmId;
        r.Isin = isin;
        r.FID = fId;
        r.BCID = bcId;
        r.Quantity = quantity;
        BCDAssign(r.WAPrice, Dec(waPrice));
        CPosition p(Factory(), r);
        p.Insert();
        return p.GetReplID();
    }

    // A stored money calc-order of a client.
    int64_t StoreCalcOrder(int64_t clientId, uint8_t direction, int32_t isin, double price, int32_t quantity)
    {
        CMoneyCalcOrder order(Factory());
        order.SetClient(clientId == cl1 ? "CL1" : "CL2");
        order.SetClientID(clientId);
        order.SetDirection(direction);
        order.SetIsin(isin);
        order.SetPrice(Dec(price));
        order.SetQuantity(quantity);
        order.Insert();
        return order.GetReplID();
    }

    // A pending delta, appended (the test keeps the list in its order:
    // client, Isin, direction, price).
    void AddDelta(int64_t clientId, uint8_t direction, int32_t isin, double price, int32_t after, int32_t before)
    {
        CMoneyCalcOrder delta(Factory());
        delta.SetClientID(clientId);
        delta.SetDirection(direction);
        delta.SetIsin(isin);
        delta.SetPrice(Dec(price));
        delta.SetQuantity(after);
        delta.m_prevQuantity = static_cast<uint32_t>(before);
        PendingDeltas().Add(delta);
    }

    // Quantity of a stored money calc-order, -1 when the row is gone.
    int32_t CalcOrderQuantity(int64_t replID)
    {
        CMoneyCalcOrder row(Factory());
        row.SetReplID(replID);
        return row.Get(IDXMoneyCalcOrder_ID_U) ? row.GetQuantity() : -1;
    }

    // (owner, code, curve) of every stored point row.
    std::set<std::tuple<int64_t, std::string, int>> PointKeys()
    {
        CPartRiskList points;
        points.LoadAll(Factory());
        std::set<std::tuple<int64_t, std::string, int>> keys;
        for (const CPartRisk& p : points)
            keys.insert({p.GetOwnerID(), p.GetInstr(), p.GetCurve()});
        return keys;
    }

    // The stored point row of (owner, code, curve 0) with its risks.
    CPartRisk Point(int64_t owner, const std::string& code, uint8_t curve = 0)
    {
        CPartRisk p(Factory());
        EXPECT_TRUE(p.FindByOwnerInstrCurve(owner, code, curve)) << owner << " " << code;
        return p;
    }

    std::vector<double> PointRisks(int64_t owner, const std::string& code, uint8_t curve = 0)
    {
        CPartRisk p = Point(owner, code, curve);
        std::vector<double> risks;
        for (uint64_t i = 0; i < p.GetCount(); ++i)
            risks.push_back(p.GetRisk(i));
        return risks;
    }

    // The stored GO of a participant under a GO code; NaN when no row.
    double StoredGO(int64_t partId, const std::string& code)
    {
        CPartGO go(Factory());
        return go.FindByPartInstr(partId, code) ? go.GetGO() : std::nan("");
    }

    static std::string Text(const Q9BCDII& value) { return BCDToString(value, -1); }

    int64_t bcId = 0;
    int64_t fId = 0;
    int64_t vfId = 0;
    int64_t firmId = 0;
    int64_t cl1 = 0;
    int64_t cl2 = 0;
};

} // namespace dispatcher_test
