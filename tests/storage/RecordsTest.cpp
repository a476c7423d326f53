// Record layouts: the layout rule applied to the descriptors' field entries
// must give the offset and size of every member of every record struct, and
// the scheme builder must agree on every record size. Construction, Clear and
// copy of the records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"
#include "storage/Records.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"

namespace
{

struct FieldLayout
{
    const char* name;
    size_t offset;
    size_t size;
};

struct StructLayout
{
    const char* table;
    size_t size;
    const FieldLayout* fields;
    size_t count;
};

const FieldLayout kGOCalcOrderLayout[] = {
    {"replID", offsetof(SGOCalcOrderStruct, replID), sizeof(SGOCalcOrderStruct::replID)},
    {"replRev", offsetof(SGOCalcOrderStruct, replRev), sizeof(SGOCalcOrderStruct::replRev)},
    {"replAct", offsetof(SGOCalcOrderStruct, replAct), sizeof(SGOCalcOrderStruct::replAct)},
    {"ClientID", offsetof(SGOCalcOrderStruct, ClientID), sizeof(SGOCalcOrderStruct::ClientID)},
    {"Direction", offsetof(SGOCalcOrderStruct, Direction), sizeof(SGOCalcOrderStruct::Direction)},
    {"Isin", offsetof(SGOCalcOrderStruct, Isin), sizeof(SGOCalcOrderStruct::Isin)},
    {"Quantity", offsetof(SGOCalcOrderStruct, Quantity), sizeof(SGOCalcOrderStruct::Quantity)},
    {"Price", offsetof(SGOCalcOrderStruct, Price), sizeof(SGOCalcOrderStruct::Price)},
};
const FieldLayout kMoneyCalcOrderLayout[] = {
    {"replID", offsetof(SMoneyCalcOrderStruct, replID), sizeof(SMoneyCalcOrderStruct::replID)},
    {"replRev", offsetof(SMoneyCalcOrderStruct, replRev), sizeof(SMoneyCalcOrderStruct::replRev)},
    {"replAct", offsetof(SMoneyCalcOrderStruct, replAct), sizeof(SMoneyCalcOrderStruct::replAct)},
    {"Client", offsetof(SMoneyCalcOrderStruct, Client), sizeof(SMoneyCalcOrderStruct::Client)},
    {"ClientID", offsetof(SMoneyCalcOrderStruct, ClientID), sizeof(SMoneyCalcOrderStruct::ClientID)},
    {"Direction", offsetof(SMoneyCalcOrderStruct, Direction), sizeof(SMoneyCalcOrderStruct::Direction)},
    {"Isin", offsetof(SMoneyCalcOrderStruct, Isin), sizeof(SMoneyCalcOrderStruct::Isin)},
    {"Quantity", offsetof(SMoneyCalcOrderStruct, Quantity), sizeof(SMoneyCalcOrderStruct::Quantity)},
    {"Price", offsetof(SMoneyCalcOrderStruct, Price), sizeof(SMoneyCalcOrderStruct::Price)},
    {"Status", offsetof(SMoneyCalcOrderStruct, Status), sizeof(SMoneyCalcOrderStruct::Status)},
};
const FieldLayout kBaseContractLayout[] = {
    {"replID", offsetof(SBaseContractStruct, replID), sizeof(SBaseContractStruct::replID)},
    {"replRev", offsetof(SBaseContractStruct, replRev), sizeof(SBaseContractStruct::replRev)},
    {"replAct", offsetof(SBaseContractStruct, replAct), sizeof(SBaseContractStruct::replAct)},
    {"Code", offsetof(SBaseContractStruct, Code), sizeof(SBaseContractStruct::Code)},
    {"CodeMCS", offsetof(SBaseContractStruct, CodeMCS), sizeof(SBaseContractStruct::CodeMCS)},
    {"VolatNum", offsetof(SBaseContractStruct, VolatNum), sizeof(SBaseContractStruct::VolatNum)},
    {"PointsNum", offsetof(SBaseContractStruct, PointsNum), sizeof(SBaseContractStruct::PointsNum)},
    {"SubRiskStep", offsetof(SBaseContractStruct, SubRiskStep), sizeof(SBaseContractStruct::SubRiskStep)},
    {"Is_pct", offsetof(SBaseContractStruct, Is_pct), sizeof(SBaseContractStruct::Is_pct)},
    {"HasOptions", offsetof(SBaseContractStruct, HasOptions), sizeof(SBaseContractStruct::HasOptions)},
    {"Rate", offsetof(SBaseContractStruct, Rate), sizeof(SBaseContractStruct::Rate)},
    {"Fut_nosys_feerate", offsetof(SBaseContractStruct, Fut_nosys_feerate),
     sizeof(SBaseContractStruct::Fut_nosys_feerate)},
    {"Opt_nosys_feerate", offsetof(SBaseContractStruct, Opt_nosys_feerate),
     sizeof(SBaseContractStruct::Opt_nosys_feerate)},
    {"Exp_feerate", offsetof(SBaseContractStruct, Exp_feerate), sizeof(SBaseContractStruct::Exp_feerate)},
    {"Spot_nosys_feerate", offsetof(SBaseContractStruct, Spot_nosys_feerate),
     sizeof(SBaseContractStruct::Spot_nosys_feerate)},
    {"Spot_internal_nosys_feerate", offsetof(SBaseContractStruct, Spot_internal_nosys_feerate),
     sizeof(SBaseContractStruct::Spot_internal_nosys_feerate)},
    {"REPO_nosys_feerate", offsetof(SBaseContractStruct, REPO_nosys_feerate),
     sizeof(SBaseContractStruct::REPO_nosys_feerate)},
    {"REPO_spot_nosys_feerate", offsetof(SBaseContractStruct, REPO_spot_nosys_feerate),
     sizeof(SBaseContractStruct::REPO_spot_nosys_feerate)},
    {"REPO_spot_internal_nosys_feerate", offsetof(SBaseContractStruct, REPO_spot_internal_nosys_feerate),
     sizeof(SBaseContractStruct::REPO_spot_internal_nosys_feerate)},
    {"CurrVolat", offsetof(SBaseContractStruct, CurrVolat), sizeof(SBaseContractStruct::CurrVolat)},
    {"IsUSDContract", offsetof(SBaseContractStruct, IsUSDContract), sizeof(SBaseContractStruct::IsUSDContract)},
    {"USDRateCurvatureRadius", offsetof(SBaseContractStruct, USDRateCurvatureRadius),
     sizeof(SBaseContractStruct::USDRateCurvatureRadius)},
    {"ShortOptionMinimumCharge", offsetof(SBaseContractStruct, ShortOptionMinimumCharge),
     sizeof(SBaseContractStruct::ShortOptionMinimumCharge)},
    {"EdgeCoeff", offsetof(SBaseContractStruct, EdgeCoeff), sizeof(SBaseContractStruct::EdgeCoeff)},
    {"Pair_spot_nosys_feerate", offsetof(SBaseContractStruct, Pair_spot_nosys_feerate),
     sizeof(SBaseContractStruct::Pair_spot_nosys_feerate)},
    {"Pair_spot_internal_nosys_feerate", offsetof(SBaseContractStruct, Pair_spot_internal_nosys_feerate),
     sizeof(SBaseContractStruct::Pair_spot_internal_nosys_feerate)},
    {"BigQuantity", offsetof(SBaseContractStruct, BigQuantity), sizeof(SBaseContractStruct::BigQuantity)},
    {"BigNoSysFeerate", offsetof(SBaseContractStruct, BigNoSysFeerate), sizeof(SBaseContractStruct::BigNoSysFeerate)},
};
const FieldLayout kFuturesLayout[] = {
    {"replID", offsetof(SFuturesStruct, replID), sizeof(SFuturesStruct::replID)},
    {"replRev", offsetof(SFuturesStruct, replRev), sizeof(SFuturesStruct::replRev)},
    {"replAct", offsetof(SFuturesStruct, replAct), sizeof(SFuturesStruct::replAct)},
    {"Code", offsetof(SFuturesStruct, Code), sizeof(SFuturesStruct::Code)},
    {"Isin", offsetof(SFuturesStruct, Isin), sizeof(SFuturesStruct::Isin)},
    {"CodeBC", offsetof(SFuturesStruct, CodeBC), sizeof(SFuturesStruct::CodeBC)},
    {"Limit", offsetof(SFuturesStruct, Limit), sizeof(SFuturesStruct::Limit)},
    {"CalcFutPrice", offsetof(SFuturesStruct, CalcFutPrice), sizeof(SFuturesStruct::CalcFutPrice)},
    {"SpreadAspect", offsetof(SFuturesStruct, SpreadAspect), sizeof(SFuturesStruct::SpreadAspect)},
    {"SubRisk", offsetof(SFuturesStruct, SubRisk), sizeof(SFuturesStruct::SubRisk)},
    {"MinStepPrice", offsetof(SFuturesStruct, MinStepPrice), sizeof(SFuturesStruct::MinStepPrice)},
    {"BaseGO", offsetof(SFuturesStruct, BaseGO), sizeof(SFuturesStruct::BaseGO)},
    {"ExpiredDate", offsetof(SFuturesStruct, ExpiredDate), sizeof(SFuturesStruct::ExpiredDate)},
    {"Days_to_exp", offsetof(SFuturesStruct, Days_to_exp), sizeof(SFuturesStruct::Days_to_exp)},
    {"Spot", offsetof(SFuturesStruct, Spot), sizeof(SFuturesStruct::Spot)},
    {"RealCalcPrice", offsetof(SFuturesStruct, RealCalcPrice), sizeof(SFuturesStruct::RealCalcPrice)},
    {"MinStep", offsetof(SFuturesStruct, MinStep), sizeof(SFuturesStruct::MinStep)},
    {"OpenPrice", offsetof(SFuturesStruct, OpenPrice), sizeof(SFuturesStruct::OpenPrice)},
    {"RealCalcPrice_LimitUp", offsetof(SFuturesStruct, RealCalcPrice_LimitUp),
     sizeof(SFuturesStruct::RealCalcPrice_LimitUp)},
    {"RealCalcPrice_LimitDown", offsetof(SFuturesStruct, RealCalcPrice_LimitDown),
     sizeof(SFuturesStruct::RealCalcPrice_LimitDown)},
    {"Lot", offsetof(SFuturesStruct, Lot), sizeof(SFuturesStruct::Lot)},
    {"Attribute", offsetof(SFuturesStruct, Attribute), sizeof(SFuturesStruct::Attribute)},
};
const FieldLayout kVirtFuturesLayout[] = {
    {"replID", offsetof(SVirtFuturesStruct, replID), sizeof(SVirtFuturesStruct::replID)},
    {"replRev", offsetof(SVirtFuturesStruct, replRev), sizeof(SVirtFuturesStruct::replRev)},
    {"replAct", offsetof(SVirtFuturesStruct, replAct), sizeof(SVirtFuturesStruct::replAct)},
    {"Code", offsetof(SVirtFuturesStruct, Code), sizeof(SVirtFuturesStruct::Code)},
    {"CodeRF", offsetof(SVirtFuturesStruct, CodeRF), sizeof(SVirtFuturesStruct::CodeRF)},
    {"NetPositive", offsetof(SVirtFuturesStruct, NetPositive), sizeof(SVirtFuturesStruct::NetPositive)},
    {"VolatRange", offsetof(SVirtFuturesStruct, VolatRange), sizeof(SVirtFuturesStruct::VolatRange)},
    {"SqrtT", offsetof(SVirtFuturesStruct, SqrtT), sizeof(SVirtFuturesStruct::SqrtT)},
    {"MaxAddRisk", offsetof(SVirtFuturesStruct, MaxAddRisk), sizeof(SVirtFuturesStruct::MaxAddRisk)},
    {"A", offsetof(SVirtFuturesStruct, A), sizeof(SVirtFuturesStruct::A)},
    {"B", offsetof(SVirtFuturesStruct, B), sizeof(SVirtFuturesStruct::B)},
    {"C", offsetof(SVirtFuturesStruct, C), sizeof(SVirtFuturesStruct::C)},
    {"D", offsetof(SVirtFuturesStruct, D), sizeof(SVirtFuturesStruct::D)},
    {"E", offsetof(SVirtFuturesStruct, E), sizeof(SVirtFuturesStruct::E)},
    {"ExpiredDate", offsetof(SVirtFuturesStruct, ExpiredDate), sizeof(SVirtFuturesStruct::ExpiredDate)},
    {"FuturesType", offsetof(SVirtFuturesStruct, FuturesType), sizeof(SVirtFuturesStruct::FuturesType)},
    {"Days_to_exp", offsetof(SVirtFuturesStruct, Days_to_exp), sizeof(SVirtFuturesStruct::Days_to_exp)},
    {"UseNullVolat", offsetof(SVirtFuturesStruct, UseNullVolat), sizeof(SVirtFuturesStruct::UseNullVolat)},
    {"S", offsetof(SVirtFuturesStruct, S), sizeof(SVirtFuturesStruct::S)},
};
const FieldLayout kOptionLayout[] = {
    {"replID", offsetof(SOptionStruct, replID), sizeof(SOptionStruct::replID)},
    {"replRev", offsetof(SOptionStruct, replRev), sizeof(SOptionStruct::replRev)},
    {"replAct", offsetof(SOptionStruct, replAct), sizeof(SOptionStruct::replAct)},
    {"Code", offsetof(SOptionStruct, Code), sizeof(SOptionStruct::Code)},
    {"Isin", offsetof(SOptionStruct, Isin), sizeof(SOptionStruct::Isin)},
    {"CodeVF", offsetof(SOptionStruct, CodeVF), sizeof(SOptionStruct::CodeVF)},
    {"Strike", offsetof(SOptionStruct, Strike), sizeof(SOptionStruct::Strike)},
    {"OptType", offsetof(SOptionStruct, OptType), sizeof(SOptionStruct::OptType)},
    {"CalcOptPrice", offsetof(SOptionStruct, CalcOptPrice), sizeof(SOptionStruct::CalcOptPrice)},
    {"BaseGOSell", offsetof(SOptionStruct, BaseGOSell), sizeof(SOptionStruct::BaseGOSell)},
    {"SynthBaseGO", offsetof(SOptionStruct, SynthBaseGO), sizeof(SOptionStruct::SynthBaseGO)},
    {"BaseGOBuy", offsetof(SOptionStruct, BaseGOBuy), sizeof(SOptionStruct::BaseGOBuy)},
};
const FieldLayout kOptionRiskLayout[] = {
    {"replID", offsetof(SOptionRiskStruct, replID), sizeof(SOptionRiskStruct::replID)},
    {"replRev", offsetof(SOptionRiskStruct, replRev), sizeof(SOptionRiskStruct::replRev)},
    {"replAct", offsetof(SOptionRiskStruct, replAct), sizeof(SOptionRiskStruct::replAct)},
    {"Code", offsetof(SOptionRiskStruct, Code), sizeof(SOptionRiskStruct::Code)},
    {"Curve", offsetof(SOptionRiskStruct, Curve), sizeof(SOptionRiskStruct::Curve)},
    {"Count", offsetof(SOptionRiskStruct, Count), sizeof(SOptionRiskStruct::Count)},
    {"SubPointsCount", offsetof(SOptionRiskStruct, SubPointsCount), sizeof(SOptionRiskStruct::SubPointsCount)},
    {"NULLRisk", offsetof(SOptionRiskStruct, NULLRisk), sizeof(SOptionRiskStruct::NULLRisk)},
    {"LoOverRisk", offsetof(SOptionRiskStruct, LoOverRisk), sizeof(SOptionRiskStruct::LoOverRisk)},
    {"HiOverRisk", offsetof(SOptionRiskStruct, HiOverRisk), sizeof(SOptionRiskStruct::HiOverRisk)},
    {"NULLTPrice", offsetof(SOptionRiskStruct, NULLTPrice), sizeof(SOptionRiskStruct::NULLTPrice)},
    {"LoOverTPrice", offsetof(SOptionRiskStruct, LoOverTPrice), sizeof(SOptionRiskStruct::LoOverTPrice)},
    {"HiOverTPrice", offsetof(SOptionRiskStruct, HiOverTPrice), sizeof(SOptionRiskStruct::HiOverTPrice)},
};
const FieldLayout kPartRiskLayout[] = {
    {"replID", offsetof(SPartRiskStruct, replID), sizeof(SPartRiskStruct::replID)},
    {"replRev", offsetof(SPartRiskStruct, replRev), sizeof(SPartRiskStruct::replRev)},
    {"replAct", offsetof(SPartRiskStruct, replAct), sizeof(SPartRiskStruct::replAct)},
    {"OwnerID", offsetof(SPartRiskStruct, OwnerID), sizeof(SPartRiskStruct::OwnerID)},
    {"Instr", offsetof(SPartRiskStruct, Instr), sizeof(SPartRiskStruct::Instr)},
    {"Curve", offsetof(SPartRiskStruct, Curve), sizeof(SPartRiskStruct::Curve)},
    {"Count", offsetof(SPartRiskStruct, Count), sizeof(SPartRiskStruct::Count)},
    {"SubPointsCount", offsetof(SPartRiskStruct, SubPointsCount), sizeof(SPartRiskStruct::SubPointsCount)},
    {"NULLRisk", offsetof(SPartRiskStruct, NULLRisk), sizeof(SPartRiskStruct::NULLRisk)},
    {"LoOverRiskSum", offsetof(SPartRiskStruct, LoOverRiskSum), sizeof(SPartRiskStruct::LoOverRiskSum)},
    {"HiOverRiskSum", offsetof(SPartRiskStruct, HiOverRiskSum), sizeof(SPartRiskStruct::HiOverRiskSum)},
    {"LoOverRiskFut", offsetof(SPartRiskStruct, LoOverRiskFut), sizeof(SPartRiskStruct::LoOverRiskFut)},
    {"HiOverRiskFut", offsetof(SPartRiskStruct, HiOverRiskFut), sizeof(SPartRiskStruct::HiOverRiskFut)},
    {"LoOverRiskOpt", offsetof(SPartRiskStruct, LoOverRiskOpt), sizeof(SPartRiskStruct::LoOverRiskOpt)},
    {"HiOverRiskOpt", offsetof(SPartRiskStruct, HiOverRiskOpt), sizeof(SPartRiskStruct::HiOverRiskOpt)},
    {"LoEdgeFutRiskCover", offsetof(SPartRiskStruct, LoEdgeFutRiskCover), sizeof(SPartRiskStruct::LoEdgeFutRiskCover)},
    {"HiEdgeFutRiskCover", offsetof(SPartRiskStruct, HiEdgeFutRiskCover), sizeof(SPartRiskStruct::HiEdgeFutRiskCover)},
    {"UpRisk", offsetof(SPartRiskStruct, UpRisk), sizeof(SPartRiskStruct::UpRisk)},
    {"DownRisk", offsetof(SPartRiskStruct, DownRisk), sizeof(SPartRiskStruct::DownRisk)},
    {"PremiumOrdReserv", offsetof(SPartRiskStruct, PremiumOrdReserv), sizeof(SPartRiskStruct::PremiumOrdReserv)},
    {"PremiumOrdReservUSD", offsetof(SPartRiskStruct, PremiumOrdReservUSD),
     sizeof(SPartRiskStruct::PremiumOrdReservUSD)},
    {"NegVMReserv", offsetof(SPartRiskStruct, NegVMReserv), sizeof(SPartRiskStruct::NegVMReserv)},
    {"NegVMReservUSD", offsetof(SPartRiskStruct, NegVMReservUSD), sizeof(SPartRiskStruct::NegVMReservUSD)},
};
const FieldLayout kRiskLayout[] = {
    {"replID", offsetof(SRiskStruct, replID), sizeof(SRiskStruct::replID)},
    {"replRev", offsetof(SRiskStruct, replRev), sizeof(SRiskStruct::replRev)},
    {"replAct", offsetof(SRiskStruct, replAct), sizeof(SRiskStruct::replAct)},
    {"OwnerID", offsetof(SRiskStruct, OwnerID), sizeof(SRiskStruct::OwnerID)},
    {"RowNum", offsetof(SRiskStruct, RowNum), sizeof(SRiskStruct::RowNum)},
    {"Type", offsetof(SRiskStruct, Type), sizeof(SRiskStruct::Type)},
    {"Risk", offsetof(SRiskStruct, Risk), sizeof(SRiskStruct::Risk)},
};
const FieldLayout kPartGOLayout[] = {
    {"replID", offsetof(SPartGOStruct, replID), sizeof(SPartGOStruct::replID)},
    {"replRev", offsetof(SPartGOStruct, replRev), sizeof(SPartGOStruct::replRev)},
    {"replAct", offsetof(SPartGOStruct, replAct), sizeof(SPartGOStruct::replAct)},
    {"PartID", offsetof(SPartGOStruct, PartID), sizeof(SPartGOStruct::PartID)},
    {"Instr", offsetof(SPartGOStruct, Instr), sizeof(SPartGOStruct::Instr)},
    {"GO", offsetof(SPartGOStruct, GO), sizeof(SPartGOStruct::GO)},
    {"RezervOrdPrem", offsetof(SPartGOStruct, RezervOrdPrem), sizeof(SPartGOStruct::RezervOrdPrem)},
    {"RezervOrdPremUSD", offsetof(SPartGOStruct, RezervOrdPremUSD), sizeof(SPartGOStruct::RezervOrdPremUSD)},
    {"RezervOrdVM", offsetof(SPartGOStruct, RezervOrdVM), sizeof(SPartGOStruct::RezervOrdVM)},
    {"RezervOrdVMUSD", offsetof(SPartGOStruct, RezervOrdVMUSD), sizeof(SPartGOStruct::RezervOrdVMUSD)},
};
const FieldLayout kPartLayout[] = {
    {"replID", offsetof(SPartStruct, replID), sizeof(SPartStruct::replID)},
    {"replRev", offsetof(SPartStruct, replRev), sizeof(SPartStruct::replRev)},
    {"replAct", offsetof(SPartStruct, replAct), sizeof(SPartStruct::replAct)},
    {"Firm", offsetof(SPartStruct, Firm), sizeof(SPartStruct::Firm)},
    {"Code", offsetof(SPartStruct, Code), sizeof(SPartStruct::Code)},
    {"FirmID", offsetof(SPartStruct, FirmID), sizeof(SPartStruct::FirmID)},
    {"RF_id", offsetof(SPartStruct, RF_id), sizeof(SPartStruct::RF_id)},
    {"clgo_ratio", offsetof(SPartStruct, clgo_ratio), sizeof(SPartStruct::clgo_ratio)},
    {"liquidity_ratio", offsetof(SPartStruct, liquidity_ratio), sizeof(SPartStruct::liquidity_ratio)},
    {"Need_calcGo", offsetof(SPartStruct, Need_calcGo), sizeof(SPartStruct::Need_calcGo)},
    {"Free_money", offsetof(SPartStruct, Free_money), sizeof(SPartStruct::Free_money)},
    {"Blocked_money", offsetof(SPartStruct, Blocked_money), sizeof(SPartStruct::Blocked_money)},
    {"PossibleBlockedGO", offsetof(SPartStruct, PossibleBlockedGO), sizeof(SPartStruct::PossibleBlockedGO)},
    {"Free_pledge", offsetof(SPartStruct, Free_pledge), sizeof(SPartStruct::Free_pledge)},
    {"Blocked_pledge", offsetof(SPartStruct, Blocked_pledge), sizeof(SPartStruct::Blocked_pledge)},
    {"PossibleBlockedPledge", offsetof(SPartStruct, PossibleBlockedPledge), sizeof(SPartStruct::PossibleBlockedPledge)},
    {"Premium", offsetof(SPartStruct, Premium), sizeof(SPartStruct::Premium)},
    {"PremiumUSD", offsetof(SPartStruct, PremiumUSD), sizeof(SPartStruct::PremiumUSD)},
    {"VM", offsetof(SPartStruct, VM), sizeof(SPartStruct::VM)},
    {"VMUSD", offsetof(SPartStruct, VMUSD), sizeof(SPartStruct::VMUSD)},
    {"Reserve_VM", offsetof(SPartStruct, Reserve_VM), sizeof(SPartStruct::Reserve_VM)},
    {"prclVM", offsetof(SPartStruct, prclVM), sizeof(SPartStruct::prclVM)},
    {"prclVMUSD", offsetof(SPartStruct, prclVMUSD), sizeof(SPartStruct::prclVMUSD)},
    {"Fee", offsetof(SPartStruct, Fee), sizeof(SPartStruct::Fee)},
    {"Reserve_fee", offsetof(SPartStruct, Reserve_fee), sizeof(SPartStruct::Reserve_fee)},
    {"Amount_money", offsetof(SPartStruct, Amount_money), sizeof(SPartStruct::Amount_money)},
    {"Amount_pledge", offsetof(SPartStruct, Amount_pledge), sizeof(SPartStruct::Amount_pledge)},
    {"Inn", offsetof(SPartStruct, Inn), sizeof(SPartStruct::Inn)},
    {"BuySpotLimit", offsetof(SPartStruct, BuySpotLimit), sizeof(SPartStruct::BuySpotLimit)},
    {"UsedBuySpotLimit", offsetof(SPartStruct, UsedBuySpotLimit), sizeof(SPartStruct::UsedBuySpotLimit)},
    {"No_FutDiscount", offsetof(SPartStruct, No_FutDiscount), sizeof(SPartStruct::No_FutDiscount)},
    {"MevoCode", offsetof(SPartStruct, MevoCode), sizeof(SPartStruct::MevoCode)},
    {"PremiumOrdReserv", offsetof(SPartStruct, PremiumOrdReserv), sizeof(SPartStruct::PremiumOrdReserv)},
    {"PremiumOrdReservUSD", offsetof(SPartStruct, PremiumOrdReservUSD), sizeof(SPartStruct::PremiumOrdReservUSD)},
    {"NegVMReserv", offsetof(SPartStruct, NegVMReserv), sizeof(SPartStruct::NegVMReserv)},
    {"NegVMReservUSD", offsetof(SPartStruct, NegVMReservUSD), sizeof(SPartStruct::NegVMReservUSD)},
    {"AmountMoneyOld", offsetof(SPartStruct, AmountMoneyOld), sizeof(SPartStruct::AmountMoneyOld)},
    {"AmountPledgeOld", offsetof(SPartStruct, AmountPledgeOld), sizeof(SPartStruct::AmountPledgeOld)},
    {"AutoUpdateLimit", offsetof(SPartStruct, AutoUpdateLimit), sizeof(SPartStruct::AutoUpdateLimit)},
    {"AutoUpdateSpotLimit", offsetof(SPartStruct, AutoUpdateSpotLimit), sizeof(SPartStruct::AutoUpdateSpotLimit)},
    {"NoDelivery", offsetof(SPartStruct, NoDelivery), sizeof(SPartStruct::NoDelivery)},
    {"BalanceMoney", offsetof(SPartStruct, BalanceMoney), sizeof(SPartStruct::BalanceMoney)},
    {"BalancePledge", offsetof(SPartStruct, BalancePledge), sizeof(SPartStruct::BalancePledge)},
    {"Status", offsetof(SPartStruct, Status), sizeof(SPartStruct::Status)},
    {"Time", offsetof(SPartStruct, Time), sizeof(SPartStruct::Time)},
};
const FieldLayout kPositionLayout[] = {
    {"replID", offsetof(SPositionStruct, replID), sizeof(SPositionStruct::replID)},
    {"replRev", offsetof(SPositionStruct, replRev), sizeof(SPositionStruct::replRev)},
    {"replAct", offsetof(SPositionStruct, replAct), sizeof(SPositionStruct::replAct)},
    {"Code", offsetof(SPositionStruct, Code), sizeof(SPositionStruct::Code)},
    {"ClientID", offsetof(SPositionStruct, ClientID), sizeof(SPositionStruct::ClientID)},
    {"FirmID", offsetof(SPositionStruct, FirmID), sizeof(SPositionStruct::FirmID)},
    {"Instr", offsetof(SPositionStruct, Instr), sizeof(SPositionStruct::Instr)},
    {"Isin", offsetof(SPositionStruct, Isin), sizeof(SPositionStruct::Isin)},
    {"BCID", offsetof(SPositionStruct, BCID), sizeof(SPositionStruct::BCID)},
    {"FID", offsetof(SPositionStruct, FID), sizeof(SPositionStruct::FID)},
    {"VFID", offsetof(SPositionStruct, VFID), sizeof(SPositionStruct::VFID)},
    {"Quantity", offsetof(SPositionStruct, Quantity), sizeof(SPositionStruct::Quantity)},
    {"OptType", offsetof(SPositionStruct, OptType), sizeof(SPositionStruct::OptType)},
    {"BuyingOrdNum", offsetof(SPositionStruct, BuyingOrdNum), sizeof(SPositionStruct::BuyingOrdNum)},
    {"SellingOrdNum", offsetof(SPositionStruct, SellingOrdNum), sizeof(SPositionStruct::SellingOrdNum)},
    {"WAPrice", offsetof(SPositionStruct, WAPrice), sizeof(SPositionStruct::WAPrice)},
    {"OpenQuantity", offsetof(SPositionStruct, OpenQuantity), sizeof(SPositionStruct::OpenQuantity)},
    {"Buy_quantity", offsetof(SPositionStruct, Buy_quantity), sizeof(SPositionStruct::Buy_quantity)},
    {"Sell_quantity", offsetof(SPositionStruct, Sell_quantity), sizeof(SPositionStruct::Sell_quantity)},
    {"Ref_buy_quantity", offsetof(SPositionStruct, Ref_buy_quantity), sizeof(SPositionStruct::Ref_buy_quantity)},
    {"Ref_sell_quantity", offsetof(SPositionStruct, Ref_sell_quantity), sizeof(SPositionStruct::Ref_sell_quantity)},
    {"Buy_sys_quantity", offsetof(SPositionStruct, Buy_sys_quantity), sizeof(SPositionStruct::Buy_sys_quantity)},
    {"Sell_sys_quantity", offsetof(SPositionStruct, Sell_sys_quantity), sizeof(SPositionStruct::Sell_sys_quantity)},
    {"BuySysOrdNum", offsetof(SPositionStruct, BuySysOrdNum), sizeof(SPositionStruct::BuySysOrdNum)},
    {"SellSysOrdNum", offsetof(SPositionStruct, SellSysOrdNum), sizeof(SPositionStruct::SellSysOrdNum)},
    {"VM", offsetof(SPositionStruct, VM), sizeof(SPositionStruct::VM)},
    {"VMOrdReservSteps", offsetof(SPositionStruct, VMOrdReservSteps), sizeof(SPositionStruct::VMOrdReservSteps)},
    {"PremiumSteps", offsetof(SPositionStruct, PremiumSteps), sizeof(SPositionStruct::PremiumSteps)},
    {"PremiumMoney", offsetof(SPositionStruct, PremiumMoney), sizeof(SPositionStruct::PremiumMoney)},
    {"Premium", offsetof(SPositionStruct, Premium), sizeof(SPositionStruct::Premium)},
    {"NetVolumeRur", offsetof(SPositionStruct, NetVolumeRur), sizeof(SPositionStruct::NetVolumeRur)},
    {"NetVolumeSteps", offsetof(SPositionStruct, NetVolumeSteps), sizeof(SPositionStruct::NetVolumeSteps)},
    {"Spot", offsetof(SPositionStruct, Spot), sizeof(SPositionStruct::Spot)},
    {"BuySysVolRur", offsetof(SPositionStruct, BuySysVolRur), sizeof(SPositionStruct::BuySysVolRur)},
    {"LastDealID", offsetof(SPositionStruct, LastDealID), sizeof(SPositionStruct::LastDealID)},
    {"LastClosePrice", offsetof(SPositionStruct, LastClosePrice), sizeof(SPositionStruct::LastClosePrice)},
    {"NumCloseOrder", offsetof(SPositionStruct, NumCloseOrder), sizeof(SPositionStruct::NumCloseOrder)},
    {"NumNegVMCloseOrder", offsetof(SPositionStruct, NumNegVMCloseOrder), sizeof(SPositionStruct::NumNegVMCloseOrder)},
    {"NegVMReserve", offsetof(SPositionStruct, NegVMReserve), sizeof(SPositionStruct::NegVMReserve)},
    {"LastOrderCloseQuantity", offsetof(SPositionStruct, LastOrderCloseQuantity),
     sizeof(SPositionStruct::LastOrderCloseQuantity)},
    {"ActiveOrderCount", offsetof(SPositionStruct, ActiveOrderCount), sizeof(SPositionStruct::ActiveOrderCount)},
};
const FieldLayout kRFLayout[] = {
    {"replID", offsetof(SRFStruct, replID), sizeof(SRFStruct::replID)},
    {"replRev", offsetof(SRFStruct, replRev), sizeof(SRFStruct::replRev)},
    {"replAct", offsetof(SRFStruct, replAct), sizeof(SRFStruct::replAct)},
    {"RF_code", offsetof(SRFStruct, RF_code), sizeof(SRFStruct::RF_code)},
    {"Free_money", offsetof(SRFStruct, Free_money), sizeof(SRFStruct::Free_money)},
};
const FieldLayout kBrokerMoneyParamsLayout[] = {
    {"replID", offsetof(SBrokerMoneyParamsStruct, replID), sizeof(SBrokerMoneyParamsStruct::replID)},
    {"replRev", offsetof(SBrokerMoneyParamsStruct, replRev), sizeof(SBrokerMoneyParamsStruct::replRev)},
    {"replAct", offsetof(SBrokerMoneyParamsStruct, replAct), sizeof(SBrokerMoneyParamsStruct::replAct)},
    {"Firm_code", offsetof(SBrokerMoneyParamsStruct, Firm_code), sizeof(SBrokerMoneyParamsStruct::Firm_code)},
    {"Firm_id", offsetof(SBrokerMoneyParamsStruct, Firm_id), sizeof(SBrokerMoneyParamsStruct::Firm_id)},
    {"BaseContract_Code", offsetof(SBrokerMoneyParamsStruct, BaseContract_Code),
     sizeof(SBrokerMoneyParamsStruct::BaseContract_Code)},
    {"BaseContract_id", offsetof(SBrokerMoneyParamsStruct, BaseContract_id),
     sizeof(SBrokerMoneyParamsStruct::BaseContract_id)},
    {"Fut_fee_type", offsetof(SBrokerMoneyParamsStruct, Fut_fee_type), sizeof(SBrokerMoneyParamsStruct::Fut_fee_type)},
    {"Opt_fee_type", offsetof(SBrokerMoneyParamsStruct, Opt_fee_type), sizeof(SBrokerMoneyParamsStruct::Opt_fee_type)},
    {"Fut_sys_feerate", offsetof(SBrokerMoneyParamsStruct, Fut_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::Fut_sys_feerate)},
    {"Opt_sys_feerate", offsetof(SBrokerMoneyParamsStruct, Opt_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::Opt_sys_feerate)},
    {"Liquidity_ratio", offsetof(SBrokerMoneyParamsStruct, Liquidity_ratio),
     sizeof(SBrokerMoneyParamsStruct::Liquidity_ratio)},
    {"Spot_sys_feerate", offsetof(SBrokerMoneyParamsStruct, Spot_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::Spot_sys_feerate)},
    {"Pair_spot_sys_feerate", offsetof(SBrokerMoneyParamsStruct, Pair_spot_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::Pair_spot_sys_feerate)},
    {"SellSpotLimit", offsetof(SBrokerMoneyParamsStruct, SellSpotLimit),
     sizeof(SBrokerMoneyParamsStruct::SellSpotLimit)},
    {"UsedSellSpotLimit", offsetof(SBrokerMoneyParamsStruct, UsedSellSpotLimit),
     sizeof(SBrokerMoneyParamsStruct::UsedSellSpotLimit)},
    {"REPO_sys_feerate", offsetof(SBrokerMoneyParamsStruct, REPO_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::REPO_sys_feerate)},
    {"REPO_spot_sys_feerate", offsetof(SBrokerMoneyParamsStruct, REPO_spot_sys_feerate),
     sizeof(SBrokerMoneyParamsStruct::REPO_spot_sys_feerate)},
    {"NoDelivery", offsetof(SBrokerMoneyParamsStruct, NoDelivery), sizeof(SBrokerMoneyParamsStruct::NoDelivery)},
};
const FieldLayout kClientMoneyParamsLayout[] = {
    {"replID", offsetof(SClientMoneyParamsStruct, replID), sizeof(SClientMoneyParamsStruct::replID)},
    {"replRev", offsetof(SClientMoneyParamsStruct, replRev), sizeof(SClientMoneyParamsStruct::replRev)},
    {"replAct", offsetof(SClientMoneyParamsStruct, replAct), sizeof(SClientMoneyParamsStruct::replAct)},
    {"Client_code", offsetof(SClientMoneyParamsStruct, Client_code), sizeof(SClientMoneyParamsStruct::Client_code)},
    {"Client_id", offsetof(SClientMoneyParamsStruct, Client_id), sizeof(SClientMoneyParamsStruct::Client_id)},
    {"BaseContract_Code", offsetof(SClientMoneyParamsStruct, BaseContract_Code),
     sizeof(SClientMoneyParamsStruct::BaseContract_Code)},
    {"BaseContract_id", offsetof(SClientMoneyParamsStruct, BaseContract_id),
     sizeof(SClientMoneyParamsStruct::BaseContract_id)},
    {"clgo_coeff", offsetof(SClientMoneyParamsStruct, clgo_coeff), sizeof(SClientMoneyParamsStruct::clgo_coeff)},
    {"SellSpotLimit", offsetof(SClientMoneyParamsStruct, SellSpotLimit),
     sizeof(SClientMoneyParamsStruct::SellSpotLimit)},
    {"UsedSellSpotLimit", offsetof(SClientMoneyParamsStruct, UsedSellSpotLimit),
     sizeof(SClientMoneyParamsStruct::UsedSellSpotLimit)},
    {"VolDelivery", offsetof(SClientMoneyParamsStruct, VolDelivery), sizeof(SClientMoneyParamsStruct::VolDelivery)},
};
const FieldLayout kOptFeeLayout[] = {
    {"replID", offsetof(SOptFeeStruct, replID), sizeof(SOptFeeStruct::replID)},
    {"replRev", offsetof(SOptFeeStruct, replRev), sizeof(SOptFeeStruct::replRev)},
    {"replAct", offsetof(SOptFeeStruct, replAct), sizeof(SOptFeeStruct::replAct)},
    {"Client", offsetof(SOptFeeStruct, Client), sizeof(SOptFeeStruct::Client)},
    {"Instr", offsetof(SOptFeeStruct, Instr), sizeof(SOptFeeStruct::Instr)},
    {"Type", offsetof(SOptFeeStruct, Type), sizeof(SOptFeeStruct::Type)},
    {"Buy", offsetof(SOptFeeStruct, Buy), sizeof(SOptFeeStruct::Buy)},
    {"Sell", offsetof(SOptFeeStruct, Sell), sizeof(SOptFeeStruct::Sell)},
    {"BuyReserveDiscount", offsetof(SOptFeeStruct, BuyReserveDiscount), sizeof(SOptFeeStruct::BuyReserveDiscount)},
    {"SellReserveDiscount", offsetof(SOptFeeStruct, SellReserveDiscount), sizeof(SOptFeeStruct::SellReserveDiscount)},
    {"BuyReserve", offsetof(SOptFeeStruct, BuyReserve), sizeof(SOptFeeStruct::BuyReserve)},
    {"SellReserve", offsetof(SOptFeeStruct, SellReserve), sizeof(SOptFeeStruct::SellReserve)},
};
const FieldLayout kOptFeeType3ReserveLayout[] = {
    {"replID", offsetof(SOptFeeType3ReserveStruct, replID), sizeof(SOptFeeType3ReserveStruct::replID)},
    {"replRev", offsetof(SOptFeeType3ReserveStruct, replRev), sizeof(SOptFeeType3ReserveStruct::replRev)},
    {"replAct", offsetof(SOptFeeType3ReserveStruct, replAct), sizeof(SOptFeeType3ReserveStruct::replAct)},
    {"Client", offsetof(SOptFeeType3ReserveStruct, Client), sizeof(SOptFeeType3ReserveStruct::Client)},
    {"Instr", offsetof(SOptFeeType3ReserveStruct, Instr), sizeof(SOptFeeType3ReserveStruct::Instr)},
    {"Buy", offsetof(SOptFeeType3ReserveStruct, Buy), sizeof(SOptFeeType3ReserveStruct::Buy)},
    {"Sell", offsetof(SOptFeeType3ReserveStruct, Sell), sizeof(SOptFeeType3ReserveStruct::Sell)},
    {"BuyReserveDiscount", offsetof(SOptFeeType3ReserveStruct, BuyReserveDiscount),
     sizeof(SOptFeeType3ReserveStruct::BuyReserveDiscount)},
    {"SellReserveDiscount", offsetof(SOptFeeType3ReserveStruct, SellReserveDiscount),
     sizeof(SOptFeeType3ReserveStruct::SellReserveDiscount)},
    {"BuyReserve", offsetof(SOptFeeType3ReserveStruct, BuyReserve), sizeof(SOptFeeType3ReserveStruct::BuyReserve)},
    {"SellReserve", offsetof(SOptFeeType3ReserveStruct, SellReserve), sizeof(SOptFeeType3ReserveStruct::SellReserve)},
};
const FieldLayout kTodaLaVidaLayout[] = {
    {"replID", offsetof(STodaLaVidaStruct, replID), sizeof(STodaLaVidaStruct::replID)},
    {"replRev", offsetof(STodaLaVidaStruct, replRev), sizeof(STodaLaVidaStruct::replRev)},
    {"replAct", offsetof(STodaLaVidaStruct, replAct), sizeof(STodaLaVidaStruct::replAct)},
    {"Instr", offsetof(STodaLaVidaStruct, Instr), sizeof(STodaLaVidaStruct::Instr)},
    {"Changed", offsetof(STodaLaVidaStruct, Changed), sizeof(STodaLaVidaStruct::Changed)},
};
const FieldLayout kSynchroEventLayout[] = {
    {"replID", offsetof(SSynchroEventStruct, replID), sizeof(SSynchroEventStruct::replID)},
    {"replRev", offsetof(SSynchroEventStruct, replRev), sizeof(SSynchroEventStruct::replRev)},
    {"replAct", offsetof(SSynchroEventStruct, replAct), sizeof(SSynchroEventStruct::replAct)},
    {"type", offsetof(SSynchroEventStruct, type), sizeof(SSynchroEventStruct::type)},
    {"event_id", offsetof(SSynchroEventStruct, event_id), sizeof(SSynchroEventStruct::event_id)},
    {"sess_id", offsetof(SSynchroEventStruct, sess_id), sizeof(SSynchroEventStruct::sess_id)},
    {"message", offsetof(SSynchroEventStruct, message), sizeof(SSynchroEventStruct::message)},
};
const FieldLayout kOrderLayout[] = {
    {"replID", offsetof(SOrderStruct, replID), sizeof(SOrderStruct::replID)},
    {"replRev", offsetof(SOrderStruct, replRev), sizeof(SOrderStruct::replRev)},
    {"replAct", offsetof(SOrderStruct, replAct), sizeof(SOrderStruct::replAct)},
    {"OrdNum", offsetof(SOrderStruct, OrdNum), sizeof(SOrderStruct::OrdNum)},
    {"Firm", offsetof(SOrderStruct, Firm), sizeof(SOrderStruct::Firm)},
    {"FirmID", offsetof(SOrderStruct, FirmID), sizeof(SOrderStruct::FirmID)},
    {"Client", offsetof(SOrderStruct, Client), sizeof(SOrderStruct::Client)},
    {"ClientMevoCode", offsetof(SOrderStruct, ClientMevoCode), sizeof(SOrderStruct::ClientMevoCode)},
    {"ClientID", offsetof(SOrderStruct, ClientID), sizeof(SOrderStruct::ClientID)},
    {"Inn", offsetof(SOrderStruct, Inn), sizeof(SOrderStruct::Inn)},
    {"Direction", offsetof(SOrderStruct, Direction), sizeof(SOrderStruct::Direction)},
    {"Instr", offsetof(SOrderStruct, Instr), sizeof(SOrderStruct::Instr)},
    {"BCID", offsetof(SOrderStruct, BCID), sizeof(SOrderStruct::BCID)},
    {"FID", offsetof(SOrderStruct, FID), sizeof(SOrderStruct::FID)},
    {"InitialQuantity", offsetof(SOrderStruct, InitialQuantity), sizeof(SOrderStruct::InitialQuantity)},
    {"Quantity", offsetof(SOrderStruct, Quantity), sizeof(SOrderStruct::Quantity)},
    {"Price", offsetof(SOrderStruct, Price), sizeof(SOrderStruct::Price)},
    {"Type", offsetof(SOrderStruct, Type), sizeof(SOrderStruct::Type)},
    {"Is_system", offsetof(SOrderStruct, Is_system), sizeof(SOrderStruct::Is_system)},
    {"Login", offsetof(SOrderStruct, Login), sizeof(SOrderStruct::Login)},
    {"Isin", offsetof(SOrderStruct, Isin), sizeof(SOrderStruct::Isin)},
    {"IsGate", offsetof(SOrderStruct, IsGate), sizeof(SOrderStruct::IsGate)},
    {"Comment", offsetof(SOrderStruct, Comment), sizeof(SOrderStruct::Comment)},
    {"IsHedge", offsetof(SOrderStruct, IsHedge), sizeof(SOrderStruct::IsHedge)},
    {"ContraBroker", offsetof(SOrderStruct, ContraBroker), sizeof(SOrderStruct::ContraBroker)},
    {"ContraMevoCode", offsetof(SOrderStruct, ContraMevoCode), sizeof(SOrderStruct::ContraMevoCode)},
    {"ExtId", offsetof(SOrderStruct, ExtId), sizeof(SOrderStruct::ExtId)},
    {"IsTrust", offsetof(SOrderStruct, IsTrust), sizeof(SOrderStruct::IsTrust)},
    {"DateExp", offsetof(SOrderStruct, DateExp), sizeof(SOrderStruct::DateExp)},
    {"IsCheckLimit", offsetof(SOrderStruct, IsCheckLimit), sizeof(SOrderStruct::IsCheckLimit)},
    {"OrigId", offsetof(SOrderStruct, OrigId), sizeof(SOrderStruct::OrigId)},
    {"SessId", offsetof(SOrderStruct, SessId), sizeof(SOrderStruct::SessId)},
    {"Status", offsetof(SOrderStruct, Status), sizeof(SOrderStruct::Status)},
    {"OptType", offsetof(SOrderStruct, OptType), sizeof(SOrderStruct::OptType)},
    {"OrderTime", offsetof(SOrderStruct, OrderTime), sizeof(SOrderStruct::OrderTime)},
};
const FieldLayout kTradeLayout[] = {
    {"replID", offsetof(STradeStruct, replID), sizeof(STradeStruct::replID)},
    {"replRev", offsetof(STradeStruct, replRev), sizeof(STradeStruct::replRev)},
    {"replAct", offsetof(STradeStruct, replAct), sizeof(STradeStruct::replAct)},
    {"TrdDate", offsetof(STradeStruct, TrdDate), sizeof(STradeStruct::TrdDate)},
    {"Instr", offsetof(STradeStruct, Instr), sizeof(STradeStruct::Instr)},
    {"Price", offsetof(STradeStruct, Price), sizeof(STradeStruct::Price)},
    {"Quantity", offsetof(STradeStruct, Quantity), sizeof(STradeStruct::Quantity)},
    {"BuyerClient", offsetof(STradeStruct, BuyerClient), sizeof(STradeStruct::BuyerClient)},
    {"BuyerClientMevoCode", offsetof(STradeStruct, BuyerClientMevoCode), sizeof(STradeStruct::BuyerClientMevoCode)},
    {"BuyerClientID", offsetof(STradeStruct, BuyerClientID), sizeof(STradeStruct::BuyerClientID)},
    {"SellerClient", offsetof(STradeStruct, SellerClient), sizeof(STradeStruct::SellerClient)},
    {"SellerClientMevoCode", offsetof(STradeStruct, SellerClientMevoCode), sizeof(STradeStruct::SellerClientMevoCode)},
    {"SellerClientID", offsetof(STradeStruct, SellerClientID), sizeof(STradeStruct::SellerClientID)},
    {"TypeSeller", offsetof(STradeStruct, TypeSeller), sizeof(STradeStruct::TypeSeller)},
    {"TypeBuyer", offsetof(STradeStruct, TypeBuyer), sizeof(STradeStruct::TypeBuyer)},
    {"BuyerFee", offsetof(STradeStruct, BuyerFee), sizeof(STradeStruct::BuyerFee)},
    {"SellerFee", offsetof(STradeStruct, SellerFee), sizeof(STradeStruct::SellerFee)},
    {"DealId", offsetof(STradeStruct, DealId), sizeof(STradeStruct::DealId)},
    {"BuyerGO", offsetof(STradeStruct, BuyerGO), sizeof(STradeStruct::BuyerGO)},
    {"SellerGO", offsetof(STradeStruct, SellerGO), sizeof(STradeStruct::SellerGO)},
    {"SessId", offsetof(STradeStruct, SessId), sizeof(STradeStruct::SessId)},
    {"Isin", offsetof(STradeStruct, Isin), sizeof(STradeStruct::Isin)},
    {"LoginBuyer", offsetof(STradeStruct, LoginBuyer), sizeof(STradeStruct::LoginBuyer)},
    {"LoginSeller", offsetof(STradeStruct, LoginSeller), sizeof(STradeStruct::LoginSeller)},
    {"OrdNumBuyer", offsetof(STradeStruct, OrdNumBuyer), sizeof(STradeStruct::OrdNumBuyer)},
    {"OrdNumSeller", offsetof(STradeStruct, OrdNumSeller), sizeof(STradeStruct::OrdNumSeller)},
    {"CommentBuyer", offsetof(STradeStruct, CommentBuyer), sizeof(STradeStruct::CommentBuyer)},
    {"CommentSeller", offsetof(STradeStruct, CommentSeller), sizeof(STradeStruct::CommentSeller)},
    {"IsHedgeBuyer", offsetof(STradeStruct, IsHedgeBuyer), sizeof(STradeStruct::IsHedgeBuyer)},
    {"IsHedgeSeller", offsetof(STradeStruct, IsHedgeSeller), sizeof(STradeStruct::IsHedgeSeller)},
    {"ExtIdBuyer", offsetof(STradeStruct, ExtIdBuyer), sizeof(STradeStruct::ExtIdBuyer)},
    {"ExtIdSeller", offsetof(STradeStruct, ExtIdSeller), sizeof(STradeStruct::ExtIdSeller)},
    {"NoSystem", offsetof(STradeStruct, NoSystem), sizeof(STradeStruct::NoSystem)},
    {"IsTrustBuyer", offsetof(STradeStruct, IsTrustBuyer), sizeof(STradeStruct::IsTrustBuyer)},
    {"IsTrustSeller", offsetof(STradeStruct, IsTrustSeller), sizeof(STradeStruct::IsTrustSeller)},
    {"OptType", offsetof(STradeStruct, OptType), sizeof(STradeStruct::OptType)},
    {"Pos", offsetof(STradeStruct, Pos), sizeof(STradeStruct::Pos)},
    {"REPOId", offsetof(STradeStruct, REPOId), sizeof(STradeStruct::REPOId)},
    {"StratDealId", offsetof(STradeStruct, StratDealId), sizeof(STradeStruct::StratDealId)},
    {"Duration", offsetof(STradeStruct, Duration), sizeof(STradeStruct::Duration)},
};
const FieldLayout kPosLayout[] = {
    {"replID", offsetof(SPosStruct, replID), sizeof(SPosStruct::replID)},
    {"replRev", offsetof(SPosStruct, replRev), sizeof(SPosStruct::replRev)},
    {"replAct", offsetof(SPosStruct, replAct), sizeof(SPosStruct::replAct)},
    {"Isin", offsetof(SPosStruct, Isin), sizeof(SPosStruct::Isin)},
    {"Pos", offsetof(SPosStruct, Pos), sizeof(SPosStruct::Pos)},
};
const FieldLayout kOrdersLogLayout[] = {
    {"replID", offsetof(SOrdersLogStruct, replID), sizeof(SOrdersLogStruct::replID)},
    {"replRev", offsetof(SOrdersLogStruct, replRev), sizeof(SOrdersLogStruct::replRev)},
    {"replAct", offsetof(SOrdersLogStruct, replAct), sizeof(SOrdersLogStruct::replAct)},
    {"OrdersLogRecID", offsetof(SOrdersLogStruct, OrdersLogRecID), sizeof(SOrdersLogStruct::OrdersLogRecID)},
    {"OrdNum", offsetof(SOrdersLogStruct, OrdNum), sizeof(SOrdersLogStruct::OrdNum)},
    {"OrderTime", offsetof(SOrdersLogStruct, OrderTime), sizeof(SOrdersLogStruct::OrderTime)},
    {"State", offsetof(SOrdersLogStruct, State), sizeof(SOrdersLogStruct::State)},
    {"SessId", offsetof(SOrdersLogStruct, SessId), sizeof(SOrdersLogStruct::SessId)},
    {"Login", offsetof(SOrdersLogStruct, Login), sizeof(SOrdersLogStruct::Login)},
    {"Client", offsetof(SOrdersLogStruct, Client), sizeof(SOrdersLogStruct::Client)},
    {"Isin", offsetof(SOrdersLogStruct, Isin), sizeof(SOrdersLogStruct::Isin)},
    {"Direction", offsetof(SOrdersLogStruct, Direction), sizeof(SOrdersLogStruct::Direction)},
    {"Quantity", offsetof(SOrdersLogStruct, Quantity), sizeof(SOrdersLogStruct::Quantity)},
    {"RemainQuantity", offsetof(SOrdersLogStruct, RemainQuantity), sizeof(SOrdersLogStruct::RemainQuantity)},
    {"Price", offsetof(SOrdersLogStruct, Price), sizeof(SOrdersLogStruct::Price)},
    {"IsGate", offsetof(SOrdersLogStruct, IsGate), sizeof(SOrdersLogStruct::IsGate)},
    {"Comment", offsetof(SOrdersLogStruct, Comment), sizeof(SOrdersLogStruct::Comment)},
    {"IsHedge", offsetof(SOrdersLogStruct, IsHedge), sizeof(SOrdersLogStruct::IsHedge)},
    {"ContraMevoCode", offsetof(SOrdersLogStruct, ContraMevoCode), sizeof(SOrdersLogStruct::ContraMevoCode)},
    {"ExtId", offsetof(SOrdersLogStruct, ExtId), sizeof(SOrdersLogStruct::ExtId)},
    {"IsTrust", offsetof(SOrdersLogStruct, IsTrust), sizeof(SOrdersLogStruct::IsTrust)},
    {"Status", offsetof(SOrdersLogStruct, Status), sizeof(SOrdersLogStruct::Status)},
    {"DateExp", offsetof(SOrdersLogStruct, DateExp), sizeof(SOrdersLogStruct::DateExp)},
    {"OrigId", offsetof(SOrdersLogStruct, OrigId), sizeof(SOrdersLogStruct::OrigId)},
    {"Inn", offsetof(SOrdersLogStruct, Inn), sizeof(SOrdersLogStruct::Inn)},
    {"ContraCode", offsetof(SOrdersLogStruct, ContraCode), sizeof(SOrdersLogStruct::ContraCode)},
    {"OptType", offsetof(SOrdersLogStruct, OptType), sizeof(SOrdersLogStruct::OptType)},
    {"IsCheckLimit", offsetof(SOrdersLogStruct, IsCheckLimit), sizeof(SOrdersLogStruct::IsCheckLimit)},
    {"Type", offsetof(SOrdersLogStruct, Type), sizeof(SOrdersLogStruct::Type)},
    {"ClientMevoCode", offsetof(SOrdersLogStruct, ClientMevoCode), sizeof(SOrdersLogStruct::ClientMevoCode)},
    {"DealId", offsetof(SOrdersLogStruct, DealId), sizeof(SOrdersLogStruct::DealId)},
    {"DealPrice", offsetof(SOrdersLogStruct, DealPrice), sizeof(SOrdersLogStruct::DealPrice)},
    {"LocalStamp", offsetof(SOrdersLogStruct, LocalStamp), sizeof(SOrdersLogStruct::LocalStamp)},
};
const FieldLayout kREPOOrdersLogLayout[] = {
    {"replID", offsetof(SREPOOrdersLogStruct, replID), sizeof(SREPOOrdersLogStruct::replID)},
    {"replRev", offsetof(SREPOOrdersLogStruct, replRev), sizeof(SREPOOrdersLogStruct::replRev)},
    {"replAct", offsetof(SREPOOrdersLogStruct, replAct), sizeof(SREPOOrdersLogStruct::replAct)},
    {"OrdersLogRecID", offsetof(SREPOOrdersLogStruct, OrdersLogRecID), sizeof(SREPOOrdersLogStruct::OrdersLogRecID)},
    {"OrdNum", offsetof(SREPOOrdersLogStruct, OrdNum), sizeof(SREPOOrdersLogStruct::OrdNum)},
    {"OrderTime", offsetof(SREPOOrdersLogStruct, OrderTime), sizeof(SREPOOrdersLogStruct::OrderTime)},
    {"State", offsetof(SREPOOrdersLogStruct, State), sizeof(SREPOOrdersLogStruct::State)},
    {"SessId", offsetof(SREPOOrdersLogStruct, SessId), sizeof(SREPOOrdersLogStruct::SessId)},
    {"Login", offsetof(SREPOOrdersLogStruct, Login), sizeof(SREPOOrdersLogStruct::Login)},
    {"Client", offsetof(SREPOOrdersLogStruct, Client), sizeof(SREPOOrdersLogStruct::Client)},
    {"Isin", offsetof(SREPOOrdersLogStruct, Isin), sizeof(SREPOOrdersLogStruct::Isin)},
    {"Direction", offsetof(SREPOOrdersLogStruct, Direction), sizeof(SREPOOrdersLogStruct::Direction)},
    {"Quantity", offsetof(SREPOOrdersLogStruct, Quantity), sizeof(SREPOOrdersLogStruct::Quantity)},
    {"RemainQuantity", offsetof(SREPOOrdersLogStruct, RemainQuantity), sizeof(SREPOOrdersLogStruct::RemainQuantity)},
    {"Price", offsetof(SREPOOrdersLogStruct, Price), sizeof(SREPOOrdersLogStruct::Price)},
    {"IsGate", offsetof(SREPOOrdersLogStruct, IsGate), sizeof(SREPOOrdersLogStruct::IsGate)},
    {"Comment", offsetof(SREPOOrdersLogStruct, Comment), sizeof(SREPOOrdersLogStruct::Comment)},
    {"IsHedge", offsetof(SREPOOrdersLogStruct, IsHedge), sizeof(SREPOOrdersLogStruct::IsHedge)},
    {"ContraMevoCode", offsetof(SREPOOrdersLogStruct, ContraMevoCode), sizeof(SREPOOrdersLogStruct::ContraMevoCode)},
    {"ExtId", offsetof(SREPOOrdersLogStruct, ExtId), sizeof(SREPOOrdersLogStruct::ExtId)},
    {"IsTrust", offsetof(SREPOOrdersLogStruct, IsTrust), sizeof(SREPOOrdersLogStruct::IsTrust)},
    {"Status", offsetof(SREPOOrdersLogStruct, Status), sizeof(SREPOOrdersLogStruct::Status)},
    {"DateExp", offsetof(SREPOOrdersLogStruct, DateExp), sizeof(SREPOOrdersLogStruct::DateExp)},
    {"OrigId", offsetof(SREPOOrdersLogStruct, OrigId), sizeof(SREPOOrdersLogStruct::OrigId)},
    {"Inn", offsetof(SREPOOrdersLogStruct, Inn), sizeof(SREPOOrdersLogStruct::Inn)},
    {"ContraCode", offsetof(SREPOOrdersLogStruct, ContraCode), sizeof(SREPOOrdersLogStruct::ContraCode)},
    {"OptType", offsetof(SREPOOrdersLogStruct, OptType), sizeof(SREPOOrdersLogStruct::OptType)},
    {"IsCheckLimit", offsetof(SREPOOrdersLogStruct, IsCheckLimit), sizeof(SREPOOrdersLogStruct::IsCheckLimit)},
    {"Type", offsetof(SREPOOrdersLogStruct, Type), sizeof(SREPOOrdersLogStruct::Type)},
    {"Rate", offsetof(SREPOOrdersLogStruct, Rate), sizeof(SREPOOrdersLogStruct::Rate)},
    {"IsinBack", offsetof(SREPOOrdersLogStruct, IsinBack), sizeof(SREPOOrdersLogStruct::IsinBack)},
    {"Duration", offsetof(SREPOOrdersLogStruct, Duration), sizeof(SREPOOrdersLogStruct::Duration)},
    {"Swap", offsetof(SREPOOrdersLogStruct, Swap), sizeof(SREPOOrdersLogStruct::Swap)},
    {"IsinREPO", offsetof(SREPOOrdersLogStruct, IsinREPO), sizeof(SREPOOrdersLogStruct::IsinREPO)},
    {"ClientMevoCode", offsetof(SREPOOrdersLogStruct, ClientMevoCode), sizeof(SREPOOrdersLogStruct::ClientMevoCode)},
    {"DealId", offsetof(SREPOOrdersLogStruct, DealId), sizeof(SREPOOrdersLogStruct::DealId)},
    {"DealPrice", offsetof(SREPOOrdersLogStruct, DealPrice), sizeof(SREPOOrdersLogStruct::DealPrice)},
    {"StratIsin", offsetof(SREPOOrdersLogStruct, StratIsin), sizeof(SREPOOrdersLogStruct::StratIsin)},
    {"LocalStamp", offsetof(SREPOOrdersLogStruct, LocalStamp), sizeof(SREPOOrdersLogStruct::LocalStamp)},
};
const FieldLayout kRegistryLayout[] = {
    {"replID", offsetof(SRegistryStruct, replID), sizeof(SRegistryStruct::replID)},
    {"replRev", offsetof(SRegistryStruct, replRev), sizeof(SRegistryStruct::replRev)},
    {"replAct", offsetof(SRegistryStruct, replAct), sizeof(SRegistryStruct::replAct)},
    {"Param", offsetof(SRegistryStruct, Param), sizeof(SRegistryStruct::Param)},
    {"Value", offsetof(SRegistryStruct, Value), sizeof(SRegistryStruct::Value)},
    {"Descr", offsetof(SRegistryStruct, Descr), sizeof(SRegistryStruct::Descr)},
};
const FieldLayout kHeartBeatLayout[] = {
    {"replID", offsetof(SHeartBeatStruct, replID), sizeof(SHeartBeatStruct::replID)},
    {"replRev", offsetof(SHeartBeatStruct, replRev), sizeof(SHeartBeatStruct::replRev)},
    {"replAct", offsetof(SHeartBeatStruct, replAct), sizeof(SHeartBeatStruct::replAct)},
    {"Time", offsetof(SHeartBeatStruct, Time), sizeof(SHeartBeatStruct::Time)},
};
const FieldLayout kREPOTradeLayout[] = {
    {"replID", offsetof(SREPOTradeStruct, replID), sizeof(SREPOTradeStruct::replID)},
    {"replRev", offsetof(SREPOTradeStruct, replRev), sizeof(SREPOTradeStruct::replRev)},
    {"replAct", offsetof(SREPOTradeStruct, replAct), sizeof(SREPOTradeStruct::replAct)},
    {"TrdDate", offsetof(SREPOTradeStruct, TrdDate), sizeof(SREPOTradeStruct::TrdDate)},
    {"InstrDirect", offsetof(SREPOTradeStruct, InstrDirect), sizeof(SREPOTradeStruct::InstrDirect)},
    {"InstrBack", offsetof(SREPOTradeStruct, InstrBack), sizeof(SREPOTradeStruct::InstrBack)},
    {"Price", offsetof(SREPOTradeStruct, Price), sizeof(SREPOTradeStruct::Price)},
    {"Quantity", offsetof(SREPOTradeStruct, Quantity), sizeof(SREPOTradeStruct::Quantity)},
    {"BuyerClient", offsetof(SREPOTradeStruct, BuyerClient), sizeof(SREPOTradeStruct::BuyerClient)},
    {"BuyerClientMevoCode", offsetof(SREPOTradeStruct, BuyerClientMevoCode),
     sizeof(SREPOTradeStruct::BuyerClientMevoCode)},
    {"BuyerClientID", offsetof(SREPOTradeStruct, BuyerClientID), sizeof(SREPOTradeStruct::BuyerClientID)},
    {"SellerClient", offsetof(SREPOTradeStruct, SellerClient), sizeof(SREPOTradeStruct::SellerClient)},
    {"SellerClientMevoCode", offsetof(SREPOTradeStruct, SellerClientMevoCode),
     sizeof(SREPOTradeStruct::SellerClientMevoCode)},
    {"SellerClientID", offsetof(SREPOTradeStruct, SellerClientID), sizeof(SREPOTradeStruct::SellerClientID)},
    {"TypeSeller", offsetof(SREPOTradeStruct, TypeSeller), sizeof(SREPOTradeStruct::TypeSeller)},
    {"TypeBuyer", offsetof(SREPOTradeStruct, TypeBuyer), sizeof(SREPOTradeStruct::TypeBuyer)},
    {"DealId", offsetof(SREPOTradeStruct, DealId), sizeof(SREPOTradeStruct::DealId)},
    {"BuyerGO", offsetof(SREPOTradeStruct, BuyerGO), sizeof(SREPOTradeStruct::BuyerGO)},
    {"SellerGO", offsetof(SREPOTradeStruct, SellerGO), sizeof(SREPOTradeStruct::SellerGO)},
    {"SessId", offsetof(SREPOTradeStruct, SessId), sizeof(SREPOTradeStruct::SessId)},
    {"IsinDirect", offsetof(SREPOTradeStruct, IsinDirect), sizeof(SREPOTradeStruct::IsinDirect)},
    {"IsinBack", offsetof(SREPOTradeStruct, IsinBack), sizeof(SREPOTradeStruct::IsinBack)},
    {"IsinREPO", offsetof(SREPOTradeStruct, IsinREPO), sizeof(SREPOTradeStruct::IsinREPO)},
    {"LoginBuyer", offsetof(SREPOTradeStruct, LoginBuyer), sizeof(SREPOTradeStruct::LoginBuyer)},
    {"LoginSeller", offsetof(SREPOTradeStruct, LoginSeller), sizeof(SREPOTradeStruct::LoginSeller)},
    {"OrdNumBuyer", offsetof(SREPOTradeStruct, OrdNumBuyer), sizeof(SREPOTradeStruct::OrdNumBuyer)},
    {"OrdNumSeller", offsetof(SREPOTradeStruct, OrdNumSeller), sizeof(SREPOTradeStruct::OrdNumSeller)},
    {"CommentBuyer", offsetof(SREPOTradeStruct, CommentBuyer), sizeof(SREPOTradeStruct::CommentBuyer)},
    {"CommentSeller", offsetof(SREPOTradeStruct, CommentSeller), sizeof(SREPOTradeStruct::CommentSeller)},
    {"IsHedgeBuyer", offsetof(SREPOTradeStruct, IsHedgeBuyer), sizeof(SREPOTradeStruct::IsHedgeBuyer)},
    {"IsHedgeSeller", offsetof(SREPOTradeStruct, IsHedgeSeller), sizeof(SREPOTradeStruct::IsHedgeSeller)},
    {"ExtIdBuyer", offsetof(SREPOTradeStruct, ExtIdBuyer), sizeof(SREPOTradeStruct::ExtIdBuyer)},
    {"ExtIdSeller", offsetof(SREPOTradeStruct, ExtIdSeller), sizeof(SREPOTradeStruct::ExtIdSeller)},
    {"NoSystem", offsetof(SREPOTradeStruct, NoSystem), sizeof(SREPOTradeStruct::NoSystem)},
    {"IsTrustBuyer", offsetof(SREPOTradeStruct, IsTrustBuyer), sizeof(SREPOTradeStruct::IsTrustBuyer)},
    {"IsTrustSeller", offsetof(SREPOTradeStruct, IsTrustSeller), sizeof(SREPOTradeStruct::IsTrustSeller)},
    {"TradeRefDirect", offsetof(SREPOTradeStruct, TradeRefDirect), sizeof(SREPOTradeStruct::TradeRefDirect)},
    {"TradeRefBack", offsetof(SREPOTradeStruct, TradeRefBack), sizeof(SREPOTradeStruct::TradeRefBack)},
    {"Rate", offsetof(SREPOTradeStruct, Rate), sizeof(SREPOTradeStruct::Rate)},
    {"Duration", offsetof(SREPOTradeStruct, Duration), sizeof(SREPOTradeStruct::Duration)},
    {"Swap", offsetof(SREPOTradeStruct, Swap), sizeof(SREPOTradeStruct::Swap)},
    {"StratIsin", offsetof(SREPOTradeStruct, StratIsin), sizeof(SREPOTradeStruct::StratIsin)},
    {"SumReturn", offsetof(SREPOTradeStruct, SumReturn), sizeof(SREPOTradeStruct::SumReturn)},
};
const FieldLayout kSynchroEventEx1Layout[] = {
    {"replID", offsetof(SSynchroEventEx1Struct, replID), sizeof(SSynchroEventEx1Struct::replID)},
    {"replRev", offsetof(SSynchroEventEx1Struct, replRev), sizeof(SSynchroEventEx1Struct::replRev)},
    {"replAct", offsetof(SSynchroEventEx1Struct, replAct), sizeof(SSynchroEventEx1Struct::replAct)},
    {"type", offsetof(SSynchroEventEx1Struct, type), sizeof(SSynchroEventEx1Struct::type)},
    {"event_id", offsetof(SSynchroEventEx1Struct, event_id), sizeof(SSynchroEventEx1Struct::event_id)},
    {"sess_id", offsetof(SSynchroEventEx1Struct, sess_id), sizeof(SSynchroEventEx1Struct::sess_id)},
    {"message", offsetof(SSynchroEventEx1Struct, message), sizeof(SSynchroEventEx1Struct::message)},
};
const FieldLayout kREPOOrderLayout[] = {
    {"replID", offsetof(SREPOOrderStruct, replID), sizeof(SREPOOrderStruct::replID)},
    {"replRev", offsetof(SREPOOrderStruct, replRev), sizeof(SREPOOrderStruct::replRev)},
    {"replAct", offsetof(SREPOOrderStruct, replAct), sizeof(SREPOOrderStruct::replAct)},
    {"OrdNum", offsetof(SREPOOrderStruct, OrdNum), sizeof(SREPOOrderStruct::OrdNum)},
    {"Firm", offsetof(SREPOOrderStruct, Firm), sizeof(SREPOOrderStruct::Firm)},
    {"FirmID", offsetof(SREPOOrderStruct, FirmID), sizeof(SREPOOrderStruct::FirmID)},
    {"Client", offsetof(SREPOOrderStruct, Client), sizeof(SREPOOrderStruct::Client)},
    {"ClientMevoCode", offsetof(SREPOOrderStruct, ClientMevoCode), sizeof(SREPOOrderStruct::ClientMevoCode)},
    {"ClientID", offsetof(SREPOOrderStruct, ClientID), sizeof(SREPOOrderStruct::ClientID)},
    {"Inn", offsetof(SREPOOrderStruct, Inn), sizeof(SREPOOrderStruct::Inn)},
    {"Direction", offsetof(SREPOOrderStruct, Direction), sizeof(SREPOOrderStruct::Direction)},
    {"Instr", offsetof(SREPOOrderStruct, Instr), sizeof(SREPOOrderStruct::Instr)},
    {"BCID", offsetof(SREPOOrderStruct, BCID), sizeof(SREPOOrderStruct::BCID)},
    {"FID", offsetof(SREPOOrderStruct, FID), sizeof(SREPOOrderStruct::FID)},
    {"Quantity", offsetof(SREPOOrderStruct, Quantity), sizeof(SREPOOrderStruct::Quantity)},
    {"Price", offsetof(SREPOOrderStruct, Price), sizeof(SREPOOrderStruct::Price)},
    {"Type", offsetof(SREPOOrderStruct, Type), sizeof(SREPOOrderStruct::Type)},
    {"Is_system", offsetof(SREPOOrderStruct, Is_system), sizeof(SREPOOrderStruct::Is_system)},
    {"Login", offsetof(SREPOOrderStruct, Login), sizeof(SREPOOrderStruct::Login)},
    {"Isin", offsetof(SREPOOrderStruct, Isin), sizeof(SREPOOrderStruct::Isin)},
    {"IsGate", offsetof(SREPOOrderStruct, IsGate), sizeof(SREPOOrderStruct::IsGate)},
    {"Comment", offsetof(SREPOOrderStruct, Comment), sizeof(SREPOOrderStruct::Comment)},
    {"IsHedge", offsetof(SREPOOrderStruct, IsHedge), sizeof(SREPOOrderStruct::IsHedge)},
    {"ContraBroker", offsetof(SREPOOrderStruct, ContraBroker), sizeof(SREPOOrderStruct::ContraBroker)},
    {"ContraMevoCode", offsetof(SREPOOrderStruct, ContraMevoCode), sizeof(SREPOOrderStruct::ContraMevoCode)},
    {"ExtId", offsetof(SREPOOrderStruct, ExtId), sizeof(SREPOOrderStruct::ExtId)},
    {"IsTrust", offsetof(SREPOOrderStruct, IsTrust), sizeof(SREPOOrderStruct::IsTrust)},
    {"DateExp", offsetof(SREPOOrderStruct, DateExp), sizeof(SREPOOrderStruct::DateExp)},
    {"IsCheckLimit", offsetof(SREPOOrderStruct, IsCheckLimit), sizeof(SREPOOrderStruct::IsCheckLimit)},
    {"OrigId", offsetof(SREPOOrderStruct, OrigId), sizeof(SREPOOrderStruct::OrigId)},
    {"SessId", offsetof(SREPOOrderStruct, SessId), sizeof(SREPOOrderStruct::SessId)},
    {"Status", offsetof(SREPOOrderStruct, Status), sizeof(SREPOOrderStruct::Status)},
    {"OptType", offsetof(SREPOOrderStruct, OptType), sizeof(SREPOOrderStruct::OptType)},
    {"OrderTime", offsetof(SREPOOrderStruct, OrderTime), sizeof(SREPOOrderStruct::OrderTime)},
    {"Rate", offsetof(SREPOOrderStruct, Rate), sizeof(SREPOOrderStruct::Rate)},
    {"IsinBack", offsetof(SREPOOrderStruct, IsinBack), sizeof(SREPOOrderStruct::IsinBack)},
    {"REPOType", offsetof(SREPOOrderStruct, REPOType), sizeof(SREPOOrderStruct::REPOType)},
    {"Duration", offsetof(SREPOOrderStruct, Duration), sizeof(SREPOOrderStruct::Duration)},
    {"Swap", offsetof(SREPOOrderStruct, Swap), sizeof(SREPOOrderStruct::Swap)},
    {"InstrBack", offsetof(SREPOOrderStruct, InstrBack), sizeof(SREPOOrderStruct::InstrBack)},
    {"IsinREPO", offsetof(SREPOOrderStruct, IsinREPO), sizeof(SREPOOrderStruct::IsinREPO)},
    {"StratIsin", offsetof(SREPOOrderStruct, StratIsin), sizeof(SREPOOrderStruct::StratIsin)},
};

const StructLayout kStructLayouts[] = {
    {"GOCalcOrder", sizeof(SGOCalcOrderStruct), kGOCalcOrderLayout, std::size(kGOCalcOrderLayout)},
    {"MoneyCalcOrder", sizeof(SMoneyCalcOrderStruct), kMoneyCalcOrderLayout, std::size(kMoneyCalcOrderLayout)},
    {"BaseContract", sizeof(SBaseContractStruct), kBaseContractLayout, std::size(kBaseContractLayout)},
    {"Futures", sizeof(SFuturesStruct), kFuturesLayout, std::size(kFuturesLayout)},
    {"VirtFutures", sizeof(SVirtFuturesStruct), kVirtFuturesLayout, std::size(kVirtFuturesLayout)},
    {"Option", sizeof(SOptionStruct), kOptionLayout, std::size(kOptionLayout)},
    {"OptionRisk", sizeof(SOptionRiskStruct), kOptionRiskLayout, std::size(kOptionRiskLayout)},
    {"PartRisk", sizeof(SPartRiskStruct), kPartRiskLayout, std::size(kPartRiskLayout)},
    {"Risk", sizeof(SRiskStruct), kRiskLayout, std::size(kRiskLayout)},
    {"PartGO", sizeof(SPartGOStruct), kPartGOLayout, std::size(kPartGOLayout)},
    {"Part", sizeof(SPartStruct), kPartLayout, std::size(kPartLayout)},
    {"Position", sizeof(SPositionStruct), kPositionLayout, std::size(kPositionLayout)},
    {"RF", sizeof(SRFStruct), kRFLayout, std::size(kRFLayout)},
    {"BrokerMoneyParams", sizeof(SBrokerMoneyParamsStruct), kBrokerMoneyParamsLayout,
     std::size(kBrokerMoneyParamsLayout)},
    {"ClientMoneyParams", sizeof(SClientMoneyParamsStruct), kClientMoneyParamsLayout,
     std::size(kClientMoneyParamsLayout)},
    {"OptFee", sizeof(SOptFeeStruct), kOptFeeLayout, std::size(kOptFeeLayout)},
    {"OptFeeType3Reserve", sizeof(SOptFeeType3ReserveStruct), kOptFeeType3ReserveLayout,
     std::size(kOptFeeType3ReserveLayout)},
    {"TodaLaVida", sizeof(STodaLaVidaStruct), kTodaLaVidaLayout, std::size(kTodaLaVidaLayout)},
    {"SynchroEvent", sizeof(SSynchroEventStruct), kSynchroEventLayout, std::size(kSynchroEventLayout)},
    {"Order", sizeof(SOrderStruct), kOrderLayout, std::size(kOrderLayout)},
    {"Trade", sizeof(STradeStruct), kTradeLayout, std::size(kTradeLayout)},
    {"Pos", sizeof(SPosStruct), kPosLayout, std::size(kPosLayout)},
    {"OrdersLog", sizeof(SOrdersLogStruct), kOrdersLogLayout, std::size(kOrdersLogLayout)},
    {"REPOOrdersLog", sizeof(SREPOOrdersLogStruct), kREPOOrdersLogLayout, std::size(kREPOOrdersLogLayout)},
    {"Registry", sizeof(SRegistryStruct), kRegistryLayout, std::size(kRegistryLayout)},
    {"HeartBeat", sizeof(SHeartBeatStruct), kHeartBeatLayout, std::size(kHeartBeatLayout)},
    {"REPOTrade", sizeof(SREPOTradeStruct), kREPOTradeLayout, std::size(kREPOTradeLayout)},
    {"SynchroEventEx1", sizeof(SSynchroEventEx1Struct), kSynchroEventEx1Layout, std::size(kSynchroEventEx1Layout)},
    {"REPOOrder", sizeof(SREPOOrderStruct), kREPOOrderLayout, std::size(kREPOOrderLayout)},
};

struct RuleField
{
    std::string name;
    size_t offset;
    size_t size;
};

// Size and alignment of a field type code, by the layout rule.
void TypeSizeAlign(const std::string& type, size_t& size, size_t& align)
{
    const char kind = type[0];
    if (kind == 'i' || kind == 'u')
    {
        size = std::stoul(type.substr(1));
        align = size < 4 ? size : 4;
    }
    else if (type == "f")
    {
        size = 8;
        align = 4;
    }
    else if (type == "t")
    {
        size = 10;
        align = 2;
    }
    else if (kind == 'c')
    {
        size = std::stoul(type.substr(1)) + 1;
        align = 1;
    }
    else if (kind == 'd')
    {
        const size_t dot = type.find('.');
        const size_t p = std::stoul(type.substr(1, dot - 1));
        const size_t s = std::stoul(type.substr(dot + 1));
        size = (p + s) / 2 + 1;
        align = 1;
    }
    else if (kind == 'b')
    {
        size = std::stoul(type.substr(1));
        align = 1;
    }
    else
    {
        ADD_FAILURE() << "unknown type code " << type;
        size = align = 1;
    }
}

// Lays out the field entries of a table section by the rule; returns the
// record size.
size_t ApplyRule(const SchemeEntry* entries, std::vector<RuleField>& fields)
{
    size_t end = 0;
    for (const SchemeEntry* e = entries; e->key != nullptr; ++e)
    {
        if (std::strcmp(e->key, "field") != 0)
            continue;
        const std::string value = e->value;
        const size_t comma = value.find(',');
        size_t size = 0, align = 1;
        TypeSizeAlign(value.substr(comma + 1), size, align);
        const size_t offset = (end + align - 1) / align * align;
        fields.push_back({value.substr(0, comma), offset, size});
        end = offset + size;
    }
    return (end + 3) / 4 * 4;
}

const StructLayout* FindLayout(const std::string& table)
{
    for (const StructLayout& l : kStructLayouts)
        if (table == l.table)
            return &l;
    return nullptr;
}

void CheckTable(const std::string& table, const SchemeEntry* entries)
{
    SCOPED_TRACE(table);
    const StructLayout* layout = FindLayout(table);
    ASSERT_NE(layout, nullptr);
    std::vector<RuleField> fields;
    EXPECT_EQ(ApplyRule(entries, fields), layout->size);
    ASSERT_EQ(fields.size(), layout->count);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i].name, layout->fields[i].name) << "field " << i;
        EXPECT_EQ(fields[i].offset, layout->fields[i].offset) << fields[i].name;
        EXPECT_EQ(fields[i].size, layout->fields[i].size) << fields[i].name;
    }
}

