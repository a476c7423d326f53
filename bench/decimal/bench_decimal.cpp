// Speed of the platform decimal for the formats in use (16.5 prices, 26.5
// intermediate results), next to the same operations on double.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "base/BCD.h"
#include "platform/q9sys/Q9BCDII.h"

namespace
{

// The operand index wraps with a mask, (i + 1) & (kCount - 1), which only works because this is a
// power of two; for example, (250 + 7) & 255 gives 1.
constexpr size_t kCount = 256; // operands cycled through, a power of two

// Prices of a few units to a few hundred thousand, with 5 fraction digits.
std::vector<double> Doubles()
{
    // A fixed seed gives every run, and both decimal formats, the same operands.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> dist(0.5, 250000.0);
    std::vector<double> v(kCount);
    for (double& d : v)
        d = dist(rng);
    return v;
}

// The decimals are built from Doubles(), so the decimal and double benchmarks work on the same
// values. Each element gets its format from Q9BCDIIInit before the double is converted into it.
std::vector<Q9BCDII> Decimals(uint16_t format)
{
    std::vector<Q9BCDII> v(kCount);
    const std::vector<double> d = Doubles();
    for (size_t i = 0; i < kCount; ++i)
    {
        Q9BCDIIInit(&v[i], format);
        Q9BCDIIGetFromDouble(&v[i], d[i]);
    }
    return v;
}

using Op = int32_t (*)(Q9BCDII*, const Q9BCDII*, const Q9BCDII*);

// Operand i is paired with operand i + 7 (mod kCount), so the two sides differ; at i = 255 the
// second operand is index 6. The result is set to the format once, outside the timed loop, and
// reused.
void BinaryOp(benchmark::State& state, Op op, uint16_t format)
{
    const std::vector<Q9BCDII> a = Decimals(format);
    Q9BCDII r;
    Q9BCDIIInit(&r, format);
    size_t i = 0;
    for (auto _ : state)
    {
        const int32_t st = op(&r, &a[i], &a[(i + 7) & (kCount - 1)]);
        // Passing the status and the result to DoNotOptimize keeps the compiler from dropping the
        // call as unused.
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}

void BM_Add(benchmark::State& s, uint16_t f)
{
    BinaryOp(s, Q9BCDIIAdd, f);
}
void BM_Sub(benchmark::State& s, uint16_t f)
{
    BinaryOp(s, Q9BCDIISub, f);
}
void BM_Mul(benchmark::State& s, uint16_t f)
{
    BinaryOp(s, Q9BCDIIMul, f);
}
void BM_Div(benchmark::State& s, uint16_t f)
{
    BinaryOp(s, Q9BCDIIDiv, f);
}

// Only the conversion is timed; the result keeps the format set before the loop.
void BM_FromDouble(benchmark::State& state, uint16_t format)
{
    const std::vector<double> d = Doubles();
    Q9BCDII r;
    Q9BCDIIInit(&r, format);
    size_t i = 0;
    for (auto _ : state)
    {
        const int32_t st = Q9BCDIIGetFromDouble(&r, d[i]);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}

void BM_ToDouble(benchmark::State& state, uint16_t format)
{
    // The decimals are built before the loop, so only the conversion back to double is timed.
    const std::vector<Q9BCDII> a = Decimals(format);
    size_t i = 0;
    for (auto _ : state)
    {
        double d;
        const int32_t st = Q9BCDII2Double(&d, &a[i]);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(d);
        i = (i + 1) & (kCount - 1);
    }
}

void BM_Format(benchmark::State& state, uint16_t format)
{
    const std::vector<Q9BCDII> a = Decimals(format);
    // The buffer is sized by the library's own maximum and reused for every call.
    char buf[Q9BCD_FORMAT_MAX];
    size_t i = 0;
    for (auto _ : state)
    {
        const int32_t st = Q9BCDIIFormat(buf, &a[i], 5, 0);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(buf);
        i = (i + 1) & (kCount - 1);
    }
}

void BM_Cmp(benchmark::State& state, uint16_t format)
{
    const std::vector<Q9BCDII> a = Decimals(format);
    size_t i = 0;
    for (auto _ : state)
    {
        // Only the 16.5 format is registered for comparison.
        benchmark::DoNotOptimize(Q9BCDIICmp(&a[i], &a[(i + 7) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}

// The helper layer: one 26.5 multiplication through BCDMul, exceptions armed.
void BM_HelperMul(benchmark::State& state)
{
    // The operands are built in the 16.5 format and go through the helper by value.
    const std::vector<Q9BCDII> a = Decimals(Q9BCD_FMT_16_5);
    size_t i = 0;
    for (auto _ : state)
    {
        Q9BCDII r = BCDMul(a[i], a[(i + 7) & (kCount - 1)]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}

// The same operations on double, for context.
template <int kOp>
void BM_DoubleOp(benchmark::State& state)
{
    const std::vector<double> d = Doubles();
    size_t i = 0;
    for (auto _ : state)
    {
        double x = d[i];
        const double y = d[(i + 7) & (kCount - 1)];
        // Hiding x from the optimizer stops the operation from being folded or lifted out of the
        // loop.
        benchmark::DoNotOptimize(x);
        // kOp is fixed at compile time, so one operation remains: 0 adds, 1 subtracts, 2
        // multiplies and any other value divides.
        double r = kOp == 0 ? x + y : kOp == 1 ? x - y : kOp == 2 ? x * y : x / y;
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}

void BM_DoubleSnprintf(benchmark::State& state)
{
    const std::vector<double> d = Doubles();
    char buf[64];
    size_t i = 0;
    for (auto _ : state)
    {
        // This is the double counterpart of BM_Format, printed with five fraction digits.
        const int n = std::snprintf(buf, sizeof buf, "%.5f", d[i]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        i = (i + 1) & (kCount - 1);
    }
}

} // namespace

// BENCHMARK_CAPTURE passes the format as the extra argument and adds the second name to the
// output, as in BM_Add/16_5.
BENCHMARK_CAPTURE(BM_Add, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_Add, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_Sub, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_Sub, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_Mul, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_Mul, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_Div, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_Div, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_FromDouble, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_FromDouble, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_ToDouble, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_ToDouble, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_Format, 16_5, Q9BCD_FMT_16_5);
BENCHMARK_CAPTURE(BM_Format, 26_5, Q9BCD_FMT_26_5);
BENCHMARK_CAPTURE(BM_Cmp, 16_5, Q9BCD_FMT_16_5);
BENCHMARK(BM_HelperMul);
// Name replaces the template instance's name in the report.
BENCHMARK(BM_DoubleOp<0>)->Name("BM_DoubleAdd");
BENCHMARK(BM_DoubleOp<1>)->Name("BM_DoubleSub");
BENCHMARK(BM_DoubleOp<2>)->Name("BM_DoubleMul");
BENCHMARK(BM_DoubleOp<3>)->Name("BM_DoubleDiv");
BENCHMARK(BM_DoubleSnprintf);

// This supplies main(), which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
