// Fixed-layout records of the tables of both schemes, and of the table
// description "REPOOrder" that belongs to no scheme.
//
// The bytes of a record are exactly what the table engine stores, returns and
// compares, so the layout is a storage format. It follows the field entries of
// the table's descriptor (storage/SchemeDescriptors.cpp) by this rule:
//   - the first field starts at offset 0;
//   - every further field starts at the first offset, not below the end of the
//     field before it, that is a multiple of its alignment: min(size, 4) for
//     the integers iN/uN, 4 for f, 2 for t, 1 for cN, dP.S and bN;
//   - the record is padded to a multiple of 4.
// Packing to 4 bytes gives exactly that layout with the member types below;
// the static_asserts at the end pin every offset and size, and a test checks
// the rule against the descriptors.
//
// Construction and Clear zero every byte (padding included) and set each
// decimal field to zero in its own format. Copy and assignment copy all bytes,
// so decimals keep their format and date-times their spare byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/DateTime.h"
#include "platform/q9sys/Q9BCDII.h"

// Raw byte helpers for the records: the records hold class-type members
// (decimals, date-times) but are plain bytes to the storage.
inline void ZeroRecordBytes(void* record, size_t size)
{
    std::memset(record, 0, size);
}
inline void CopyRecordBytes(void* target, const void* source, size_t size)
{
    if (target != source)
        std::memcpy(target, source, size);
}

#pragma pack(push, 4)

