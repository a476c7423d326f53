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

#include "model/CalcOrder.h"
#include "model/Instruments.h"
#include "model/OptionRisk.h"
#include "model/PartRisk.h"
#include "model/Position.h"
#include "model/interfaces/CalcInterfaces.h"
#include "storage/TblFactory.h"

class CBaseGOCalculator;

class CPreCalc
{
public:
    // The base GO calculator (calc/BaseGOCalculator.h) under the name the
    // pre-calculation gives it.
    using BaseGOCalculator = CBaseGOCalculator;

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
    // Each writes its report (CReportXML::Save): false when the file cannot
    // be written, with why in *failure.
    static bool CloseOptionRiskReport(std::string* failure = nullptr);
    static bool CloseRisksReport(std::string* failure = nullptr);
    static bool ClosePartRiskReport(std::string* failure = nullptr);

    // No caller: adds the absolute quantity of every position to the Pos row
    // of its Isin (table Pos of scheme "tq4db_ex1"), creating the row.
    static void SavePositions(ITblFactory* factoryEx1, CPositionList& positions);
};
