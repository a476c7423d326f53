// A failure of the machine that says what it could not do: a std::bad_alloc
// whose what() names the value that could not be read or made ("the value
// object's property Price could not be read"), so that a method's handler
// answers E_OUTOFMEMORY with "Out of memory: <that>" (CurrentKavelException)
// rather than take a value it does not have for an empty one.
//
// The text is composed into the object itself, without an allocation: it is
// made when memory has run out.
#pragma once

#include <cstdio>
#include <new>

#include "platform/com/ComTypes.h"

class COutOfMemory : public std::bad_alloc
{
public:
    // what() is the three texts one after the other, cut to the room.
    explicit COutOfMemory(const char* first, const char* second = "", const char* third = "") noexcept
    {
        std::snprintf(m_text, sizeof m_text, "%s%s%s", first, second, third);
    }
    const char* what() const noexcept override { return m_text; }

private:
    char m_text[128];
};

// Throws COutOfMemory for a value object's property whose getter answered
// E_OUTOFMEMORY: "the value object's property <name> could not be read".
[[noreturn]] inline void ThrowPropertyNotRead(const char* name)
{
    throw COutOfMemory("the value object's property ", name, " could not be read");
}

// The result of a conversion that makes a string (CharToBSTR and the like):
// E_OUTOFMEMORY is thrown as a failed allocation, so that the method's
// handler answers it (E_OUTOFMEMORY, "Out of memory: std::bad_alloc", its
// log line) with the string null; never S_OK with a null string, which the
// caller would read as an empty one. Any other result is given back.
inline HRESULT ThrowIfOutOfMemory(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return hr;
}
