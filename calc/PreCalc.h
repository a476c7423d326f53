#pragma once

// The calculation drivers over stored data. Every operation is static and
// takes the table factory of scheme "tq4db" first (SavePositions that of
// "tq4db_ex1"). They write their results record by record and open no
// transaction: a failure leaves what was written before it.
//
//  - Base-contract pre-calculation: the extra risks of every option and
//    volatility curve (OptionRisk rows) and the reference margins of one
//    contract (BaseGO of a futures; BaseGOBuy, BaseGOSell and SynthBaseGO of
//    an option), computed by the process-wide base GO calculator, with the
//    consistency checks of the option sets and the MCS groups.
//  - Recalculation of the clients' point risks and GO rows of a base
//    contract, of an MCS group or of a list of positions, after clearing the
//    rows of the codes concerned.
//  - Preparation of a client's money calc-orders with its pending changes
//    merged in, and the hooks that name and save the calculation reports.
//
// Consistency failures are written at level 2 to the program's own log and
// thrown as tq4base::CQ9Error with code 0 and the same text.

#include <cstdint>
#include <string>
#include <vector>

#include "calc/CalcGO.h"
#include "model/CalcOrder.h"
#include "model/Instruments.h"
#include "model/OptionRisk.h"
#include "model/PartRisk.h"
#include "model/Position.h"
#include "model/interfaces/CalcInterfaces.h"
#include "storage/TblFactory.h"

class CPreCalc
{
public:
    // Runs the GO engine on positions that exist only in memory, with no
    // orders, no stored risks and no spread or MCS grouping: the GO of one
    // instrument for a change of position. It keeps its risk sets between
    // calls and reshapes them only when the instrument's point, sub-point or
    // curve count differs from the last one; two calls on instruments of one
    // shape without Rebuild between them therefore accumulate (the second GO
    // is that of both positions together).
    class BaseGOCalculator
    {
    public:
        // An in-memory risk set. SetCount and SetSubPointsCount refill their
        // array with zeros; an index at or above a count throws
        // tq4base::CArgumentException.
        class Risks : public IRisks
        {
        public:
            Risks(uint64_t points, uint64_t subPoints);
            Risks(const Risks& other);
            // Through CopyRisks.
            Risks& operator=(const Risks& other);
            ~Risks() override;

            double GetNULLRisk() override { return m_NULLRisk; }
            void PutNULLRisk(double v) override { m_NULLRisk = v; }
            uint64_t GetCount() override { return m_risk.size(); }
            void SetCount(uint64_t n) override;
            double GetRisk(uint64_t i) override;
            void PutRisk(uint64_t i, double v) override;
            uint64_t GetSubPointsCount() override { return m_subRisk.size(); }
            void SetSubPointsCount(uint64_t n) override;
            double GetSubRisk(uint64_t j) override;
            void PutSubRisk(uint64_t j, double v) override;
            double GetDownRisk() override { return m_DownRisk; }
            void PutDownRisk(double v) override { m_DownRisk = v; }
            double GetUpRisk() override { return m_UpRisk; }
            void PutUpRisk(double v) override { m_UpRisk = v; }
            double GetLoOverRiskFut() override { return m_LoOverRiskFut; }
            void PutLoOverRiskFut(double v) override { m_LoOverRiskFut = v; }
            double GetLoOverRiskOpt() override { return m_LoOverRiskOpt; }
            void PutLoOverRiskOpt(double v) override { m_LoOverRiskOpt = v; }
            double GetLoEdgeFutRiskCover() override { return m_LoEdgeFutRiskCover; }
            void PutLoEdgeFutRiskCover(double v) override { m_LoEdgeFutRiskCover = v; }
            double GetHiOverRiskFut() override { return m_HiOverRiskFut; }
            void PutHiOverRiskFut(double v) override { m_HiOverRiskFut = v; }
            double GetHiOverRiskOpt() override { return m_HiOverRiskOpt; }
            void PutHiOverRiskOpt(double v) override { m_HiOverRiskOpt = v; }
            double GetHiEdgeFutRiskCover() override { return m_HiEdgeFutRiskCover; }
            void PutHiEdgeFutRiskCover(double v) override { m_HiEdgeFutRiskCover = v; }
            double GetPremiumOrdReserv() override { return m_PremiumOrdReserv; }
            void PutPremiumOrdReserv(double v) override { m_PremiumOrdReserv = v; }
            double GetPremiumOrdReservUSD() override { return m_PremiumOrdReservUSD; }
            void PutPremiumOrdReservUSD(double v) override { m_PremiumOrdReservUSD = v; }
            double GetNegVMReserv() override { return m_NegVMReserv; }
            void PutNegVMReserv(double v) override { m_NegVMReserv = v; }
            double GetNegVMReservUSD() override { return m_NegVMReservUSD; }
            void PutNegVMReservUSD(double v) override { m_NegVMReservUSD = v; }
            double GetHiOverRiskSum() override { return m_HiOverRiskSum; }
            double GetLoOverRiskSum() override { return m_LoOverRiskSum; }
            void PutLoOverRiskSum(double v) override { m_LoOverRiskSum = v; }
            void PutHiOverRiskSum(double v) override { m_HiOverRiskSum = v; }

