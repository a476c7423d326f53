// THeld: a resource freed when its holder ends, unless it was handed on
// first (a string that reaches the caller only when the call succeeds, a
// value object released however a replayed line ends).
#pragma once

#include "platform/com/Bstr.h"

template <class T, void (*Free)(T)>
class THeld
{
public:
    explicit THeld(T held = T()) noexcept : m_held(held) {}
    ~THeld()
    {
        if (m_held)
            Free(m_held);
    }
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;

    T Get() const noexcept { return m_held; }
    explicit operator bool() const noexcept { return m_held != T(); }
    // The place of an out argument that gives a resource to hold (what was
    // held is freed first).
    T* Out() noexcept
    {
        if (m_held)
            Free(HandOn());
        return &m_held;
    }
    // The resource, no longer freed here.
    T HandOn() noexcept
    {
        const T held = m_held;
        m_held = T();
        return held;
    }

private:
    T m_held;
};

// Releases the reference an interface pointer holds.
template <class I>
void ReleaseHeld(I* object)
{
    object->Release();
}

// A BSTR freed with the holder; an object whose reference the holder gives
// back.
using CHeldText = THeld<BSTR, &SysFreeString>;
template <class I>
using THeldObject = THeld<I*, &ReleaseHeld<I>>;
