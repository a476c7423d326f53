// Point risks of participants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ModelSession.h"
#include "model/PartRisk.h"

namespace
{

using model_test::ErrorOf;
using model_test::ModelTest;

// Loads every CRiskList row of one owner and one array type and counts them. This shows how many
// stored rows back a point's main or sub array.
size_t Rows(ITblFactory* f, int64_t owner, uint8_t type)
{
    CRiskList list;
    list.Load(f, owner, type, 0);
    return list.Count();
}

// A new point of (owner, instr, curve) with n points and m sub-points.
CPartRisk InsertPoint(ITblFactory* f, int64_t owner, const std::string& instr, uint8_t curve, uint8_t n, uint8_t m)
{
    CPartRisk p(f);
    IRisks* r = &p;
    r->SetCount(n);
    r->SetSubPointsCount(m);
    for (uint64_t i = 0; i < n; ++i)
        r->PutRisk(i, -1.0 * i);
    for (uint64_t j = 0; j < m; ++j)
        r->PutSubRisk(j, 100.0 + j);
    p.SetOwnerID(owner);
    p.SetInstr(instr);
    p.SetCurve(curve);
    p.Insert();
    return p;
}

// Each scalar risk gets a distinct value, 1 through 15, in the same order as the record's fields.
// That order lets the loop below check them all by position.
TEST_F(ModelTest, PointRoundTripThroughTheRiskSet)
{
    CPartRisk p = InsertPoint(f, 10, "FUT", 0, 41, 3);
    IRisks* r = &p;
    r->PutNULLRisk(1);
    r->PutDownRisk(2);
    r->PutUpRisk(3);
    r->PutLoOverRiskFut(4);
    r->PutLoOverRiskOpt(5);
    r->PutLoEdgeFutRiskCover(6);
    r->PutHiOverRiskFut(7);
    r->PutHiOverRiskOpt(8);
    r->PutHiEdgeFutRiskCover(9);
    r->PutPremiumOrdReserv(10);
    r->PutPremiumOrdReservUSD(11);
    r->PutNegVMReserv(12);
    r->PutNegVMReservUSD(13);
    r->PutLoOverRiskSum(14);
    r->PutHiOverRiskSum(15);
    // Save writes exactly one participant-risk row for the point, whatever number of risk rows it
    // needs.
    p.Save();
    EXPECT_EQ(RowCount(TBL_PARTRISK), 1u);

    CPartRisk q(f);
    // The point is found again by its full key of owner, instrument and curve.
    ASSERT_TRUE(q.FindByOwnerInstrCurve(10, "FUT", 0));
    const SPartRiskStruct& rec = q.GetRecord();
    const double fields[] = {rec.NULLRisk,
                             rec.DownRisk,
                             rec.UpRisk,
                             rec.LoOverRiskFut,
                             rec.LoOverRiskOpt,
                             rec.LoEdgeFutRiskCover,
                             rec.HiOverRiskFut,
                             rec.HiOverRiskOpt,
                             rec.HiEdgeFutRiskCover,
                             rec.PremiumOrdReserv,
                             rec.PremiumOrdReservUSD,
                             rec.NegVMReserv,
                             rec.NegVMReservUSD,
                             rec.LoOverRiskSum,
                             rec.HiOverRiskSum};
    // The fields were put in declaration order, so fields[i] must equal i + 1. A swapped pair of
    // fields in the record or in Save would show up as a mismatch at that index.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(fields[i], i + 1.0) << i;
    IRisks* s = &q;
    EXPECT_EQ(s->GetLoOverRiskSum(), 14.0);
    EXPECT_EQ(s->GetHiOverRiskSum(), 15.0);
    EXPECT_EQ(s->GetCount(), 41u);
    EXPECT_EQ(s->GetSubPointsCount(), 3u);
    for (uint64_t i = 0; i < 41; ++i)
        ASSERT_EQ(s->GetRisk(i), -1.0 * i);
    EXPECT_EQ(s->GetSubRisk(2), 102.0);
    // With three sub-points, index 3 is refused by CPartRisk itself with error code 2, before any
    // list is consulted.
    EXPECT_EQ(ErrorOf([&] { s->GetSubRisk(3); }),
              std::make_pair(std::string("CPartRisk::GetSubRisk index is out of range - "), 2u));
    EXPECT_EQ(ErrorOf([&] { s->PutSubRisk(3, 0); }),
              std::make_pair(std::string("CPartRisk::PutSubRisk index is out of range - "), 2u));
    // Index 256 is past anything the uint8_t count can reach, so CPartRisk rejects it. The 2^32
    // index checks that a large 64-bit index is refused by PutRisk with the same message and code.
    EXPECT_EQ(ErrorOf([&] { s->GetRisk(256); }),
              std::make_pair(std::string("CPartRisk::GetRisk index is out of range - "), 2u));
    EXPECT_EQ(ErrorOf([&] { s->PutRisk(0x100000000ull, 0); }),
              std::make_pair(std::string("CPartRisk::PutRisk index is out of range - "), 2u));
    // Rows the array does not hold are not read.
    EXPECT_EQ(ErrorOf([&] { s->GetRisk(200); }),
              std::make_pair(std::string("CRiskList::GetRisk index is out of range - "), 2u));

    // A match needs all three key parts, so changing only the curve or only the owner finds
    // nothing.
    EXPECT_FALSE(CPartRisk(f).FindByOwnerInstrCurve(10, "FUT", 1));
    EXPECT_FALSE(CPartRisk(f).FindByOwnerInstrCurve(11, "FUT", 0));
    CPartRisk byId(f);
    // Loading by the stored replica ID also brings in the risk rows. Index 40 lies in the point's
    // second row.
    ASSERT_TRUE(byId.LoadByID(p.GetReplID()));
    EXPECT_EQ(byId.GetRisk(40), -40.0);
}

// A put past the count adds the missing rows at once. Raising the count afterwards then adds no
// rows. Index 100 falls in the third row, so three rows are stored in all.
TEST_F(ModelTest, PutBeyondTheCountExtendsTheStoredArray)
{
    CPartRisk p = InsertPoint(f, 10, "FUT", 0, 5, 0);
    p.PutRisk(100, 7.5); // rows 1 and 2 appended
    p.SetCount(101);     // the rows are there already
    p.Save();
    EXPECT_EQ(Rows(f, p.GetReplID(), RISK_TYPE_RISK), 3u);
    CPartRisk q(f);
    ASSERT_TRUE(q.FindByOwnerInstrCurve(10, "FUT", 0));
    EXPECT_EQ(q.GetRisk(100), 7.5);
    // Values of the first row that were not touched keep what InsertPoint put there.
    EXPECT_EQ(q.GetRisk(4), -4.0);
}

TEST_F(ModelTest, PointWhoseRowsDoNotCoverItsCountIsStillFound)
{
    CPartRisk p = InsertPoint(f, 10, "FUT", 0, 5, 0);
    // Only the base record is rewritten, with a count of 90 that its stored rows do not cover; the
    // risk rows stay untouched. Finding the point must still succeed, and index 4 must still read
    // from the row that exists.
    p.GetRecord().Count = 90;
    p.CPartRiskBase::Update(IDXPartRisk_ID_U);
    CPartRisk q(f);
    ASSERT_TRUE(q.FindByOwnerInstrCurve(10, "FUT", 0));
    EXPECT_EQ(q.GetCount(), 90u);
    EXPECT_EQ(q.GetRiskList().GetCount(), 0);
    EXPECT_EQ(q.GetRisk(4), -4.0);
}

// A fresh point starts at count zero, so setting zero again creates no list rows. Raising the
// count to 3 creates one row of the main risk type.
TEST_F(ModelTest, SetCountToTheSameCountTouchesNothing)
{
    CPartRisk fresh(f);
    fresh.SetCount(0);
    fresh.SetSubPointsCount(0);
    EXPECT_EQ(fresh.GetRiskList().Count(), 0u);
    EXPECT_EQ(fresh.GetSubRiskList().Count(), 0u);
    fresh.SetCount(3);
    EXPECT_EQ(fresh.GetRiskList().Count(), 1u);
    EXPECT_EQ(fresh.GetRiskList().GetType(), RISK_TYPE_RISK);
}

// Each fill touches the arrays and the scalar risks but leaves both over-risk sums and the counts
// as they were. The later checks show this after FillMax and after FillZero.
TEST_F(ModelTest, ZeroFillKeepsTheSums)
{
    CPartRisk p = InsertPoint(f, 1, "X", 0, 3, 2);
    p.PutLoOverRiskSum(-5);
    p.PutHiOverRiskSum(-6);
    p.PutUpRisk(9);
    p.PutNegVMReservUSD(9);
    p.FillMax();
    // FillMax writes the largest finite double, not infinity.
    EXPECT_EQ(p.GetRisk(2), std::numeric_limits<double>::max());
    EXPECT_EQ(p.GetLoOverRiskSum(), -5.0);
    p.FillNaN();
    EXPECT_TRUE(std::isnan(p.GetSubRisk(1)));
    EXPECT_TRUE(std::isnan(p.GetNULLRisk()));
    p.FillZero();
    EXPECT_EQ(p.GetRisk(2), 0.0);
    EXPECT_EQ(p.GetSubRisk(1), 0.0);
    EXPECT_EQ(p.GetUpRisk(), 0.0);
    EXPECT_EQ(p.GetNegVMReservUSD(), 0.0);
    EXPECT_EQ(p.GetLoOverRiskSum(), -5.0);
    EXPECT_EQ(p.GetHiOverRiskSum(), -6.0);
    EXPECT_EQ(p.GetCount(), 3u);
    // ZeroSubRisk clears a sub-risk that was written after the last FillZero.
    p.PutSubRisk(0, 4);
    p.ZeroSubRisk();
    EXPECT_EQ(p.GetSubRisk(0), 0.0);
}

// Scale multiplies the arrays, the scalar risks and the sums by the factor. For example, risk 2
// goes from -2 to 4, sub-risk 1 from 101 to -202, UpRisk from 2 to -4 and LoOverRiskSum from 4 to
// -8.
TEST_F(ModelTest, ScaleAndAssign)
{
    CPartRisk a = InsertPoint(f, 1, "X", 0, 3, 2);
    a.PutUpRisk(2);
    a.PutPremiumOrdReserv(3);
    a.PutLoOverRiskSum(4);
    a.Scale(-2);
    EXPECT_EQ(a.GetRisk(2), 4.0);
    EXPECT_EQ(a.GetSubRisk(1), -202.0);
    EXPECT_EQ(a.GetUpRisk(), -4.0);
    EXPECT_EQ(a.GetLoOverRiskSum(), -8.0);
    EXPECT_EQ(a.GetPremiumOrdReserv(), 3.0); // reserves are not scaled

    // Assign takes the counts, both arrays, the reserves and the sums from a stored point into a
    // fresh, unsaved one.
    CPartRisk b(f);
    b.Assign(a);
    EXPECT_EQ(b.GetCount(), 3u);
    EXPECT_EQ(b.GetSubPointsCount(), 2u);
    EXPECT_EQ(b.GetRisk(2), 4.0);
    EXPECT_EQ(b.GetSubRisk(1), -202.0);
    EXPECT_EQ(b.GetPremiumOrdReserv(), 3.0);
    EXPECT_EQ(b.GetLoOverRiskSum(), -8.0);
}

// Each point holds 41 values, which need two rows, and 2 sub-points, which need one. Five points
// therefore store 15 rows in TBL_RISK.
TEST_F(ModelTest, PointListsAndDeletes)
{
    InsertPoint(f, 10, "FUT", 2, 41, 2);
    InsertPoint(f, 10, "FUT", 0, 41, 2);
    InsertPoint(f, 10, "FUT", 255, 41, 2);
    InsertPoint(f, 11, "FUT", 1, 41, 2);
    InsertPoint(f, 10, "OTHER", 1, 41, 2);
    CPartRiskList list;
    list.LoadByOwnerInstr(f, 10, "FUT");
    std::vector<int> curves;
    for (const CPartRisk& p : list)
        curves.push_back(p.GetCurve());
    // The owner-and-instrument loader returns points in ascending curve order, 0, 2, 255, not in
    // the order they were inserted.
    EXPECT_EQ(curves, (std::vector<int>{0, 2, 255}));
    list.LoadByInstr(f, "FUT");
    EXPECT_EQ(list.Count(), 4u);
    list.LoadAll(f);
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(RowCount(TBL_RISK), 15u);

    // Deleting by instrument removes the four FUT points together with their 12 risk rows. Only
    // the OTHER point and its 3 rows remain.
    CPartRiskList::DeleteByInstr(f, "FUT");
    EXPECT_EQ(RowCount(TBL_PARTRISK), 1u);
    EXPECT_EQ(RowCount(TBL_RISK), 3u);

    // Shrinking a stored point drops its surplus rows.
    CPartRisk p(f);
    ASSERT_TRUE(p.FindByOwnerInstrCurve(10, "OTHER", 1));
    p.SetCount(0);
    p.Save();
    // Even at count zero, one main risk row stays stored for the point.
    EXPECT_EQ(Rows(f, p.GetReplID(), RISK_TYPE_RISK), 1u);
    // Delete removes the point's base row and every one of its risk rows.
    p.Delete();
    EXPECT_EQ(RowCount(TBL_PARTRISK), 0u);
    EXPECT_EQ(RowCount(TBL_RISK), 0u);
}

// The factory is given TBL_PARTRISK as the table to leave out. Every table-backed call then fails
// with code 3 instead of reading or writing.
TEST_F(ModelTest, PointWithoutTable)
{
    model_test::CFactoryWithoutTable noPoints(f, TBL_PARTRISK);
    CPartRisk p(&noPoints);
    const auto notInitialized = std::make_pair(std::string("Object is not initialized"), 3u);
    EXPECT_EQ(ErrorOf([&] { p.FindByOwnerInstrCurve(1, "X", 0); }), notInitialized);
    EXPECT_EQ(ErrorOf([&] { p.Save(); }), notInitialized);
    EXPECT_EQ(ErrorOf([&] { p.Delete(); }), notInitialized);
}

} // namespace