        private:
            std::vector<double> m_risk;
            std::vector<double> m_subRisk;
            double m_NULLRisk = 0.0;
            double m_LoOverRiskSum = 0.0;
            double m_HiOverRiskSum = 0.0;
            double m_LoOverRiskOpt = 0.0;
            double m_HiOverRiskOpt = 0.0;
            double m_LoOverRiskFut = 0.0;
            double m_HiOverRiskFut = 0.0;
            double m_LoEdgeFutRiskCover = 0.0;
            double m_HiEdgeFutRiskCover = 0.0;
            double m_UpRisk = 0.0;
            double m_DownRisk = 0.0;
            double m_PremiumOrdReserv = 0.0;
            double m_PremiumOrdReservUSD = 0.0;
            double m_NegVMReserv = 0.0;
            double m_NegVMReservUSD = 0.0;
        };

        // Receives the GO; the four reserves are ignored.
        class GO : public IGO
        {
        public:
            void PutGO(double v) override { m_GO = v; }
            void PutRezervOrdPrem(double) override {}
            void PutRezervOrdPremUSD(double) override {}
            void PutRezervOrdVM(double) override {}
            void PutRezervOrdVMUSD(double) override {}
            virtual double GetGO() { return m_GO; }

        private:
            double m_GO = 0.0;
        };

        // No orders.
        class EmptyOrderList : public IOrderList
        {
        public:
            uint64_t GetCount() override { return 0; }
            int32_t GetQuantity(uint64_t) override { return 0; }
            uint32_t GetPrevQuantity(uint64_t) override { return 0; }
            double GetPrice(uint64_t) override { return 1000.0; }
        };

        // The wrapped instrument with its spread and MCS grouping hidden:
        // SpreadAspect 0 and an empty CodeMCS; every other operation is the
        // wrapped instrument's.
        class InstrumentOutOfSpread : public IInstrument
        {
        public:
            explicit InstrumentOutOfSpread(IInstrument* instr) : m_instr(instr) {}

