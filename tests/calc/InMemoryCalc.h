/*
 * Gives the calculator interfaces plain in-memory backings for tests. CMemInstrument keeps every
 * input as a public field, derives its point and sub-point grid from CalcFutPrice, Limit,
 * PointsNum and SubRiskStep, and hands out per-curve CMemOptionRisk sets from OptionRisks.
 * CMemOptionRisk and CMemRisks keep what the engine writes in public members that tests read back
 * directly, and CMemGO also records the order of its writes. CMemPosition and CMemOrderList only
 * return the values they were given. Accessors that index a vector go through at, so an index past
 * the sized range throws std::out_of_range instead of reading past the end.
 */
#pragma once

// Small in-memory implementations of the calculator interfaces, for the
// engine's tests and benchmark. The instrument derives its scenario grid the
// way the stored instrument view does: PointsNum points from F - 2L to F + 2L,
// sub-points at the multiples of SubRiskStep strictly above F - 2L up to
// F + 2L. Edge prices and coefficients are given directly.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/interfaces/CalcInterfaces.h"

// Keeps a single curve's results in public vectors and scalars that tests read directly; indexed
// puts and gets go through at, so writing before SetCount or SetSubPointsCount throws.
class CMemOptionRisk : public IOptionRisk
{
public:
    double NULLTPrice = 0, NULLRisk = 0, LoOverTPrice = 0, LoOverRisk = 0, HiOverTPrice = 0, HiOverRisk = 0;
    std::vector<double> TPrice, ERisk, SubTPrice, ESubRisk;

    double GetNULLTPrice() override { return NULLTPrice; }
    double GetNULLRisk() override { return NULLRisk; }
    double GetLoOverTPrice() override { return LoOverTPrice; }
    double GetLoOverRisk() override { return LoOverRisk; }
    double GetTPrice(uint64_t i) override { return TPrice.at(i); }
    double GetERisk(uint64_t i) override { return ERisk.at(i); }
    double GetSubTPrice(uint64_t j) override { return SubTPrice.at(j); }
    double GetESubRisk(uint64_t j) override { return ESubRisk.at(j); }
    double GetHiOverTPrice() override { return HiOverTPrice; }
    double GetHiOverRisk() override { return HiOverRisk; }
    // resize keeps the first n existing values and pads with zeros, keeping TPrice and ERisk the
    // same length.
    void SetCount(uint64_t n) override
    {
        TPrice.resize(n, 0.0);
        ERisk.resize(n, 0.0);
    }
    void SetSubPointsCount(uint64_t n) override
    {
        SubTPrice.resize(n, 0.0);
        ESubRisk.resize(n, 0.0);
    }
    void PutLoOverRisk(double v) override { LoOverRisk = v; }
    void PutHiOverRisk(double v) override { HiOverRisk = v; }
    void PutNULLRisk(double v) override { NULLRisk = v; }
    void PutNULLTPrice(double v) override { NULLTPrice = v; }
    void PutLoOverTPrice(double v) override { LoOverTPrice = v; }
    void PutHiOverTPrice(double v) override { HiOverTPrice = v; }
    void PutERisk(uint64_t i, double v) override { ERisk.at(i) = v; }
    void PutTPrice(uint64_t i, double v) override { TPrice.at(i) = v; }
    void PutESubRisk(uint64_t j, double v) override { ESubRisk.at(j) = v; }
    void PutSubTPrice(uint64_t j, double v) override { SubTPrice.at(j) = v; }
};

