// The collections: read-only COM collections over the lists of the
// dispatcher's list queries. A collection owns the box (CListHolder) that a
// query returned and hands out, one at a time, new value objects holding
// copies of the list's records; it has an item getter and a count and
// nothing else. COlePointCol holds three boxes (points, participants,
// futures), COleDateCol a vector of dates, COleEdgeGOCol nothing.
//
// A collection is made empty (by its class factory or by the main object),
// then given what it holds, which it owns from then on and frees when its
// last reference goes. One that was given nothing answers E_FAIL.
//
// get_Item(Index, pVal) checks in this order: no holder E_FAIL; null pVal
// E_POINTER; *pVal is set to null (0.0 for dates); Index outside 0 to
// Count - 1 E_INVALIDARG; then a new value object is made (E_OUTOFMEMORY
// when it cannot be), given a copy of record Index and returned with one
// reference. get_Count(pVal): no holder E_FAIL; null pVal E_POINTER; else
// the number of elements.
#pragma once

#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "com/ValueObjects.h"
#include "dispatcher/ListHolder.h"
#include "model/Model.h"

// The interface of a collection of items of interface Item.
#define TQ4_COLLECTION_INTERFACE(Name, nonExtensible, ItemType)                                                        \
    struct Name : public IDispatch                                                                                     \
    {                                                                                                                  \
        TQ4_DISPATCH_INTERFACE(Name, nonExtensible)                                                                    \
        STDMETHOD(get_Item)(LONG Index, ItemType* pVal) = 0;                                                           \
        STDMETHOD(get_Count)(LONG * pVal) = 0;                                                                         \
                                                                                                                       \
    protected:                                                                                                         \
        ~Name() = default;                                                                                             \
    };

TQ4_COLLECTION_INTERFACE(IOleDateCol, true, DATE)
TQ4_COLLECTION_INTERFACE(IOleBaseContractCol, true, IOleBaseContract*)
TQ4_COLLECTION_INTERFACE(IOleClientGOCol, true, IOleClientGO*)
TQ4_COLLECTION_INTERFACE(IOleEdgeGOCol, true, IOleEdgeGO*)
TQ4_COLLECTION_INTERFACE(IOleExtraRiskCol, false, IOleExtraRisk*)
TQ4_COLLECTION_INTERFACE(IOleOrderCol, false, IOleOrder*)
TQ4_COLLECTION_INTERFACE(IOlePartCol, false, IOlePart*)
TQ4_COLLECTION_INTERFACE(IOlePointCol, false, IOlePoint*)
TQ4_COLLECTION_INTERFACE(IOlePositionCol, false, IOlePosition*)
TQ4_COLLECTION_INTERFACE(IOleFuturesCol, false, IOleFutures*)
TQ4_COLLECTION_INTERFACE(IOleVirtFuturesCol, false, IOleVirtFutures*)
TQ4_COLLECTION_INTERFACE(IOleOptionCol, false, IOleOption*)
TQ4_COLLECTION_INTERFACE(IOleGroupGOCol, false, IOleGroupGO*)
TQ4_COLLECTION_INTERFACE(IOleRiskCol, false, IOleRisk*)

// The member table of a collection interface: Item (DISPID 1) and Count
// (DISPID 2), both property gets.
template <class I>
const SDispInterface& CollectionDispInterface()
{
    static constexpr const char* kItemNames[] = {"Index", "pVal"};
    static constexpr SDispMember kMembers[] = {
        DispMember<&I::get_Item>("Item", 1, DISPATCH_PROPERTYGET, kItemNames),
        DispMember<&I::get_Count>("Count", 2, DISPATCH_PROPERTYGET),
    };
    static constexpr SDispInterface kInterface{I::kName, I::kIid, kMembers, std::size(kMembers), I::kNonExtensible};
    return kInterface;
}

// A count as a COM long, a 32-bit value (a list never comes near the limit).
inline LONG CountAsLong(size_t n)
{
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    return n > static_cast<size_t>(kMax) ? kMax : static_cast<LONG>(n);
}

// The records of the list of type L in a box: none when there is no box, no
// list, or a list of another type.
template <class L>
class TBoxView
{
public:
    explicit TBoxView(const CListHolder* box) : m_list(box ? box->GetList<L>() : nullptr) {}
    size_t Count() const { return m_list ? m_list->Count() : 0; }
    const typename L::Record& At(size_t i) const { return m_list->At(i).GetRecord(); }

private:
    const L* m_list;
};

// A collection over one box of list L, handing out Item objects.
template <class Derived, class I, class Item, class L>
class TListCollection : public TComObject<Derived, I>
{
public:
    typedef Item ItemClass; // the value object it hands out
    typedef L ListClass;    // the list its box holds

    // Takes the box and owns it from then on; a box given before is
    // released. A null box (the query failed) leaves the collection without
    // a holder.
    void SetHolder(CListHolder* box)
    {
        CListHolder::Release(m_box);
        m_box = box;
    }

