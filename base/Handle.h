// Owners of platform handles. A handle moves between holders only by
// Detach, Attach and Swap; holders are not copied.
#pragma once

#include <cstdint>
#include <utility>

namespace tq4base
{

// Owns a handle H and frees it with Free (result ignored) when it is
// replaced by Attach or when the holder is destroyed. 0 means "none".
template <class H, uint32_t (*Free)(H)>
class CHandle
{
public:
    CHandle() : m_handle() {}
    explicit CHandle(H handle) : m_handle(handle) {}
    virtual ~CHandle()
    {
        if (m_handle)
        {
            Free(m_handle);
            m_handle = H();
        }
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    // Gives the handle up without freeing it.
    virtual H Detach()
    {
        H h = m_handle;
        m_handle = H();
        return h;
    }
    // Frees a held handle, then holds the new one.
    virtual void Attach(H handle)
    {
        if (m_handle)
            Free(m_handle);
        m_handle = handle;
    }
    virtual void Swap(CHandle& other) { std::swap(m_handle, other.m_handle); }

    H Get() const { return m_handle; }
    bool IsNull() const { return !m_handle; }

protected:
    H m_handle;
};

// Holds a handle it does not own: Attach only stores and destruction leaves
// the handle open (tables belong to their factory, which closes them).
template <class H, uint32_t (*Free)(H)>
class CKeeper
{
public:
    CKeeper() : m_handle() {}
    explicit CKeeper(H handle) : m_handle(handle) {}
    virtual ~CKeeper() {}
    CKeeper(const CKeeper&) = default;
    CKeeper& operator=(const CKeeper&) = default;

    virtual H Detach()
    {
        H h = m_handle;
        m_handle = H();
        return h;
    }
    virtual void Attach(H handle) { m_handle = handle; }
    // Exchanges the handles of the two keepers; returns this keeper's
    // previous handle (the one other holds now).
    virtual H Swap(CKeeper& other)
    {
        std::swap(m_handle, other.m_handle);
        return other.m_handle;
    }
    static void VCallAttach(CKeeper& keeper, H handle) { keeper.Attach(handle); }

    H Get() const { return m_handle; }
    bool IsNull() const { return !m_handle; }

protected:
    H m_handle;
};

} // namespace tq4base
