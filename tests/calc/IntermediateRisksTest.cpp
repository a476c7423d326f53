// The engine's in-memory risk set and the copy between risk sets.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InMemoryCalc.h"
#include "base/Except.h"
#include "calc/IntermediateRisks.h"

namespace
{
// Each of the 15 scalars gets its own value, base + 1 to base + 15, so a copy that swapped or
// dropped any two of them fails ExpectScalars.
void FillScalars(IRisks* r, double base)
{
    r->PutNULLRisk(base + 1);
    r->PutDownRisk(base + 2);
    r->PutUpRisk(base + 3);
    r->PutLoOverRiskFut(base + 4);
    r->PutLoOverRiskOpt(base + 5);
    r->PutLoEdgeFutRiskCover(base + 6);
    r->PutHiOverRiskFut(base + 7);
    r->PutHiOverRiskOpt(base + 8);
    r->PutHiEdgeFutRiskCover(base + 9);
    r->PutPremiumOrdReserv(base + 10);
    r->PutPremiumOrdReservUSD(base + 11);
    r->PutNegVMReserv(base + 12);
    r->PutNegVMReservUSD(base + 13);
    r->PutLoOverRiskSum(base + 14);
    r->PutHiOverRiskSum(base + 15);
}

void ExpectScalars(IRisks* r, double base)
{
    EXPECT_EQ(base + 1, r->GetNULLRisk());
    EXPECT_EQ(base + 2, r->GetDownRisk());
    EXPECT_EQ(base + 3, r->GetUpRisk());
    EXPECT_EQ(base + 4, r->GetLoOverRiskFut());
    EXPECT_EQ(base + 5, r->GetLoOverRiskOpt());
    EXPECT_EQ(base + 6, r->GetLoEdgeFutRiskCover());
    EXPECT_EQ(base + 7, r->GetHiOverRiskFut());
    EXPECT_EQ(base + 8, r->GetHiOverRiskOpt());
    EXPECT_EQ(base + 9, r->GetHiEdgeFutRiskCover());
    EXPECT_EQ(base + 10, r->GetPremiumOrdReserv());
    EXPECT_EQ(base + 11, r->GetPremiumOrdReservUSD());
    EXPECT_EQ(base + 12, r->GetNegVMReserv());
    EXPECT_EQ(base + 13, r->GetNegVMReservUSD());
    EXPECT_EQ(base + 14, r->GetLoOverRiskSum());
    EXPECT_EQ(base + 15, r->GetHiOverRiskSum());
}

TEST(IntermediateRisks, SetCountKeepsValuesAndZeroesNewOnes)
{
    CIntermediateRisks r;
    r.SetCount(2);
    r.PutRisk(0, -1.5);
    r.PutRisk(1, 2.5);
    // Growing from 2 to 4 keeps indexes 0 and 1, and the new slots read 0.0.
    r.SetCount(4);
    EXPECT_EQ(4u, r.GetCount());
    EXPECT_EQ(-1.5, r.GetRisk(0));
    EXPECT_EQ(2.5, r.GetRisk(1));
    EXPECT_EQ(0.0, r.GetRisk(3));

    r.SetSubPointsCount(1);
    r.PutSubRisk(0, -7);
    r.SetSubPointsCount(3);
    EXPECT_EQ(-7, r.GetSubRisk(0));
    EXPECT_EQ(0.0, r.GetSubRisk(2));
}

TEST(IntermediateRisks, IndexAtCountIsRejected)
{
    CIntermediateRisks r;
    r.SetCount(3);
    r.SetSubPointsCount(2);
    EXPECT_NO_THROW(r.GetRisk(2));
    EXPECT_NO_THROW(r.GetSubRisk(1));

    struct Case
    {
        const char* op;
        std::function<void()> call;
    };
    // The valid indexes are 0 to 2 and 0 to 1, and each operation fails at the first invalid one.
    // An index of 2^40 is also rejected, so it is not cut down to 32 bits, where it would become 0
    // and fall inside the range.
    const Case cases[] = {
        {"GetRisk", [&] { r.GetRisk(3); }},
        {"PutRisk", [&] { r.PutRisk(3, 1); }},
        {"GetSubRisk", [&] { r.GetSubRisk(2); }},
        {"PutSubRisk", [&] { r.PutSubRisk(uint64_t(1) << 40, 1); }},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.op << " did not throw";
        }
        catch (const tq4base::CArgumentException& e)
        {
            // The message names the operation, and every case carries error code 2.
            EXPECT_EQ(std::string("CIntermediateRisks::") + c.op + " index is out of range - ", e.what());
            EXPECT_EQ(2u, e.code);
        }
    }
}