namespace
{
// What a read of `count` values from `first` gives: the values' bits, or
// the error it ends with (a run may stop anywhere before the failing value,
// so only the error counts then).
struct ReadOutcome
{
    std::vector<uint64_t> bits;
    std::pair<std::string, uint32_t> error;
    bool operator==(const ReadOutcome& o) const { return bits == o.bits && error == o.error; }
};

// gtest calls this to show an outcome in a failure message. It prints only the value count and the
// error text, not the bits.
void PrintTo(const ReadOutcome& o, std::ostream* os)
{
    *os << o.bits.size() << " values, error \"" << o.error.first << "\"";
}

// Doubles are compared by their bits so that NaN and signed zeros match exactly, which operator==
// on doubles would not do.
uint64_t BitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

template <class Get>
ReadOutcome ReadValueByValue(uint64_t first, uint64_t count, Get get)
{
    ReadOutcome o;
    o.error = ErrorOf([&] {
        for (uint64_t k = 0; k < count; ++k)
            o.bits.push_back(BitsOf(get(first + k)));
    });
    // Values read before the failure are dropped, so the outcome compares equal to a run that
    // stops at a different place.
    if (!o.error.first.empty())
        o.bits.clear();
    return o;
}

template <class GetRun>
ReadOutcome ReadRun(uint64_t first, uint64_t count, GetRun getRun)
{
    ReadOutcome o;
    // The buffer starts zeroed but is kept only when the run succeeds. A failing run therefore
    // contributes just its error.
    std::vector<double> out(count);
    o.error = ErrorOf([&] { getRun(first, count, out.data()); });
    if (o.error.first.empty())
        for (double v : out)
            o.bits.push_back(BitsOf(v));
    return o;
}

// Everything a point holds in its two arrays and its counts.
std::vector<uint64_t> Contents(const CPartRisk& p)
{
    // Starts with both record counts, then adds per list its row count. For each row it adds the
    // row number, type, owner ID and the bits of every value, so two points compare equal only if
    // they would store the same rows.
    std::vector<uint64_t> c = {p.GetRecord().Count, p.GetRecord().SubPointsCount};
    for (const CRiskList* list : {&p.GetRiskList(), &p.GetSubRiskList()})
    {
        c.push_back(list->Count());
        for (const CRisk& r : *list)
        {
            c.push_back(r.GetRowNum());
            c.push_back(r.GetType());
            c.push_back(uint64_t(r.GetOwnerID()));
            for (uint8_t s = 0; s < CRisk::kRowSize; ++s)
                c.push_back(BitsOf(r.GetRisk(s)));
        }
    }
    return c;
}
} // namespace