// Defaults describe a futures; a fixture for an option must set Futures to false, or GetOptType
// keeps returning 0.
class CMemInstrument : public IInstrument
{
public:
    // Futures and base contract.
    bool Futures = true;
    double CalcFutPrice = 100, RealCalcPrice = 100, Limit = 5, MinStep = 1, StepPrice = 1;
    int32_t Lot = 1;
    uint8_t PointsNum = 3;
    bool SubRiskOn = false;
    double SubRiskStep = 1;
    bool HasOptions = false;
    // Edge prices default to 0, which is what the engine sees when a test leaves them unset.
    double LowerEdgePrice = 0, UpperEdgePrice = 0, LoEdgeCoeff = 1, HiEdgeCoeff = 1;
    double ShortOptionMinimumCharge = 0;
    bool IsUSDContract = false;
    double USDRateCurvatureRadius = 0;
    uint8_t SpreadAspect = 0;
    std::string CodeMCS;
    std::string Code = "FUT";
    uint8_t VolatNum = 0;
    // Virtual futures and option.
    bool FuturesType = false;
    bool NetPositive = false;
    bool UseNullVolat = false;
    uint8_t OptType = 0;
    double Strike = 0;
    // MaxAddRisk of 1e9 keeps the extra-risk cap from binding unless a test lowers it.
    double SqrtT = 0.5, S = 0, A = 20, B = 0, C = 0, D = 0, E = 1, VolatRange = 0.5, MaxAddRisk = 1e9;
    // Empty by default, so GetOptionRisk throws until a test adds a set per curve.
    std::vector<CMemOptionRisk> OptionRisks;

    // The lowest point price: with the defaults 100 - 2 × 5 = 90.
    double ZL() const { return CalcFutPrice - 2.0 * Limit; }
    // Spreads the 4L span over PointsNum - 1 gaps: with the defaults 20 / 2 = 10, giving 90, 100
    // and 110.
    double PointStep() const { return 4.0 * Limit / (PointsNum - 1); }
    // Converting to int32_t truncates toward zero: 110 / 2 gives 55, and 90.25 / 0.5 = 180.5 gives
    // 180.
    int32_t T(double x) const { return int32_t(x / SubRiskStep); }

    double GetRealCalcPrice() override { return RealCalcPrice; }
    double GetStepPrice() override { return StepPrice; }
    bool GetFuturesType() override { return FuturesType; }
    int32_t GetLot() override { return Lot; }
    double GetShortOptionMinimumCharge() override { return ShortOptionMinimumCharge; }
    bool GetHasOptions() override { return HasOptions; }
    double GetCalcFutPrice() override { return CalcFutPrice; }
    double GetLimit() override { return Limit; }
    double GetMinStep() override { return MinStep; }
    double GetLowerEdgePrice() override { return LowerEdgePrice; }
    double GetUpperEdgePrice() override { return UpperEdgePrice; }
    // Index 0 yields ZL and index PointsNum - 1 yields F + 2L.
    double GetPointPrice(uint64_t i) override { return ZL() + double(i) * PointStep(); }
    double GetLoEdgeCoeff() override { return LoEdgeCoeff; }
    double GetHiEdgeCoeff() override { return HiEdgeCoeff; }
    double GetSubPointPrice(uint32_t j) override
    {
        // The multiples of SubRiskStep starting just above F - 2L: with F 100, L 5 and step 2, j =
        // 0 gives (45 + 1) × 2 = 92.
        return double(T(CalcFutPrice - 2.0 * Limit) + 1 + int32_t(j)) * SubRiskStep;
    }
    uint8_t GetPointsNum() override { return PointsNum; }
    uint8_t GetSubPointsCount() override
    {
        if (!SubRiskOn)
            return 0;
        // Counts the multiples of SubRiskStep in (F - 2L, F + 2L]: with step 2 that is 55 - 45 =
        // 10; the cast to uint8_t keeps only the count modulo 256.
        return uint8_t(T(CalcFutPrice + 2.0 * Limit) - T(CalcFutPrice - 2.0 * Limit));
    }
    bool GetIsUSDContract() override { return IsUSDContract; }
    bool GetNetPositive() override { return NetPositive; }
    double GetStrike() override { return Strike; }
    // A futures reports 0 whatever OptType holds.
    uint8_t GetOptType() override { return Futures ? 0 : OptType; }
    IOptionRisk* GetOptionRisk(uint64_t curve) override { return &OptionRisks.at(curve); }
    uint8_t GetVolatNum() override { return VolatNum; }
    bool GetSubRisk() override { return SubRiskOn; }
    double GetUSDRateCurvatureRadius() override { return USDRateCurvatureRadius; }
    bool IsFutures() override { return Futures; }
    uint8_t GetSpreadAspect() override { return SpreadAspect; }
    // Assigns into the caller's string and returns that same string.
    std::string& GetCodeMCS(std::string& out) override { return out = CodeMCS; }
    double GetSqrtT() override { return SqrtT; }
    double GetS() override { return S; }
    double GetA() override { return A; }
    double GetB() override { return B; }
    double GetC() override { return C; }
    double GetD() override { return D; }
    double GetE() override { return E; }
    double GetVolatRange() override { return VolatRange; }
    double GetSubRiskStep() override { return SubRiskStep; }
    double GetMaxAddRisk() override { return MaxAddRisk; }
    // Points at the member, so the pointer lives only as long as the instrument.
    const std::string* GetCode() override { return &Code; }
    bool GetUseNullVolat() override { return UseNullVolat; }
    // Equals ZL() - CalcFutPrice, the offset of the lowest point from the futures price.
    double GetNegDoubleLimit() override { return -2.0 * Limit; }
};