TEST(CopyRisks, CopiesEveryValueBetweenImplementations)
{
    CMemRisks src({-1, -2, 3}, {4, -5});
    FillScalars(&src, 100);
    CIntermediateRisks mid;
    // The destination is preset to 7 and 9 entries and ends with the source's 3 and 2, so the copy
    // resizes both arrays.
    mid.SetCount(7);
    mid.SetSubPointsCount(9);
    // CopyRisks returns its destination.
    EXPECT_EQ(&mid, CopyRisks(&mid, &src));
    ASSERT_EQ(3u, mid.GetCount());
    ASSERT_EQ(2u, mid.GetSubPointsCount());
    EXPECT_EQ(-1, mid.GetRisk(0));
    EXPECT_EQ(-2, mid.GetRisk(1));
    EXPECT_EQ(3, mid.GetRisk(2));
    EXPECT_EQ(4, mid.GetSubRisk(0));
    EXPECT_EQ(-5, mid.GetSubRisk(1));
    ExpectScalars(&mid, 100);

    // Copying back into a default CMemRisks restores the original vectors and scalars.
    CMemRisks back;
    CopyRisks(&back, &mid);
    EXPECT_EQ(src.Risk, back.Risk);
    EXPECT_EQ(src.SubRisk, back.SubRisk);
    ExpectScalars(&back, 100);
}

TEST(CopyRisks, SourceWithoutSubPointsLeavesNone)
{
    CIntermediateRisks src;
    src.SetCount(3);
    CMemRisks dst({1, 2, 3}, {1, 2, 3, 4});
    CopyRisks(&dst, &src);
    // The destination held 4 sub-risks but ends with none, because the source had no sub-points.
    EXPECT_EQ(0u, dst.GetSubPointsCount());
    EXPECT_EQ(3u, dst.GetCount());
}
} // namespace

TEST(IntermediateRisks, RunsMoveWholeRunsOrFailAsTheSingleValueOperations)
{
    CIntermediateRisks r;
    r.SetCount(5);
    r.SetSubPointsCount(3);
    const double in[] = {1.5, -2.5, 3.5, -4.5, 5.5};
    r.PutRisks(0, 5, in);
    // Sub-risks 1 and 2 receive in[0] and in[1], so sub 0 stays 0.0 and sub 2 reads −2.5.
    r.PutSubRisks(1, 2, in);
    double out[6] = {0, 0, 0, 0, 0, 0};
    // The run 1..4 returns in[1] to in[4].
    r.GetRisks(1, 4, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>(in + 1, in + 5));
    EXPECT_EQ(r.GetSubRisk(0), 0.0);
    EXPECT_EQ(r.GetSubRisk(2), -2.5);
    r.GetSubRisks(0, 0, out); // an empty run touches nothing, even past the end
    r.GetRisks(9, 0, out);

    auto error = [](const std::function<void()>& fn) -> std::string {
        try
        {
            fn();
        }
        catch (const tq4base::CArgumentException& e)
        {
            return e.what();
        }
        return "";
    };
    // A run fails with the same message as the single-value call at its first bad index: the run
    // 2..5 fails at 5, and the sub run 0..3 fails at 3.
    EXPECT_EQ(error([&] { r.GetRisks(2, 4, out); }), error([&] { r.GetRisk(5); }));
    EXPECT_EQ(error([&] { r.PutRisks(5, 1, in); }), error([&] { r.PutRisk(5, 0.0); }));
    EXPECT_EQ(error([&] { r.GetSubRisks(0, 4, out); }), error([&] { r.GetSubRisk(3); }));
    EXPECT_EQ(error([&] { r.PutSubRisks(3, 1, in); }), error([&] { r.PutSubRisk(3, 0.0); }));
    EXPECT_NE(error([&] { r.GetRisks(2, 4, out); }), "");
    // A run that does not fit moves nothing.
    EXPECT_THROW(r.PutRisks(3, 3, in), tq4base::CArgumentException);
    // The run 3..5 does not fit in 5 values, and index 3 keeps −4.5, so no part of the run was
    // written.
    EXPECT_EQ(r.GetRisk(3), -4.5);
}
