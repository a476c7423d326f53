#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/interfaces/IRisks.h"

// In-memory risk set: the GO engine's scratch sets. Point and sub-point risks
// are plain arrays, so copies, minima and folding never touch storage.
//
// An index at or above its array's count is a caller's fault: it throws
// tq4base::CArgumentException ("CIntermediateRisks::<Op> index is out of
// range") rather than reading or writing outside the array.
//
// The class is final and its point and sub-point accessors are inline, so
// that the engine's passes over its own scratch sets compile to plain array
// walks instead of one virtual call per value.
class CIntermediateRisks final : public IRisks
{
public:
    CIntermediateRisks();
    ~CIntermediateRisks() override;

    CIntermediateRisks(const CIntermediateRisks&) = default;
    CIntermediateRisks& operator=(const CIntermediateRisks&) = default;

    double GetNULLRisk() override { return m_NULLRisk; }
    void PutNULLRisk(double v) override { m_NULLRisk = v; }

    uint64_t GetCount() override { return m_risk.size(); }
    // Kept values stay, new ones are 0.0.
    void SetCount(uint64_t n) override { m_risk.resize(n, 0.0); }
    double GetRisk(uint64_t i) override
    {
        if (i >= m_risk.size())
            IndexOutOfRange("CIntermediateRisks::GetRisk index is out of range");
        return m_risk[i];
    }
    void PutRisk(uint64_t i, double v) override
    {
        if (i >= m_risk.size())
            IndexOutOfRange("CIntermediateRisks::PutRisk index is out of range");
        m_risk[i] = v;
    }

    uint64_t GetSubPointsCount() override { return m_subRisk.size(); }
    void SetSubPointsCount(uint64_t n) override { m_subRisk.resize(n, 0.0); }
    double GetSubRisk(uint64_t j) override
    {
        if (j >= m_subRisk.size())
            IndexOutOfRange("CIntermediateRisks::GetSubRisk index is out of range");
        return m_subRisk[j];
    }
    void PutSubRisk(uint64_t j, double v) override
    {
        if (j >= m_subRisk.size())
            IndexOutOfRange("CIntermediateRisks::PutSubRisk index is out of range");
        m_subRisk[j] = v;
    }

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

    // Runs: a run that does not fit the array throws the exception of the
    // single-value operation before anything moves.
    void GetRisks(uint64_t first, uint64_t count, double* out) override
    {
        CopyOut(m_risk, first, count, out, "CIntermediateRisks::GetRisk index is out of range");
    }
    void PutRisks(uint64_t first, uint64_t count, const double* values) override
    {
        CopyIn(m_risk, first, count, values, "CIntermediateRisks::PutRisk index is out of range");
    }
    void GetSubRisks(uint64_t first, uint64_t count, double* out) override
    {
        CopyOut(m_subRisk, first, count, out, "CIntermediateRisks::GetSubRisk index is out of range");
    }
    void PutSubRisks(uint64_t first, uint64_t count, const double* values) override
    {
        CopyIn(m_subRisk, first, count, values, "CIntermediateRisks::PutSubRisk index is out of range");
    }

    // The arrays themselves, for the engine's passes over its scratch sets.
    double* RiskData() { return m_risk.data(); }
    double* SubRiskData() { return m_subRisk.data(); }

private:
    // SetRisksMax and ScaleRisks work on the layout directly.
    friend class CCalcGO;

    // Throws tq4base::CArgumentException with the given text.
    [[noreturn]] static void IndexOutOfRange(const char* text);

    static void CopyOut(const std::vector<double>& from, uint64_t first, uint64_t count, double* out, const char* error)
    {
        if (count == 0)
            return;
        if (first >= from.size() || count > from.size() - first)
            IndexOutOfRange(error);
        std::memcpy(out, from.data() + first, count * sizeof(double));
    }
    static void CopyIn(std::vector<double>& to, uint64_t first, uint64_t count, const double* values, const char* error)
    {
        if (count == 0)
            return;
        if (first >= to.size() || count > to.size() - first)
            IndexOutOfRange(error);
        std::memmove(to.data() + first, values, count * sizeof(double));
    }

    std::vector<double> m_risk;
    std::vector<double> m_subRisk;
    double m_NULLRisk;
    double m_LoOverRiskSum;
    double m_HiOverRiskSum;
    double m_LoOverRiskOpt;
    double m_HiOverRiskOpt;
    double m_LoOverRiskFut;
    double m_HiOverRiskFut;
    double m_LoEdgeFutRiskCover;
    double m_HiEdgeFutRiskCover;
    double m_UpRisk;
    double m_DownRisk;
    double m_PremiumOrdReserv;
    double m_PremiumOrdReservUSD;
    double m_NegVMReserv;
    double m_NegVMReservUSD;
};

// Copies src into dst through the interface (counts, every point and
// sub-point, every scalar) and returns dst; an exact copy whatever the two
// implementations are.
IRisks* CopyRisks(IRisks* dst, IRisks* src);
// The same into one of the engine's scratch sets: the same reads of src in
// the same order, the writes without virtual calls.
IRisks* CopyRisks(CIntermediateRisks* dst, IRisks* src);