// Checks every table section of a descriptor; returns how many it saw.
size_t CheckDescriptor(const SchemeDescriptor* d)
{
    size_t tables = 0;
    for (const SchemeSection* s = d->sections; s->name != nullptr; ++s)
    {
        const std::string name = s->name;
        if (name.rfind("table:", 0) != 0)
            continue;
        CheckTable(name.substr(name.rfind(':') + 1), s->entries);
        ++tables;
    }
    return tables;
}

TEST(RecordLayout, EveryStructFollowsItsDescriptorByTheLayoutRule)
{
    EXPECT_EQ(CheckDescriptor(GetMainSchemeDescriptor()), 19u);
    EXPECT_EQ(CheckDescriptor(GetEx1SchemeDescriptor()), 9u);
    CheckTable("REPOOrder", GetREPOOrderDescription());
}

TEST(RecordLayout, SchemeBuilderAgreesOnEveryRecordSize)
{
    struct
    {
        uint32_t (*create)(Q9DBScheme**);
        size_t tables;
    } schemes[] = {{CreateMainScheme, 19}, {CreateEx1Scheme, 9}};
    for (const auto& s : schemes)
    {
        Q9DBScheme* raw = nullptr;
        ASSERT_EQ(s.create(&raw), 0u);
        tq4db::CQ9Scheme scheme(raw);
        ASSERT_EQ(scheme.GetTableCount(), s.tables);
        for (uint32_t i = 0; i < s.tables; ++i)
        {
            tq4db::CQ9TableScheme table(scheme.GetTableByIndex(i));
            const StructLayout* layout = FindLayout(table.GetName());
            ASSERT_NE(layout, nullptr) << table.GetName();
            EXPECT_EQ(table.GetRecordSize(), layout->size) << table.GetName();
            ASSERT_EQ(table.GetFieldCount(), layout->count) << table.GetName();
            for (uint32_t f = 0; f < layout->count; ++f)
            {
                const Q9SchemeFieldInfo info = table.GetFieldInfoByIndex(f);
                EXPECT_EQ(info.offset, layout->fields[f].offset) << table.GetName() << "." << info.name;
            }
        }
    }
}

