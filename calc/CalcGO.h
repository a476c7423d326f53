#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/IntermediateRisks.h"
#include "model/interfaces/CalcInterfaces.h"

class OnlineTimerRun;

// One GO calculation: the change of one client in one instrument (position
// and open orders before and after) and the objects that receive it. The
// caller fills and owns it; every pointer is borrowed for the whole call and
// never null (the spread and MCS stages only when they are used).
struct SCalcGOJob
{
    // 1: futures positions and orders are valued from the less favourable of
    // their own price and the futures' RealCalcPrice.
    uint8_t NoFutDiscount;
    uint8_t PremiumReserve;
    uint8_t Reserved;
    IInstrument* Instrument;
    // Receives the GO and reserves of the highest client stage.
    IGO* IntermediateGO;
    // Receives the GO and reserves of the total stage.
    IGO* TotalGO;
    IPosition* OldPosition;
    IPosition* NewPosition;
    IOrderList* SellOrders;
    IOrderList* BuyOrders;
    // One risk set per volatility curve (options only), at least GetVolatNum.
    std::vector<IRisks*>* CurveRisks;
    IRisks* InstrumentRisks; // stage 0
    IRisks* SpreadRisks;     // stage 1, when SpreadAspect has the bit of value 2
    IRisks* MCSRisks;        // stage 2, when stage 1 is used and CodeMCS is set
    IRisks* TotalRisks;      // stage 3
};

// The stage rule: the stages above the instrument stage that a calculation in
// an instrument carries its change through. The spread stage is used when the
// instrument's SpreadAspect has the bit of value 2; the MCS stage when the
// spread stage is used and the base contract has a CodeMCS as well. The
// engine and the point rows it is handed (CStageRows) both follow it.
constexpr uint8_t kSpreadAspectSpreadStage = 2;

inline bool UsesSpreadStage(IInstrument* instrument)
{
    return (instrument->GetSpreadAspect() & kSpreadAspectSpreadStage) != 0;
}

// Asked only when the spread stage is used; codeMCS receives the CodeMCS.
inline bool UsesMCSStage(IInstrument* instrument, std::string& codeMCS)
{
    instrument->GetCodeMCS(codeMCS);
    return !codeMCS.empty();
}

// The job of one calculation, its fields given in their order; PremiumReserve
// is 1 and Reserved 0, as in every calculation this system runs.
inline SCalcGOJob MakeCalcGOJob(uint8_t noFutDiscount, IInstrument* instrument, IGO* intermediateGO, IGO* totalGO,
                                IPosition* oldPosition, IPosition* newPosition, IOrderList* sellOrders,
                                IOrderList* buyOrders, std::vector<IRisks*>* curveRisks, IRisks* instrumentRisks,
                                IRisks* spreadRisks, IRisks* mcsRisks, IRisks* totalRisks)
{
    SCalcGOJob job;
    job.NoFutDiscount = noFutDiscount;
    job.PremiumReserve = 1;
    job.Reserved = 0;
    job.Instrument = instrument;
    job.IntermediateGO = intermediateGO;
    job.TotalGO = totalGO;
    job.OldPosition = oldPosition;
    job.NewPosition = newPosition;
    job.SellOrders = sellOrders;
    job.BuyOrders = buyOrders;
    job.CurveRisks = curveRisks;
    job.InstrumentRisks = instrumentRisks;
    job.SpreadRisks = spreadRisks;
    job.MCSRisks = mcsRisks;
    job.TotalRisks = totalRisks;
    return job;
}

// One order whose effect changes with the job: quantities after and before
// the change, its price, and the parts of both quantities that close the
// new and the old position. Quantities are kept in 64 bits so that the
// differences the kernels take never overflow.
struct OrderLevel
{
    int64_t Quantity;
    int64_t PrevQuantity;
    double Price;
    int64_t CloseQuantity;
    int64_t PrevCloseQuantity;
};

// The GO engine. CalcGO adds the client's change of value at every scenario
// into the instrument stage (and, for an option, into the per-curve sets),
// carries it up through the spread, MCS and total stages, and writes the GO
// and order reserves of the highest client stage and of the total stage.
// It reaches its data only through the calculator interfaces and never
// saves anything: storing the changed rows is the caller's business.
//
// One object may run any number of jobs one after the other; it is not
// reentrant. The scratch sets are members reused from call to call.
class CCalcGO
{
public:
    CCalcGO();
    ~CCalcGO();

