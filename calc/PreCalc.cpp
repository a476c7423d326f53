// Base-contract pre-calculation: the extra risks of every option and curve
// and the reference margins of one contract, with the consistency checks of
// the instrument tables.

#include "calc/PreCalc.h"

#include <map>
#include <set>
#include <utility>

#include "base/BCD.h"
#include "calc/BaseGOCalculator.h"
#include "calc/CalcFail.h"
#include "calc/ExtraRisk.h"
#include "calc/Instrument.h"
#include "calc/OptionPricing.h"
#include "model/Part.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{
// A GO as a money decimal (26.2) into a record field. The conversion from the
// double fails by the decimal status rule; the copy into the field leaves NaN
// on overflow and fails on any other bad status.
void StoreGO(Q9BCDII& field, double go)
{
    Q9BCDII value;
    BCDInit26_2(value);
    BCDCheckStatus(Q9BCDIIGetFromDouble(&value, go));
    BCDAssign(field, value);
}
} // namespace

// The process-wide base GO calculator, made on first use.
CPreCalc::BaseGOCalculator& CPreCalc::GetBaseGOCalculator()
{
    static BaseGOCalculator calculator;
    return calculator;
}

void CPreCalc::ResetBaseGOCalculator()
{
    GetBaseGOCalculator().Reset();
}

void CPreCalc::PreCalcBC(ITblFactory* factory, const std::string& code, bool lite)
{
    if (lite)
        return;

    CBaseContract bc(factory);
    if (!bc.FindByCode(code))
        TQ4_CALC_FAIL("Base contract [%s] is absent.", Q9PrintableText(code).c_str());

    CPosition newPos(factory);
    CPosition oldPos(factory);
    BaseGOCalculator& calculator = GetBaseGOCalculator();

    // One view for every futures: a view keeps its storage from one load to
    // the next.
    CInstrument view(factory);
    CFuturesList futures;
    futures.LoadByCodeBC(factory, bc.GetCodeString());
    for (CFutures& fut : futures)
    {
        {
            view.Load(fut.GetCodeString());
            newPos.SetQuantity(1);
            BCDAssign(newPos.GetWAPriceDecimal(), fut.GetCalcFutPrice());
            calculator.Rebuild();
            double go = calculator.CalcGO(&view, &newPos, &oldPos);
            StoreGO(fut.GetRecord().BaseGO, go);
            fut.Update(IDXFutures_ID_U);
        }

        CVirtFuturesList vfs;
        vfs.LoadByCodeRF(factory, fut.GetCodeString());
        for (CVirtFutures& vf : vfs)
            PreCalcBCOptions(factory, bc, vf);
    }
}

void CPreCalc::PreCalcBCOptions(ITblFactory* factory, CBaseContract& bc, CVirtFutures& vf)
{
    CPosition newPos(factory);
    CPosition oldPos(factory);
    BaseGOCalculator& calculator = GetBaseGOCalculator();

    // The views and the option risk are the same objects for every option
    // and curve, each loaded anew (or reset to a new one's state): they keep
    // the storage of their rows instead of freeing and taking it again.
    CInstrument view(factory);
    CInstrument futuresView(factory);
    COptionRisk risk(factory);
    COptionList options;
    options.LoadByCodeVF(factory, vf.GetCodeString());
    for (COption& option : options)
    {
        std::string code = option.GetCodeString();
        view.Load(code);

        // Every curve is recomputed and stored, whether it existed or not;
        // the curves share the parts of their prices that do not depend on
        // the curve.
        unsigned volatNum = bc.GetVolatNum();
        CExtraRiskCurves curves;
        for (unsigned c = 0; c < volatNum; ++c)
        {
            risk.Reset();
            risk.Load(code, uint8_t(c));
            risk.SetCode(code);
            risk.SetCurve(uint8_t(c));
            CalcExtraRisk(&view, &risk, uint8_t(c), &curves);
            risk.Save();
        }

        // The view again, holding the extra risks just stored.
        view.Load(code);

        // One contract bought.
        newPos.SetQuantity(1);
        BCDAssign(newPos.GetWAPriceDecimal(), option.GetRecord().CalcOptPrice);
        calculator.Rebuild();
        StoreGO(option.GetRecord().BaseGOBuy, calculator.CalcGO(&view, &newPos, &oldPos));

        // One contract sold.
        newPos.SetQuantity(-1);
        BCDAssign(newPos.GetWAPriceDecimal(), option.GetRecord().CalcOptPrice);
        calculator.Rebuild();
        StoreGO(option.GetRecord().BaseGOSell, calculator.CalcGO(&view, &newPos, &oldPos));

        // The sold contract (left in the calculator's sets, no Rebuild)
        // together with one contract of its futures: sold for a put, bought
        // for any other type.
        newPos.SetQuantity(OptionTypeOf(option.GetOptType()) == kOptionPut ? -1 : 1);
        BCDAssign(newPos.GetWAPriceDecimal(), view.GetFutures().GetCalcFutPrice());
        {
            futuresView.Load(view.GetFutures().GetCodeString());
            StoreGO(option.GetRecord().SynthBaseGO, calculator.CalcGO(&futuresView, &newPos, &oldPos));
            calculator.Rebuild();
        }

        option.Update(IDXOption_ID_U);
    }
}