// The bytes of a record, for byte-level checks.
template <class S>
const unsigned char* Bytes(const S& record)
{
    return reinterpret_cast<const unsigned char*>(&record);
}

TEST(Records, ConstructedGOCalcOrderIsZeroButForPriceInFormat16_5)
{
    SGOCalcOrderStruct rec;
    for (size_t i = 0; i < sizeof(rec); ++i)
    {
        if (i < 44 || i >= 55)
        {
            EXPECT_EQ(Bytes(rec)[i], 0) << "byte " << i;
        }
    }
    Q9BCDII zero;
    ASSERT_EQ(Q9BCDIIInit(&zero, Q9BCD_FMT_16_5), 0);
    ASSERT_EQ(Q9BCDIISetZero(&zero), 0);
    EXPECT_EQ(std::memcmp(Bytes(rec) + 44, zero.m_data, 11), 0);
}

TEST(Records, EveryDecimalFieldHoldsZeroInItsOwnFormat)
{
    SPartStruct part;
    EXPECT_EQ(Q9BCDIIGetFormat(part.clgo_ratio), Q9BCD_FMT_16_5);
    EXPECT_EQ(Q9BCDIIGetFormat(part.Free_money), Q9BCD_FMT_26_2);
    EXPECT_EQ(Q9BCDIIGetFormat(part.VMUSD), Q9BCD_FMT_26_5);
    EXPECT_EQ(Q9BCDIIGetFormat(part.BalancePledge), Q9BCD_FMT_26_2);
    double d = 1;
    EXPECT_EQ(Q9BCDII2Double(&d, part.BalancePledge), 0);
    EXPECT_EQ(d, 0.0);

    SREPOTradeStruct trade;
    EXPECT_EQ(Q9BCDIIGetFormat(trade.SumReturn), Q9BCD_FMT_16_2);
    EXPECT_EQ(Q9BCDIIGetFormat(trade.SellerGO), Q9BCD_FMT_26_5);
    // The two bytes of padding after SumReturn are zero.
    EXPECT_EQ(Bytes(trade)[390], 0);
    EXPECT_EQ(Bytes(trade)[391], 0);

    SREPOOrderStruct repo;
    EXPECT_EQ(Q9BCDIIGetFormat(repo.Swap), Q9BCD_FMT_16_5);
}

