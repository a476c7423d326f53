// Resident memory over a long journaled session: 10^6 calls of the main
// interface, each writing its journal line into the journal's mapping,
// against the stand-in router and server on a background thread of this
// process. The journal grows by hundreds of megabytes; the process's resident
// memory must not grow with it (the writer keeps only the chunk being written
// mapped).
//
// The call is DeleteFutures with a whole futures record: a journal line of
// the record's every field (the longest kind of line the journal holds, as
// InsertFutures and UpdateFutures write it) and an operation that the
// dispatcher does not provide, so that no table grows and the growth left is
// the journal's. Counters: rss_growth_MB (resident memory after the calls
// less before them, after 2000 calls that warm the journal, the log and the
// allocator), journal_MB (the journal's length), line_bytes (one line).
// The run fails when resident memory grew by 8 MB or more.
//
// --calls=N sets the number of calls (default 10^6; the smoke run of the
// test suite takes fewer).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/BCD.h"
#include "bench/support/TempFolder.h"
#include "com/OleKavel.h"
#include "com/ValueObjects.h"
#include "platform/com/Bstr.h"
#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/q9sys/Q9Time.h"

namespace
{

int64_t g_calls = 1000000;
constexpr int kWarmUp = 2000;
constexpr double kLimitMB = 8;

// A BSTR of ASCII text.
BSTR Wide(const std::string& text)
{
    std::u16string wide(text.begin(), text.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The process's resident memory in bytes (/proc/self/statm).
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

double FileBytes(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// A futures record with every field filled as the server fills one.
SFuturesStruct Futures()
{
    SFuturesStruct r;
    r.replID = 123456;
    r.replRev = 7890123;
    SetTextField(r.Code, "KIX-6.25");
    r.Isin = 1001;
    SetTextField(r.CodeBC, "KIX");
    r.Limit = 5500;
    BCDAssign(r.CalcFutPrice, BCDFromDouble16_5(110250));
    r.MinStepPrice = 12.5;
    BCDAssign(r.BaseGO, BCDFromDouble16_5(14135));
    Q9TimeGetFromStr(&r.ExpiredDate, "2025/06/19/18/50/00/000");
    r.Days_to_exp = 44;
    BCDAssign(r.RealCalcPrice, BCDFromDouble16_5(110250));
    r.MinStep = 10;
    BCDAssign(r.OpenPrice, BCDFromDouble16_5(110100));
    BCDAssign(r.RealCalcPrice_LimitUp, BCDFromDouble16_5(115750));
    BCDAssign(r.RealCalcPrice_LimitDown, BCDFromDouble16_5(104750));
    r.Lot = 1;
    return r;
}

void BM_JournalResidentMemory(benchmark::State& state)
{
    std::string templ = q9bench::TempFolder() + "/q9journalbench_XXXXXX";
    const std::string dir = mkdtemp(templ.data());
    setenv("Q9_REGISTRY", (dir + "/registry").c_str(), 1);
    q9mq::Router router;
    std::random_device random;
    const std::string password = "bench-" + std::to_string(random()) + std::to_string(random());
    router.SetUsers({{"bench", password}});
    const std::string started = router.Start();
    if (!started.empty())
    {
        state.SkipWithError(started.c_str());
        return;
    }
    const std::string journal = dir + "/journal.xplog";
    std::ofstream(dir + "/log.ini") << "level=2\nfile=" << dir << "/kavel.log\n";
    std::ofstream(dir + "/kavel.ini") << "[log]\nmainlog=" << dir << "/log.ini\nxplog=" << journal
                                      << "\n[mq]\nport=" << router.Port() << "\ntimeout=5000\n";
    COleKavel* kavel = COleKavel::New();
    BSTR ini = Wide(dir + "/kavel.ini");
    BSTR user = Wide("bench");
    BSTR pw = Wide(password);
    const HRESULT init = kavel->Init(ini, user, pw);
    SysFreeString(ini);
    SysFreeString(user);
    SysFreeString(pw);
    COleFutures* futures = COleFutures::NewWith(Futures());

    bool ok = init == S_OK;
    for (int i = 0; ok && i < kWarmUp; ++i)
        ok = kavel->DeleteFutures(futures) == E_FAIL;
    const double before = ResidentBytes();
    for (auto _ : state)
    {
        if (ok && kavel->DeleteFutures(futures) != E_FAIL)
            ok = false;
    }
    const double after = ResidentBytes();
    if (!ok)
        state.SkipWithError(init != S_OK ? "Init failed" : "DeleteFutures did not give E_FAIL");
    futures->Release();
    kavel->DeInit();
    kavel->Release();
    router.Stop();

    // Closed, the journal holds exactly its lines.
    const double journalBytes = FileBytes(journal);
    const double calls = double(kWarmUp) + double(state.iterations());
    const double growth = (after - before) / (1 << 20);
    state.counters["rss_growth_MB"] = growth;
    state.counters["journal_MB"] = journalBytes / (1 << 20);
    state.counters["line_bytes"] = journalBytes / calls;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    unsetenv("Q9_REGISTRY");
    if (ok && growth >= kLimitMB)
    {
        const std::string text = "resident memory grew by " + std::to_string(growth) + " MB";
        state.SkipWithError(text.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag goes before Google Benchmark sees the arguments.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
        {
            g_calls = std::strtoll(argv[i] + 8, nullptr, 10);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    if (g_calls <= 0)
    {
        std::fprintf(stderr, "bench_journal: --calls needs a number above 0\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_JournalResidentMemory", BM_JournalResidentMemory)
        ->Iterations(g_calls)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
