// The codes that properties and parameters of the module's interfaces take:
// what each value means. The typed header for hosts (tq4ls/Kavel.h) turns
// each set into an enum, the API reference into a table; the module itself
// reads the numbers where its operations need them.
#pragma once

#include <cstddef>
#include <span>

struct SKavelCode
{
    const char* name; // the enumerator's suffix: OptType_Put
    int value;
    const char* meaning;
};

struct SKavelCodeSet
{
    const char* name;   // OptType
    const char* type;   // the enum's underlying type: BYTE or LONG
    const char* usedBy; // the properties and parameters that take it
    const char* note;   // what holds for other values
    bool flags;         // the values are bits that combine
    std::span<const SKavelCode> codes;
};

inline constexpr SKavelCode kOptTypeCodes[] = {
    {"Put", 1, "put option"},
    {"Call", 2, "call option"},
};

inline constexpr SKavelCode kDirectionCodes[] = {
    {"Buy", 1, "buy"},
    {"Sell", 2, "sell"},
};

inline constexpr SKavelCode kOwnerTypeCodes[] = {
    {"Unknown", 0, "no participant of the collection's list owns the point"},
    {"Client", 1, "the point of a client"},
    {"Firm", 3, "the point of a firm's own participant (its code is its firm's code)"},
};

inline constexpr SKavelCode kSpreadAspectCodes[] = {
    {"None", 0, "the futures' GO is kept under its own code"},
    {"SpreadGroup", 2,
     "the futures is margined in its base contract's spread group: its GO is kept under the base contract's "
     "CodeMCS, or its Code when CodeMCS is empty"},
};

inline constexpr SKavelCode kRiskTypeCodes[] = {
    {"Risk", 1, "point risks of a client's point"},
    {"SubRisk", 2, "sub-point risks of a client's point"},
    {"ERisk", 3, "extra risk per point of an option"},
    {"ESubRisk", 4, "extra risk per sub-point of an option"},
    {"TPrice", 5, "theoretical price per point of an option"},
    {"SubTPrice", 6, "theoretical price per sub-point of an option"},
};

inline constexpr SKavelCode kSpotCodes[] = {
    {"None", 0, "no spot kind"},
    {"Spot", 1, "spot"},
    {"MainSpot", 3, "main spot"},
};

inline constexpr SKavelCode kFuturesTypeCodes[] = {
    {"Premium", 0, "options on the virtual futures are paid in premium"},
    {"Margined", 1, "options on the virtual futures are margined like futures (any value but 0)"},
};

inline constexpr SKavelCode kFlagCodes[] = {
    {"No", 0, "no, off"},
    {"Yes", 1, "yes, on"},
};

inline constexpr SKavelCodeSet kKavelCodeSets[] = {
    {"OptType", "BYTE", "IOleOption.OptType", "The pricing takes any other value as a put", false, kOptTypeCodes},
    {"Direction", "BYTE", "IOleOrder.Direction; IOleKavel.GetOrders (Dir)",
     "The position bookkeeping counts any other value as a sell", false, kDirectionCodes},
    {"OwnerType", "BYTE", "IOlePoint.OwnerType", "", false, kOwnerTypeCodes},
    {"SpreadAspect", "BYTE", "IOleFutures.SpreadAspect; IOlePoint.SpreadAspect",
     "Bit flags: the engine tests the bit of value 2; a point whose instrument no futures code begins reads 2", true,
     kSpreadAspectCodes},
    {"RiskType", "BYTE", "IOleRisk.Type; IOleKavel.GetRisks and GetRisks_AsString (Type)", "", false, kRiskTypeCodes},
    {"Spot", "BYTE", "IOleFutures.Spot", "", false, kSpotCodes},
    {"FuturesType", "BYTE", "IOleVirtFutures.FuturesType", "Any value but 0 is margined", false, kFuturesTypeCodes},
    {"Flag", "LONG",
     "IOleKavel.GetConnectionStatus (IsConnected), SetFutDiscount (Flag), GetFutDiscount (pFlag), ExportToCSV "
     "(Result); IOleBaseContract.Is_pct and IsUSDContract; IOleFutures.SubRisk; IOleVirtFutures.NetPositive and "
     "UseNullVolat",
     "", false, kFlagCodes},
};
