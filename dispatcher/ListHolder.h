// CListHolder: the heap box in which a list query hands out one entity list.
//
// The dispatcher's list queries create a list (CBaseContractList,
// CPositionList, CRiskList, ...), fill it, put it in a new box and return
// the box; from then on the box belongs to the receiver (the COM collection
// that wraps it), which reads the list and frees box and list together with
// CListHolder::Release, exactly once. The box keeps no pointer into the
// dispatcher, so it outlives the dispatcher unharmed.
//
// The lists have no common base class, so the box remembers the list's
// type: GetList<L>() gives the list when it is an L and null otherwise.
#pragma once

#include <cstddef>
#include <memory>
#include <typeinfo>

class CListHolder
{
public:
    // A box owning `list` (which may be null).
    template <class L>
    static CListHolder* Create(std::unique_ptr<L> list)
    {
        CListHolder* box = new CListHolder;
        box->m_type = &typeid(L);
        box->m_destroy = &DestroyList<L>;
        box->m_count = &CountList<L>;
        box->m_list = list.release();
        return box;
    }

    // Destroys the owned list (when there is one), then the box. A null
    // box is ignored.
    static void Release(CListHolder* box);

    // The owned list when it is an L, else null.
    template <class L>
    L* GetList() const
    {
        return m_list && *m_type == typeid(L) ? static_cast<L*>(m_list) : nullptr;
    }
    // The number of elements of the owned list (0 without a list).
    size_t GetCount() const { return m_list ? m_count(m_list) : 0; }
    bool HasList() const { return m_list != nullptr; }

private:
    CListHolder() = default;
    ~CListHolder();
    CListHolder(const CListHolder&) = delete;
    CListHolder& operator=(const CListHolder&) = delete;

    template <class L>
    static void DestroyList(void* list)
    {
        delete static_cast<L*>(list);
    }
    template <class L>
    static size_t CountList(const void* list)
    {
        return static_cast<const L*>(list)->Count();
    }

    void* m_list = nullptr;
    const std::type_info* m_type = nullptr;
    void (*m_destroy)(void*) = nullptr;
    size_t (*m_count)(const void*) = nullptr;
};