class CMemGO : public IGO
{
public:
    // Every slot starts at -1, so a slot that was never put still reads -1.
    double GO = -1, RezervOrdPrem = -1, RezervOrdPremUSD = -1, RezervOrdVM = -1, RezervOrdVMUSD = -1;
    // Each put appends its slot number, so tests can check both the order and any repeats of
    // writes.
    std::vector<int> Calls; // slot numbers in call order

    void PutGO(double v) override
    {
        GO = v;
        Calls.push_back(1);
    }
    void PutRezervOrdPrem(double v) override
    {
        RezervOrdPrem = v;
        Calls.push_back(2);
    }
    void PutRezervOrdPremUSD(double v) override
    {
        RezervOrdPremUSD = v;
        Calls.push_back(3);
    }
    void PutRezervOrdVM(double v) override
    {
        RezervOrdVM = v;
        Calls.push_back(4);
    }
    void PutRezervOrdVMUSD(double v) override
    {
        RezervOrdVMUSD = v;
        Calls.push_back(5);
    }
};

class CMemPosition : public IPosition
{
public:
    int32_t Quantity = 0;
    double WAPrice = 0;
    int32_t SellingOrdNum = 0, BuyingOrdNum = 0;
    double NegVMReserve = 0;

    CMemPosition() = default;
    // Sets quantity and WAPrice; the order counts and NegVMReserve stay 0.
    CMemPosition(int32_t q, double w) : Quantity(q), WAPrice(w) {}

    int32_t GetQuantity() override { return Quantity; }
    double GetWAPrice() override { return WAPrice; }
    int32_t GetSellingOrdNum() override { return SellingOrdNum; }
    int32_t GetBuyingOrdNum() override { return BuyingOrdNum; }
    double GetNegVMReserve() override { return NegVMReserve; }
};

class CMemOrderList : public IOrderList
{
public:
    struct Order
    {
        int32_t Quantity;
        uint32_t PrevQuantity;
        double Price;
    };
    std::vector<Order> Orders;

    CMemOrderList() = default;
    // Orders are kept in list order and read back by index through at.
    CMemOrderList(std::initializer_list<Order> o) : Orders(o) {}

    uint64_t GetCount() override { return Orders.size(); }
    int32_t GetQuantity(uint64_t i) override { return Orders.at(i).Quantity; }
    uint32_t GetPrevQuantity(uint64_t i) override { return Orders.at(i).PrevQuantity; }
    double GetPrice(uint64_t i) override { return Orders.at(i).Price; }
};

