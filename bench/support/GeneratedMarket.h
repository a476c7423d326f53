// The generated market of the benchmarks: per base contract BCnn, three
// futures Fnn_k on it and one virtual futures VFnn on the first of them, with
// options Onn_kk on that virtual futures (10 volatility curves, 41 price
// points, 40 sub-points over 90 .. 110). The fillers set the same fields,
// codes and values for every benchmark that builds the market, whichever
// way it writes the rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/BCD.h"
#include "model/Model.h"

namespace q9bench
{

constexpr int kFuturesPerBC = 3;
constexpr int kCurves = 10;
constexpr int kPoints = 41;

// A code of the market from a printf format with up to two numbers.
inline std::string Code(const char* format, int a, int b = 0)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Base contract b.
inline void FillBaseContract(SBaseContractStruct& r, int b)
{
    SetTextField(r.Code, Code("BC%02d", b));
    r.VolatNum = kCurves;
    r.PointsNum = kPoints;
    r.SubRiskStep = 0.5; // 40 sub-points over 90 .. 110
    r.EdgeCoeff = 0.9;
    r.ShortOptionMinimumCharge = 0.5;
}

// Futures k of base contract b.
inline void FillFutures(SFuturesStruct& r, int b, int k)
{
    SetTextField(r.Code, Code("F%02d_%d", b, k));
    SetTextField(r.CodeBC, Code("BC%02d", b));
    BCDAssign(r.CalcFutPrice, BCDFromDouble16_5(100));
    BCDAssign(r.RealCalcPrice, BCDFromDouble16_5(100.5));
    r.Limit = 5;
    r.SubRisk = 1;
    r.MinStep = 0.01;
    r.MinStepPrice = 0.1;
    r.Lot = 1;
}

// The virtual futures of base contract b, on its first futures.
inline void FillVirtFutures(SVirtFuturesStruct& r, int b)
{
    SetTextField(r.Code, Code("VF%02d", b));
    SetTextField(r.CodeRF, Code("F%02d_%d", b, 0));
    r.VolatRange = 0.5;
    r.SqrtT = 0.4;
    r.A = 25;
    r.B = 5;
    r.C = 2;
    r.D = -3;
    r.E = 1;
    r.MaxAddRisk = 50;
}

// Option k of the optionsPerVF on base contract b's virtual futures: calls
// and puts in turn, strikes spread evenly from 80 up to 120.
inline void FillOption(SOptionStruct& r, int b, int k, int optionsPerVF)
{
    SetTextField(r.Code, Code("O%02d_%02d", b, k));
    SetTextField(r.CodeVF, Code("VF%02d", b));
    BCDAssign(r.Strike, BCDFromDouble16_5(80.0 + k * 40.0 / optionsPerVF));
    r.OptType = uint8_t(k % 2 ? 1 : 2);
    BCDAssign(r.CalcOptPrice, BCDFromDouble16_5(3));
}

} // namespace q9bench