TEST(Records, ClearResetsEveryByteAndTheDecimals)
{
    SBaseContractStruct bc;
    std::memset(static_cast<void*>(&bc), 0xAB, sizeof(bc));
    bc.Clear();
    SBaseContractStruct fresh;
    EXPECT_EQ(std::memcmp(&bc, &fresh, sizeof(bc)), 0);
    EXPECT_EQ(Q9BCDIIGetFormat(bc.Exp_feerate), Q9BCD_FMT_26_2);
    EXPECT_EQ(Q9BCDIIGetFormat(bc.BigNoSysFeerate), Q9BCD_FMT_16_5);

    SVirtFuturesStruct vf;
    std::memset(static_cast<void*>(&vf), 0x5C, sizeof(vf));
    vf.Clear();
    for (size_t i = 0; i < sizeof(vf); ++i)
        EXPECT_EQ(Bytes(vf)[i], 0) << "byte " << i;
}

TEST(Records, CopyKeepsEveryByteAndDecimalFormats)
{
    SPositionStruct a;
    a.replID = 7;
    std::strcpy(a.Instr, "FUT3-3.27");
    ASSERT_EQ(Q9BCDIIGetFromStr(a.VM, "-12345.6789"), 0);
    ASSERT_EQ(Q9BCDIIGetFromStr(a.WAPrice, "99.5"), 0);
    SPositionStruct b(a);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    SPositionStruct c;
    c = a;
    EXPECT_EQ(std::memcmp(&a, &c, sizeof(a)), 0);
    char text[Q9BCD_FORMAT_MAX];
    ASSERT_EQ(Q9BCDIIFormat(text, c.VM, -1, 0), 0);
    EXPECT_STREQ(text, "-12345.67890");
    EXPECT_EQ(Q9BCDIIGetFormat(c.VM), Q9BCD_FMT_26_5);
    ASSERT_EQ(Q9BCDIIFormat(text, c.WAPrice, -1, 0), 0);
    EXPECT_STREQ(text, "99.50000");

    SOrderStruct o;
    o.OrderTime.year = 2027;
    o.OrderTime.month = 13; // out of range: a validating copy would throw
    o.OrderTime.spare = 0x77;
    SOrderStruct p;
    EXPECT_NO_THROW(p = o);
    EXPECT_EQ(std::memcmp(&o, &p, sizeof(o)), 0);
}

TEST(Records, RiskValuesStandUnalignedAtOffset34)
{
    static_assert(offsetof(SRiskStruct, Risk) == 34);
    SRiskStruct r;
    for (size_t i = 0; i < 40; ++i)
        r.SetRiskValue(i, -1.5 * static_cast<double>(i));
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(r.GetRiskValue(i), -1.5 * static_cast<double>(i));
    double first;
    std::memcpy(&first, Bytes(r) + 34 + 8, sizeof(first));
    EXPECT_EQ(first, -1.5);
    // The two bytes after the values are padding.
    EXPECT_EQ(Bytes(r)[354], 0);
    EXPECT_EQ(Bytes(r)[355], 0);
}

} // namespace
