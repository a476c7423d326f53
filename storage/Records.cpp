// Clear of the records with decimal fields: zero the record, then give each
// decimal field its format and set it to zero (a zero-filled decimal is not a
// valid zero, so the second step is never skipped).
#include "storage/Records.h"

namespace
{

template <int P, int S>
inline void InitDecimalField(Q9BCDIIField<P, S>& field)
{
    Q9BCDIIInit(field, Q9BCDIIField<P, S>::Format);
    Q9BCDIISetZero(field);
}

} // namespace

void SGOCalcOrderStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
}

void SMoneyCalcOrderStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
}

void SBaseContractStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Rate);
    InitDecimalField(Fut_nosys_feerate);
    InitDecimalField(Opt_nosys_feerate);
    InitDecimalField(Exp_feerate);
    InitDecimalField(Spot_nosys_feerate);
    InitDecimalField(Spot_internal_nosys_feerate);
    InitDecimalField(REPO_nosys_feerate);
    InitDecimalField(REPO_spot_nosys_feerate);
    InitDecimalField(REPO_spot_internal_nosys_feerate);
    InitDecimalField(CurrVolat);
    InitDecimalField(Pair_spot_nosys_feerate);
    InitDecimalField(Pair_spot_internal_nosys_feerate);
    InitDecimalField(BigNoSysFeerate);
}

void SFuturesStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(CalcFutPrice);
    InitDecimalField(BaseGO);
    InitDecimalField(RealCalcPrice);
    InitDecimalField(OpenPrice);
    InitDecimalField(RealCalcPrice_LimitUp);
    InitDecimalField(RealCalcPrice_LimitDown);
}

void SOptionStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Strike);
    InitDecimalField(CalcOptPrice);
    InitDecimalField(BaseGOSell);
    InitDecimalField(SynthBaseGO);
    InitDecimalField(BaseGOBuy);
}

void SPartStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(clgo_ratio);
    InitDecimalField(liquidity_ratio);
    InitDecimalField(Free_money);
    InitDecimalField(Blocked_money);
    InitDecimalField(Free_pledge);
    InitDecimalField(Blocked_pledge);
    InitDecimalField(Premium);
    InitDecimalField(PremiumUSD);
    InitDecimalField(VM);
    InitDecimalField(VMUSD);
    InitDecimalField(Reserve_VM);
    InitDecimalField(prclVM);
    InitDecimalField(prclVMUSD);
    InitDecimalField(Fee);
    InitDecimalField(Reserve_fee);
    InitDecimalField(Amount_money);
    InitDecimalField(Amount_pledge);
    InitDecimalField(BuySpotLimit);
    InitDecimalField(UsedBuySpotLimit);
    InitDecimalField(AmountMoneyOld);
    InitDecimalField(AmountPledgeOld);
    InitDecimalField(BalanceMoney);
    InitDecimalField(BalancePledge);
}

void SPositionStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(WAPrice);
    InitDecimalField(VM);
    InitDecimalField(NetVolumeRur);
    InitDecimalField(NetVolumeSteps);
    InitDecimalField(BuySysVolRur);
    InitDecimalField(LastClosePrice);
}

void SRFStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Free_money);
}

void SBrokerMoneyParamsStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Fut_sys_feerate);
    InitDecimalField(Opt_sys_feerate);
    InitDecimalField(Liquidity_ratio);
    InitDecimalField(Spot_sys_feerate);
    InitDecimalField(Pair_spot_sys_feerate);
    InitDecimalField(REPO_sys_feerate);
    InitDecimalField(REPO_spot_sys_feerate);
}

void SClientMoneyParamsStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(clgo_coeff);
}

void SOptFeeStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Buy);
    InitDecimalField(Sell);
    InitDecimalField(BuyReserveDiscount);
    InitDecimalField(SellReserveDiscount);
    InitDecimalField(BuyReserve);
    InitDecimalField(SellReserve);
}

void SOptFeeType3ReserveStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Buy);
    InitDecimalField(Sell);
    InitDecimalField(BuyReserveDiscount);
    InitDecimalField(SellReserveDiscount);
    InitDecimalField(BuyReserve);
    InitDecimalField(SellReserve);
}

void SOrderStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
}

void STradeStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
    InitDecimalField(BuyerFee);
    InitDecimalField(SellerFee);
    InitDecimalField(BuyerGO);
    InitDecimalField(SellerGO);
}

void SOrdersLogStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
    InitDecimalField(DealPrice);
}

void SREPOOrdersLogStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
    InitDecimalField(Rate);
    InitDecimalField(Swap);
    InitDecimalField(DealPrice);
}

void SREPOTradeStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
    InitDecimalField(BuyerGO);
    InitDecimalField(SellerGO);
    InitDecimalField(Rate);
    InitDecimalField(Swap);
    InitDecimalField(SumReturn);
}

void SREPOOrderStruct::Clear()
{
    ZeroRecordBytes(this, sizeof(*this));
    InitDecimalField(Price);
    InitDecimalField(Rate);
    InitDecimalField(Swap);
}
