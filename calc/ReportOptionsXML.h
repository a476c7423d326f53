#pragma once

// The options report: theoretical prices and extra risks of every option and
// volatility curve computed while the report is enabled. The extra-risk
// calculation fills it through GetOption, GetVolatility and the two Add...
// operations and writes Value, LoOver and HiOver directly.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "calc/ReportXML.h"

class CReportOptionsXML : public CReportXML
{
public:
    // One price point: its 1-based number (not used for the edge points),
    // the underlying price and the theoretical price or extra risk there.
    struct SPoint
    {
        int32_t Num = 0;
        double X = 0.0;
        double Value = 0.0;
    };

    // The points in the order appended, and the points at the lower (LoOver,
    // written "ZL") and upper (HiOver, "ZR") edge prices.
    struct SPointArray
    {
        std::vector<SPoint> Points;
        SPoint LoOver;
        SPoint HiOver;
    };

    // One volatility curve of an option: its number, its volatility
    // multiplier, the theoretical prices and the extra risks.
    struct SVolatility
    {
        int32_t k = 0;
        double Value = 0.0;
        SPointArray OptPriceArray;
        SPointArray AddRiskArray;
    };

    static constexpr size_t CodeSize = 26;

    // One option: its code, cut to 25 characters and zero-terminated, and
    // its curves in ascending curve number.
    struct SOption
    {
        char Code[CodeSize] = {};
        std::map<int32_t, SVolatility> volatilities;
    };

    using OptionMap = std::map<std::string, SOption>;

    CReportOptionsXML() = default;
    ~CReportOptionsXML() override;

    void Clear() override;
    std::string Compose() override;

    // The entry of the option code, made with the code's first 25
    // characters when absent.
    SOption& GetOption(const std::string& code);
    // The option's record of the curve, made empty when absent.
    SVolatility& GetVolatility(SOption& option, int32_t curve);
    // Append a copy of the point to the curve's price or extra-risk array.
    void AddOptPricePoint(SVolatility& curve, const SPoint& point);
    void AddAddRiskPoint(SVolatility& curve, const SPoint& point);

    const OptionMap& GetOptions() const { return m_options; }

private:
    OptionMap m_options;
};