// A second risk-set implementation, laid out unlike the engine's own: every
// value in one array, counts apart, and SetCount refilling with zeros.
class CMemRisks : public IRisks
{
public:
    // Names the slots of F; fCount, last, sizes the array.
    enum Field
    {
        fNULL,
        fDown,
        fUp,
        fLoFut,
        fLoOpt,
        fLoCover,
        fHiFut,
        fHiOpt,
        fHiCover,
        fPrem,
        fPremUSD,
        fVM,
        fVMUSD,
        fLoSum,
        fHiSum,
        fCount
    };
    // Zero-initialized, so every scalar reads 0 until put.
    double F[fCount] = {};
    std::vector<double> Risk, SubRisk;

    CMemRisks() = default;
    CMemRisks(std::vector<double> risk, std::vector<double> sub = {}) : Risk(std::move(risk)), SubRisk(std::move(sub))
    {
    }

    double GetNULLRisk() override { return F[fNULL]; }
    void PutNULLRisk(double v) override { F[fNULL] = v; }
    uint64_t GetCount() override { return Risk.size(); }
    // assign replaces every value with zero, unlike CMemOptionRisk, which keeps the existing
    // prefix.
    void SetCount(uint64_t n) override { Risk.assign(n, 0.0); }
    double GetRisk(uint64_t i) override { return Risk.at(i); }
    void PutRisk(uint64_t i, double v) override { Risk.at(i) = v; }
    // The count is the vector's size, so it follows SetSubPointsCount or the constructor's sub
    // argument.
    uint64_t GetSubPointsCount() override { return SubRisk.size(); }
    void SetSubPointsCount(uint64_t n) override { SubRisk.assign(n, 0.0); }
    double GetSubRisk(uint64_t j) override { return SubRisk.at(j); }
    void PutSubRisk(uint64_t j, double v) override { SubRisk.at(j) = v; }
    double GetDownRisk() override { return F[fDown]; }
    void PutDownRisk(double v) override { F[fDown] = v; }
    double GetUpRisk() override { return F[fUp]; }
    void PutUpRisk(double v) override { F[fUp] = v; }
    double GetLoOverRiskFut() override { return F[fLoFut]; }
    void PutLoOverRiskFut(double v) override { F[fLoFut] = v; }
    double GetLoOverRiskOpt() override { return F[fLoOpt]; }
    void PutLoOverRiskOpt(double v) override { F[fLoOpt] = v; }
    double GetLoEdgeFutRiskCover() override { return F[fLoCover]; }
    void PutLoEdgeFutRiskCover(double v) override { F[fLoCover] = v; }
    double GetHiOverRiskFut() override { return F[fHiFut]; }
    void PutHiOverRiskFut(double v) override { F[fHiFut] = v; }
    double GetHiOverRiskOpt() override { return F[fHiOpt]; }
    void PutHiOverRiskOpt(double v) override { F[fHiOpt] = v; }
    double GetHiEdgeFutRiskCover() override { return F[fHiCover]; }
    void PutHiEdgeFutRiskCover(double v) override { F[fHiCover] = v; }
    double GetPremiumOrdReserv() override { return F[fPrem]; }
    void PutPremiumOrdReserv(double v) override { F[fPrem] = v; }
    double GetPremiumOrdReservUSD() override { return F[fPremUSD]; }
    void PutPremiumOrdReservUSD(double v) override { F[fPremUSD] = v; }
    double GetNegVMReserv() override { return F[fVM]; }
    void PutNegVMReserv(double v) override { F[fVM] = v; }
    double GetNegVMReservUSD() override { return F[fVMUSD]; }
    void PutNegVMReservUSD(double v) override { F[fVMUSD] = v; }
    // The sums share the F array with the other scalars, in the fLoSum and fHiSum slots.
    double GetHiOverRiskSum() override { return F[fHiSum]; }
    double GetLoOverRiskSum() override { return F[fLoSum]; }
    void PutLoOverRiskSum(double v) override { F[fLoSum] = v; }
    void PutHiOverRiskSum(double v) override { F[fHiSum] = v; }
};