// Record of scheme "tq4db", table 0 (56 bytes).
struct SGOCalcOrderStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t ClientID;
    uint8_t Direction;
    int32_t Isin;
    int32_t Quantity;
    Q9BCDIIField<16, 5> Price;

    SGOCalcOrderStruct() { Clear(); }
    SGOCalcOrderStruct(const SGOCalcOrderStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SGOCalcOrderStruct& operator=(const SGOCalcOrderStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 1 (68 bytes).
struct SMoneyCalcOrderStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Client[8];
    int64_t ClientID;
    uint8_t Direction;
    int32_t Isin;
    int32_t Quantity;
    Q9BCDIIField<16, 5> Price;
    uint32_t Status;

    SMoneyCalcOrderStruct() { Clear(); }
    SMoneyCalcOrderStruct(const SMoneyCalcOrderStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SMoneyCalcOrderStruct& operator=(const SMoneyCalcOrderStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 2 (276 bytes).
struct SBaseContractStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[26];
    char CodeMCS[26];
    uint8_t VolatNum;
    uint8_t PointsNum;
    double SubRiskStep;
    int8_t Is_pct;
    int8_t HasOptions;
    Q9BCDIIField<16, 5> Rate;
    Q9BCDIIField<16, 5> Fut_nosys_feerate;
    Q9BCDIIField<16, 5> Opt_nosys_feerate;
    Q9BCDIIField<26, 2> Exp_feerate;
    Q9BCDIIField<16, 5> Spot_nosys_feerate;
    Q9BCDIIField<16, 5> Spot_internal_nosys_feerate;
    Q9BCDIIField<16, 5> REPO_nosys_feerate;
    Q9BCDIIField<16, 5> REPO_spot_nosys_feerate;
    Q9BCDIIField<16, 5> REPO_spot_internal_nosys_feerate;
    Q9BCDIIField<16, 5> CurrVolat;
    uint8_t IsUSDContract;
    double USDRateCurvatureRadius;
    double ShortOptionMinimumCharge;
    double EdgeCoeff;
    Q9BCDIIField<16, 5> Pair_spot_nosys_feerate;
    Q9BCDIIField<16, 5> Pair_spot_internal_nosys_feerate;
    int64_t BigQuantity;
    Q9BCDIIField<16, 5> BigNoSysFeerate;

    SBaseContractStruct() { Clear(); }
    SBaseContractStruct(const SBaseContractStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SBaseContractStruct& operator=(const SBaseContractStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 3 (212 bytes).
struct SFuturesStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[26];
    int32_t Isin;
    char CodeBC[26];
    double Limit;
    Q9BCDIIField<16, 5> CalcFutPrice;
    uint8_t SpreadAspect;
    uint8_t SubRisk;
    double MinStepPrice;
    Q9BCDIIField<26, 2> BaseGO;
    CQ9DateTime ExpiredDate;
    int32_t Days_to_exp;
    uint8_t Spot;
    Q9BCDIIField<16, 5> RealCalcPrice;
    double MinStep;
    Q9BCDIIField<16, 5> OpenPrice;
    Q9BCDIIField<16, 5> RealCalcPrice_LimitUp;
    Q9BCDIIField<16, 5> RealCalcPrice_LimitDown;
    int32_t Lot;
    uint32_t Attribute;

    SFuturesStruct() { Clear(); }
    SFuturesStruct(const SFuturesStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SFuturesStruct& operator=(const SFuturesStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 4 (172 bytes).
struct SVirtFuturesStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[26];
    char CodeRF[26];
    uint8_t NetPositive;
    double VolatRange;
    double SqrtT;
    double MaxAddRisk;
    double A;
    double B;
    double C;
    double D;
    double E;
    CQ9DateTime ExpiredDate;
    uint8_t FuturesType;
    int32_t Days_to_exp;
    int8_t UseNullVolat;
    double S;

    SVirtFuturesStruct() { Clear(); }
    SVirtFuturesStruct(const SVirtFuturesStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SVirtFuturesStruct& operator=(const SVirtFuturesStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db", table 5 (152 bytes).
struct SOptionStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[26];
    int32_t Isin;
    char CodeVF[26];
    Q9BCDIIField<16, 5> Strike;
    uint8_t OptType;
    Q9BCDIIField<16, 5> CalcOptPrice;
    Q9BCDIIField<26, 2> BaseGOSell;
    Q9BCDIIField<26, 2> SynthBaseGO;
    Q9BCDIIField<26, 2> BaseGOBuy;

    SOptionStruct() { Clear(); }
    SOptionStruct(const SOptionStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOptionStruct& operator=(const SOptionStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 6 (104 bytes).
struct SOptionRiskStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[26];
    uint8_t Curve;
    uint8_t Count;
    uint8_t SubPointsCount;
    double NULLRisk;
    double LoOverRisk;
    double HiOverRisk;
    double NULLTPrice;
    double LoOverTPrice;
    double HiOverTPrice;

    SOptionRiskStruct() { Clear(); }
    SOptionRiskStruct(const SOptionRiskStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOptionRiskStruct& operator=(const SOptionRiskStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db", table 7 (184 bytes).
struct SPartRiskStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OwnerID;
    char Instr[26];
    uint8_t Curve;
    uint8_t Count;
    uint8_t SubPointsCount;
    double NULLRisk;
    double LoOverRiskSum;
    double HiOverRiskSum;
    double LoOverRiskFut;
    double HiOverRiskFut;
    double LoOverRiskOpt;
    double HiOverRiskOpt;
    double LoEdgeFutRiskCover;
    double HiEdgeFutRiskCover;
    double UpRisk;
    double DownRisk;
    double PremiumOrdReserv;
    double PremiumOrdReservUSD;
    double NegVMReserv;
    double NegVMReservUSD;

    SPartRiskStruct() { Clear(); }
    SPartRiskStruct(const SPartRiskStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SPartRiskStruct& operator=(const SPartRiskStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db", table 8 (356 bytes).
struct SRiskStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OwnerID;
    uint8_t RowNum;
    uint8_t Type;
    uint8_t Risk[320];

    SRiskStruct() { Clear(); }
    SRiskStruct(const SRiskStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SRiskStruct& operator=(const SRiskStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }

    // The 40 doubles of Risk stand at offset 34, not aligned to 8: read and
    // write them by value only.
    double GetRiskValue(size_t i) const
    {
        double v;
        std::memcpy(&v, Risk + i * sizeof(double), sizeof(v));
        return v;
    }
    void SetRiskValue(size_t i, double v) { std::memcpy(Risk + i * sizeof(double), &v, sizeof(v)); }
};

// Record of scheme "tq4db", table 9 (100 bytes).
struct SPartGOStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t PartID;
    char Instr[26];
    double GO;
    double RezervOrdPrem;
    double RezervOrdPremUSD;
    double RezervOrdVM;
    double RezervOrdVMUSD;

    SPartGOStruct() { Clear(); }
    SPartGOStruct(const SPartGOStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SPartGOStruct& operator=(const SPartGOStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db", table 10 (532 bytes).
struct SPartStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Firm[8];
    char Code[8];
    int64_t FirmID;
    int64_t RF_id;
    Q9BCDIIField<16, 5> clgo_ratio;
    Q9BCDIIField<16, 5> liquidity_ratio;
    int8_t Need_calcGo;
    Q9BCDIIField<26, 2> Free_money;
    Q9BCDIIField<26, 2> Blocked_money;
    double PossibleBlockedGO;
    Q9BCDIIField<26, 2> Free_pledge;
    Q9BCDIIField<26, 2> Blocked_pledge;
    double PossibleBlockedPledge;
    Q9BCDIIField<26, 2> Premium;
    Q9BCDIIField<26, 2> PremiumUSD;
    Q9BCDIIField<26, 5> VM;
    Q9BCDIIField<26, 5> VMUSD;
    Q9BCDIIField<26, 2> Reserve_VM;
    Q9BCDIIField<26, 2> prclVM;
    Q9BCDIIField<26, 2> prclVMUSD;
    Q9BCDIIField<26, 2> Fee;
    Q9BCDIIField<26, 2> Reserve_fee;
    Q9BCDIIField<26, 2> Amount_money;
    Q9BCDIIField<26, 2> Amount_pledge;
    char Inn[51];
    Q9BCDIIField<26, 2> BuySpotLimit;
    Q9BCDIIField<26, 2> UsedBuySpotLimit;
    uint8_t No_FutDiscount;
    char MevoCode[8];
    double PremiumOrdReserv;
    double PremiumOrdReservUSD;
    double NegVMReserv;
    double NegVMReservUSD;
    Q9BCDIIField<26, 2> AmountMoneyOld;
    Q9BCDIIField<26, 2> AmountPledgeOld;
    uint8_t AutoUpdateLimit;
    uint8_t AutoUpdateSpotLimit;
    uint8_t NoDelivery;
    Q9BCDIIField<26, 2> BalanceMoney;
    Q9BCDIIField<26, 2> BalancePledge;
    int32_t Status;
    CQ9DateTime Time;

    SPartStruct() { Clear(); }
    SPartStruct(const SPartStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SPartStruct& operator=(const SPartStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 11 (312 bytes).
struct SPositionStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Code[8];
    int64_t ClientID;
    int64_t FirmID;
    char Instr[26];
    int32_t Isin;
    int64_t BCID;
    int64_t FID;
    int64_t VFID;
    int32_t Quantity;
    uint8_t OptType;
    int32_t BuyingOrdNum;
    int32_t SellingOrdNum;
    Q9BCDIIField<16, 5> WAPrice;
    int32_t OpenQuantity;
    int32_t Buy_quantity;
    int32_t Sell_quantity;
    int32_t Ref_buy_quantity;
    int32_t Ref_sell_quantity;
    int32_t Buy_sys_quantity;
    int32_t Sell_sys_quantity;
    int32_t BuySysOrdNum;
    int32_t SellSysOrdNum;
    Q9BCDIIField<26, 5> VM;
    double VMOrdReservSteps;
    double PremiumSteps;
    double PremiumMoney;
    double Premium;
    Q9BCDIIField<26, 5> NetVolumeRur;
    Q9BCDIIField<26, 5> NetVolumeSteps;
    uint8_t Spot;
    Q9BCDIIField<26, 5> BuySysVolRur;
    int64_t LastDealID;
    Q9BCDIIField<16, 5> LastClosePrice;
    int32_t NumCloseOrder;
    int32_t NumNegVMCloseOrder;
    double NegVMReserve;
    int32_t LastOrderCloseQuantity;
    int32_t ActiveOrderCount;

    SPositionStruct() { Clear(); }
    SPositionStruct(const SPositionStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SPositionStruct& operator=(const SPositionStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 12 (48 bytes).
struct SRFStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char RF_code[8];
    Q9BCDIIField<26, 2> Free_money;

    SRFStruct() { Clear(); }
    SRFStruct(const SRFStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SRFStruct& operator=(const SRFStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 13 (172 bytes).
struct SBrokerMoneyParamsStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Firm_code[8];
    int64_t Firm_id;
    char BaseContract_Code[26];
    int64_t BaseContract_id;
    int32_t Fut_fee_type;
    int32_t Opt_fee_type;
    Q9BCDIIField<16, 5> Fut_sys_feerate;
    Q9BCDIIField<16, 5> Opt_sys_feerate;
    Q9BCDIIField<16, 5> Liquidity_ratio;
    Q9BCDIIField<16, 5> Spot_sys_feerate;
    Q9BCDIIField<16, 5> Pair_spot_sys_feerate;
    int32_t SellSpotLimit;
    int32_t UsedSellSpotLimit;
    Q9BCDIIField<16, 5> REPO_sys_feerate;
    Q9BCDIIField<16, 5> REPO_spot_sys_feerate;
    uint8_t NoDelivery;

    SBrokerMoneyParamsStruct() { Clear(); }
    SBrokerMoneyParamsStruct(const SBrokerMoneyParamsStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SBrokerMoneyParamsStruct& operator=(const SBrokerMoneyParamsStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 14 (100 bytes).
struct SClientMoneyParamsStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Client_code[8];
    int64_t Client_id;
    char BaseContract_Code[26];
    int64_t BaseContract_id;
    Q9BCDIIField<16, 5> clgo_coeff;
    int32_t SellSpotLimit;
    int32_t UsedSellSpotLimit;
    int32_t VolDelivery;

    SClientMoneyParamsStruct() { Clear(); }
    SClientMoneyParamsStruct(const SClientMoneyParamsStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SClientMoneyParamsStruct& operator=(const SClientMoneyParamsStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 15 (140 bytes).
struct SOptFeeStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Client[8];
    char Instr[26];
    int32_t Type;
    Q9BCDIIField<26, 2> Buy;
    Q9BCDIIField<26, 2> Sell;
    Q9BCDIIField<16, 5> BuyReserveDiscount;
    Q9BCDIIField<16, 5> SellReserveDiscount;
    Q9BCDIIField<16, 5> BuyReserve;
    Q9BCDIIField<16, 5> SellReserve;

    SOptFeeStruct() { Clear(); }
    SOptFeeStruct(const SOptFeeStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOptFeeStruct& operator=(const SOptFeeStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 16 (132 bytes).
struct SOptFeeType3ReserveStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Client[8];
    char Instr[26];
    Q9BCDIIField<26, 2> Buy;
    Q9BCDIIField<26, 2> Sell;
    Q9BCDIIField<16, 5> BuyReserveDiscount;
    Q9BCDIIField<16, 5> SellReserveDiscount;
    Q9BCDIIField<16, 5> BuyReserve;
    Q9BCDIIField<16, 5> SellReserve;

    SOptFeeType3ReserveStruct() { Clear(); }
    SOptFeeType3ReserveStruct(const SOptFeeType3ReserveStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOptFeeType3ReserveStruct& operator=(const SOptFeeType3ReserveStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db", table 17 (60 bytes).
struct STodaLaVidaStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    char Instr[26];
    CQ9DateTime Changed;

    STodaLaVidaStruct() { Clear(); }
    STodaLaVidaStruct(const STodaLaVidaStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    STodaLaVidaStruct& operator=(const STodaLaVidaStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db", table 18 (108 bytes).
struct SSynchroEventStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int32_t type;
    int64_t event_id;
    int32_t sess_id;
    char message[65];

    SSynchroEventStruct() { Clear(); }
    SSynchroEventStruct(const SSynchroEventStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SSynchroEventStruct& operator=(const SSynchroEventStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db_ex1", table 0 (304 bytes).
struct SOrderStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OrdNum;
    char Firm[8];
    int64_t FirmID;
    char Client[8];
    char ClientMevoCode[8];
    int64_t ClientID;
    char Inn[51];
    uint8_t Direction;
    char Instr[26];
    int64_t BCID;
    int64_t FID;
    int32_t InitialQuantity;
    int32_t Quantity;
    Q9BCDIIField<16, 5> Price;
    uint8_t Type;
    int8_t Is_system;
    char Login[21];
    int32_t Isin;
    int8_t IsGate;
    char Comment[21];
    int8_t IsHedge;
    char ContraBroker[8];
    char ContraMevoCode[8];
    int32_t ExtId;
    int8_t IsTrust;
    CQ9DateTime DateExp;
    int8_t IsCheckLimit;
    int64_t OrigId;
    int32_t SessId;
    uint32_t Status;
    uint8_t OptType;
    CQ9DateTime OrderTime;

    SOrderStruct() { Clear(); }
    SOrderStruct(const SOrderStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOrderStruct& operator=(const SOrderStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db_ex1", table 1 (352 bytes).
struct STradeStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    CQ9DateTime TrdDate;
    char Instr[26];
    Q9BCDIIField<16, 5> Price;
    int32_t Quantity;
    char BuyerClient[8];
    char BuyerClientMevoCode[8];
    int64_t BuyerClientID;
    char SellerClient[8];
    char SellerClientMevoCode[8];
    int64_t SellerClientID;
    uint32_t TypeSeller;
    uint32_t TypeBuyer;
    Q9BCDIIField<26, 2> BuyerFee;
    Q9BCDIIField<26, 2> SellerFee;
    int64_t DealId;
    Q9BCDIIField<26, 5> BuyerGO;
    Q9BCDIIField<26, 5> SellerGO;
    int32_t SessId;
    int32_t Isin;
    char LoginBuyer[21];
    char LoginSeller[21];
    int64_t OrdNumBuyer;
    int64_t OrdNumSeller;
    char CommentBuyer[21];
    char CommentSeller[21];
    int8_t IsHedgeBuyer;
    int8_t IsHedgeSeller;
    int32_t ExtIdBuyer;
    int32_t ExtIdSeller;
    int8_t NoSystem;
    int8_t IsTrustBuyer;
    int8_t IsTrustSeller;
    uint8_t OptType;
    int32_t Pos;
    int64_t REPOId;
    int64_t StratDealId;
    int32_t Duration;

    STradeStruct() { Clear(); }
    STradeStruct(const STradeStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    STradeStruct& operator=(const STradeStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db_ex1", table 2 (32 bytes).
struct SPosStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int32_t Isin;
    int32_t Pos;

    SPosStruct() { Clear(); }
    SPosStruct(const SPosStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SPosStruct& operator=(const SPosStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db_ex1", table 3 (284 bytes).
struct SOrdersLogStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OrdersLogRecID;
    int64_t OrdNum;
    CQ9DateTime OrderTime;
    int8_t State;
    int32_t SessId;
    char Login[21];
    char Client[8];
    int32_t Isin;
    uint8_t Direction;
    int32_t Quantity;
    int32_t RemainQuantity;
    Q9BCDIIField<16, 5> Price;
    int8_t IsGate;
    char Comment[21];
    int8_t IsHedge;
    char ContraMevoCode[8];
    int32_t ExtId;
    int8_t IsTrust;
    uint32_t Status;
    CQ9DateTime DateExp;
    int64_t OrigId;
    char Inn[51];
    char ContraCode[8];
    uint8_t OptType;
    int8_t IsCheckLimit;
    uint8_t Type;
    char ClientMevoCode[8];
    int64_t DealId;
    Q9BCDIIField<16, 5> DealPrice;
    CQ9DateTime LocalStamp;

    SOrdersLogStruct() { Clear(); }
    SOrdersLogStruct(const SOrdersLogStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SOrdersLogStruct& operator=(const SOrdersLogStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db_ex1", table 4 (324 bytes).
struct SREPOOrdersLogStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OrdersLogRecID;
    int64_t OrdNum;
    CQ9DateTime OrderTime;
    int8_t State;
    int32_t SessId;
    char Login[21];
    char Client[8];
    int32_t Isin;
    uint8_t Direction;
    int32_t Quantity;
    int32_t RemainQuantity;
    Q9BCDIIField<16, 5> Price;
    int8_t IsGate;
    char Comment[21];
    int8_t IsHedge;
    char ContraMevoCode[8];
    int32_t ExtId;
    int8_t IsTrust;
    uint32_t Status;
    CQ9DateTime DateExp;
    int64_t OrigId;
    char Inn[51];
    char ContraCode[8];
    uint8_t OptType;
    int8_t IsCheckLimit;
    uint8_t Type;
    Q9BCDIIField<16, 5> Rate;
    int32_t IsinBack;
    int32_t Duration;
    Q9BCDIIField<16, 5> Swap;
    int32_t IsinREPO;
    char ClientMevoCode[8];
    int64_t DealId;
    Q9BCDIIField<16, 5> DealPrice;
    int32_t StratIsin;
    CQ9DateTime LocalStamp;

    SREPOOrdersLogStruct() { Clear(); }
    SREPOOrdersLogStruct(const SREPOOrdersLogStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SREPOOrdersLogStruct& operator=(const SREPOOrdersLogStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db_ex1", table 5 (80 bytes).
struct SRegistryStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int32_t Param;
    int64_t Value;
    char Descr[41];

    SRegistryStruct() { Clear(); }
    SRegistryStruct(const SRegistryStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SRegistryStruct& operator=(const SRegistryStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db_ex1", table 6 (36 bytes).
struct SHeartBeatStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    CQ9DateTime Time;

    SHeartBeatStruct() { Clear(); }
    SHeartBeatStruct(const SHeartBeatStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SHeartBeatStruct& operator=(const SHeartBeatStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of scheme "tq4db_ex1", table 7 (392 bytes).
struct SREPOTradeStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    CQ9DateTime TrdDate;
    char InstrDirect[26];
    char InstrBack[26];
    Q9BCDIIField<16, 5> Price;
    int32_t Quantity;
    char BuyerClient[8];
    char BuyerClientMevoCode[8];
    int64_t BuyerClientID;
    char SellerClient[8];
    char SellerClientMevoCode[8];
    int64_t SellerClientID;
    uint32_t TypeSeller;
    uint32_t TypeBuyer;
    int64_t DealId;
    Q9BCDIIField<26, 5> BuyerGO;
    Q9BCDIIField<26, 5> SellerGO;
    int32_t SessId;
    int32_t IsinDirect;
    int32_t IsinBack;
    int32_t IsinREPO;
    char LoginBuyer[21];
    char LoginSeller[21];
    int64_t OrdNumBuyer;
    int64_t OrdNumSeller;
    char CommentBuyer[21];
    char CommentSeller[21];
    int8_t IsHedgeBuyer;
    int8_t IsHedgeSeller;
    int32_t ExtIdBuyer;
    int32_t ExtIdSeller;
    int8_t NoSystem;
    int8_t IsTrustBuyer;
    int8_t IsTrustSeller;
    int64_t TradeRefDirect;
    int64_t TradeRefBack;
    Q9BCDIIField<16, 5> Rate;
    int32_t Duration;
    Q9BCDIIField<16, 5> Swap;
    int32_t StratIsin;
    Q9BCDIIField<16, 2> SumReturn;

    SREPOTradeStruct() { Clear(); }
    SREPOTradeStruct(const SREPOTradeStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SREPOTradeStruct& operator=(const SREPOTradeStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

// Record of scheme "tq4db_ex1", table 8 (108 bytes).
struct SSynchroEventEx1Struct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int32_t type;
    int64_t event_id;
    int32_t sess_id;
    char message[65];

    SSynchroEventEx1Struct() { Clear(); }
    SSynchroEventEx1Struct(const SSynchroEventEx1Struct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SSynchroEventEx1Struct& operator=(const SSynchroEventEx1Struct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    void Clear() { ZeroRecordBytes(this, sizeof(*this)); }
};

// Record of table description "REPOOrder", in no scheme (372 bytes).
struct SREPOOrderStruct
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int64_t OrdNum;
    char Firm[8];
    int64_t FirmID;
    char Client[8];
    char ClientMevoCode[8];
    int64_t ClientID;
    char Inn[51];
    uint8_t Direction;
    char Instr[26];
    int64_t BCID;
    int64_t FID;
    int32_t Quantity;
    Q9BCDIIField<16, 5> Price;
    uint8_t Type;
    int8_t Is_system;
    char Login[21];
    int32_t Isin;
    int8_t IsGate;
    char Comment[21];
    int8_t IsHedge;
    char ContraBroker[8];
    char ContraMevoCode[8];
    int32_t ExtId;
    int8_t IsTrust;
    CQ9DateTime DateExp;
    int8_t IsCheckLimit;
    int64_t OrigId;
    int32_t SessId;
    uint32_t Status;
    uint8_t OptType;
    CQ9DateTime OrderTime;
    Q9BCDIIField<16, 5> Rate;
    int32_t IsinBack;
    int16_t REPOType;
    int32_t Duration;
    Q9BCDIIField<16, 5> Swap;
    char InstrBack[26];
    int32_t IsinREPO;
    int32_t StratIsin;

    SREPOOrderStruct() { Clear(); }
    SREPOOrderStruct(const SREPOOrderStruct& other) { CopyRecordBytes(this, &other, sizeof(*this)); }
    SREPOOrderStruct& operator=(const SREPOOrderStruct& other)
    {
        CopyRecordBytes(this, &other, sizeof(*this));
        return *this;
    }
    // Zeroes every byte, then sets each decimal field to zero in its format.
    void Clear();
};

#pragma pack(pop)

// Layout of every record: size, and offset and size of every field.
static_assert(sizeof(SGOCalcOrderStruct) == 56);
static_assert(offsetof(SGOCalcOrderStruct, replID) == 0 && sizeof(SGOCalcOrderStruct::replID) == 8);
static_assert(offsetof(SGOCalcOrderStruct, replRev) == 8 && sizeof(SGOCalcOrderStruct::replRev) == 8);
static_assert(offsetof(SGOCalcOrderStruct, replAct) == 16 && sizeof(SGOCalcOrderStruct::replAct) == 8);
static_assert(offsetof(SGOCalcOrderStruct, ClientID) == 24 && sizeof(SGOCalcOrderStruct::ClientID) == 8);
static_assert(offsetof(SGOCalcOrderStruct, Direction) == 32 && sizeof(SGOCalcOrderStruct::Direction) == 1);
static_assert(offsetof(SGOCalcOrderStruct, Isin) == 36 && sizeof(SGOCalcOrderStruct::Isin) == 4);
static_assert(offsetof(SGOCalcOrderStruct, Quantity) == 40 && sizeof(SGOCalcOrderStruct::Quantity) == 4);
static_assert(offsetof(SGOCalcOrderStruct, Price) == 44 && sizeof(SGOCalcOrderStruct::Price) == 11);

static_assert(sizeof(SMoneyCalcOrderStruct) == 68);
static_assert(offsetof(SMoneyCalcOrderStruct, replID) == 0 && sizeof(SMoneyCalcOrderStruct::replID) == 8);
static_assert(offsetof(SMoneyCalcOrderStruct, replRev) == 8 && sizeof(SMoneyCalcOrderStruct::replRev) == 8);
static_assert(offsetof(SMoneyCalcOrderStruct, replAct) == 16 && sizeof(SMoneyCalcOrderStruct::replAct) == 8);
static_assert(offsetof(SMoneyCalcOrderStruct, Client) == 24 && sizeof(SMoneyCalcOrderStruct::Client) == 8);
static_assert(offsetof(SMoneyCalcOrderStruct, ClientID) == 32 && sizeof(SMoneyCalcOrderStruct::ClientID) == 8);
static_assert(offsetof(SMoneyCalcOrderStruct, Direction) == 40 && sizeof(SMoneyCalcOrderStruct::Direction) == 1);
static_assert(offsetof(SMoneyCalcOrderStruct, Isin) == 44 && sizeof(SMoneyCalcOrderStruct::Isin) == 4);
static_assert(offsetof(SMoneyCalcOrderStruct, Quantity) == 48 && sizeof(SMoneyCalcOrderStruct::Quantity) == 4);
static_assert(offsetof(SMoneyCalcOrderStruct, Price) == 52 && sizeof(SMoneyCalcOrderStruct::Price) == 11);
static_assert(offsetof(SMoneyCalcOrderStruct, Status) == 64 && sizeof(SMoneyCalcOrderStruct::Status) == 4);

static_assert(sizeof(SBaseContractStruct) == 276);
static_assert(offsetof(SBaseContractStruct, replID) == 0 && sizeof(SBaseContractStruct::replID) == 8);
static_assert(offsetof(SBaseContractStruct, replRev) == 8 && sizeof(SBaseContractStruct::replRev) == 8);
static_assert(offsetof(SBaseContractStruct, replAct) == 16 && sizeof(SBaseContractStruct::replAct) == 8);
static_assert(offsetof(SBaseContractStruct, Code) == 24 && sizeof(SBaseContractStruct::Code) == 26);
static_assert(offsetof(SBaseContractStruct, CodeMCS) == 50 && sizeof(SBaseContractStruct::CodeMCS) == 26);
static_assert(offsetof(SBaseContractStruct, VolatNum) == 76 && sizeof(SBaseContractStruct::VolatNum) == 1);
static_assert(offsetof(SBaseContractStruct, PointsNum) == 77 && sizeof(SBaseContractStruct::PointsNum) == 1);
static_assert(offsetof(SBaseContractStruct, SubRiskStep) == 80 && sizeof(SBaseContractStruct::SubRiskStep) == 8);
static_assert(offsetof(SBaseContractStruct, Is_pct) == 88 && sizeof(SBaseContractStruct::Is_pct) == 1);
static_assert(offsetof(SBaseContractStruct, HasOptions) == 89 && sizeof(SBaseContractStruct::HasOptions) == 1);
static_assert(offsetof(SBaseContractStruct, Rate) == 90 && sizeof(SBaseContractStruct::Rate) == 11);
static_assert(offsetof(SBaseContractStruct, Fut_nosys_feerate) == 101 &&
              sizeof(SBaseContractStruct::Fut_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, Opt_nosys_feerate) == 112 &&
              sizeof(SBaseContractStruct::Opt_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, Exp_feerate) == 123 && sizeof(SBaseContractStruct::Exp_feerate) == 15);
static_assert(offsetof(SBaseContractStruct, Spot_nosys_feerate) == 138 &&
              sizeof(SBaseContractStruct::Spot_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, Spot_internal_nosys_feerate) == 149 &&
              sizeof(SBaseContractStruct::Spot_internal_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, REPO_nosys_feerate) == 160 &&
              sizeof(SBaseContractStruct::REPO_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, REPO_spot_nosys_feerate) == 171 &&
              sizeof(SBaseContractStruct::REPO_spot_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, REPO_spot_internal_nosys_feerate) == 182 &&
              sizeof(SBaseContractStruct::REPO_spot_internal_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, CurrVolat) == 193 && sizeof(SBaseContractStruct::CurrVolat) == 11);
static_assert(offsetof(SBaseContractStruct, IsUSDContract) == 204 && sizeof(SBaseContractStruct::IsUSDContract) == 1);
static_assert(offsetof(SBaseContractStruct, USDRateCurvatureRadius) == 208 &&
              sizeof(SBaseContractStruct::USDRateCurvatureRadius) == 8);
static_assert(offsetof(SBaseContractStruct, ShortOptionMinimumCharge) == 216 &&
              sizeof(SBaseContractStruct::ShortOptionMinimumCharge) == 8);
static_assert(offsetof(SBaseContractStruct, EdgeCoeff) == 224 && sizeof(SBaseContractStruct::EdgeCoeff) == 8);
static_assert(offsetof(SBaseContractStruct, Pair_spot_nosys_feerate) == 232 &&
              sizeof(SBaseContractStruct::Pair_spot_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, Pair_spot_internal_nosys_feerate) == 243 &&
              sizeof(SBaseContractStruct::Pair_spot_internal_nosys_feerate) == 11);
static_assert(offsetof(SBaseContractStruct, BigQuantity) == 256 && sizeof(SBaseContractStruct::BigQuantity) == 8);
static_assert(offsetof(SBaseContractStruct, BigNoSysFeerate) == 264 &&
              sizeof(SBaseContractStruct::BigNoSysFeerate) == 11);

static_assert(sizeof(SFuturesStruct) == 212);
static_assert(offsetof(SFuturesStruct, replID) == 0 && sizeof(SFuturesStruct::replID) == 8);
static_assert(offsetof(SFuturesStruct, replRev) == 8 && sizeof(SFuturesStruct::replRev) == 8);
static_assert(offsetof(SFuturesStruct, replAct) == 16 && sizeof(SFuturesStruct::replAct) == 8);
static_assert(offsetof(SFuturesStruct, Code) == 24 && sizeof(SFuturesStruct::Code) == 26);
static_assert(offsetof(SFuturesStruct, Isin) == 52 && sizeof(SFuturesStruct::Isin) == 4);
static_assert(offsetof(SFuturesStruct, CodeBC) == 56 && sizeof(SFuturesStruct::CodeBC) == 26);
static_assert(offsetof(SFuturesStruct, Limit) == 84 && sizeof(SFuturesStruct::Limit) == 8);
static_assert(offsetof(SFuturesStruct, CalcFutPrice) == 92 && sizeof(SFuturesStruct::CalcFutPrice) == 11);
static_assert(offsetof(SFuturesStruct, SpreadAspect) == 103 && sizeof(SFuturesStruct::SpreadAspect) == 1);
static_assert(offsetof(SFuturesStruct, SubRisk) == 104 && sizeof(SFuturesStruct::SubRisk) == 1);
static_assert(offsetof(SFuturesStruct, MinStepPrice) == 108 && sizeof(SFuturesStruct::MinStepPrice) == 8);
static_assert(offsetof(SFuturesStruct, BaseGO) == 116 && sizeof(SFuturesStruct::BaseGO) == 15);
static_assert(offsetof(SFuturesStruct, ExpiredDate) == 132 && sizeof(SFuturesStruct::ExpiredDate) == 10);
static_assert(offsetof(SFuturesStruct, Days_to_exp) == 144 && sizeof(SFuturesStruct::Days_to_exp) == 4);
static_assert(offsetof(SFuturesStruct, Spot) == 148 && sizeof(SFuturesStruct::Spot) == 1);
static_assert(offsetof(SFuturesStruct, RealCalcPrice) == 149 && sizeof(SFuturesStruct::RealCalcPrice) == 11);
static_assert(offsetof(SFuturesStruct, MinStep) == 160 && sizeof(SFuturesStruct::MinStep) == 8);
static_assert(offsetof(SFuturesStruct, OpenPrice) == 168 && sizeof(SFuturesStruct::OpenPrice) == 11);
static_assert(offsetof(SFuturesStruct, RealCalcPrice_LimitUp) == 179 &&
              sizeof(SFuturesStruct::RealCalcPrice_LimitUp) == 11);
static_assert(offsetof(SFuturesStruct, RealCalcPrice_LimitDown) == 190 &&
              sizeof(SFuturesStruct::RealCalcPrice_LimitDown) == 11);
static_assert(offsetof(SFuturesStruct, Lot) == 204 && sizeof(SFuturesStruct::Lot) == 4);
static_assert(offsetof(SFuturesStruct, Attribute) == 208 && sizeof(SFuturesStruct::Attribute) == 4);

static_assert(sizeof(SVirtFuturesStruct) == 172);
static_assert(offsetof(SVirtFuturesStruct, replID) == 0 && sizeof(SVirtFuturesStruct::replID) == 8);
static_assert(offsetof(SVirtFuturesStruct, replRev) == 8 && sizeof(SVirtFuturesStruct::replRev) == 8);
static_assert(offsetof(SVirtFuturesStruct, replAct) == 16 && sizeof(SVirtFuturesStruct::replAct) == 8);
static_assert(offsetof(SVirtFuturesStruct, Code) == 24 && sizeof(SVirtFuturesStruct::Code) == 26);
static_assert(offsetof(SVirtFuturesStruct, CodeRF) == 50 && sizeof(SVirtFuturesStruct::CodeRF) == 26);
static_assert(offsetof(SVirtFuturesStruct, NetPositive) == 76 && sizeof(SVirtFuturesStruct::NetPositive) == 1);
static_assert(offsetof(SVirtFuturesStruct, VolatRange) == 80 && sizeof(SVirtFuturesStruct::VolatRange) == 8);
static_assert(offsetof(SVirtFuturesStruct, SqrtT) == 88 && sizeof(SVirtFuturesStruct::SqrtT) == 8);
static_assert(offsetof(SVirtFuturesStruct, MaxAddRisk) == 96 && sizeof(SVirtFuturesStruct::MaxAddRisk) == 8);
static_assert(offsetof(SVirtFuturesStruct, A) == 104 && sizeof(SVirtFuturesStruct::A) == 8);
static_assert(offsetof(SVirtFuturesStruct, B) == 112 && sizeof(SVirtFuturesStruct::B) == 8);
static_assert(offsetof(SVirtFuturesStruct, C) == 120 && sizeof(SVirtFuturesStruct::C) == 8);
static_assert(offsetof(SVirtFuturesStruct, D) == 128 && sizeof(SVirtFuturesStruct::D) == 8);
static_assert(offsetof(SVirtFuturesStruct, E) == 136 && sizeof(SVirtFuturesStruct::E) == 8);
static_assert(offsetof(SVirtFuturesStruct, ExpiredDate) == 144 && sizeof(SVirtFuturesStruct::ExpiredDate) == 10);
static_assert(offsetof(SVirtFuturesStruct, FuturesType) == 154 && sizeof(SVirtFuturesStruct::FuturesType) == 1);
static_assert(offsetof(SVirtFuturesStruct, Days_to_exp) == 156 && sizeof(SVirtFuturesStruct::Days_to_exp) == 4);
static_assert(offsetof(SVirtFuturesStruct, UseNullVolat) == 160 && sizeof(SVirtFuturesStruct::UseNullVolat) == 1);
static_assert(offsetof(SVirtFuturesStruct, S) == 164 && sizeof(SVirtFuturesStruct::S) == 8);

static_assert(sizeof(SOptionStruct) == 152);
static_assert(offsetof(SOptionStruct, replID) == 0 && sizeof(SOptionStruct::replID) == 8);
static_assert(offsetof(SOptionStruct, replRev) == 8 && sizeof(SOptionStruct::replRev) == 8);
static_assert(offsetof(SOptionStruct, replAct) == 16 && sizeof(SOptionStruct::replAct) == 8);
static_assert(offsetof(SOptionStruct, Code) == 24 && sizeof(SOptionStruct::Code) == 26);
static_assert(offsetof(SOptionStruct, Isin) == 52 && sizeof(SOptionStruct::Isin) == 4);
static_assert(offsetof(SOptionStruct, CodeVF) == 56 && sizeof(SOptionStruct::CodeVF) == 26);
static_assert(offsetof(SOptionStruct, Strike) == 82 && sizeof(SOptionStruct::Strike) == 11);
static_assert(offsetof(SOptionStruct, OptType) == 93 && sizeof(SOptionStruct::OptType) == 1);
static_assert(offsetof(SOptionStruct, CalcOptPrice) == 94 && sizeof(SOptionStruct::CalcOptPrice) == 11);
static_assert(offsetof(SOptionStruct, BaseGOSell) == 105 && sizeof(SOptionStruct::BaseGOSell) == 15);
static_assert(offsetof(SOptionStruct, SynthBaseGO) == 120 && sizeof(SOptionStruct::SynthBaseGO) == 15);
static_assert(offsetof(SOptionStruct, BaseGOBuy) == 135 && sizeof(SOptionStruct::BaseGOBuy) == 15);

static_assert(sizeof(SOptionRiskStruct) == 104);
static_assert(offsetof(SOptionRiskStruct, replID) == 0 && sizeof(SOptionRiskStruct::replID) == 8);
static_assert(offsetof(SOptionRiskStruct, replRev) == 8 && sizeof(SOptionRiskStruct::replRev) == 8);
static_assert(offsetof(SOptionRiskStruct, replAct) == 16 && sizeof(SOptionRiskStruct::replAct) == 8);
static_assert(offsetof(SOptionRiskStruct, Code) == 24 && sizeof(SOptionRiskStruct::Code) == 26);
static_assert(offsetof(SOptionRiskStruct, Curve) == 50 && sizeof(SOptionRiskStruct::Curve) == 1);
static_assert(offsetof(SOptionRiskStruct, Count) == 51 && sizeof(SOptionRiskStruct::Count) == 1);
static_assert(offsetof(SOptionRiskStruct, SubPointsCount) == 52 && sizeof(SOptionRiskStruct::SubPointsCount) == 1);
static_assert(offsetof(SOptionRiskStruct, NULLRisk) == 56 && sizeof(SOptionRiskStruct::NULLRisk) == 8);
static_assert(offsetof(SOptionRiskStruct, LoOverRisk) == 64 && sizeof(SOptionRiskStruct::LoOverRisk) == 8);
static_assert(offsetof(SOptionRiskStruct, HiOverRisk) == 72 && sizeof(SOptionRiskStruct::HiOverRisk) == 8);
static_assert(offsetof(SOptionRiskStruct, NULLTPrice) == 80 && sizeof(SOptionRiskStruct::NULLTPrice) == 8);
static_assert(offsetof(SOptionRiskStruct, LoOverTPrice) == 88 && sizeof(SOptionRiskStruct::LoOverTPrice) == 8);
static_assert(offsetof(SOptionRiskStruct, HiOverTPrice) == 96 && sizeof(SOptionRiskStruct::HiOverTPrice) == 8);

static_assert(sizeof(SPartRiskStruct) == 184);
static_assert(offsetof(SPartRiskStruct, replID) == 0 && sizeof(SPartRiskStruct::replID) == 8);
static_assert(offsetof(SPartRiskStruct, replRev) == 8 && sizeof(SPartRiskStruct::replRev) == 8);
static_assert(offsetof(SPartRiskStruct, replAct) == 16 && sizeof(SPartRiskStruct::replAct) == 8);
static_assert(offsetof(SPartRiskStruct, OwnerID) == 24 && sizeof(SPartRiskStruct::OwnerID) == 8);
static_assert(offsetof(SPartRiskStruct, Instr) == 32 && sizeof(SPartRiskStruct::Instr) == 26);
static_assert(offsetof(SPartRiskStruct, Curve) == 58 && sizeof(SPartRiskStruct::Curve) == 1);
static_assert(offsetof(SPartRiskStruct, Count) == 59 && sizeof(SPartRiskStruct::Count) == 1);
static_assert(offsetof(SPartRiskStruct, SubPointsCount) == 60 && sizeof(SPartRiskStruct::SubPointsCount) == 1);
static_assert(offsetof(SPartRiskStruct, NULLRisk) == 64 && sizeof(SPartRiskStruct::NULLRisk) == 8);
static_assert(offsetof(SPartRiskStruct, LoOverRiskSum) == 72 && sizeof(SPartRiskStruct::LoOverRiskSum) == 8);
static_assert(offsetof(SPartRiskStruct, HiOverRiskSum) == 80 && sizeof(SPartRiskStruct::HiOverRiskSum) == 8);
static_assert(offsetof(SPartRiskStruct, LoOverRiskFut) == 88 && sizeof(SPartRiskStruct::LoOverRiskFut) == 8);
static_assert(offsetof(SPartRiskStruct, HiOverRiskFut) == 96 && sizeof(SPartRiskStruct::HiOverRiskFut) == 8);
static_assert(offsetof(SPartRiskStruct, LoOverRiskOpt) == 104 && sizeof(SPartRiskStruct::LoOverRiskOpt) == 8);
static_assert(offsetof(SPartRiskStruct, HiOverRiskOpt) == 112 && sizeof(SPartRiskStruct::HiOverRiskOpt) == 8);
static_assert(offsetof(SPartRiskStruct, LoEdgeFutRiskCover) == 120 && sizeof(SPartRiskStruct::LoEdgeFutRiskCover) == 8);
static_assert(offsetof(SPartRiskStruct, HiEdgeFutRiskCover) == 128 && sizeof(SPartRiskStruct::HiEdgeFutRiskCover) == 8);
static_assert(offsetof(SPartRiskStruct, UpRisk) == 136 && sizeof(SPartRiskStruct::UpRisk) == 8);
static_assert(offsetof(SPartRiskStruct, DownRisk) == 144 && sizeof(SPartRiskStruct::DownRisk) == 8);
static_assert(offsetof(SPartRiskStruct, PremiumOrdReserv) == 152 && sizeof(SPartRiskStruct::PremiumOrdReserv) == 8);
static_assert(offsetof(SPartRiskStruct, PremiumOrdReservUSD) == 160 &&
              sizeof(SPartRiskStruct::PremiumOrdReservUSD) == 8);
static_assert(offsetof(SPartRiskStruct, NegVMReserv) == 168 && sizeof(SPartRiskStruct::NegVMReserv) == 8);
static_assert(offsetof(SPartRiskStruct, NegVMReservUSD) == 176 && sizeof(SPartRiskStruct::NegVMReservUSD) == 8);

static_assert(sizeof(SRiskStruct) == 356);
static_assert(offsetof(SRiskStruct, replID) == 0 && sizeof(SRiskStruct::replID) == 8);
static_assert(offsetof(SRiskStruct, replRev) == 8 && sizeof(SRiskStruct::replRev) == 8);
static_assert(offsetof(SRiskStruct, replAct) == 16 && sizeof(SRiskStruct::replAct) == 8);
static_assert(offsetof(SRiskStruct, OwnerID) == 24 && sizeof(SRiskStruct::OwnerID) == 8);
static_assert(offsetof(SRiskStruct, RowNum) == 32 && sizeof(SRiskStruct::RowNum) == 1);
static_assert(offsetof(SRiskStruct, Type) == 33 && sizeof(SRiskStruct::Type) == 1);
static_assert(offsetof(SRiskStruct, Risk) == 34 && sizeof(SRiskStruct::Risk) == 320);

static_assert(sizeof(SPartGOStruct) == 100);
static_assert(offsetof(SPartGOStruct, replID) == 0 && sizeof(SPartGOStruct::replID) == 8);
static_assert(offsetof(SPartGOStruct, replRev) == 8 && sizeof(SPartGOStruct::replRev) == 8);
static_assert(offsetof(SPartGOStruct, replAct) == 16 && sizeof(SPartGOStruct::replAct) == 8);
static_assert(offsetof(SPartGOStruct, PartID) == 24 && sizeof(SPartGOStruct::PartID) == 8);
static_assert(offsetof(SPartGOStruct, Instr) == 32 && sizeof(SPartGOStruct::Instr) == 26);
static_assert(offsetof(SPartGOStruct, GO) == 60 && sizeof(SPartGOStruct::GO) == 8);
static_assert(offsetof(SPartGOStruct, RezervOrdPrem) == 68 && sizeof(SPartGOStruct::RezervOrdPrem) == 8);
static_assert(offsetof(SPartGOStruct, RezervOrdPremUSD) == 76 && sizeof(SPartGOStruct::RezervOrdPremUSD) == 8);
static_assert(offsetof(SPartGOStruct, RezervOrdVM) == 84 && sizeof(SPartGOStruct::RezervOrdVM) == 8);
static_assert(offsetof(SPartGOStruct, RezervOrdVMUSD) == 92 && sizeof(SPartGOStruct::RezervOrdVMUSD) == 8);

static_assert(sizeof(SPartStruct) == 532);
static_assert(offsetof(SPartStruct, replID) == 0 && sizeof(SPartStruct::replID) == 8);
static_assert(offsetof(SPartStruct, replRev) == 8 && sizeof(SPartStruct::replRev) == 8);
static_assert(offsetof(SPartStruct, replAct) == 16 && sizeof(SPartStruct::replAct) == 8);
static_assert(offsetof(SPartStruct, Firm) == 24 && sizeof(SPartStruct::Firm) == 8);
static_assert(offsetof(SPartStruct, Code) == 32 && sizeof(SPartStruct::Code) == 8);
static_assert(offsetof(SPartStruct, FirmID) == 40 && sizeof(SPartStruct::FirmID) == 8);
static_assert(offsetof(SPartStruct, RF_id) == 48 && sizeof(SPartStruct::RF_id) == 8);
static_assert(offsetof(SPartStruct, clgo_ratio) == 56 && sizeof(SPartStruct::clgo_ratio) == 11);
static_assert(offsetof(SPartStruct, liquidity_ratio) == 67 && sizeof(SPartStruct::liquidity_ratio) == 11);
static_assert(offsetof(SPartStruct, Need_calcGo) == 78 && sizeof(SPartStruct::Need_calcGo) == 1);
static_assert(offsetof(SPartStruct, Free_money) == 79 && sizeof(SPartStruct::Free_money) == 15);
static_assert(offsetof(SPartStruct, Blocked_money) == 94 && sizeof(SPartStruct::Blocked_money) == 15);
static_assert(offsetof(SPartStruct, PossibleBlockedGO) == 112 && sizeof(SPartStruct::PossibleBlockedGO) == 8);
static_assert(offsetof(SPartStruct, Free_pledge) == 120 && sizeof(SPartStruct::Free_pledge) == 15);
static_assert(offsetof(SPartStruct, Blocked_pledge) == 135 && sizeof(SPartStruct::Blocked_pledge) == 15);
static_assert(offsetof(SPartStruct, PossibleBlockedPledge) == 152 && sizeof(SPartStruct::PossibleBlockedPledge) == 8);
static_assert(offsetof(SPartStruct, Premium) == 160 && sizeof(SPartStruct::Premium) == 15);
static_assert(offsetof(SPartStruct, PremiumUSD) == 175 && sizeof(SPartStruct::PremiumUSD) == 15);
static_assert(offsetof(SPartStruct, VM) == 190 && sizeof(SPartStruct::VM) == 16);
static_assert(offsetof(SPartStruct, VMUSD) == 206 && sizeof(SPartStruct::VMUSD) == 16);
static_assert(offsetof(SPartStruct, Reserve_VM) == 222 && sizeof(SPartStruct::Reserve_VM) == 15);
static_assert(offsetof(SPartStruct, prclVM) == 237 && sizeof(SPartStruct::prclVM) == 15);
static_assert(offsetof(SPartStruct, prclVMUSD) == 252 && sizeof(SPartStruct::prclVMUSD) == 15);
static_assert(offsetof(SPartStruct, Fee) == 267 && sizeof(SPartStruct::Fee) == 15);
static_assert(offsetof(SPartStruct, Reserve_fee) == 282 && sizeof(SPartStruct::Reserve_fee) == 15);
static_assert(offsetof(SPartStruct, Amount_money) == 297 && sizeof(SPartStruct::Amount_money) == 15);
static_assert(offsetof(SPartStruct, Amount_pledge) == 312 && sizeof(SPartStruct::Amount_pledge) == 15);
static_assert(offsetof(SPartStruct, Inn) == 327 && sizeof(SPartStruct::Inn) == 51);
static_assert(offsetof(SPartStruct, BuySpotLimit) == 378 && sizeof(SPartStruct::BuySpotLimit) == 15);
static_assert(offsetof(SPartStruct, UsedBuySpotLimit) == 393 && sizeof(SPartStruct::UsedBuySpotLimit) == 15);
static_assert(offsetof(SPartStruct, No_FutDiscount) == 408 && sizeof(SPartStruct::No_FutDiscount) == 1);
static_assert(offsetof(SPartStruct, MevoCode) == 409 && sizeof(SPartStruct::MevoCode) == 8);
static_assert(offsetof(SPartStruct, PremiumOrdReserv) == 420 && sizeof(SPartStruct::PremiumOrdReserv) == 8);
static_assert(offsetof(SPartStruct, PremiumOrdReservUSD) == 428 && sizeof(SPartStruct::PremiumOrdReservUSD) == 8);
static_assert(offsetof(SPartStruct, NegVMReserv) == 436 && sizeof(SPartStruct::NegVMReserv) == 8);
static_assert(offsetof(SPartStruct, NegVMReservUSD) == 444 && sizeof(SPartStruct::NegVMReservUSD) == 8);
static_assert(offsetof(SPartStruct, AmountMoneyOld) == 452 && sizeof(SPartStruct::AmountMoneyOld) == 15);
static_assert(offsetof(SPartStruct, AmountPledgeOld) == 467 && sizeof(SPartStruct::AmountPledgeOld) == 15);
static_assert(offsetof(SPartStruct, AutoUpdateLimit) == 482 && sizeof(SPartStruct::AutoUpdateLimit) == 1);
static_assert(offsetof(SPartStruct, AutoUpdateSpotLimit) == 483 && sizeof(SPartStruct::AutoUpdateSpotLimit) == 1);
static_assert(offsetof(SPartStruct, NoDelivery) == 484 && sizeof(SPartStruct::NoDelivery) == 1);
static_assert(offsetof(SPartStruct, BalanceMoney) == 485 && sizeof(SPartStruct::BalanceMoney) == 15);
static_assert(offsetof(SPartStruct, BalancePledge) == 500 && sizeof(SPartStruct::BalancePledge) == 15);
static_assert(offsetof(SPartStruct, Status) == 516 && sizeof(SPartStruct::Status) == 4);
static_assert(offsetof(SPartStruct, Time) == 520 && sizeof(SPartStruct::Time) == 10);

static_assert(sizeof(SPositionStruct) == 312);
static_assert(offsetof(SPositionStruct, replID) == 0 && sizeof(SPositionStruct::replID) == 8);
static_assert(offsetof(SPositionStruct, replRev) == 8 && sizeof(SPositionStruct::replRev) == 8);
static_assert(offsetof(SPositionStruct, replAct) == 16 && sizeof(SPositionStruct::replAct) == 8);
static_assert(offsetof(SPositionStruct, Code) == 24 && sizeof(SPositionStruct::Code) == 8);
static_assert(offsetof(SPositionStruct, ClientID) == 32 && sizeof(SPositionStruct::ClientID) == 8);
static_assert(offsetof(SPositionStruct, FirmID) == 40 && sizeof(SPositionStruct::FirmID) == 8);
static_assert(offsetof(SPositionStruct, Instr) == 48 && sizeof(SPositionStruct::Instr) == 26);
static_assert(offsetof(SPositionStruct, Isin) == 76 && sizeof(SPositionStruct::Isin) == 4);
static_assert(offsetof(SPositionStruct, BCID) == 80 && sizeof(SPositionStruct::BCID) == 8);
static_assert(offsetof(SPositionStruct, FID) == 88 && sizeof(SPositionStruct::FID) == 8);
static_assert(offsetof(SPositionStruct, VFID) == 96 && sizeof(SPositionStruct::VFID) == 8);
static_assert(offsetof(SPositionStruct, Quantity) == 104 && sizeof(SPositionStruct::Quantity) == 4);
static_assert(offsetof(SPositionStruct, OptType) == 108 && sizeof(SPositionStruct::OptType) == 1);
static_assert(offsetof(SPositionStruct, BuyingOrdNum) == 112 && sizeof(SPositionStruct::BuyingOrdNum) == 4);
static_assert(offsetof(SPositionStruct, SellingOrdNum) == 116 && sizeof(SPositionStruct::SellingOrdNum) == 4);
static_assert(offsetof(SPositionStruct, WAPrice) == 120 && sizeof(SPositionStruct::WAPrice) == 11);
static_assert(offsetof(SPositionStruct, OpenQuantity) == 132 && sizeof(SPositionStruct::OpenQuantity) == 4);
static_assert(offsetof(SPositionStruct, Buy_quantity) == 136 && sizeof(SPositionStruct::Buy_quantity) == 4);
static_assert(offsetof(SPositionStruct, Sell_quantity) == 140 && sizeof(SPositionStruct::Sell_quantity) == 4);
static_assert(offsetof(SPositionStruct, Ref_buy_quantity) == 144 && sizeof(SPositionStruct::Ref_buy_quantity) == 4);
static_assert(offsetof(SPositionStruct, Ref_sell_quantity) == 148 && sizeof(SPositionStruct::Ref_sell_quantity) == 4);
static_assert(offsetof(SPositionStruct, Buy_sys_quantity) == 152 && sizeof(SPositionStruct::Buy_sys_quantity) == 4);
static_assert(offsetof(SPositionStruct, Sell_sys_quantity) == 156 && sizeof(SPositionStruct::Sell_sys_quantity) == 4);
static_assert(offsetof(SPositionStruct, BuySysOrdNum) == 160 && sizeof(SPositionStruct::BuySysOrdNum) == 4);
static_assert(offsetof(SPositionStruct, SellSysOrdNum) == 164 && sizeof(SPositionStruct::SellSysOrdNum) == 4);
static_assert(offsetof(SPositionStruct, VM) == 168 && sizeof(SPositionStruct::VM) == 16);
static_assert(offsetof(SPositionStruct, VMOrdReservSteps) == 184 && sizeof(SPositionStruct::VMOrdReservSteps) == 8);
static_assert(offsetof(SPositionStruct, PremiumSteps) == 192 && sizeof(SPositionStruct::PremiumSteps) == 8);
static_assert(offsetof(SPositionStruct, PremiumMoney) == 200 && sizeof(SPositionStruct::PremiumMoney) == 8);
static_assert(offsetof(SPositionStruct, Premium) == 208 && sizeof(SPositionStruct::Premium) == 8);
static_assert(offsetof(SPositionStruct, NetVolumeRur) == 216 && sizeof(SPositionStruct::NetVolumeRur) == 16);
static_assert(offsetof(SPositionStruct, NetVolumeSteps) == 232 && sizeof(SPositionStruct::NetVolumeSteps) == 16);
static_assert(offsetof(SPositionStruct, Spot) == 248 && sizeof(SPositionStruct::Spot) == 1);
static_assert(offsetof(SPositionStruct, BuySysVolRur) == 249 && sizeof(SPositionStruct::BuySysVolRur) == 16);
static_assert(offsetof(SPositionStruct, LastDealID) == 268 && sizeof(SPositionStruct::LastDealID) == 8);
static_assert(offsetof(SPositionStruct, LastClosePrice) == 276 && sizeof(SPositionStruct::LastClosePrice) == 11);
static_assert(offsetof(SPositionStruct, NumCloseOrder) == 288 && sizeof(SPositionStruct::NumCloseOrder) == 4);
static_assert(offsetof(SPositionStruct, NumNegVMCloseOrder) == 292 && sizeof(SPositionStruct::NumNegVMCloseOrder) == 4);
static_assert(offsetof(SPositionStruct, NegVMReserve) == 296 && sizeof(SPositionStruct::NegVMReserve) == 8);
static_assert(offsetof(SPositionStruct, LastOrderCloseQuantity) == 304 &&
              sizeof(SPositionStruct::LastOrderCloseQuantity) == 4);
static_assert(offsetof(SPositionStruct, ActiveOrderCount) == 308 && sizeof(SPositionStruct::ActiveOrderCount) == 4);

static_assert(sizeof(SRFStruct) == 48);
static_assert(offsetof(SRFStruct, replID) == 0 && sizeof(SRFStruct::replID) == 8);
static_assert(offsetof(SRFStruct, replRev) == 8 && sizeof(SRFStruct::replRev) == 8);
static_assert(offsetof(SRFStruct, replAct) == 16 && sizeof(SRFStruct::replAct) == 8);
static_assert(offsetof(SRFStruct, RF_code) == 24 && sizeof(SRFStruct::RF_code) == 8);
static_assert(offsetof(SRFStruct, Free_money) == 32 && sizeof(SRFStruct::Free_money) == 15);

static_assert(sizeof(SBrokerMoneyParamsStruct) == 172);
static_assert(offsetof(SBrokerMoneyParamsStruct, replID) == 0 && sizeof(SBrokerMoneyParamsStruct::replID) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, replRev) == 8 && sizeof(SBrokerMoneyParamsStruct::replRev) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, replAct) == 16 && sizeof(SBrokerMoneyParamsStruct::replAct) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, Firm_code) == 24 && sizeof(SBrokerMoneyParamsStruct::Firm_code) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, Firm_id) == 32 && sizeof(SBrokerMoneyParamsStruct::Firm_id) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, BaseContract_Code) == 40 &&
              sizeof(SBrokerMoneyParamsStruct::BaseContract_Code) == 26);
static_assert(offsetof(SBrokerMoneyParamsStruct, BaseContract_id) == 68 &&
              sizeof(SBrokerMoneyParamsStruct::BaseContract_id) == 8);
static_assert(offsetof(SBrokerMoneyParamsStruct, Fut_fee_type) == 76 &&
              sizeof(SBrokerMoneyParamsStruct::Fut_fee_type) == 4);
static_assert(offsetof(SBrokerMoneyParamsStruct, Opt_fee_type) == 80 &&
              sizeof(SBrokerMoneyParamsStruct::Opt_fee_type) == 4);
static_assert(offsetof(SBrokerMoneyParamsStruct, Fut_sys_feerate) == 84 &&
              sizeof(SBrokerMoneyParamsStruct::Fut_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, Opt_sys_feerate) == 95 &&
              sizeof(SBrokerMoneyParamsStruct::Opt_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, Liquidity_ratio) == 106 &&
              sizeof(SBrokerMoneyParamsStruct::Liquidity_ratio) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, Spot_sys_feerate) == 117 &&
              sizeof(SBrokerMoneyParamsStruct::Spot_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, Pair_spot_sys_feerate) == 128 &&
              sizeof(SBrokerMoneyParamsStruct::Pair_spot_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, SellSpotLimit) == 140 &&
              sizeof(SBrokerMoneyParamsStruct::SellSpotLimit) == 4);
static_assert(offsetof(SBrokerMoneyParamsStruct, UsedSellSpotLimit) == 144 &&
              sizeof(SBrokerMoneyParamsStruct::UsedSellSpotLimit) == 4);
static_assert(offsetof(SBrokerMoneyParamsStruct, REPO_sys_feerate) == 148 &&
              sizeof(SBrokerMoneyParamsStruct::REPO_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, REPO_spot_sys_feerate) == 159 &&
              sizeof(SBrokerMoneyParamsStruct::REPO_spot_sys_feerate) == 11);
static_assert(offsetof(SBrokerMoneyParamsStruct, NoDelivery) == 170 &&
              sizeof(SBrokerMoneyParamsStruct::NoDelivery) == 1);

static_assert(sizeof(SClientMoneyParamsStruct) == 100);
static_assert(offsetof(SClientMoneyParamsStruct, replID) == 0 && sizeof(SClientMoneyParamsStruct::replID) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, replRev) == 8 && sizeof(SClientMoneyParamsStruct::replRev) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, replAct) == 16 && sizeof(SClientMoneyParamsStruct::replAct) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, Client_code) == 24 &&
              sizeof(SClientMoneyParamsStruct::Client_code) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, Client_id) == 32 && sizeof(SClientMoneyParamsStruct::Client_id) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, BaseContract_Code) == 40 &&
              sizeof(SClientMoneyParamsStruct::BaseContract_Code) == 26);
static_assert(offsetof(SClientMoneyParamsStruct, BaseContract_id) == 68 &&
              sizeof(SClientMoneyParamsStruct::BaseContract_id) == 8);
static_assert(offsetof(SClientMoneyParamsStruct, clgo_coeff) == 76 &&
              sizeof(SClientMoneyParamsStruct::clgo_coeff) == 11);
static_assert(offsetof(SClientMoneyParamsStruct, SellSpotLimit) == 88 &&
              sizeof(SClientMoneyParamsStruct::SellSpotLimit) == 4);
static_assert(offsetof(SClientMoneyParamsStruct, UsedSellSpotLimit) == 92 &&
              sizeof(SClientMoneyParamsStruct::UsedSellSpotLimit) == 4);
static_assert(offsetof(SClientMoneyParamsStruct, VolDelivery) == 96 &&
              sizeof(SClientMoneyParamsStruct::VolDelivery) == 4);

static_assert(sizeof(SOptFeeStruct) == 140);
static_assert(offsetof(SOptFeeStruct, replID) == 0 && sizeof(SOptFeeStruct::replID) == 8);
static_assert(offsetof(SOptFeeStruct, replRev) == 8 && sizeof(SOptFeeStruct::replRev) == 8);
static_assert(offsetof(SOptFeeStruct, replAct) == 16 && sizeof(SOptFeeStruct::replAct) == 8);
static_assert(offsetof(SOptFeeStruct, Client) == 24 && sizeof(SOptFeeStruct::Client) == 8);
static_assert(offsetof(SOptFeeStruct, Instr) == 32 && sizeof(SOptFeeStruct::Instr) == 26);
static_assert(offsetof(SOptFeeStruct, Type) == 60 && sizeof(SOptFeeStruct::Type) == 4);
static_assert(offsetof(SOptFeeStruct, Buy) == 64 && sizeof(SOptFeeStruct::Buy) == 15);
static_assert(offsetof(SOptFeeStruct, Sell) == 79 && sizeof(SOptFeeStruct::Sell) == 15);
static_assert(offsetof(SOptFeeStruct, BuyReserveDiscount) == 94 && sizeof(SOptFeeStruct::BuyReserveDiscount) == 11);
static_assert(offsetof(SOptFeeStruct, SellReserveDiscount) == 105 && sizeof(SOptFeeStruct::SellReserveDiscount) == 11);
static_assert(offsetof(SOptFeeStruct, BuyReserve) == 116 && sizeof(SOptFeeStruct::BuyReserve) == 11);
static_assert(offsetof(SOptFeeStruct, SellReserve) == 127 && sizeof(SOptFeeStruct::SellReserve) == 11);

static_assert(sizeof(SOptFeeType3ReserveStruct) == 132);
static_assert(offsetof(SOptFeeType3ReserveStruct, replID) == 0 && sizeof(SOptFeeType3ReserveStruct::replID) == 8);
static_assert(offsetof(SOptFeeType3ReserveStruct, replRev) == 8 && sizeof(SOptFeeType3ReserveStruct::replRev) == 8);
static_assert(offsetof(SOptFeeType3ReserveStruct, replAct) == 16 && sizeof(SOptFeeType3ReserveStruct::replAct) == 8);
static_assert(offsetof(SOptFeeType3ReserveStruct, Client) == 24 && sizeof(SOptFeeType3ReserveStruct::Client) == 8);
static_assert(offsetof(SOptFeeType3ReserveStruct, Instr) == 32 && sizeof(SOptFeeType3ReserveStruct::Instr) == 26);
static_assert(offsetof(SOptFeeType3ReserveStruct, Buy) == 58 && sizeof(SOptFeeType3ReserveStruct::Buy) == 15);
static_assert(offsetof(SOptFeeType3ReserveStruct, Sell) == 73 && sizeof(SOptFeeType3ReserveStruct::Sell) == 15);
static_assert(offsetof(SOptFeeType3ReserveStruct, BuyReserveDiscount) == 88 &&
              sizeof(SOptFeeType3ReserveStruct::BuyReserveDiscount) == 11);
static_assert(offsetof(SOptFeeType3ReserveStruct, SellReserveDiscount) == 99 &&
              sizeof(SOptFeeType3ReserveStruct::SellReserveDiscount) == 11);
static_assert(offsetof(SOptFeeType3ReserveStruct, BuyReserve) == 110 &&
              sizeof(SOptFeeType3ReserveStruct::BuyReserve) == 11);
static_assert(offsetof(SOptFeeType3ReserveStruct, SellReserve) == 121 &&
              sizeof(SOptFeeType3ReserveStruct::SellReserve) == 11);

static_assert(sizeof(STodaLaVidaStruct) == 60);
static_assert(offsetof(STodaLaVidaStruct, replID) == 0 && sizeof(STodaLaVidaStruct::replID) == 8);
static_assert(offsetof(STodaLaVidaStruct, replRev) == 8 && sizeof(STodaLaVidaStruct::replRev) == 8);
static_assert(offsetof(STodaLaVidaStruct, replAct) == 16 && sizeof(STodaLaVidaStruct::replAct) == 8);
static_assert(offsetof(STodaLaVidaStruct, Instr) == 24 && sizeof(STodaLaVidaStruct::Instr) == 26);
static_assert(offsetof(STodaLaVidaStruct, Changed) == 50 && sizeof(STodaLaVidaStruct::Changed) == 10);

static_assert(sizeof(SSynchroEventStruct) == 108);
static_assert(offsetof(SSynchroEventStruct, replID) == 0 && sizeof(SSynchroEventStruct::replID) == 8);
static_assert(offsetof(SSynchroEventStruct, replRev) == 8 && sizeof(SSynchroEventStruct::replRev) == 8);
static_assert(offsetof(SSynchroEventStruct, replAct) == 16 && sizeof(SSynchroEventStruct::replAct) == 8);
static_assert(offsetof(SSynchroEventStruct, type) == 24 && sizeof(SSynchroEventStruct::type) == 4);
static_assert(offsetof(SSynchroEventStruct, event_id) == 28 && sizeof(SSynchroEventStruct::event_id) == 8);
static_assert(offsetof(SSynchroEventStruct, sess_id) == 36 && sizeof(SSynchroEventStruct::sess_id) == 4);
static_assert(offsetof(SSynchroEventStruct, message) == 40 && sizeof(SSynchroEventStruct::message) == 65);

static_assert(sizeof(SOrderStruct) == 304);
static_assert(offsetof(SOrderStruct, replID) == 0 && sizeof(SOrderStruct::replID) == 8);
static_assert(offsetof(SOrderStruct, replRev) == 8 && sizeof(SOrderStruct::replRev) == 8);
static_assert(offsetof(SOrderStruct, replAct) == 16 && sizeof(SOrderStruct::replAct) == 8);
static_assert(offsetof(SOrderStruct, OrdNum) == 24 && sizeof(SOrderStruct::OrdNum) == 8);
static_assert(offsetof(SOrderStruct, Firm) == 32 && sizeof(SOrderStruct::Firm) == 8);
static_assert(offsetof(SOrderStruct, FirmID) == 40 && sizeof(SOrderStruct::FirmID) == 8);
static_assert(offsetof(SOrderStruct, Client) == 48 && sizeof(SOrderStruct::Client) == 8);
static_assert(offsetof(SOrderStruct, ClientMevoCode) == 56 && sizeof(SOrderStruct::ClientMevoCode) == 8);
static_assert(offsetof(SOrderStruct, ClientID) == 64 && sizeof(SOrderStruct::ClientID) == 8);
static_assert(offsetof(SOrderStruct, Inn) == 72 && sizeof(SOrderStruct::Inn) == 51);
static_assert(offsetof(SOrderStruct, Direction) == 123 && sizeof(SOrderStruct::Direction) == 1);
static_assert(offsetof(SOrderStruct, Instr) == 124 && sizeof(SOrderStruct::Instr) == 26);
static_assert(offsetof(SOrderStruct, BCID) == 152 && sizeof(SOrderStruct::BCID) == 8);
static_assert(offsetof(SOrderStruct, FID) == 160 && sizeof(SOrderStruct::FID) == 8);
static_assert(offsetof(SOrderStruct, InitialQuantity) == 168 && sizeof(SOrderStruct::InitialQuantity) == 4);
static_assert(offsetof(SOrderStruct, Quantity) == 172 && sizeof(SOrderStruct::Quantity) == 4);
static_assert(offsetof(SOrderStruct, Price) == 176 && sizeof(SOrderStruct::Price) == 11);
static_assert(offsetof(SOrderStruct, Type) == 187 && sizeof(SOrderStruct::Type) == 1);
static_assert(offsetof(SOrderStruct, Is_system) == 188 && sizeof(SOrderStruct::Is_system) == 1);
static_assert(offsetof(SOrderStruct, Login) == 189 && sizeof(SOrderStruct::Login) == 21);
static_assert(offsetof(SOrderStruct, Isin) == 212 && sizeof(SOrderStruct::Isin) == 4);
static_assert(offsetof(SOrderStruct, IsGate) == 216 && sizeof(SOrderStruct::IsGate) == 1);
static_assert(offsetof(SOrderStruct, Comment) == 217 && sizeof(SOrderStruct::Comment) == 21);
static_assert(offsetof(SOrderStruct, IsHedge) == 238 && sizeof(SOrderStruct::IsHedge) == 1);
static_assert(offsetof(SOrderStruct, ContraBroker) == 239 && sizeof(SOrderStruct::ContraBroker) == 8);
static_assert(offsetof(SOrderStruct, ContraMevoCode) == 247 && sizeof(SOrderStruct::ContraMevoCode) == 8);
static_assert(offsetof(SOrderStruct, ExtId) == 256 && sizeof(SOrderStruct::ExtId) == 4);
static_assert(offsetof(SOrderStruct, IsTrust) == 260 && sizeof(SOrderStruct::IsTrust) == 1);
static_assert(offsetof(SOrderStruct, DateExp) == 262 && sizeof(SOrderStruct::DateExp) == 10);
static_assert(offsetof(SOrderStruct, IsCheckLimit) == 272 && sizeof(SOrderStruct::IsCheckLimit) == 1);
static_assert(offsetof(SOrderStruct, OrigId) == 276 && sizeof(SOrderStruct::OrigId) == 8);
static_assert(offsetof(SOrderStruct, SessId) == 284 && sizeof(SOrderStruct::SessId) == 4);
static_assert(offsetof(SOrderStruct, Status) == 288 && sizeof(SOrderStruct::Status) == 4);
static_assert(offsetof(SOrderStruct, OptType) == 292 && sizeof(SOrderStruct::OptType) == 1);
static_assert(offsetof(SOrderStruct, OrderTime) == 294 && sizeof(SOrderStruct::OrderTime) == 10);

static_assert(sizeof(STradeStruct) == 352);
static_assert(offsetof(STradeStruct, replID) == 0 && sizeof(STradeStruct::replID) == 8);
static_assert(offsetof(STradeStruct, replRev) == 8 && sizeof(STradeStruct::replRev) == 8);
static_assert(offsetof(STradeStruct, replAct) == 16 && sizeof(STradeStruct::replAct) == 8);
static_assert(offsetof(STradeStruct, TrdDate) == 24 && sizeof(STradeStruct::TrdDate) == 10);
static_assert(offsetof(STradeStruct, Instr) == 34 && sizeof(STradeStruct::Instr) == 26);
static_assert(offsetof(STradeStruct, Price) == 60 && sizeof(STradeStruct::Price) == 11);
static_assert(offsetof(STradeStruct, Quantity) == 72 && sizeof(STradeStruct::Quantity) == 4);
static_assert(offsetof(STradeStruct, BuyerClient) == 76 && sizeof(STradeStruct::BuyerClient) == 8);
static_assert(offsetof(STradeStruct, BuyerClientMevoCode) == 84 && sizeof(STradeStruct::BuyerClientMevoCode) == 8);
static_assert(offsetof(STradeStruct, BuyerClientID) == 92 && sizeof(STradeStruct::BuyerClientID) == 8);
static_assert(offsetof(STradeStruct, SellerClient) == 100 && sizeof(STradeStruct::SellerClient) == 8);
static_assert(offsetof(STradeStruct, SellerClientMevoCode) == 108 && sizeof(STradeStruct::SellerClientMevoCode) == 8);
static_assert(offsetof(STradeStruct, SellerClientID) == 116 && sizeof(STradeStruct::SellerClientID) == 8);
static_assert(offsetof(STradeStruct, TypeSeller) == 124 && sizeof(STradeStruct::TypeSeller) == 4);
static_assert(offsetof(STradeStruct, TypeBuyer) == 128 && sizeof(STradeStruct::TypeBuyer) == 4);
static_assert(offsetof(STradeStruct, BuyerFee) == 132 && sizeof(STradeStruct::BuyerFee) == 15);
static_assert(offsetof(STradeStruct, SellerFee) == 147 && sizeof(STradeStruct::SellerFee) == 15);
static_assert(offsetof(STradeStruct, DealId) == 164 && sizeof(STradeStruct::DealId) == 8);
static_assert(offsetof(STradeStruct, BuyerGO) == 172 && sizeof(STradeStruct::BuyerGO) == 16);
static_assert(offsetof(STradeStruct, SellerGO) == 188 && sizeof(STradeStruct::SellerGO) == 16);
static_assert(offsetof(STradeStruct, SessId) == 204 && sizeof(STradeStruct::SessId) == 4);
static_assert(offsetof(STradeStruct, Isin) == 208 && sizeof(STradeStruct::Isin) == 4);
static_assert(offsetof(STradeStruct, LoginBuyer) == 212 && sizeof(STradeStruct::LoginBuyer) == 21);
static_assert(offsetof(STradeStruct, LoginSeller) == 233 && sizeof(STradeStruct::LoginSeller) == 21);
static_assert(offsetof(STradeStruct, OrdNumBuyer) == 256 && sizeof(STradeStruct::OrdNumBuyer) == 8);
static_assert(offsetof(STradeStruct, OrdNumSeller) == 264 && sizeof(STradeStruct::OrdNumSeller) == 8);
static_assert(offsetof(STradeStruct, CommentBuyer) == 272 && sizeof(STradeStruct::CommentBuyer) == 21);
static_assert(offsetof(STradeStruct, CommentSeller) == 293 && sizeof(STradeStruct::CommentSeller) == 21);
static_assert(offsetof(STradeStruct, IsHedgeBuyer) == 314 && sizeof(STradeStruct::IsHedgeBuyer) == 1);
static_assert(offsetof(STradeStruct, IsHedgeSeller) == 315 && sizeof(STradeStruct::IsHedgeSeller) == 1);
static_assert(offsetof(STradeStruct, ExtIdBuyer) == 316 && sizeof(STradeStruct::ExtIdBuyer) == 4);
static_assert(offsetof(STradeStruct, ExtIdSeller) == 320 && sizeof(STradeStruct::ExtIdSeller) == 4);
static_assert(offsetof(STradeStruct, NoSystem) == 324 && sizeof(STradeStruct::NoSystem) == 1);
static_assert(offsetof(STradeStruct, IsTrustBuyer) == 325 && sizeof(STradeStruct::IsTrustBuyer) == 1);
static_assert(offsetof(STradeStruct, IsTrustSeller) == 326 && sizeof(STradeStruct::IsTrustSeller) == 1);
static_assert(offsetof(STradeStruct, OptType) == 327 && sizeof(STradeStruct::OptType) == 1);
static_assert(offsetof(STradeStruct, Pos) == 328 && sizeof(STradeStruct::Pos) == 4);
static_assert(offsetof(STradeStruct, REPOId) == 332 && sizeof(STradeStruct::REPOId) == 8);
static_assert(offsetof(STradeStruct, StratDealId) == 340 && sizeof(STradeStruct::StratDealId) == 8);
static_assert(offsetof(STradeStruct, Duration) == 348 && sizeof(STradeStruct::Duration) == 4);

static_assert(sizeof(SPosStruct) == 32);
static_assert(offsetof(SPosStruct, replID) == 0 && sizeof(SPosStruct::replID) == 8);
static_assert(offsetof(SPosStruct, replRev) == 8 && sizeof(SPosStruct::replRev) == 8);
static_assert(offsetof(SPosStruct, replAct) == 16 && sizeof(SPosStruct::replAct) == 8);
static_assert(offsetof(SPosStruct, Isin) == 24 && sizeof(SPosStruct::Isin) == 4);
static_assert(offsetof(SPosStruct, Pos) == 28 && sizeof(SPosStruct::Pos) == 4);

static_assert(sizeof(SOrdersLogStruct) == 284);
static_assert(offsetof(SOrdersLogStruct, replID) == 0 && sizeof(SOrdersLogStruct::replID) == 8);
static_assert(offsetof(SOrdersLogStruct, replRev) == 8 && sizeof(SOrdersLogStruct::replRev) == 8);
static_assert(offsetof(SOrdersLogStruct, replAct) == 16 && sizeof(SOrdersLogStruct::replAct) == 8);
static_assert(offsetof(SOrdersLogStruct, OrdersLogRecID) == 24 && sizeof(SOrdersLogStruct::OrdersLogRecID) == 8);
static_assert(offsetof(SOrdersLogStruct, OrdNum) == 32 && sizeof(SOrdersLogStruct::OrdNum) == 8);
static_assert(offsetof(SOrdersLogStruct, OrderTime) == 40 && sizeof(SOrdersLogStruct::OrderTime) == 10);
static_assert(offsetof(SOrdersLogStruct, State) == 50 && sizeof(SOrdersLogStruct::State) == 1);
static_assert(offsetof(SOrdersLogStruct, SessId) == 52 && sizeof(SOrdersLogStruct::SessId) == 4);
static_assert(offsetof(SOrdersLogStruct, Login) == 56 && sizeof(SOrdersLogStruct::Login) == 21);
static_assert(offsetof(SOrdersLogStruct, Client) == 77 && sizeof(SOrdersLogStruct::Client) == 8);
static_assert(offsetof(SOrdersLogStruct, Isin) == 88 && sizeof(SOrdersLogStruct::Isin) == 4);
static_assert(offsetof(SOrdersLogStruct, Direction) == 92 && sizeof(SOrdersLogStruct::Direction) == 1);
static_assert(offsetof(SOrdersLogStruct, Quantity) == 96 && sizeof(SOrdersLogStruct::Quantity) == 4);
static_assert(offsetof(SOrdersLogStruct, RemainQuantity) == 100 && sizeof(SOrdersLogStruct::RemainQuantity) == 4);
static_assert(offsetof(SOrdersLogStruct, Price) == 104 && sizeof(SOrdersLogStruct::Price) == 11);
static_assert(offsetof(SOrdersLogStruct, IsGate) == 115 && sizeof(SOrdersLogStruct::IsGate) == 1);
static_assert(offsetof(SOrdersLogStruct, Comment) == 116 && sizeof(SOrdersLogStruct::Comment) == 21);
static_assert(offsetof(SOrdersLogStruct, IsHedge) == 137 && sizeof(SOrdersLogStruct::IsHedge) == 1);
static_assert(offsetof(SOrdersLogStruct, ContraMevoCode) == 138 && sizeof(SOrdersLogStruct::ContraMevoCode) == 8);
static_assert(offsetof(SOrdersLogStruct, ExtId) == 148 && sizeof(SOrdersLogStruct::ExtId) == 4);
static_assert(offsetof(SOrdersLogStruct, IsTrust) == 152 && sizeof(SOrdersLogStruct::IsTrust) == 1);
static_assert(offsetof(SOrdersLogStruct, Status) == 156 && sizeof(SOrdersLogStruct::Status) == 4);
static_assert(offsetof(SOrdersLogStruct, DateExp) == 160 && sizeof(SOrdersLogStruct::DateExp) == 10);
static_assert(offsetof(SOrdersLogStruct, OrigId) == 172 && sizeof(SOrdersLogStruct::OrigId) == 8);
static_assert(offsetof(SOrdersLogStruct, Inn) == 180 && sizeof(SOrdersLogStruct::Inn) == 51);
static_assert(offsetof(SOrdersLogStruct, ContraCode) == 231 && sizeof(SOrdersLogStruct::ContraCode) == 8);
static_assert(offsetof(SOrdersLogStruct, OptType) == 239 && sizeof(SOrdersLogStruct::OptType) == 1);
static_assert(offsetof(SOrdersLogStruct, IsCheckLimit) == 240 && sizeof(SOrdersLogStruct::IsCheckLimit) == 1);
static_assert(offsetof(SOrdersLogStruct, Type) == 241 && sizeof(SOrdersLogStruct::Type) == 1);
static_assert(offsetof(SOrdersLogStruct, ClientMevoCode) == 242 && sizeof(SOrdersLogStruct::ClientMevoCode) == 8);
static_assert(offsetof(SOrdersLogStruct, DealId) == 252 && sizeof(SOrdersLogStruct::DealId) == 8);
static_assert(offsetof(SOrdersLogStruct, DealPrice) == 260 && sizeof(SOrdersLogStruct::DealPrice) == 11);
static_assert(offsetof(SOrdersLogStruct, LocalStamp) == 272 && sizeof(SOrdersLogStruct::LocalStamp) == 10);

static_assert(sizeof(SREPOOrdersLogStruct) == 324);
static_assert(offsetof(SREPOOrdersLogStruct, replID) == 0 && sizeof(SREPOOrdersLogStruct::replID) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, replRev) == 8 && sizeof(SREPOOrdersLogStruct::replRev) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, replAct) == 16 && sizeof(SREPOOrdersLogStruct::replAct) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, OrdersLogRecID) == 24 &&
              sizeof(SREPOOrdersLogStruct::OrdersLogRecID) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, OrdNum) == 32 && sizeof(SREPOOrdersLogStruct::OrdNum) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, OrderTime) == 40 && sizeof(SREPOOrdersLogStruct::OrderTime) == 10);
static_assert(offsetof(SREPOOrdersLogStruct, State) == 50 && sizeof(SREPOOrdersLogStruct::State) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, SessId) == 52 && sizeof(SREPOOrdersLogStruct::SessId) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, Login) == 56 && sizeof(SREPOOrdersLogStruct::Login) == 21);
static_assert(offsetof(SREPOOrdersLogStruct, Client) == 77 && sizeof(SREPOOrdersLogStruct::Client) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, Isin) == 88 && sizeof(SREPOOrdersLogStruct::Isin) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, Direction) == 92 && sizeof(SREPOOrdersLogStruct::Direction) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, Quantity) == 96 && sizeof(SREPOOrdersLogStruct::Quantity) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, RemainQuantity) == 100 &&
              sizeof(SREPOOrdersLogStruct::RemainQuantity) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, Price) == 104 && sizeof(SREPOOrdersLogStruct::Price) == 11);
static_assert(offsetof(SREPOOrdersLogStruct, IsGate) == 115 && sizeof(SREPOOrdersLogStruct::IsGate) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, Comment) == 116 && sizeof(SREPOOrdersLogStruct::Comment) == 21);
static_assert(offsetof(SREPOOrdersLogStruct, IsHedge) == 137 && sizeof(SREPOOrdersLogStruct::IsHedge) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, ContraMevoCode) == 138 &&
              sizeof(SREPOOrdersLogStruct::ContraMevoCode) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, ExtId) == 148 && sizeof(SREPOOrdersLogStruct::ExtId) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, IsTrust) == 152 && sizeof(SREPOOrdersLogStruct::IsTrust) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, Status) == 156 && sizeof(SREPOOrdersLogStruct::Status) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, DateExp) == 160 && sizeof(SREPOOrdersLogStruct::DateExp) == 10);
static_assert(offsetof(SREPOOrdersLogStruct, OrigId) == 172 && sizeof(SREPOOrdersLogStruct::OrigId) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, Inn) == 180 && sizeof(SREPOOrdersLogStruct::Inn) == 51);
static_assert(offsetof(SREPOOrdersLogStruct, ContraCode) == 231 && sizeof(SREPOOrdersLogStruct::ContraCode) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, OptType) == 239 && sizeof(SREPOOrdersLogStruct::OptType) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, IsCheckLimit) == 240 && sizeof(SREPOOrdersLogStruct::IsCheckLimit) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, Type) == 241 && sizeof(SREPOOrdersLogStruct::Type) == 1);
static_assert(offsetof(SREPOOrdersLogStruct, Rate) == 242 && sizeof(SREPOOrdersLogStruct::Rate) == 11);
static_assert(offsetof(SREPOOrdersLogStruct, IsinBack) == 256 && sizeof(SREPOOrdersLogStruct::IsinBack) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, Duration) == 260 && sizeof(SREPOOrdersLogStruct::Duration) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, Swap) == 264 && sizeof(SREPOOrdersLogStruct::Swap) == 11);
static_assert(offsetof(SREPOOrdersLogStruct, IsinREPO) == 276 && sizeof(SREPOOrdersLogStruct::IsinREPO) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, ClientMevoCode) == 280 &&
              sizeof(SREPOOrdersLogStruct::ClientMevoCode) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, DealId) == 288 && sizeof(SREPOOrdersLogStruct::DealId) == 8);
static_assert(offsetof(SREPOOrdersLogStruct, DealPrice) == 296 && sizeof(SREPOOrdersLogStruct::DealPrice) == 11);
static_assert(offsetof(SREPOOrdersLogStruct, StratIsin) == 308 && sizeof(SREPOOrdersLogStruct::StratIsin) == 4);
static_assert(offsetof(SREPOOrdersLogStruct, LocalStamp) == 312 && sizeof(SREPOOrdersLogStruct::LocalStamp) == 10);

static_assert(sizeof(SRegistryStruct) == 80);
static_assert(offsetof(SRegistryStruct, replID) == 0 && sizeof(SRegistryStruct::replID) == 8);
static_assert(offsetof(SRegistryStruct, replRev) == 8 && sizeof(SRegistryStruct::replRev) == 8);
static_assert(offsetof(SRegistryStruct, replAct) == 16 && sizeof(SRegistryStruct::replAct) == 8);
static_assert(offsetof(SRegistryStruct, Param) == 24 && sizeof(SRegistryStruct::Param) == 4);
static_assert(offsetof(SRegistryStruct, Value) == 28 && sizeof(SRegistryStruct::Value) == 8);
static_assert(offsetof(SRegistryStruct, Descr) == 36 && sizeof(SRegistryStruct::Descr) == 41);

static_assert(sizeof(SHeartBeatStruct) == 36);
static_assert(offsetof(SHeartBeatStruct, replID) == 0 && sizeof(SHeartBeatStruct::replID) == 8);
static_assert(offsetof(SHeartBeatStruct, replRev) == 8 && sizeof(SHeartBeatStruct::replRev) == 8);
static_assert(offsetof(SHeartBeatStruct, replAct) == 16 && sizeof(SHeartBeatStruct::replAct) == 8);
static_assert(offsetof(SHeartBeatStruct, Time) == 24 && sizeof(SHeartBeatStruct::Time) == 10);

static_assert(sizeof(SREPOTradeStruct) == 392);
static_assert(offsetof(SREPOTradeStruct, replID) == 0 && sizeof(SREPOTradeStruct::replID) == 8);
static_assert(offsetof(SREPOTradeStruct, replRev) == 8 && sizeof(SREPOTradeStruct::replRev) == 8);
static_assert(offsetof(SREPOTradeStruct, replAct) == 16 && sizeof(SREPOTradeStruct::replAct) == 8);
static_assert(offsetof(SREPOTradeStruct, TrdDate) == 24 && sizeof(SREPOTradeStruct::TrdDate) == 10);
static_assert(offsetof(SREPOTradeStruct, InstrDirect) == 34 && sizeof(SREPOTradeStruct::InstrDirect) == 26);
static_assert(offsetof(SREPOTradeStruct, InstrBack) == 60 && sizeof(SREPOTradeStruct::InstrBack) == 26);
static_assert(offsetof(SREPOTradeStruct, Price) == 86 && sizeof(SREPOTradeStruct::Price) == 11);
static_assert(offsetof(SREPOTradeStruct, Quantity) == 100 && sizeof(SREPOTradeStruct::Quantity) == 4);
static_assert(offsetof(SREPOTradeStruct, BuyerClient) == 104 && sizeof(SREPOTradeStruct::BuyerClient) == 8);
static_assert(offsetof(SREPOTradeStruct, BuyerClientMevoCode) == 112 &&
              sizeof(SREPOTradeStruct::BuyerClientMevoCode) == 8);
static_assert(offsetof(SREPOTradeStruct, BuyerClientID) == 120 && sizeof(SREPOTradeStruct::BuyerClientID) == 8);
static_assert(offsetof(SREPOTradeStruct, SellerClient) == 128 && sizeof(SREPOTradeStruct::SellerClient) == 8);
static_assert(offsetof(SREPOTradeStruct, SellerClientMevoCode) == 136 &&
              sizeof(SREPOTradeStruct::SellerClientMevoCode) == 8);
static_assert(offsetof(SREPOTradeStruct, SellerClientID) == 144 && sizeof(SREPOTradeStruct::SellerClientID) == 8);
static_assert(offsetof(SREPOTradeStruct, TypeSeller) == 152 && sizeof(SREPOTradeStruct::TypeSeller) == 4);
static_assert(offsetof(SREPOTradeStruct, TypeBuyer) == 156 && sizeof(SREPOTradeStruct::TypeBuyer) == 4);
static_assert(offsetof(SREPOTradeStruct, DealId) == 160 && sizeof(SREPOTradeStruct::DealId) == 8);
static_assert(offsetof(SREPOTradeStruct, BuyerGO) == 168 && sizeof(SREPOTradeStruct::BuyerGO) == 16);
static_assert(offsetof(SREPOTradeStruct, SellerGO) == 184 && sizeof(SREPOTradeStruct::SellerGO) == 16);
static_assert(offsetof(SREPOTradeStruct, SessId) == 200 && sizeof(SREPOTradeStruct::SessId) == 4);
static_assert(offsetof(SREPOTradeStruct, IsinDirect) == 204 && sizeof(SREPOTradeStruct::IsinDirect) == 4);
static_assert(offsetof(SREPOTradeStruct, IsinBack) == 208 && sizeof(SREPOTradeStruct::IsinBack) == 4);
static_assert(offsetof(SREPOTradeStruct, IsinREPO) == 212 && sizeof(SREPOTradeStruct::IsinREPO) == 4);
static_assert(offsetof(SREPOTradeStruct, LoginBuyer) == 216 && sizeof(SREPOTradeStruct::LoginBuyer) == 21);
static_assert(offsetof(SREPOTradeStruct, LoginSeller) == 237 && sizeof(SREPOTradeStruct::LoginSeller) == 21);
static_assert(offsetof(SREPOTradeStruct, OrdNumBuyer) == 260 && sizeof(SREPOTradeStruct::OrdNumBuyer) == 8);
static_assert(offsetof(SREPOTradeStruct, OrdNumSeller) == 268 && sizeof(SREPOTradeStruct::OrdNumSeller) == 8);
static_assert(offsetof(SREPOTradeStruct, CommentBuyer) == 276 && sizeof(SREPOTradeStruct::CommentBuyer) == 21);
static_assert(offsetof(SREPOTradeStruct, CommentSeller) == 297 && sizeof(SREPOTradeStruct::CommentSeller) == 21);
static_assert(offsetof(SREPOTradeStruct, IsHedgeBuyer) == 318 && sizeof(SREPOTradeStruct::IsHedgeBuyer) == 1);
static_assert(offsetof(SREPOTradeStruct, IsHedgeSeller) == 319 && sizeof(SREPOTradeStruct::IsHedgeSeller) == 1);
static_assert(offsetof(SREPOTradeStruct, ExtIdBuyer) == 320 && sizeof(SREPOTradeStruct::ExtIdBuyer) == 4);
static_assert(offsetof(SREPOTradeStruct, ExtIdSeller) == 324 && sizeof(SREPOTradeStruct::ExtIdSeller) == 4);
static_assert(offsetof(SREPOTradeStruct, NoSystem) == 328 && sizeof(SREPOTradeStruct::NoSystem) == 1);
static_assert(offsetof(SREPOTradeStruct, IsTrustBuyer) == 329 && sizeof(SREPOTradeStruct::IsTrustBuyer) == 1);
static_assert(offsetof(SREPOTradeStruct, IsTrustSeller) == 330 && sizeof(SREPOTradeStruct::IsTrustSeller) == 1);
static_assert(offsetof(SREPOTradeStruct, TradeRefDirect) == 332 && sizeof(SREPOTradeStruct::TradeRefDirect) == 8);
static_assert(offsetof(SREPOTradeStruct, TradeRefBack) == 340 && sizeof(SREPOTradeStruct::TradeRefBack) == 8);
static_assert(offsetof(SREPOTradeStruct, Rate) == 348 && sizeof(SREPOTradeStruct::Rate) == 11);
static_assert(offsetof(SREPOTradeStruct, Duration) == 360 && sizeof(SREPOTradeStruct::Duration) == 4);
static_assert(offsetof(SREPOTradeStruct, Swap) == 364 && sizeof(SREPOTradeStruct::Swap) == 11);
static_assert(offsetof(SREPOTradeStruct, StratIsin) == 376 && sizeof(SREPOTradeStruct::StratIsin) == 4);
static_assert(offsetof(SREPOTradeStruct, SumReturn) == 380 && sizeof(SREPOTradeStruct::SumReturn) == 10);

static_assert(sizeof(SSynchroEventEx1Struct) == 108);
static_assert(offsetof(SSynchroEventEx1Struct, replID) == 0 && sizeof(SSynchroEventEx1Struct::replID) == 8);
static_assert(offsetof(SSynchroEventEx1Struct, replRev) == 8 && sizeof(SSynchroEventEx1Struct::replRev) == 8);
static_assert(offsetof(SSynchroEventEx1Struct, replAct) == 16 && sizeof(SSynchroEventEx1Struct::replAct) == 8);
static_assert(offsetof(SSynchroEventEx1Struct, type) == 24 && sizeof(SSynchroEventEx1Struct::type) == 4);
static_assert(offsetof(SSynchroEventEx1Struct, event_id) == 28 && sizeof(SSynchroEventEx1Struct::event_id) == 8);
static_assert(offsetof(SSynchroEventEx1Struct, sess_id) == 36 && sizeof(SSynchroEventEx1Struct::sess_id) == 4);
static_assert(offsetof(SSynchroEventEx1Struct, message) == 40 && sizeof(SSynchroEventEx1Struct::message) == 65);

static_assert(sizeof(SREPOOrderStruct) == 372);
static_assert(offsetof(SREPOOrderStruct, replID) == 0 && sizeof(SREPOOrderStruct::replID) == 8);
static_assert(offsetof(SREPOOrderStruct, replRev) == 8 && sizeof(SREPOOrderStruct::replRev) == 8);
static_assert(offsetof(SREPOOrderStruct, replAct) == 16 && sizeof(SREPOOrderStruct::replAct) == 8);
static_assert(offsetof(SREPOOrderStruct, OrdNum) == 24 && sizeof(SREPOOrderStruct::OrdNum) == 8);
static_assert(offsetof(SREPOOrderStruct, Firm) == 32 && sizeof(SREPOOrderStruct::Firm) == 8);
static_assert(offsetof(SREPOOrderStruct, FirmID) == 40 && sizeof(SREPOOrderStruct::FirmID) == 8);
static_assert(offsetof(SREPOOrderStruct, Client) == 48 && sizeof(SREPOOrderStruct::Client) == 8);
static_assert(offsetof(SREPOOrderStruct, ClientMevoCode) == 56 && sizeof(SREPOOrderStruct::ClientMevoCode) == 8);
static_assert(offsetof(SREPOOrderStruct, ClientID) == 64 && sizeof(SREPOOrderStruct::ClientID) == 8);
static_assert(offsetof(SREPOOrderStruct, Inn) == 72 && sizeof(SREPOOrderStruct::Inn) == 51);
static_assert(offsetof(SREPOOrderStruct, Direction) == 123 && sizeof(SREPOOrderStruct::Direction) == 1);
static_assert(offsetof(SREPOOrderStruct, Instr) == 124 && sizeof(SREPOOrderStruct::Instr) == 26);
static_assert(offsetof(SREPOOrderStruct, BCID) == 152 && sizeof(SREPOOrderStruct::BCID) == 8);
static_assert(offsetof(SREPOOrderStruct, FID) == 160 && sizeof(SREPOOrderStruct::FID) == 8);
static_assert(offsetof(SREPOOrderStruct, Quantity) == 168 && sizeof(SREPOOrderStruct::Quantity) == 4);
static_assert(offsetof(SREPOOrderStruct, Price) == 172 && sizeof(SREPOOrderStruct::Price) == 11);
static_assert(offsetof(SREPOOrderStruct, Type) == 183 && sizeof(SREPOOrderStruct::Type) == 1);
static_assert(offsetof(SREPOOrderStruct, Is_system) == 184 && sizeof(SREPOOrderStruct::Is_system) == 1);
static_assert(offsetof(SREPOOrderStruct, Login) == 185 && sizeof(SREPOOrderStruct::Login) == 21);
static_assert(offsetof(SREPOOrderStruct, Isin) == 208 && sizeof(SREPOOrderStruct::Isin) == 4);
static_assert(offsetof(SREPOOrderStruct, IsGate) == 212 && sizeof(SREPOOrderStruct::IsGate) == 1);
static_assert(offsetof(SREPOOrderStruct, Comment) == 213 && sizeof(SREPOOrderStruct::Comment) == 21);
static_assert(offsetof(SREPOOrderStruct, IsHedge) == 234 && sizeof(SREPOOrderStruct::IsHedge) == 1);
static_assert(offsetof(SREPOOrderStruct, ContraBroker) == 235 && sizeof(SREPOOrderStruct::ContraBroker) == 8);
static_assert(offsetof(SREPOOrderStruct, ContraMevoCode) == 243 && sizeof(SREPOOrderStruct::ContraMevoCode) == 8);
static_assert(offsetof(SREPOOrderStruct, ExtId) == 252 && sizeof(SREPOOrderStruct::ExtId) == 4);
static_assert(offsetof(SREPOOrderStruct, IsTrust) == 256 && sizeof(SREPOOrderStruct::IsTrust) == 1);
static_assert(offsetof(SREPOOrderStruct, DateExp) == 258 && sizeof(SREPOOrderStruct::DateExp) == 10);
static_assert(offsetof(SREPOOrderStruct, IsCheckLimit) == 268 && sizeof(SREPOOrderStruct::IsCheckLimit) == 1);
static_assert(offsetof(SREPOOrderStruct, OrigId) == 272 && sizeof(SREPOOrderStruct::OrigId) == 8);
static_assert(offsetof(SREPOOrderStruct, SessId) == 280 && sizeof(SREPOOrderStruct::SessId) == 4);
static_assert(offsetof(SREPOOrderStruct, Status) == 284 && sizeof(SREPOOrderStruct::Status) == 4);
static_assert(offsetof(SREPOOrderStruct, OptType) == 288 && sizeof(SREPOOrderStruct::OptType) == 1);
static_assert(offsetof(SREPOOrderStruct, OrderTime) == 290 && sizeof(SREPOOrderStruct::OrderTime) == 10);
static_assert(offsetof(SREPOOrderStruct, Rate) == 300 && sizeof(SREPOOrderStruct::Rate) == 11);
static_assert(offsetof(SREPOOrderStruct, IsinBack) == 312 && sizeof(SREPOOrderStruct::IsinBack) == 4);
static_assert(offsetof(SREPOOrderStruct, REPOType) == 316 && sizeof(SREPOOrderStruct::REPOType) == 2);
static_assert(offsetof(SREPOOrderStruct, Duration) == 320 && sizeof(SREPOOrderStruct::Duration) == 4);
static_assert(offsetof(SREPOOrderStruct, Swap) == 324 && sizeof(SREPOOrderStruct::Swap) == 11);
static_assert(offsetof(SREPOOrderStruct, InstrBack) == 335 && sizeof(SREPOOrderStruct::InstrBack) == 26);
static_assert(offsetof(SREPOOrderStruct, IsinREPO) == 364 && sizeof(SREPOOrderStruct::IsinREPO) == 4);
static_assert(offsetof(SREPOOrderStruct, StratIsin) == 368 && sizeof(SREPOOrderStruct::StratIsin) == 4);