void CPreCalc::PreCalcBCAll(ITblFactory* factory)
{
    CheckOptionSets(factory);
    CBaseContractList bcs;
    bcs.LoadAll(factory);
    for (CBaseContract& bc : bcs)
    {
        PreCalcBC(factory, bc.GetCodeString(), false);
        bc.Update(IDXBaseContract_ID_U);
    }
    CheckMCSGroups(factory);
}

void CPreCalc::PreCalcBCAllLite(ITblFactory* factory)
{
    CheckOptionSets(factory);
    CBaseContractList bcs;
    bcs.LoadAll(factory);
    for (CBaseContract& bc : bcs)
    {
        PreCalcBC(factory, bc.GetCodeString(), true);
        bc.Update(IDXBaseContract_ID_U);
    }
    CheckMCSGroups(factory);
}

void CPreCalc::CheckOptionSets(ITblFactory* factory)
{
    // One view for every option; it keeps its storage from load to load.
    CInstrument view(factory);
    CBaseContractList bcs;
    bcs.LoadAll(factory);
    for (CBaseContract& bc : bcs)
    {
        CFuturesList futures;
        futures.LoadByCodeBC(factory, bc.GetCodeString());
        for (CFutures& fut : futures)
        {
            CVirtFuturesList vfs;
            vfs.LoadByCodeRF(factory, fut.GetCodeString());
            for (CVirtFutures& vf : vfs)
            {
                COptionList options;
                options.LoadByCodeVF(factory, vf.GetCodeString());
                for (COption& option : options)
                {
                    // Loading the view proves the chain (and computes the
                    // extra risks that are not stored yet).
                    view.LoadByIsin(option.GetIsin());
                    if (!view.GetBaseContract().GetHasOptions())
                        TQ4_CALC_FAIL("There is no options can be set up for BC %s but it has %s",
                                      Q9PrintableText(view.GetBaseContract().GetCodeString()).c_str(),
                                      Q9PrintableText(option.GetCodeString()).c_str());
                }
                if (bc.GetHasOptions() && options.IsEmpty() && bc.GetCodeMCSOrCodeRF().empty())
                    TQ4_CALC_FAIL("BC %s must have at least one option but it doesn't",
                                  Q9PrintableText(bc.GetCodeString()).c_str());
            }
        }
    }
}

void CPreCalc::CheckMCSGroups(ITblFactory* factory)
{
    // CodeMCS -> (PointsNum, HasOptions) of the first base contract met.
    std::map<std::string, std::pair<uint8_t, uint8_t>> groups;
    CBaseContractList bcs;
    bcs.LoadAll(factory);
    for (CBaseContract& bc : bcs)
    {
        std::string mcs = bc.GetCodeMCSOrCodeRF();
        if (mcs.empty())
            continue;
        uint8_t pointsNum = bc.GetPointsNum();
        uint8_t hasOptions = uint8_t(bc.GetRecord().HasOptions);
        auto found = groups.find(mcs);
        if (found == groups.end())
        {
            groups.emplace(mcs, std::make_pair(pointsNum, hasOptions));
            continue;
        }
        if (found->second.first != pointsNum)
            TQ4_CALC_FAIL("Num points not match with Code1:%s; PointsNum1:%d; Code2:%s; PointsNum2:%d",
                          Q9PrintableText(bc.GetCodeString()).c_str(), int(pointsNum), Q9PrintableText(mcs).c_str(),
                          int(found->second.first));
        if (found->second.second != hasOptions)
            TQ4_CALC_FAIL("'HasOptions' not match with Code1:%s; HasOptions1:%d; Code2:%s; HasOptions2:%d",
                          Q9PrintableText(bc.GetCodeString()).c_str(), int(bc.GetRecord().HasOptions),
                          Q9PrintableText(mcs).c_str(), int(found->second.second));
    }
}

void CPreCalc::CheckInstrumentCodes(ITblFactory* factory)
{
    std::set<std::string> codes;
    CBaseContractList bcs;
    bcs.LoadAll(factory);
    for (CBaseContract& bc : bcs)
        codes.insert(bc.GetCodeString());

    auto check = [&codes](const std::string& code) {
        if (codes.count(code))
            TQ4_CALC_FAIL("Instrument code not unique %s", Q9PrintableText(code).c_str());
        codes.insert(code);
    };
    CFuturesList futures;
    futures.LoadAll(factory);
    for (CFutures& fut : futures)
        check(fut.GetCodeString());
    CVirtFuturesList vfs;
    vfs.LoadAll(factory);
    for (CVirtFutures& vf : vfs)
        check(vf.GetCodeString());
    COptionList options;
    options.LoadAll(factory);
    for (COption& option : options)
        check(option.GetCodeString());
}

void CPreCalc::CheckParticipantCodes(ITblFactory* factory)
{
    CPartList parts;
    parts.LoadAll(factory);
    for (CPart& firm : parts)
    {
        if (firm.GetReplID() != firm.GetFirmID())
            continue;
        CPartList members;
        members.LoadByFirmID(factory, firm.GetFirmID());
        std::set<std::string> codes;
        for (CPart& member : members)
        {
            std::string code = member.GetCodeString();
            if (!codes.insert(code).second)
                TQ4_CALC_FAIL("Participant code not unique %s", Q9PrintableText(code).c_str());
        }
    }
}