// The runs cover an empty run, runs inside one row, runs crossing a row boundary such as 39+2,
// runs past the count, and runs past 255. Each is read from three points: one with stored rows,
// one at the full 255 count, and one whose rows fall short of its count.
TEST_F(ModelTest, PointRunsDoWhatTheValueByValueOperationsDo)
{
    CPartRisk stored = InsertPoint(f, 10, "FUT", 0, 90, 45);
    CPartRisk full = InsertPoint(f, 13, "FUT", 0, 255, 0);
    // A point whose record says 90 but whose rows hold only the first 40.
    CPartRisk shortRows = InsertPoint(f, 11, "FUT", 0, 30, 0);
    shortRows.GetRecord().Count = 90;
    // The base record is rewritten with the raised count while the 30-value rows stay as stored.
    shortRows.CPartRiskBase::Update(0);
    CPartRisk found(f);
    ASSERT_TRUE(found.FindByOwnerInstrCurve(11, "FUT", 0));

    const std::pair<uint64_t, uint64_t> runs[] = {{0, 0},   {0, 90},  {5, 60},  {39, 2},   {0, 45},  {44, 3},
                                                  {0, 120}, {80, 50}, {250, 6}, {250, 10}, {300, 2}, {0, 300}};
    for (CPartRisk* p : {&stored, &full, &found})
    {
        IRisks* r = p;
        for (const auto& run : runs)
        {
            EXPECT_EQ(ReadRun(run.first, run.second, [&](uint64_t a, uint64_t n, double* o) { r->GetRisks(a, n, o); }),
                      ReadValueByValue(run.first, run.second, [&](uint64_t i) { return r->GetRisk(i); }))
                << run.first << "+" << run.second;
            EXPECT_EQ(
                ReadRun(run.first, run.second, [&](uint64_t a, uint64_t n, double* o) { r->GetSubRisks(a, n, o); }),
                ReadValueByValue(run.first, run.second, [&](uint64_t j) { return r->GetSubRisk(j); }))
                << run.first << "+" << run.second;
        }
    }

    // Writes: the same rows, values and errors as one value at a time,
    // rows appended beyond the ones held included.
    for (const auto& run : runs)
    {
        std::vector<double> values;
        for (uint64_t k = 0; k < run.second; ++k)
            values.push_back(0.25 * k - 7);
        for (bool sub : {false, true})
        {
            // Each write starts from its own copy of the same stored point, so the run write and
            // the value-by-value write begin from identical contents.
            CPartRisk byRun(stored);
            CPartRisk byValue(stored);
            IRisks* a = &byRun;
            IRisks* b = &byValue;
            auto runError = ErrorOf([&] {
                if (sub)
                    a->PutSubRisks(run.first, run.second, values.data());
                else
                    a->PutRisks(run.first, run.second, values.data());
            });
            auto valueError = ErrorOf([&] {
                for (uint64_t k = 0; k < run.second; ++k)
                {
                    if (sub)
                        b->PutSubRisk(run.first + k, values[k]);
                    else
                        b->PutRisk(run.first + k, values[k]);
                }
            });
            EXPECT_EQ(runError, valueError) << sub << " " << run.first << "+" << run.second;
            // Contents are compared only when no error occurred, since a failing run may stop at
            // any point.
            if (runError.first.empty())
            {
                EXPECT_EQ(Contents(byRun), Contents(byValue)) << sub << " " << run.first << "+" << run.second;
            }
        }
    }

    // A run put into a point and saved is stored as the values put one by one.
    CPartRisk p = InsertPoint(f, 12, "FUT", 0, 41, 40);
    std::vector<double> values(41);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 1.0 / (i + 3);
    IRisks* r = &p;
    // The main run overwrites all 41 values. The sub run starts at index 1, so sub-risk 0 keeps
    // the 100.0 that InsertPoint put there.
    r->PutRisks(0, 41, values.data());
    r->PutSubRisks(1, 39, values.data());
    p.Save();
    CPartRisk back(f);
    ASSERT_TRUE(back.FindByOwnerInstrCurve(12, "FUT", 0));
    for (uint64_t i = 0; i < 41; ++i)
        EXPECT_EQ(BitsOf(back.GetRisk(i)), BitsOf(values[i])) << i;
    EXPECT_EQ(back.GetSubRisk(0), 100.0);
    for (uint64_t j = 1; j < 40; ++j)
        EXPECT_EQ(BitsOf(back.GetSubRisk(j)), BitsOf(values[j - 1])) << j;
}
