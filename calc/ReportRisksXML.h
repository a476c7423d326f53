#pragma once

// The instruments report: base contracts, futures, virtual futures and
// options with their parameters and risk vectors. No operation of the system
// fills it, so an enabled report is written as its skeleton; the composer
// still writes every entry found in the maps in the full format.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "calc/ReportXML.h"
#include "platform/q9sys/Q9BCDII.h"

class CReportRisksXML : public CReportXML
{
public:
    // Decimal values of the entries start as zeros of format 16.5.
    struct SBaseContract
    {
        SBaseContract();
        std::string Code;
        std::string CodeMCS;
        Q9BCDII CurrVolat;
        double EdgeCoeff = 0.0;
        int32_t IsUSDContract = 0;
        int32_t Is_pct = 0;
        uint32_t PointsNum = 0;
        Q9BCDII Rate;
        double SOMC = 0.0; // short option minimum charge
        double SubRiskStep = 0.0;
        double USDRateCurvatureRadius = 0.0;
        uint32_t VolatNum = 0;
    };

    struct SFutures
    {
        SFutures();
        Q9BCDII CalcPrice;
        std::string Code;
        std::string CodeBC;
        double CoverZL = 0.0;
        double CoverZR = 0.0;
        CQ9DateTime ExpireDate;
        double Limit = 0.0;
        int32_t Lot = 0;
        double MinStep = 0.0;
        double MinStepPrice = 0.0;
        Q9BCDII RealCalcPrice;
        // 0 writes an empty "Spot", 1 "Spot", 3 "MainSpot"; any other value
        // leaves the attribute out.
        int32_t Spot = 0;
        int32_t SpreadAspect = 0;
        int32_t SubRisk = 0;
        double ZL = 0.0;
        double ZR = 0.0;
        // Risk vectors: one risk per price point, then (when SubRisk is set)
        // the sub-point risks with their sub-point indexes.
        std::vector<double> PointRisks;
        std::vector<double> SubPointRisks;
        std::vector<int32_t> SubPointIndexes;
    };

    struct SVirtFutures
    {
        double A = 0.0;
        double B = 0.0;
        double C = 0.0;
        std::string Code;
        std::string CodeRF;
        double D = 0.0;
        double E = 0.0;
        CQ9DateTime ExpireDate;
        int32_t FuturesType = 0;
        double MaxAddRisk = 0.0;
        int32_t NetPositive = 0;
        double S = 0.0;
        double SqrtT = 0.0;
        int32_t UseNullVolat = 0;
        double VolatRange = 0.0;
    };

    // One volatility curve of an option: the curve value, the extra risks
    // and the theoretical prices at the price points.
    struct SOptionCurve
    {
        double k = 0.0;
        std::vector<double> AddRisk;
        std::vector<double> OptPrice;
    };

    struct SOption
    {
        SOption();
        Q9BCDII CalcOptPrice;
        std::string Code;
        std::string CodeVF;
        int32_t OptType = 0; // 1 put, otherwise call
        Q9BCDII Strike;
        std::vector<SOptionCurve> Volatilities; // in stored order
    };

    CReportRisksXML() = default;
    ~CReportRisksXML() override;

    void Clear() override;
    std::string Compose() override;

    // The entries, keyed by instrument code in ascending byte order.
    std::map<std::string, SBaseContract> baseContracts;
    std::map<std::string, SFutures> futures;
    std::map<std::string, SVirtFutures> virtFutures;
    std::map<std::string, SOption> options;
};