    // Both accessors run under a handler: what they throw becomes their
    // HRESULT (KavelMethodThrew).
    STDMETHOD(get_Item)(LONG Index, typename Item::Interface** pVal) noexcept override
    {
        try
        {
            return ItemOf(Index, pVal);
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }

    STDMETHOD(get_Count)(LONG* pVal) noexcept override
    {
        try
        {
            if (!m_box)
                return E_FAIL;
            if (!pVal)
                return E_POINTER;
            *pVal = CountAsLong(TBoxView<L>(m_box).Count());
            return S_OK;
        }
        catch (...)
        {
            return KavelMethodThrew();
        }
    }

    static const SDispInterface& GetDispInterface() { return CollectionDispInterface<I>(); }

protected:
    ~TListCollection() override { CListHolder::Release(m_box); }

    // get_Item's steps (the top of this file).
    HRESULT ItemOf(LONG Index, typename Item::Interface** pVal)
    {
        if (!m_box)
            return E_FAIL;
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        const TBoxView<L> view(m_box);
        if (Index < 0 || static_cast<size_t>(Index) >= view.Count())
            return E_INVALIDARG;
        Item* item = Item::New();
        if (!item)
            return E_OUTOFMEMORY;
        item->GetRecord() = view.At(static_cast<size_t>(Index));
        static_cast<Derived*>(this)->Complete(*item);
        const HRESULT hr = item->QueryInterface(*Item::Interface::kIid, reinterpret_cast<void**>(pVal));
        item->Release();
        return hr;
    }

    // What an item gets besides its record (COlePointCol's two bytes).
    void Complete(Item&) const {}

    CListHolder* m_box = nullptr;
};

class COleBaseContractCol final
    : public TListCollection<COleBaseContractCol, IOleBaseContractCol, COleBaseContract, CBaseContractList>
{
};
class COleFuturesCol final : public TListCollection<COleFuturesCol, IOleFuturesCol, COleFutures, CFuturesList>
{
};
class COleVirtFuturesCol final
    : public TListCollection<COleVirtFuturesCol, IOleVirtFuturesCol, COleVirtFutures, CVirtFuturesList>
{
};
class COleOptionCol final : public TListCollection<COleOptionCol, IOleOptionCol, COleOption, COptionList>
{
};
class COlePartCol final : public TListCollection<COlePartCol, IOlePartCol, COlePart, CPartList>
{
};
class COleOrderCol final : public TListCollection<COleOrderCol, IOleOrderCol, COleOrder, COrderList>
{
};
class COlePositionCol final : public TListCollection<COlePositionCol, IOlePositionCol, COlePosition, CPositionList>
{
};
class COleClientGOCol final : public TListCollection<COleClientGOCol, IOleClientGOCol, COleClientGO, CPartGOList>
{
};
class COleGroupGOCol final : public TListCollection<COleGroupGOCol, IOleGroupGOCol, COleGroupGO, CPartGOList>
{
};
class COleExtraRiskCol final
    : public TListCollection<COleExtraRiskCol, IOleExtraRiskCol, COleExtraRisk, COptionRiskList>
{
};
class COleRiskCol final : public TListCollection<COleRiskCol, IOleRiskCol, COleRisk, CRiskList>
{
};

// The points of a client or of everyone, with the participants and the
// futures that tell each point's owner type and spread aspect.
class COlePointCol final : public TListCollection<COlePointCol, IOlePointCol, COlePoint, CPartRiskList>
{
public:
    // Takes the three boxes of GetPoints / GetPointsAll (any may be null) and
    // owns them; boxes given before are released.
    void SetHolders(CListHolder* points, CListHolder* parts, CListHolder* futures);

    // The spread aspect of the first futures whose code begins the point's
    // instrument (2 when none does), and the owner type of the first
    // participant whose replID is the point's owner: 3 when its code is its
    // firm's code, 1 otherwise, 0 when no participant matches.
    void Complete(COlePoint& point) const;

protected:
    ~COlePointCol() override;

private:
    CListHolder* m_parts = nullptr;
    CListHolder* m_futures = nullptr;
};

// The dates of instrument changes.
class COleDateCol final : public TComObject<COleDateCol, IOleDateCol>
{
public:
    // Takes the vector (null: nothing) and owns it; a vector given before is
    // freed.
    void SetDates(std::unique_ptr<std::vector<DATE>> dates) { m_dates = std::move(dates); }

    // Neither takes memory nor throws.
    STDMETHOD(get_Item)(LONG Index, DATE* pVal) noexcept override;
    STDMETHOD(get_Count)(LONG* pVal) noexcept override;
    static const SDispInterface& GetDispInterface() { return CollectionDispInterface<IOleDateCol>(); }

private:
    std::unique_ptr<std::vector<DATE>> m_dates;
};

// The edge GOs, of which there are none: both methods succeed and write
// nothing.
class COleEdgeGOCol final : public TComObject<COleEdgeGOCol, IOleEdgeGOCol>
{
public:
    STDMETHOD(get_Item)(LONG, IOleEdgeGO**) noexcept override { return S_OK; }
    STDMETHOD(get_Count)(LONG*) noexcept override { return S_OK; }
    static const SDispInterface& GetDispInterface() { return CollectionDispInterface<IOleEdgeGOCol>(); }
};