            double GetRealCalcPrice() override { return m_instr->GetRealCalcPrice(); }
            double GetStepPrice() override { return m_instr->GetStepPrice(); }
            bool GetFuturesType() override { return m_instr->GetFuturesType(); }
            int32_t GetLot() override { return m_instr->GetLot(); }
            double GetShortOptionMinimumCharge() override { return m_instr->GetShortOptionMinimumCharge(); }
            bool GetHasOptions() override { return m_instr->GetHasOptions(); }
            double GetCalcFutPrice() override { return m_instr->GetCalcFutPrice(); }
            double GetLimit() override { return m_instr->GetLimit(); }
            double GetMinStep() override { return m_instr->GetMinStep(); }
            double GetLowerEdgePrice() override { return m_instr->GetLowerEdgePrice(); }
            double GetUpperEdgePrice() override { return m_instr->GetUpperEdgePrice(); }
            double GetPointPrice(uint64_t i) override { return m_instr->GetPointPrice(i); }
            double GetLoEdgeCoeff() override { return m_instr->GetLoEdgeCoeff(); }
            double GetHiEdgeCoeff() override { return m_instr->GetHiEdgeCoeff(); }
            double GetSubPointPrice(uint32_t j) override { return m_instr->GetSubPointPrice(j); }
            uint8_t GetPointsNum() override { return m_instr->GetPointsNum(); }
            uint8_t GetSubPointsCount() override { return m_instr->GetSubPointsCount(); }
            bool GetIsUSDContract() override { return m_instr->GetIsUSDContract(); }
            bool GetNetPositive() override { return m_instr->GetNetPositive(); }
            double GetStrike() override { return m_instr->GetStrike(); }
            uint8_t GetOptType() override { return m_instr->GetOptType(); }
            IOptionRisk* GetOptionRisk(uint64_t k) override { return m_instr->GetOptionRisk(k); }
            uint8_t GetVolatNum() override { return m_instr->GetVolatNum(); }
            bool GetSubRisk() override { return m_instr->GetSubRisk(); }
            double GetUSDRateCurvatureRadius() override { return m_instr->GetUSDRateCurvatureRadius(); }
            bool IsFutures() override { return m_instr->IsFutures(); }
            uint8_t GetSpreadAspect() override { return 0; }
            std::string& GetCodeMCS(std::string& out) override
            {
                out.clear();
                return out;
            }
            double GetSqrtT() override { return m_instr->GetSqrtT(); }
            double GetS() override { return m_instr->GetS(); }
            double GetA() override { return m_instr->GetA(); }
            double GetB() override { return m_instr->GetB(); }
            double GetC() override { return m_instr->GetC(); }
            double GetD() override { return m_instr->GetD(); }
            double GetE() override { return m_instr->GetE(); }
            double GetVolatRange() override { return m_instr->GetVolatRange(); }
            double GetSubRiskStep() override { return m_instr->GetSubRiskStep(); }
            double GetMaxAddRisk() override { return m_instr->GetMaxAddRisk(); }
            const std::string* GetCode() override { return m_instr->GetCode(); }
            bool GetUseNullVolat() override { return m_instr->GetUseNullVolat(); }
            double GetNegDoubleLimit() override { return m_instr->GetNegDoubleLimit(); }

        private:
            IInstrument* m_instr;
        };

        BaseGOCalculator();
        ~BaseGOCalculator();
        BaseGOCalculator(const BaseGOCalculator&) = delete;
        BaseGOCalculator& operator=(const BaseGOCalculator&) = delete;

        // Resets every risk set to the cached shape: the instrument stage and
        // the curve template with the cached sub-points, the spread, MCS and
        // total stages without; one copy of the template per curve.
        void Rebuild();
        // The GO of the change from oldPos to newPos in instr, added to what
        // the risk sets hold.
        double CalcGO(IInstrument* instr, IPosition* newPos, IPosition* oldPos);
        // SetCount, SetSubPointsCount, then 0.0 into the fifteen scalars.
        static void ResetRisks(IRisks* risks, uint64_t points, uint64_t subPoints);

        // The state at construction: shape (0, 0, 0), placeholder sets, no
        // curves. For tests.
        void Reset();

        uint64_t GetCachedPoints() const { return m_points; }
        uint64_t GetCachedSubPoints() const { return m_subPoints; }
        uint64_t GetCachedCurves() const { return m_curves; }
        Risks& GetInstrumentStage() { return m_instrumentStage; }
        Risks& GetSpreadStage() { return m_spreadStage; }
        Risks& GetMCSStage() { return m_mcsStage; }
        Risks& GetTotalStage() { return m_totalStage; }
        std::vector<Risks>& GetCurveSets() { return m_curveSets; }

    private:
        uint64_t m_points;
        uint64_t m_subPoints;
        uint64_t m_curves;
        Risks m_instrumentStage;
        Risks m_spreadStage;
        Risks m_mcsStage;
        Risks m_totalStage;
        Risks m_curveTemplate;
        EmptyOrderList m_sellOrders;
        EmptyOrderList m_buyOrders;
        std::vector<Risks> m_curveSets;
        std::vector<IRisks*> m_curveInterfaces;
        CCalcGO m_engine;
    };

    // The process-wide calculator, made on first use.
    static BaseGOCalculator& GetBaseGOCalculator();
    // Returns it to its state at load. For tests.
    static void ResetBaseGOCalculator();

    // --- Base-contract pre-calculation ---------------------------------

