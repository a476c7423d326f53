#include "calc/IntermediateRisks.h"

#include "base/Except.h"

// Every user fills a new set (by CopyRisks or SetRisksMax) before reading it;
// the scalars start at 0.0 so that an unfilled set reads as empty.
CIntermediateRisks::CIntermediateRisks()
    : m_NULLRisk(0.0), m_LoOverRiskSum(0.0), m_HiOverRiskSum(0.0), m_LoOverRiskOpt(0.0), m_HiOverRiskOpt(0.0),
      m_LoOverRiskFut(0.0), m_HiOverRiskFut(0.0), m_LoEdgeFutRiskCover(0.0), m_HiEdgeFutRiskCover(0.0), m_UpRisk(0.0),
      m_DownRisk(0.0), m_PremiumOrdReserv(0.0), m_PremiumOrdReservUSD(0.0), m_NegVMReserv(0.0), m_NegVMReservUSD(0.0)
{
}

CIntermediateRisks::~CIntermediateRisks() {}

void CIntermediateRisks::IndexOutOfRange(const char* text)
{
    throw tq4base::CArgumentException(text);
}

namespace
{
// The values of src into dst, value by value through both interfaces.
void CopyValues(IRisks* dst, IRisks* src)
{
    for (uint64_t i = 0; i < dst->GetCount(); ++i)
        dst->PutRisk(i, src->GetRisk(i));
    for (uint64_t j = 0; j < dst->GetSubPointsCount(); ++j)
        dst->PutSubRisk(j, src->GetSubRisk(j));
}

// Into a scratch set, which now holds exactly src's counts: src's values in
// one run each, straight into the set's arrays.
void CopyValues(CIntermediateRisks* dst, IRisks* src)
{
    src->GetRisks(0, dst->GetCount(), dst->RiskData());
    src->GetSubRisks(0, dst->GetSubPointsCount(), dst->SubRiskData());
}

// One body for both overloads of CopyRisks: with a CIntermediateRisks
// destination the calls on dst bind statically.
template <class Dst>
IRisks* CopyRisksInto(Dst* dst, IRisks* src)
{
    dst->PutNULLRisk(src->GetNULLRisk());

    dst->SetCount(src->GetCount());
    dst->SetSubPointsCount(src->GetSubPointsCount());
    CopyValues(dst, src);

    dst->PutDownRisk(src->GetDownRisk());
    dst->PutUpRisk(src->GetUpRisk());
    dst->PutLoOverRiskFut(src->GetLoOverRiskFut());
    dst->PutLoOverRiskOpt(src->GetLoOverRiskOpt());
    dst->PutLoEdgeFutRiskCover(src->GetLoEdgeFutRiskCover());
    dst->PutHiOverRiskFut(src->GetHiOverRiskFut());
    dst->PutHiOverRiskOpt(src->GetHiOverRiskOpt());
    dst->PutHiEdgeFutRiskCover(src->GetHiEdgeFutRiskCover());
    dst->PutPremiumOrdReserv(src->GetPremiumOrdReserv());
    dst->PutPremiumOrdReservUSD(src->GetPremiumOrdReservUSD());
    dst->PutNegVMReserv(src->GetNegVMReserv());
    dst->PutNegVMReservUSD(src->GetNegVMReservUSD());
    dst->PutHiOverRiskSum(src->GetHiOverRiskSum());
    dst->PutLoOverRiskSum(src->GetLoOverRiskSum());
    return dst;
}
} // namespace

IRisks* CopyRisks(IRisks* dst, IRisks* src)
{
    return CopyRisksInto(dst, src);
}

IRisks* CopyRisks(CIntermediateRisks* dst, IRisks* src)
{
    return CopyRisksInto(dst, src);
}
