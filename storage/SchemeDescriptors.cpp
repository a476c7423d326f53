// The static descriptors of schemes "tq4db" and "tq4db_ex1", the table
// description "REPOOrder", the storage-type setters and the scheme builders.
#include "storage/SchemeDescriptors.h"

#include <cstring>
#include <iterator>

namespace
{

// Table sections: field entries in record order, index entries in index-number
// order, then the two storage settings. Index 0 is always the unique index on
// replID and index 1 the unique index on replRev.

SchemeEntry g_GOCalcOrder[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "ClientID,i8"},
    {"field", "Direction,u1"},
    {"field", "Isin,i4"},
    {"field", "Quantity,i4"},
    {"field", "Price,d16.5"},
    {"index", "IDXGOCalcOrder_ID_U,unique,replID"},
    {"index", "IDXGOCalcOrder_REV_U,unique,replRev"},
    {"index", "IDXGOCalcOrder_ClientIDDirIsinPrice,unique,ClientID,Direction,Isin,Price,asc"},
    {"index", "IDXGOCalcOrder_ClientIDIsin,ClientID,Isin"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_MoneyCalcOrder[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Client,c7"},
    {"field", "ClientID,i8"},
    {"field", "Direction,u1"},
    {"field", "Isin,i4"},
    {"field", "Quantity,i4"},
    {"field", "Price,d16.5"},
    {"field", "Status,u4"},
    {"index", "IDXMoneyCalcOrder_ID_U,unique,replID"},
    {"index", "IDXMoneyCalcOrder_REV_U,unique,replRev"},
    {"index", "IDXMoneyCalcOrder_ClientIDIsin,ClientID,Isin"},
    {"index", "IDXMoneyCalcOrder_ClientIDDirIsinPrice,ClientID,Direction,Isin,Price,asc"},
    {"index", "IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus,unique,ClientID,Isin,Direction,Price,asc,Status"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_BaseContract[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c25"},
    {"field", "CodeMCS,c25"},
    {"field", "VolatNum,u1"},
    {"field", "PointsNum,u1"},
    {"field", "SubRiskStep,f"},
    {"field", "Is_pct,i1"},
    {"field", "HasOptions,i1"},
    {"field", "Rate,d16.5"},
    {"field", "Fut_nosys_feerate,d16.5"},
    {"field", "Opt_nosys_feerate,d16.5"},
    {"field", "Exp_feerate,d26.2"},
    {"field", "Spot_nosys_feerate,d16.5"},
    {"field", "Spot_internal_nosys_feerate,d16.5"},
    {"field", "REPO_nosys_feerate,d16.5"},
    {"field", "REPO_spot_nosys_feerate,d16.5"},
    {"field", "REPO_spot_internal_nosys_feerate,d16.5"},
    {"field", "CurrVolat,d16.5"},
    {"field", "IsUSDContract,u1"},
    {"field", "USDRateCurvatureRadius,f"},
    {"field", "ShortOptionMinimumCharge,f"},
    {"field", "EdgeCoeff,f"},
    {"field", "Pair_spot_nosys_feerate,d16.5"},
    {"field", "Pair_spot_internal_nosys_feerate,d16.5"},
    {"field", "BigQuantity,i8"},
    {"field", "BigNoSysFeerate,d16.5"},
    {"index", "IDXBaseContract_ID_U,unique,replID"},
    {"index", "IDXBaseContract_REV_U,unique,replRev"},
    {"index", "IDXBaseContract_Code,unique,Code"},
    {"index", "IDXBaseContract_CodeMCS,CodeMCS"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_Futures[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c25"},
    {"field", "Isin,i4"},
    {"field", "CodeBC,c25"},
    {"field", "Limit,f"},
    {"field", "CalcFutPrice,d16.5"},
    {"field", "SpreadAspect,u1"},
    {"field", "SubRisk,u1"},
    {"field", "MinStepPrice,f"},
    {"field", "BaseGO,d26.2"},
    {"field", "ExpiredDate,t"},
    {"field", "Days_to_exp,i4"},
    {"field", "Spot,u1"},
    {"field", "RealCalcPrice,d16.5"},
    {"field", "MinStep,f"},
    {"field", "OpenPrice,d16.5"},
    {"field", "RealCalcPrice_LimitUp,d16.5"},
    {"field", "RealCalcPrice_LimitDown,d16.5"},
    {"field", "Lot,i4"},
    {"field", "Attribute,u4"},
    {"index", "IDXFutures_ID_U,unique,replID"},
    {"index", "IDXFutures_REV_U,unique,replRev"},
    {"index", "IDXFutures_Code,unique,Code"},
    {"index", "IDXFutures_Isin,unique,Isin"},
    {"index", "IDXFutures_CodeBC,CodeBC"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_VirtFutures[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c25"},
    {"field", "CodeRF,c25"},
    {"field", "NetPositive,u1"},
    {"field", "VolatRange,f"},
    {"field", "SqrtT,f"},
    {"field", "MaxAddRisk,f"},
    {"field", "A,f"},
    {"field", "B,f"},
    {"field", "C,f"},
    {"field", "D,f"},
    {"field", "E,f"},
    {"field", "ExpiredDate,t"},
    {"field", "FuturesType,u1"},
    {"field", "Days_to_exp,i4"},
    {"field", "UseNullVolat,i1"},
    {"field", "S,f"},
    {"index", "IDXVirtFutures_ID_U,unique,replID"},
    {"index", "IDXVirtFutures_REV_U,unique,replRev"},
    {"index", "IDXVirtFutures_Code,unique,Code"},
    {"index", "IDXVirtFutures_CodeRF,CodeRF"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_Option[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c25"},
    {"field", "Isin,i4"},
    {"field", "CodeVF,c25"},
    {"field", "Strike,d16.5"},
    {"field", "OptType,u1"},
    {"field", "CalcOptPrice,d16.5"},
    {"field", "BaseGOSell,d26.2"},
    {"field", "SynthBaseGO,d26.2"},
    {"field", "BaseGOBuy,d26.2"},
    {"index", "IDXOption_ID_U,unique,replID"},
    {"index", "IDXOption_REV_U,unique,replRev"},
    {"index", "IDXOption_Code,unique,Code"},
    {"index", "IDXOption_Isin,unique,Isin"},
    {"index", "IDXOption_CodeVF,CodeVF"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_OptionRisk[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c25"},
    {"field", "Curve,u1"},
    {"field", "Count,u1"},
    {"field", "SubPointsCount,u1"},
    {"field", "NULLRisk,f"},
    {"field", "LoOverRisk,f"},
    {"field", "HiOverRisk,f"},
    {"field", "NULLTPrice,f"},
    {"field", "LoOverTPrice,f"},
    {"field", "HiOverTPrice,f"},
    {"index", "IDXOptionRisk_ID_U,unique,replID"},
    {"index", "IDXOptionRisk_REV_U,unique,replRev"},
    {"index", "IDXOptionRisk_Code,Code"},
    {"index", "IDXOptionRisk_CodeCurve,Code,Curve"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_PartRisk[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OwnerID,i8"},
    {"field", "Instr,c25"},
    {"field", "Curve,u1"},
    {"field", "Count,u1"},
    {"field", "SubPointsCount,u1"},
    {"field", "NULLRisk,f"},
    {"field", "LoOverRiskSum,f"},
    {"field", "HiOverRiskSum,f"},
    {"field", "LoOverRiskFut,f"},
    {"field", "HiOverRiskFut,f"},
    {"field", "LoOverRiskOpt,f"},
    {"field", "HiOverRiskOpt,f"},
    {"field", "LoEdgeFutRiskCover,f"},
    {"field", "HiEdgeFutRiskCover,f"},
    {"field", "UpRisk,f"},
    {"field", "DownRisk,f"},
    {"field", "PremiumOrdReserv,f"},
    {"field", "PremiumOrdReservUSD,f"},
    {"field", "NegVMReserv,f"},
    {"field", "NegVMReservUSD,f"},
    {"index", "IDXPartRisk_ID_U,unique,replID"},
    {"index", "IDXPartRisk_REV_U,unique,replRev"},
    {"index", "IDXPartRisk_Instr,Instr"},
    {"index", "IDXPartRisk_OwnerIDInstrCurve,OwnerID,Instr,Curve"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Risk[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OwnerID,i8"},
    {"field", "RowNum,u1"},
    {"field", "Type,u1"},
    {"field", "Risk,b320"},
    {"index", "IDXRisk_ID_U,unique,replID"},
    {"index", "IDXRisk_REV_U,unique,replRev"},
    {"index", "IDXRisk_OwnerID,OwnerID"},
    {"index", "IDXRisk_OwnerIDTypeRowNum,OwnerID,Type,RowNum"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_PartGO[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "PartID,i8"},
    {"field", "Instr,c25"},
    {"field", "GO,f"},
    {"field", "RezervOrdPrem,f"},
    {"field", "RezervOrdPremUSD,f"},
    {"field", "RezervOrdVM,f"},
    {"field", "RezervOrdVMUSD,f"},
    {"index", "IDXPartGO_ID_U,unique,replID"},
    {"index", "IDXPartGO_REV_U,unique,replRev"},
    {"index", "IDXPartGO_Instr,Instr"},
    {"index", "IDXPartGO_PartIDInstr,PartID,Instr"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Part[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Firm,c7"},
    {"field", "Code,c7"},
    {"field", "FirmID,i8"},
    {"field", "RF_id,i8"},
    {"field", "clgo_ratio,d16.5"},
    {"field", "liquidity_ratio,d16.5"},
    {"field", "Need_calcGo,i1"},
    {"field", "Free_money,d26.2"},
    {"field", "Blocked_money,d26.2"},
    {"field", "PossibleBlockedGO,f"},
    {"field", "Free_pledge,d26.2"},
    {"field", "Blocked_pledge,d26.2"},
    {"field", "PossibleBlockedPledge,f"},
    {"field", "Premium,d26.2"},
    {"field", "PremiumUSD,d26.2"},
    {"field", "VM,d26.5"},
    {"field", "VMUSD,d26.5"},
    {"field", "Reserve_VM,d26.2"},
    {"field", "prclVM,d26.2"},
    {"field", "prclVMUSD,d26.2"},
    {"field", "Fee,d26.2"},
    {"field", "Reserve_fee,d26.2"},
    {"field", "Amount_money,d26.2"},
    {"field", "Amount_pledge,d26.2"},
    {"field", "Inn,c50"},
    {"field", "BuySpotLimit,d26.2"},
    {"field", "UsedBuySpotLimit,d26.2"},
    {"field", "No_FutDiscount,u1"},
    {"field", "MevoCode,c7"},
    {"field", "PremiumOrdReserv,f"},
    {"field", "PremiumOrdReservUSD,f"},
    {"field", "NegVMReserv,f"},
    {"field", "NegVMReservUSD,f"},
    {"field", "AmountMoneyOld,d26.2"},
    {"field", "AmountPledgeOld,d26.2"},
    {"field", "AutoUpdateLimit,u1"},
    {"field", "AutoUpdateSpotLimit,u1"},
    {"field", "NoDelivery,u1"},
    {"field", "BalanceMoney,d26.2"},
    {"field", "BalancePledge,d26.2"},
    {"field", "Status,i4"},
    {"field", "Time,t"},
    {"index", "IDXPart_ID_U,unique,replID"},
    {"index", "IDXPart_REV_U,unique,replRev"},
    {"index", "IDXPart_Code,unique,Code"},
    {"index", "IDXPart_FirmID,FirmID"},
    {"index", "IDXPart_FirmCode,Firm,Code"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_Position[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Code,c7"},
    {"field", "ClientID,i8"},
    {"field", "FirmID,i8"},
    {"field", "Instr,c25"},
    {"field", "Isin,i4"},
    {"field", "BCID,i8"},
    {"field", "FID,i8"},
    {"field", "VFID,i8"},
    {"field", "Quantity,i4"},
    {"field", "OptType,u1"},
    {"field", "BuyingOrdNum,i4"},
    {"field", "SellingOrdNum,i4"},
    {"field", "WAPrice,d16.5"},
    {"field", "OpenQuantity,i4"},
    {"field", "Buy_quantity,i4"},
    {"field", "Sell_quantity,i4"},
    {"field", "Ref_buy_quantity,i4"},
    {"field", "Ref_sell_quantity,i4"},
    {"field", "Buy_sys_quantity,i4"},
    {"field", "Sell_sys_quantity,i4"},
    {"field", "BuySysOrdNum,i4"},
    {"field", "SellSysOrdNum,i4"},
    {"field", "VM,d26.5"},
    {"field", "VMOrdReservSteps,f"},
    {"field", "PremiumSteps,f"},
    {"field", "PremiumMoney,f"},
    {"field", "Premium,f"},
    {"field", "NetVolumeRur,d26.5"},
    {"field", "NetVolumeSteps,d26.5"},
    {"field", "Spot,u1"},
    {"field", "BuySysVolRur,d26.5"},
    {"field", "LastDealID,i8"},
    {"field", "LastClosePrice,d16.5"},
    {"field", "NumCloseOrder,i4"},
    {"field", "NumNegVMCloseOrder,i4"},
    {"field", "NegVMReserve,f"},
    {"field", "LastOrderCloseQuantity,i4"},
    {"field", "ActiveOrderCount,i4"},
    {"index", "IDXPosition_ID_U,unique,replID"},
    {"index", "IDXPosition_REV_U,unique,replRev"},
    {"index", "IDXPosition_Instr,Instr"},
    {"index", "IDXPosition_Code_Instr,Instr,Code"},
    {"index", "IDXPosition_ClientID_FirmID,FID,ClientID"},
    {"index", "IDXPosition_ClientID_Instr,Instr,ClientID"},
    {"index", "IDXPosition_ClientID_Isin,Isin,ClientID"},
    {"index", "IDXPosition_ClientID,ClientID"},
    {"index", "IDXPosition_ClientID_BCID_Spot,ClientID,BCID,Spot"},
    {"index", "IDXPosition_FirmID_BCID_Spot,FirmID,BCID,Spot"},
    {"index", "IDXPosition_ClientID_Spot,ClientID,Spot"},
    {"index", "IDXPosition_FirmID_Spot,FirmID,Spot"},
    {"index", "IDXPosition_LastDealID_desc,LastDealID,desc"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_RF[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "RF_code,c7"},
    {"field", "Free_money,d26.2"},
    {"index", "IDXRF_ID_U,unique,replID"},
    {"index", "IDXRF_REV_U,unique,replRev"},
    {"index", "IDXRF_RF_code,RF_code"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_BrokerMoneyParams[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Firm_code,c7"},
    {"field", "Firm_id,i8"},
    {"field", "BaseContract_Code,c25"},
    {"field", "BaseContract_id,i8"},
    {"field", "Fut_fee_type,i4"},
    {"field", "Opt_fee_type,i4"},
    {"field", "Fut_sys_feerate,d16.5"},
    {"field", "Opt_sys_feerate,d16.5"},
    {"field", "Liquidity_ratio,d16.5"},
    {"field", "Spot_sys_feerate,d16.5"},
    {"field", "Pair_spot_sys_feerate,d16.5"},
    {"field", "SellSpotLimit,i4"},
    {"field", "UsedSellSpotLimit,i4"},
    {"field", "REPO_sys_feerate,d16.5"},
    {"field", "REPO_spot_sys_feerate,d16.5"},
    {"field", "NoDelivery,u1"},
    {"index", "IDXBrokerMoneyParams_ID_U,unique,replID"},
    {"index", "IDXBrokerMoneyParams_REV_U,unique,replRev"},
    {"index", "IDXBrokerMoneyParams_FirmBaseContract,unique,Firm_code,BaseContract_Code"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_ClientMoneyParams[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Client_code,c7"},
    {"field", "Client_id,i8"},
    {"field", "BaseContract_Code,c25"},
    {"field", "BaseContract_id,i8"},
    {"field", "clgo_coeff,d16.5"},
    {"field", "SellSpotLimit,i4"},
    {"field", "UsedSellSpotLimit,i4"},
    {"field", "VolDelivery,i4"},
    {"index", "IDXClientMoneyParams_ID_U,unique,replID"},
    {"index", "IDXClientMoneyParams_REV_U,unique,replRev"},
    {"index", "IDXClientMoneyParams_BaseContract_id,BaseContract_id"},
    {"index", "IDXClientMoneyParams_ClientBaseContract_Code,unique,Client_code,BaseContract_Code"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_OptFee[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Client,c7"},
    {"field", "Instr,c25"},
    {"field", "Type,i4"},
    {"field", "Buy,d26.2"},
    {"field", "Sell,d26.2"},
    {"field", "BuyReserveDiscount,d16.5"},
    {"field", "SellReserveDiscount,d16.5"},
    {"field", "BuyReserve,d16.5"},
    {"field", "SellReserve,d16.5"},
    {"index", "IDXOptFee_ID_U,unique,replID"},
    {"index", "IDXOptFee_REV_U,unique,replRev"},
    {"index", "IDXOptFee_Client,Client"},
    {"index", "IDXOptFee_ClientInstrType,Client,Instr,Type"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_OptFeeType3Reserve[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Client,c7"},
    {"field", "Instr,c25"},
    {"field", "Buy,d26.2"},
    {"field", "Sell,d26.2"},
    {"field", "BuyReserveDiscount,d16.5"},
    {"field", "SellReserveDiscount,d16.5"},
    {"field", "BuyReserve,d16.5"},
    {"field", "SellReserve,d16.5"},
    {"index", "IDXOptFeeType3Reserve_ID_U,unique,replID"},
    {"index", "IDXOptFeeType3Reserve_REV_U,unique,replRev"},
    {"index", "IDXOptFeeType3Reserve_Client,Client"},
    {"index", "IDXOptFeeType3Reserve_ClientInstr,Client,Instr"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_TodaLaVida[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Instr,c25"},
    {"field", "Changed,t"},
    {"index", "IDXTodaLaVida_ID_U,unique,replID"},
    {"index", "IDXTodaLaVida_REV_U,unique,replRev"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_SynchroEvent[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "type,i4"},
    {"field", "event_id,i8"},
    {"field", "sess_id,i4"},
    {"field", "message,c64"},
    {"index", "IDXSynchroEvent_ID_U,unique,replID"},
    {"index", "IDXSynchroEvent_REV_U,unique,replRev"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Order[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OrdNum,i8"},
    {"field", "Firm,c7"},
    {"field", "FirmID,i8"},
    {"field", "Client,c7"},
    {"field", "ClientMevoCode,c7"},
    {"field", "ClientID,i8"},
    {"field", "Inn,c50"},
    {"field", "Direction,u1"},
    {"field", "Instr,c25"},
    {"field", "BCID,i8"},
    {"field", "FID,i8"},
    {"field", "InitialQuantity,i4"},
    {"field", "Quantity,i4"},
    {"field", "Price,d16.5"},
    {"field", "Type,u1"},
    {"field", "Is_system,i1"},
    {"field", "Login,c20"},
    {"field", "Isin,i4"},
    {"field", "IsGate,i1"},
    {"field", "Comment,c20"},
    {"field", "IsHedge,i1"},
    {"field", "ContraBroker,c7"},
    {"field", "ContraMevoCode,c7"},
    {"field", "ExtId,i4"},
    {"field", "IsTrust,i1"},
    {"field", "DateExp,t"},
    {"field", "IsCheckLimit,i1"},
    {"field", "OrigId,i8"},
    {"field", "SessId,i4"},
    {"field", "Status,u4"},
    {"field", "OptType,u1"},
    {"field", "OrderTime,t"},
    {"index", "IDXOrder_ID_U,unique,replID"},
    {"index", "IDXOrder_REV_U,unique,replRev"},
    {"index", "IDXOrder_OrdNum,unique,OrdNum"},
    {"index", "IDXOrder_ClientIDInstr,ClientID,Instr"},
    {"index", "IDXOrder_ClientIDFID,ClientID,FID"},
    {"index", "IDXOrder_ClientIDBCID,ClientID,BCID"},
    {"index", "IDXOrder_FirmIDInstr,FirmID,Instr"},
    {"index", "IDXOrder_FirmIDFID,FirmID,FID"},
    {"index", "IDXOrder_FirmIDBCID,FirmID,BCID"},
    {"index", "IDXOrder_ClientIDDirInstr,ClientID,Direction,Instr"},
    {"index", "IDXOrder_IsinDirPrice_desc_ID,Isin,Direction,Price,desc,OrdNum"},
    {"index", "IDXOrder_IsinDirPrice_asc_ID,Isin,Direction,Price,asc,OrdNum"},
    {"index", "IDXOrder_FirmIDExtId,FirmID,ExtId"},
    {"index", "IDXOrder_ClientIDExtId,ClientID,ExtId"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Trade[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "TrdDate,t"},
    {"field", "Instr,c25"},
    {"field", "Price,d16.5"},
    {"field", "Quantity,i4"},
    {"field", "BuyerClient,c7"},
    {"field", "BuyerClientMevoCode,c7"},
    {"field", "BuyerClientID,i8"},
    {"field", "SellerClient,c7"},
    {"field", "SellerClientMevoCode,c7"},
    {"field", "SellerClientID,i8"},
    {"field", "TypeSeller,u4"},
    {"field", "TypeBuyer,u4"},
    {"field", "BuyerFee,d26.2"},
    {"field", "SellerFee,d26.2"},
    {"field", "DealId,i8"},
    {"field", "BuyerGO,d26.5"},
    {"field", "SellerGO,d26.5"},
    {"field", "SessId,i4"},
    {"field", "Isin,i4"},
    {"field", "LoginBuyer,c20"},
    {"field", "LoginSeller,c20"},
    {"field", "OrdNumBuyer,i8"},
    {"field", "OrdNumSeller,i8"},
    {"field", "CommentBuyer,c20"},
    {"field", "CommentSeller,c20"},
    {"field", "IsHedgeBuyer,i1"},
    {"field", "IsHedgeSeller,i1"},
    {"field", "ExtIdBuyer,i4"},
    {"field", "ExtIdSeller,i4"},
    {"field", "NoSystem,i1"},
    {"field", "IsTrustBuyer,i1"},
    {"field", "IsTrustSeller,i1"},
    {"field", "OptType,u1"},
    {"field", "Pos,i4"},
    {"field", "REPOId,i8"},
    {"field", "StratDealId,i8"},
    {"field", "Duration,i4"},
    {"index", "IDXTrade_ID_U,unique,replID"},
    {"index", "IDXTrade_REV_U,unique,replRev"},
    {"index", "IDXTrade_InstrBuyerIDSellerID,Instr,BuyerClientID,SellerClientID"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Pos[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Isin,i4"},
    {"field", "Pos,i4"},
    {"index", "IDXPos_ID_U,unique,replID"},
    {"index", "IDXPos_REV_U,unique,replRev"},
    {"index", "IDXPos_Isin,unique,Isin"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_OrdersLog[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OrdersLogRecID,i8"},
    {"field", "OrdNum,i8"},
    {"field", "OrderTime,t"},
    {"field", "State,i1"},
    {"field", "SessId,i4"},
    {"field", "Login,c20"},
    {"field", "Client,c7"},
    {"field", "Isin,i4"},
    {"field", "Direction,u1"},
    {"field", "Quantity,i4"},
    {"field", "RemainQuantity,i4"},
    {"field", "Price,d16.5"},
    {"field", "IsGate,i1"},
    {"field", "Comment,c20"},
    {"field", "IsHedge,i1"},
    {"field", "ContraMevoCode,c7"},
    {"field", "ExtId,i4"},
    {"field", "IsTrust,i1"},
    {"field", "Status,u4"},
    {"field", "DateExp,t"},
    {"field", "OrigId,i8"},
    {"field", "Inn,c50"},
    {"field", "ContraCode,c7"},
    {"field", "OptType,u1"},
    {"field", "IsCheckLimit,i1"},
    {"field", "Type,u1"},
    {"field", "ClientMevoCode,c7"},
    {"field", "DealId,i8"},
    {"field", "DealPrice,d16.5"},
    {"field", "LocalStamp,t"},
    {"index", "IDXOrdersLog_ID_U,unique,replID"},
    {"index", "IDXOrdersLog_REV_U,unique,replRev"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_REPOOrdersLog[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OrdersLogRecID,i8"},
    {"field", "OrdNum,i8"},
    {"field", "OrderTime,t"},
    {"field", "State,i1"},
    {"field", "SessId,i4"},
    {"field", "Login,c20"},
    {"field", "Client,c7"},
    {"field", "Isin,i4"},
    {"field", "Direction,u1"},
    {"field", "Quantity,i4"},
    {"field", "RemainQuantity,i4"},
    {"field", "Price,d16.5"},
    {"field", "IsGate,i1"},
    {"field", "Comment,c20"},
    {"field", "IsHedge,i1"},
    {"field", "ContraMevoCode,c7"},
    {"field", "ExtId,i4"},
    {"field", "IsTrust,i1"},
    {"field", "Status,u4"},
    {"field", "DateExp,t"},
    {"field", "OrigId,i8"},
    {"field", "Inn,c50"},
    {"field", "ContraCode,c7"},
    {"field", "OptType,u1"},
    {"field", "IsCheckLimit,i1"},
    {"field", "Type,u1"},
    {"field", "Rate,d16.5"},
    {"field", "IsinBack,i4"},
    {"field", "Duration,i4"},
    {"field", "Swap,d16.5"},
    {"field", "IsinREPO,i4"},
    {"field", "ClientMevoCode,c7"},
    {"field", "DealId,i8"},
    {"field", "DealPrice,d16.5"},
    {"field", "StratIsin,i4"},
    {"field", "LocalStamp,t"},
    {"index", "IDXREPOOrdersLog_ID_U,unique,replID"},
    {"index", "IDXREPOOrdersLog_REV_U,unique,replRev"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_Registry[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Param,i4"},
    {"field", "Value,i8"},
    {"field", "Descr,c40"},
    {"index", "IDXRegistry_ID_U,unique,replID"},
    {"index", "IDXRegistry_REV_U,unique,replRev"},
    {"index", "IDXRegistry_Param,unique,Param"},
    {"cache_type", "WriteBack"},
    {"isamsm_type", "Common"},
    {nullptr, nullptr},
};

SchemeEntry g_HeartBeat[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "Time,t"},
    {"index", "IDXHeartBeat_ID_U,unique,replID"},
    {"index", "IDXHeartBeat_REV_U,unique,replRev"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_REPOTrade[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "TrdDate,t"},
    {"field", "InstrDirect,c25"},
    {"field", "InstrBack,c25"},
    {"field", "Price,d16.5"},
    {"field", "Quantity,i4"},
    {"field", "BuyerClient,c7"},
    {"field", "BuyerClientMevoCode,c7"},
    {"field", "BuyerClientID,i8"},
    {"field", "SellerClient,c7"},
    {"field", "SellerClientMevoCode,c7"},
    {"field", "SellerClientID,i8"},
    {"field", "TypeSeller,u4"},
    {"field", "TypeBuyer,u4"},
    {"field", "DealId,i8"},
    {"field", "BuyerGO,d26.5"},
    {"field", "SellerGO,d26.5"},
    {"field", "SessId,i4"},
    {"field", "IsinDirect,i4"},
    {"field", "IsinBack,i4"},
    {"field", "IsinREPO,i4"},
    {"field", "LoginBuyer,c20"},
    {"field", "LoginSeller,c20"},
    {"field", "OrdNumBuyer,i8"},
    {"field", "OrdNumSeller,i8"},
    {"field", "CommentBuyer,c20"},
    {"field", "CommentSeller,c20"},
    {"field", "IsHedgeBuyer,i1"},
    {"field", "IsHedgeSeller,i1"},
    {"field", "ExtIdBuyer,i4"},
    {"field", "ExtIdSeller,i4"},
    {"field", "NoSystem,i1"},
    {"field", "IsTrustBuyer,i1"},
    {"field", "IsTrustSeller,i1"},
    {"field", "TradeRefDirect,i8"},
    {"field", "TradeRefBack,i8"},
    {"field", "Rate,d16.5"},
    {"field", "Duration,i4"},
    {"field", "Swap,d16.5"},
    {"field", "StratIsin,i4"},
    {"field", "SumReturn,d16.2"},
    {"index", "IDXREPOTrade_ID_U,unique,replID"},
    {"index", "IDXREPOTrade_REV_U,unique,replRev"},
    {"index", "IDXREPOTrade_InstrDirectBuyerIDSellerID,InstrDirect,BuyerClientID,SellerClientID"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_SynchroEventEx1[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "type,i4"},
    {"field", "event_id,i8"},
    {"field", "sess_id,i4"},
    {"field", "message,c64"},
    {"index", "IDXSynchroEventEx1_ID_U,unique,replID"},
    {"index", "IDXSynchroEventEx1_REV_U,unique,replRev"},
    {"cache_type", "NoCache"},
    {"isamsm_type", "WriteOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_REPOOrder[] = {
    {"field", "replID,i8"},
    {"field", "replRev,i8"},
    {"field", "replAct,i8"},
    {"field", "OrdNum,i8"},
    {"field", "Firm,c7"},
    {"field", "FirmID,i8"},
    {"field", "Client,c7"},
    {"field", "ClientMevoCode,c7"},
    {"field", "ClientID,i8"},
    {"field", "Inn,c50"},
    {"field", "Direction,u1"},
    {"field", "Instr,c25"},
    {"field", "BCID,i8"},
    {"field", "FID,i8"},
    {"field", "Quantity,i4"},
    {"field", "Price,d16.5"},
    {"field", "Type,u1"},
    {"field", "Is_system,i1"},
    {"field", "Login,c20"},
    {"field", "Isin,i4"},
    {"field", "IsGate,i1"},
    {"field", "Comment,c20"},
    {"field", "IsHedge,i1"},
    {"field", "ContraBroker,c7"},
    {"field", "ContraMevoCode,c7"},
    {"field", "ExtId,i4"},
    {"field", "IsTrust,i1"},
    {"field", "DateExp,t"},
    {"field", "IsCheckLimit,i1"},
    {"field", "OrigId,i8"},
    {"field", "SessId,i4"},
    {"field", "Status,u4"},
    {"field", "OptType,u1"},
    {"field", "OrderTime,t"},
    {"field", "Rate,d16.5"},
    {"field", "IsinBack,i4"},
    {"field", "REPOType,i2"},
    {"field", "Duration,i4"},
    {"field", "Swap,d16.5"},
    {"field", "InstrBack,c25"},
    {"field", "IsinREPO,i4"},
    {"field", "StratIsin,i4"},
    {"cache_type", "CacheOnly"},
    {"isamsm_type", "MemoryOnly"},
    {nullptr, nullptr},
};

SchemeEntry g_MainTableList[] = {
    {"table", "GOCalcOrder"},
    {"table", "MoneyCalcOrder"},
    {"table", "BaseContract"},
    {"table", "Futures"},
    {"table", "VirtFutures"},
    {"table", "Option"},
    {"table", "OptionRisk"},
    {"table", "PartRisk"},
    {"table", "Risk"},
    {"table", "PartGO"},
    {"table", "Part"},
    {"table", "Position"},
    {"table", "RF"},
    {"table", "BrokerMoneyParams"},
    {"table", "ClientMoneyParams"},
    {"table", "OptFee"},
    {"table", "OptFeeType3Reserve"},
    {"table", "TodaLaVida"},
    {"table", "SynchroEvent"},
    {nullptr, nullptr},
};

SchemeSection g_MainSections[] = {
    {"dbscheme:tq4db", g_MainTableList},
    {"table:tq4db:GOCalcOrder", g_GOCalcOrder},
    {"table:tq4db:MoneyCalcOrder", g_MoneyCalcOrder},
    {"table:tq4db:BaseContract", g_BaseContract},
    {"table:tq4db:Futures", g_Futures},
    {"table:tq4db:VirtFutures", g_VirtFutures},
    {"table:tq4db:Option", g_Option},
    {"table:tq4db:OptionRisk", g_OptionRisk},
    {"table:tq4db:PartRisk", g_PartRisk},
    {"table:tq4db:Risk", g_Risk},
    {"table:tq4db:PartGO", g_PartGO},
    {"table:tq4db:Part", g_Part},
    {"table:tq4db:Position", g_Position},
    {"table:tq4db:RF", g_RF},
    {"table:tq4db:BrokerMoneyParams", g_BrokerMoneyParams},
    {"table:tq4db:ClientMoneyParams", g_ClientMoneyParams},
    {"table:tq4db:OptFee", g_OptFee},
    {"table:tq4db:OptFeeType3Reserve", g_OptFeeType3Reserve},
    {"table:tq4db:TodaLaVida", g_TodaLaVida},
    {"table:tq4db:SynchroEvent", g_SynchroEvent},
    {nullptr, nullptr},
};

SchemeEntry g_Ex1TableList[] = {
    {"table", "Order"},           {"table", "Trade"},    {"table", "Pos"},       {"table", "OrdersLog"},
    {"table", "REPOOrdersLog"},   {"table", "Registry"}, {"table", "HeartBeat"}, {"table", "REPOTrade"},
    {"table", "SynchroEventEx1"}, {nullptr, nullptr},
};

SchemeSection g_Ex1Sections[] = {
    {"dbscheme:tq4db_ex1", g_Ex1TableList},
    {"table:tq4db_ex1:Order", g_Order},
    {"table:tq4db_ex1:Trade", g_Trade},
    {"table:tq4db_ex1:Pos", g_Pos},
    {"table:tq4db_ex1:OrdersLog", g_OrdersLog},
    {"table:tq4db_ex1:REPOOrdersLog", g_REPOOrdersLog},
    {"table:tq4db_ex1:Registry", g_Registry},
    {"table:tq4db_ex1:HeartBeat", g_HeartBeat},
    {"table:tq4db_ex1:REPOTrade", g_REPOTrade},
    {"table:tq4db_ex1:SynchroEventEx1", g_SynchroEventEx1},
    {nullptr, nullptr},
};

SchemeDescriptor g_mainDescriptor = {g_MainSections};
SchemeDescriptor g_ex1Descriptor = {g_Ex1Sections};

// One slot per storage-type setter: the table's entries, its built-in
// settings and the setter's two override buffers (zero at load).
struct StorageTypeSlot
{
    SchemeEntry* entries;
    const char* defaultCacheType;
    const char* defaultIsamsmType;
    char cacheType[kStorageTypeBufferSize];
    char isamsmType[kStorageTypeBufferSize];
};

StorageTypeSlot g_slots[] = {
    {g_GOCalcOrder, "CacheOnly", "MemoryOnly", {}, {}},
    {g_MoneyCalcOrder, "CacheOnly", "MemoryOnly", {}, {}},
    {g_Order, "CacheOnly", "MemoryOnly", {}, {}},
    {g_Trade, "NoCache", "WriteOnly", {}, {}},
    {g_BaseContract, "WriteBack", "Common", {}, {}},
    {g_Pos, "CacheOnly", "MemoryOnly", {}, {}},
    {g_Futures, "WriteBack", "Common", {}, {}},
    {g_VirtFutures, "WriteBack", "Common", {}, {}},
    {g_Option, "WriteBack", "Common", {}, {}},
    {g_OptionRisk, "CacheOnly", "MemoryOnly", {}, {}},
    {g_PartRisk, "CacheOnly", "MemoryOnly", {}, {}},
    {g_Risk, "CacheOnly", "MemoryOnly", {}, {}},
    {g_PartGO, "CacheOnly", "MemoryOnly", {}, {}},
    {g_Part, "CacheOnly", "Common", {}, {}},
    {g_Position, "WriteBack", "Common", {}, {}},
    {g_RF, "CacheOnly", "MemoryOnly", {}, {}},
    {g_BrokerMoneyParams, "CacheOnly", "Common", {}, {}},
    {g_ClientMoneyParams, "CacheOnly", "Common", {}, {}},
    {g_OptFee, "WriteBack", "Common", {}, {}},
    {g_OptFeeType3Reserve, "WriteBack", "Common", {}, {}},
    {g_OrdersLog, "NoCache", "WriteOnly", {}, {}},
    {g_REPOOrdersLog, "NoCache", "WriteOnly", {}, {}},
    {g_Registry, "WriteBack", "Common", {}, {}},
    {g_REPOOrder, "CacheOnly", "MemoryOnly", {}, {}},
    {g_HeartBeat, "NoCache", "WriteOnly", {}, {}},
    {g_REPOTrade, "NoCache", "WriteOnly", {}, {}},
    {g_TodaLaVida, "CacheOnly", "MemoryOnly", {}, {}},
    {g_SynchroEvent, "NoCache", "WriteOnly", {}, {}},
    {g_SynchroEventEx1, "NoCache", "WriteOnly", {}, {}},
};
static_assert(std::size(g_slots) == 29);

SchemeEntry* FindEntry(SchemeEntry* entries, const char* key)
{
    for (SchemeEntry* e = entries; e->key != nullptr || e->value != nullptr; ++e)
        if (e->key != nullptr && std::strcmp(e->key, key) == 0)
            return e;
    return nullptr;
}

// Copies at most kStorageTypeBufferSize - 1 characters of text into the
// buffer and points the entry at it; a longer ini text is cut, never
// overflows.
void Override(SchemeEntry* entries, const char* key, char* buffer, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    const size_t n = strnlen(text, kStorageTypeBufferSize - 1);
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
    if (SchemeEntry* e = FindEntry(entries, key))
        e->value = buffer;
}

void SetStorageTypes(size_t slot, const char* cacheType, const char* isamsmType)
{
    StorageTypeSlot& s = g_slots[slot];
    Override(s.entries, "cache_type", s.cacheType, cacheType);
    Override(s.entries, "isamsm_type", s.isamsmType, isamsmType);
}

} // namespace

const SchemeDescriptor* GetMainSchemeDescriptor()
{
    return &g_mainDescriptor;
}
const SchemeDescriptor* GetEx1SchemeDescriptor()
{
    return &g_ex1Descriptor;
}
const SchemeEntry* GetREPOOrderDescription()
{
    return g_REPOOrder;
}

void ResetStorageTypes()
{
    for (StorageTypeSlot& s : g_slots)
    {
        std::memset(s.cacheType, 0, sizeof(s.cacheType));
        std::memset(s.isamsmType, 0, sizeof(s.isamsmType));
        FindEntry(s.entries, "cache_type")->value = s.defaultCacheType;
        FindEntry(s.entries, "isamsm_type")->value = s.defaultIsamsmType;
    }
}

uint32_t CreateMainScheme(Q9DBScheme** out)
{
    return Q9SchemeCreateSchemeFromStruct(out, &g_mainDescriptor, "tq4db");
}

uint32_t CreateEx1Scheme(Q9DBScheme** out)
{
    return Q9SchemeCreateSchemeFromStruct(out, &g_ex1Descriptor, "tq4db_ex1");
}

void SetGOCalcOrderStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(0, cacheType, isamsmType);
}

void SetMoneyCalcOrderStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(1, cacheType, isamsmType);
}

void SetOrderStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(2, cacheType, isamsmType);
}

void SetTradeStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(3, cacheType, isamsmType);
}

void SetBaseContractStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(4, cacheType, isamsmType);
}

void SetPosStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(5, cacheType, isamsmType);
}

void SetFuturesStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(6, cacheType, isamsmType);
}

void SetVirtFuturesStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(7, cacheType, isamsmType);
}

void SetOptionStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(8, cacheType, isamsmType);
}

void SetOptionRiskStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(9, cacheType, isamsmType);
}

void SetPartRiskStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(10, cacheType, isamsmType);
}

void SetRiskStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(11, cacheType, isamsmType);
}

void SetPartGOStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(12, cacheType, isamsmType);
}

void SetPartStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(13, cacheType, isamsmType);
}

void SetPositionStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(14, cacheType, isamsmType);
}

void SetRFStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(15, cacheType, isamsmType);
}

void SetBrokerMoneyParamsStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(16, cacheType, isamsmType);
}

void SetClientMoneyParamsStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(17, cacheType, isamsmType);
}

void SetOptFeeStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(18, cacheType, isamsmType);
}

void SetOptFeeType3ReserveStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(19, cacheType, isamsmType);
}

void SetOrdersLogStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(20, cacheType, isamsmType);
}

void SetREPOOrdersLogStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(21, cacheType, isamsmType);
}

void SetRegistryStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(22, cacheType, isamsmType);
}

void SetREPOOrderStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(23, cacheType, isamsmType);
}

void SetHeartBeatStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(24, cacheType, isamsmType);
}

void SetREPOTradeStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(25, cacheType, isamsmType);
}

void SetTodaLaVidaStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(26, cacheType, isamsmType);
}

void SetSynchroEventStorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(27, cacheType, isamsmType);
}

void SetSynchroEventEx1StorageTypes(const char* cacheType, const char* isamsmType)
{
    SetStorageTypes(28, cacheType, isamsmType);
}
