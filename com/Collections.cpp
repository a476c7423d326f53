/*
 * Adds to each point object what its record lacks: Complete finds the spread aspect from the first
 * futures whose code is a prefix of the point's instrument, and the owner type from the first
 * participant whose replID is the point's owner. COlePointCol owns the participant and futures
 * boxes, and COleDateCol reads its owned date vector.
 */
#include "com/Collections.h"

#include <cstring>

namespace
{

// The text of a record field, up to its terminating zero or its end.
template <size_t N>
size_t FieldLength(const char (&field)[N])
{
    // A field that fills its whole array with no terminating zero counts as N characters.
    return strnlen(field, N);
}

} // namespace

void COlePointCol::SetHolders(CListHolder* points, CListHolder* parts, CListHolder* futures)
{
    SetHolder(points);
    // Each earlier box is released before the new one is taken, so a second call does not leak.
    CListHolder::Release(m_parts);
    m_parts = parts;
    CListHolder::Release(m_futures);
    m_futures = futures;
}

void COlePointCol::Complete(COlePoint& point) const
{
    SPointData& data = point.GetData();
    const char* instr = data.rec.Instr;
    const size_t instrLength = FieldLength(data.rec.Instr);

    data.SpreadAspect = 2;
    const TBoxView<CFuturesList> futures(m_futures);
    for (size_t i = 0; i < futures.Count(); ++i)
    {
        // A futures whose code begins the instrument's code; an empty code
        // begins every code.
        const SFuturesStruct& f = futures.At(i);
        const size_t n = FieldLength(f.Code);
        // A code "AB" matches an instrument "ABC" but not "A".
        if (n <= instrLength && std::memcmp(f.Code, instr, n) == 0)
        {
            data.SpreadAspect = f.SpreadAspect;
            break;
        }
    }

    data.OwnerType = 0;
    const TBoxView<CPartList> parts(m_parts);
    const int64_t owner = data.rec.OwnerID;
    for (size_t i = 0; i < parts.Count(); ++i)
    {
        const SPartStruct& p = parts.At(i);
        if (p.replID == owner)
        {
            const size_t n = FieldLength(p.Code);
            // The participant is its firm itself when Code and Firm have equal length and equal
            // bytes.
            const bool firmItself = n == FieldLength(p.Firm) && std::memcmp(p.Code, p.Firm, n) == 0;
            data.OwnerType = firmItself ? 3 : 1;
            break;
        }
    }
}

COlePointCol::~COlePointCol()
{
    CListHolder::Release(m_parts);
    CListHolder::Release(m_futures);
}

HRESULT COleDateCol::get_Item(LONG Index, DATE* pVal) noexcept
{
    if (!m_dates)
        return E_FAIL;
    if (!pVal)
        return E_POINTER;
    *pVal = 0.0;
    // *pVal is already 0.0 here, so an out-of-range index returns E_INVALIDARG with 0.0 written.
    if (Index < 0 || static_cast<size_t>(Index) >= m_dates->size())
        return E_INVALIDARG;
    *pVal = (*m_dates)[static_cast<size_t>(Index)];
    return S_OK;
}

HRESULT COleDateCol::get_Count(LONG* pVal) noexcept
{
    if (!m_dates)
        return E_FAIL;
    if (!pVal)
        return E_POINTER;
    *pVal = CountAsLong(m_dates->size());
    return S_OK;
}