    CCalcGO(const CCalcGO&) = delete;
    CCalcGO& operator=(const CCalcGO&) = delete;

    void CalcGO(SCalcGOJob* job);

    // The two scenario passes; both add the change into InstrumentRisks.
    void CalculateOptimaFutRisk(IInstrument* instr);
    void CalculateOptimaOptRisk(IInstrument* instr);

    // --- Order levels and the value kernels. They read the running job:
    // CalcGO sets it; SetJob sets it for a caller that runs the kernels
    // on their own (tests, the benchmark's reference loop).
    void SetJob(SCalcGOJob* job) { m_job = job; }
    SCalcGOJob* GetJob() const { return m_job; }

    // Reduces the two order lists to levels and the buy orders' premium
    // change; adds that premium to the instrument stage's reserves for an
    // option whose premium is paid.
    void BuildOrderLevels();
    const std::vector<OrderLevel>& GetSellLevels() const { return m_sellLevels; }
    const std::vector<OrderLevel>& GetBuyLevels() const { return m_buyLevels; }
    double GetPremiumSum() const { return m_PremiumSum; }

    // Change of value at futures price *price (orders, then position);
    // bounded floors each unit's loss at -2 * Limit.
    double CalculateFutRiskDelta(double* price, bool bounded);
    // Change of value of an option at theoretical price *t and extra risk *e.
    double CalculateOptRiskDelta(double* t, double* e, bool fullValuation);

    double CalcFutPositionRiskDelta(double price, bool bounded);
    double CalcFutOrdersRiskDelta(double price, bool bounded);
    double CalcOptPositionRisk(IPosition* pos, double t, double e, bool fullValuation);
    double CalcOptPositionRiskDelta(double t, double e, bool fullValuation);
    double CalcOptOrdersRiskDelta(double t, double e, bool fullValuation);

    // Short-option minimum-charge changes into UpRisk / DownRisk.
    void CalcFutSOMCRisk(IRisks* risks);
    void CalcOptSOMCRisk(IRisks* risks);

    // A price on the exercise side of the strike within one Limit of it.
    bool IsNearStrike(double price);
    bool IsPointNearStrike(int32_t i);
    bool IsSubPointNearStrike(int32_t j);
    // CalcFutPrice - Limit and Limit + CalcFutPrice.
    void CalcPriceBand(double& lo, double& hi);

    // --- Operations on risk sets.
    // Every point, sub-point and scalar := DBL_MAX.
    static void SetRisksMax(CIntermediateRisks* risks);
    // Points, sub-points and the eleven risk scalars times k; the four
    // reserves keep their values.
    static void ScaleRisks(CIntermediateRisks* risks, double k);
    // target keeps the element-wise minimum of itself and source (NULLRisk,
    // LoOverRiskOpt, points, sub-points, HiOverRiskOpt).
    static void MinRisks(IRisks* source, IRisks* target);
    static void MinRisks(IRisks* source, CIntermediateRisks* target);
    // Each point takes the lowest of its own risk and the risks of the
    // sub-points within half a point step; the sub-points are dropped.
    static void FoldSubPoints(IRisks* risks, IInstrument* instr);
    static void FoldSubPoints(CIntermediateRisks* risks, IInstrument* instr);
    // Carries the change from oldRisks to newRisks into the target stage.
    static void ApplyRiskChange(IRisks* oldRisks, IRisks* newRisks, IRisks* target);
    static void ApplyRiskChange(CIntermediateRisks* oldRisks, CIntermediateRisks* newRisks, IRisks* target);
    // Minus the worst of 0, the points, the two sums, UpRisk and DownRisk;
    // a USD contract outside an MCS group gets its curvature factor here.
    static double CalcGOValue(IRisks* risks, bool isUSD, double radius, bool mcs);
    static double CalcGOValue(CIntermediateRisks* risks, bool isUSD, double radius, bool mcs);
    // The GO and four reserves of the set into result (USD data from the
    // running job's instrument).
    void WriteGO(IGO* result, IRisks* risks, bool mcs);
    // Each operation above that takes a CIntermediateRisks has a twin for
    // the engine's own scratch sets: the same steps in the same order, with
    // the calls on the scratch set bound statically.
    void WriteGO(IGO* result, CIntermediateRisks* risks, bool mcs);

private:
    // What the scenario passes read again and again, taken from the job once
    // per calculation. Each part is read where the engine first needs it, in
    // the order the interface calls it replaces were made, so that a read
    // that fails (a decimal that does not convert) fails at the same step.