    // Pre-calculates the base contract `code` (first 25 characters); with
    // lite set returns at once. "Base contract [%s] is absent." (the code as
    // given) when there is none.
    static void PreCalcBC(ITblFactory* factory, const std::string& code, bool lite);
    // CheckOptionSets, every base contract pre-calculated and its record
    // written back, CheckMCSGroups.
    static void PreCalcBCAll(ITblFactory* factory);
    // The same without the pre-calculation of the base contracts.
    static void PreCalcBCAllLite(ITblFactory* factory);
    // Every option reachable through its chain (its view loads by Isin), its
    // base contract's HasOptions set; a base contract with HasOptions outside
    // an MCS group has options under each of its virtual futures.
    static void CheckOptionSets(ITblFactory* factory);
    // Base contracts of one MCS group agree on PointsNum and HasOptions.
    static void CheckMCSGroups(ITblFactory* factory);
    // The option step of PreCalcBC for the options of one virtual futures.
    static void PreCalcBCOptions(ITblFactory* factory, CBaseContract& bc, CVirtFutures& vf);
    // No caller: instrument codes unique over the four instrument tables;
    // participant codes unique within each firm.
    static void CheckInstrumentCodes(ITblFactory* factory);
    static void CheckParticipantCodes(ITblFactory* factory);

    // --- Recalculation of client point risks ---------------------------

    // The base contract `code` (first 25 characters), or its MCS group when
    // it has a CodeMCS, or, when no base contract has that code, the MCS
    // group named `code`.
    static void CalcBC(ITblFactory* factory, const std::string& code);
    static void CalcMCS(ITblFactory* factory, const std::string& mcsCode);
    static void CalcBCInstruments(ITblFactory* factory, CBaseContract& bc);
    // Every client position in one instrument: the futures when isFutures is
    // true (vf and option null), else the option. Firms' own positions are
    // skipped.
    static void PreCalcRisks(ITblFactory* factory, CBaseContract& bc, CFutures& futures, CVirtFutures* vf,
                             COption* option, bool isFutures);
    // Every position of the list, firms' own included.
    static void FastCalcBCAll(ITblFactory* factory, CPositionList& positions);
    static void ClearPoints(ITblFactory* factory, const std::string& code);
    static void ClearClientGOs(ITblFactory* factory, const std::string& code);
    static void ClearAllPoints(ITblFactory* factory);
    static void ClearAllClientGOs(ITblFactory* factory);
    // Every point of the list with every row of its two arrays.
    static void DeletePoints(ITblFactory* factory, CPartRiskList& points);
    // Every extra-risk record of the list with every row of its four arrays.
    static void DeleteExtraRisks(ITblFactory* factory, COptionRiskList& risks);
    static void ClearAllExtraRisks(ITblFactory* factory);

    // --- Calc-order preparation and report hooks -----------------------

    // Fills sell and buy with the client's stored money calc-orders of the
    // Isin (ascending price) and, unless noSnapshot, takes each loaded
    // quantity as its previous quantity and merges the changed orders in,
    // writing every merged quantity that changed to the table.
    static void PrepareCalcOrders(ITblFactory* factory, uint32_t isin, int64_t clientId, CMoneyCalcOrderList& changed,
                                  CMoneyCalcOrderList& buy, CMoneyCalcOrderList& sell, bool noSnapshot);
    // The first element of list with the change's ClientID, Isin, Direction,
    // Status and Price takes Quantity + change.Quantity - change.PrevQuantity
    // (its previous quantity the old one) and is written when the quantity
    // changed; a change without such an element is dropped. A quantity
    // outside the 32-bit range throws tq4base::CQ9Error.
    static void MergeCalcOrder(CMoneyCalcOrderList& list, const CMoneyCalcOrder& change);

    static void SetOptionRiskReportFile(std::string name);
    static void SetRisksReportFile(std::string name);
    static void SetPartRiskReportFile(std::string name);
    static void CloseOptionRiskReport();
    static void CloseRisksReport();
    static void ClosePartRiskReport();

    // No caller: adds the absolute quantity of every position to the Pos row
    // of its Isin (table Pos of scheme "tq4db_ex1"), creating the row.
    static void SavePositions(ITblFactory* factoryEx1, CPositionList& positions);
};
