/*
 * Gives the attribute index a keyed 32-bit hash of attribute names and a way to reset its slot
 * table. The key is drawn once per process, on first use, from std::random_device, or from the
 * clock and a stack address when no random source is available, so hash values, and thus the
 * layout of the table, differ from run to run. Hash mixes the name through SipState eight bytes at
 * a time. Resize refills the table with kNone and turns allocation failure into a DOM exception.
 */
#include "xml_dom/AttributeIndex.h"

#include "xml_dom/DOMException.h"

#include <chrono>
#include <new>
#include <random>

namespace xml_dom
{

namespace
{

struct HashKey
{
    uint64_t k0;
    uint64_t k1;
};

HashKey DrawKey()
{
    try
    {
        std::random_device device;
        // Each 64-bit word joins two draws, since random_device yields 32-bit values.
        const auto word = [&device] { return (static_cast<uint64_t>(device()) << 32) ^ device(); };
        const uint64_t k0 = word();
        return HashKey{k0, word()};
    }
    catch (...)
    {
        // No random source: the clock and an address still differ from run
        // to run.
        const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto here = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&now));
        return HashKey{now * 0x9E3779B97F4A7C15ull, here ^ (now >> 17)};
    }
}

const HashKey& Key()
{
    // A function-local static is initialised once, thread-safe, so every hash in the process uses
    // the same key.
    static const HashKey key = DrawKey();
    return key;
}

inline uint64_t Rotate(uint64_t x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
}

struct SipState
{
    uint64_t v0, v1, v2, v3;

    void Round()
    {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    }
    void Absorb(uint64_t m)
    {
        v3 ^= m;
        Round();
        v0 ^= m;
    }
};

// Eight bytes as a little-endian word, whatever the machine.
inline uint64_t Word(const unsigned char* p, size_t n)
{
    uint64_t m = 0;
    for (size_t i = 0; i < n; ++i)
        m |= static_cast<uint64_t>(p[i]) << (8 * i);
    return m;
}

} // namespace

// SipHash-1-3 (one compression round per word, three finalisation rounds),
// cut to 32 bits.
uint32_t AttributeIndex::Hash(const char* name, size_t length)
{
    const HashKey& key = Key();
    SipState s{0x736F6D6570736575ull ^ key.k0, 0x646F72616E646F6Dull ^ key.k1, 0x6C7967656E657261ull ^ key.k0,
               0x7465646279746573ull ^ key.k1};
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    // whole rounds the length down to a multiple of eight; the 0 to 7 bytes left go into the last
    // word with the length's low byte in its top byte, so "a" and "a\0" hash differently.
    const size_t whole = length & ~static_cast<size_t>(7);
    for (size_t i = 0; i < whole; i += 8)
        s.Absorb(Word(p + i, 8));
    s.Absorb(Word(p + whole, length - whole) | (static_cast<uint64_t>(length) << 56));
    s.v2 ^= 0xFF;
    s.Round();
    s.Round();
    s.Round();
    return static_cast<uint32_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

void AttributeIndex::Resize(size_t slots)
{
    try
    {
        // assign sets every slot to kNone, dropping all entries that were stored before.
        m_slots.assign(slots, kNone);
    }
    catch (const std::bad_alloc&)
    {
        ThrowDOMException(501);
    }
}

} // namespace xml_dom