    // A level as the futures kernel uses it: the basis price and the change
    // of quantity.
    struct SFutLevel
    {
        double Basis;
        double DeltaQuantity;
    };
    // A level as the option kernel uses it: the price and the changes of the
    // closing and the opening part (as doubles, with their non-zero flags).
    struct SOptLevel
    {
        double Price;
        double DeltaClose;
        double DeltaOpen;
        bool HasClose;
        bool HasOpen;
    };
    // A position: quantity, price and, for futures, the basis it is valued
    // from (its price, or the less favourable of it and RealCalcPrice).
    struct SPositionValues
    {
        int32_t Quantity;
        double WAPrice;
        double Basis;
    };
    struct SKernelValues
    {
        bool FutReady;
        bool OptReady;
        double StepPrice;
        double NegDoubleLimit;
        bool FuturesType;
        SPositionValues New;
        SPositionValues Old;
    };

    // The kernels of the passes: CalculateFutRiskDelta and
    // CalculateOptRiskDelta on the values above, each call measured by the
    // same timer as those two, on its own or (futures) as a call of a loop's
    // run of that timer (the run's Start and Stop around the kernel); the
    // option kernel's runs are OptRiskRun's.
    double FutRiskDelta(double x, bool bounded);
    double FutRiskDelta(OnlineTimerRun& run, double x, bool bounded);
    double OptRiskDelta(double t, double e, bool fullValuation);
    // The kernels' values, unmeasured.
    double FutRiskValue(double x, bool bounded);
    double OptRiskValue(double t, double e, bool fullValuation);
    // The kernel's value from the orders' sum on: the old position taken
    // off, the new one added.
    double OptPositionsValue(double orders, double t, double e, bool fullValuation) const;
    // The kernel's calls of one run of scenarios of a curve (its points or
    // its sub-points): values[i] += the change at t[i], e[i], valued in full
    // unless full(i) says otherwise, measured as one run; before[i] and
    // after[i] keep the minimum of themselves and the value before and after
    // its change.
    template <class Full>
    void OptRiskRun(double* values, const double* t, const double* e, unsigned count, Full full, double* before,
                    double* after);
    void PrepareFutKernel();
    void PrepareOptKernel();
    double FutOrdersDelta(double x, double floor) const;
    double OptOrdersDelta(double t, double e, bool fullValuation) const;
    double OptPositionRisk(const SPositionValues& pos, double t, double e, bool fullValuation) const;

    // The scenario prices of the running job (GetPointPrice for
    // i < GetPointsNum, GetSubPointPrice for j < GetSubPointsCount), asked of
    // the instrument at their first use.
    const double* PointPrices();
    const double* SubPointPrices();
    // FoldSubPoints on a scratch set with the prices above.
    void FoldScratch(CIntermediateRisks* risks, IInstrument* instr);
    // The per-curve step of the option pass, on the curve's values copied
    // out of its set and back in one run each.
    void CurveStep(IInstrument* instr, IRisks* ck, unsigned k, unsigned n, unsigned m, bool hasOptions, bool nearRule);

    SCalcGOJob* m_job;
    std::vector<OrderLevel> m_sellLevels;
    std::vector<OrderLevel> m_buyLevels;
    double m_PremiumSum;

    SKernelValues m_kv;
    std::vector<SFutLevel> m_futSell;
    std::vector<SFutLevel> m_futBuy;
    std::vector<SOptLevel> m_optSell;
    std::vector<SOptLevel> m_optBuy;
    std::vector<double> m_pointPrices;
    std::vector<double> m_subPointPrices;
    bool m_pointPricesReady;
    bool m_subPointPricesReady;

    // Scratch sets: the stage before (A) and after (B) the change, the copy
    // of a stage taken before it changes (C), and the minima over the curves
    // before (X) and after (Y) the change.
    CIntermediateRisks m_setA;
    CIntermediateRisks m_setB;
    CIntermediateRisks m_setC;
    CIntermediateRisks m_setX;
    CIntermediateRisks m_setY;
    // The instrument's MCS code, kept so that its buffer is reused.
    std::string m_codeMCS;
};
