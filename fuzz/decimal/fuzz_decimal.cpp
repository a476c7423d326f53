// Differential fuzzer of the platform decimal (Q9BCDII).
//
// The input is read as a sequence of operations on operands of random formats
// (the formats in use, 16.5, 26.2, 26.5 and 16.2, some other fixed ones and
// any supported format). Operands are written byte by byte in the documented
// stored layout and results are read back from that layout here, so the
// library's own reader and writer are checked too. Every result is compared
// with an exact reference computed in this file on its own big integers
// (base 10^9 limbs): the exact value rounded half away from zero into the
// result's format, the status bits (rounded, underflow, inexact, overflow,
// division by zero, invalid, not a decimal), NaN handling, the text of
// Q9BCDIIFormat and its read-back, the order of Q9BCDIICmp, the correctly
// rounded double of Q9BCDII2Double (against strtod of the exact decimal text)
// and the exact binary value behind Q9BCDIIGetFromDouble. Every value lives in
// a 64-byte slot whose bytes past the value's size must never change.
// Any difference aborts.

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"

namespace
{

// ---------------------------------------------------------------------------
// Failure report.

std::string g_trace; // the operation under test, for the report

// Prints the failing check's source line, its message and the operation recorded in g_trace, then
// aborts so the fuzzing engine records the input as a crash.
[[noreturn]] void Fail(int line, const std::string& what)
{
    std::fprintf(stderr, "fuzz_decimal: mismatch (line %d): %s\n  in: %s\n", line, what.c_str(), g_trace.c_str());
    std::abort();
}
// The do/while(0) wrapper makes CHECK a single statement, so it stays correct after an unbraced if
// or else; the message is built only when the condition fails.
#define CHECK(cond, what)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
            Fail(__LINE__, (what));                                                                                    \
    } while (0)

// ---------------------------------------------------------------------------
// Non-negative big integers, base 10^9, least significant limb first, no
// zero limb at the top (zero has no limbs).

constexpr uint32_t kBase = 1000000000u;

// Limbs hold values below kBase, lowest first; every helper below expects and keeps this trimmed
// form, so the number 0 is an empty vector.
struct Big
{
    std::vector<uint32_t> l;
};

// Drops high zero limbs so that limb count orders magnitudes in CmpBig and zero stays empty.
void Trim(Big& a)
{
    while (!a.l.empty() && a.l.back() == 0)
        a.l.pop_back();
}

bool IsZero(const Big& a)
{
    return a.l.empty();
}

Big FromU64(uint64_t v)
{
    Big r;
    while (v != 0)
    {
        r.l.push_back(static_cast<uint32_t>(v % kBase));
        v /= kBase;
    }
    return r;
}

// Because both sides are trimmed, more limbs means a larger number; equal lengths are compared
// limb by limb from the most significant end.
int CmpBig(const Big& a, const Big& b)
{
    if (a.l.size() != b.l.size())
        return a.l.size() < b.l.size() ? -1 : 1;
    for (size_t i = a.l.size(); i-- > 0;)
        if (a.l[i] != b.l[i])
            return a.l[i] < b.l[i] ? -1 : 1;
    return 0;
}

// Each column sums two limbs below 10^9 plus a carry of at most 1, so the 64-bit sum never
// overflows; a final carry adds one top limb.
Big AddBig(const Big& a, const Big& b)
{
    Big r;
    const size_t n = a.l.size() > b.l.size() ? a.l.size() : b.l.size();
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const uint64_t s = carry + (i < a.l.size() ? a.l[i] : 0) + (i < b.l.size() ? b.l[i] : 0);
        r.l.push_back(static_cast<uint32_t>(s % kBase));
        carry = s / kBase;
    }
    if (carry != 0)
        r.l.push_back(static_cast<uint32_t>(carry));
    return r;
}

// a - b, a >= b.
Big SubBig(const Big& a, const Big& b)
{
    Big r;
    int64_t borrow = 0;
    for (size_t i = 0; i < a.l.size(); ++i)
    {
        // A signed 64-bit difference lets a column go negative; it then borrows one base from the
        // next column, and a borrow left at the end means b was larger.
        int64_t d = static_cast<int64_t>(a.l[i]) - borrow - (i < b.l.size() ? b.l[i] : 0);
        borrow = d < 0 ? 1 : 0;
        if (d < 0)
            d += kBase;
        r.l.push_back(static_cast<uint32_t>(d));
    }
    if (borrow != 0)
        Fail(__LINE__, "reference: negative difference");
    Trim(r);
    return r;
}

// m may exceed kBase (MulPow10 passes up to 10^8, ExactDouble passes 2^30 and 5^13), so the final
// carry can be several limbs, which the while loop splits off.
Big MulSmall(const Big& a, uint32_t m)
{
    Big r;
    if (m == 0 || IsZero(a))
        return r;
    uint64_t carry = 0;
    for (uint32_t x : a.l)
    {
        const uint64_t p = static_cast<uint64_t>(x) * m + carry;
        r.l.push_back(static_cast<uint32_t>(p % kBase));
        carry = p / kBase;
    }
    while (carry != 0)
    {
        r.l.push_back(static_cast<uint32_t>(carry % kBase));
        carry /= kBase;
    }
    return r;
}

Big AddSmall(const Big& a, uint32_t v)
{
    return AddBig(a, FromU64(v));
}

// Schoolbook product into a 64-bit accumulator with one spare limb; each column holds at most
// (10^9-1)^2 plus two values below 10^9, which stays under 2^64.
Big MulBig(const Big& a, const Big& b)
{
    Big r;
    if (IsZero(a) || IsZero(b))
        return r;
    std::vector<uint64_t> acc(a.l.size() + b.l.size() + 1, 0);
    for (size_t i = 0; i < a.l.size(); ++i)
    {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.l.size(); ++j)
        {
            const uint64_t cur = acc[i + j] + static_cast<uint64_t>(a.l[i]) * b.l[j] + carry;
            acc[i + j] = cur % kBase;
            carry = cur / kBase;
        }
        size_t k = i + b.l.size();
        while (carry != 0)
        {
            const uint64_t cur = acc[k] + carry;
            acc[k] = cur % kBase;
            carry = cur / kBase;
            ++k;
        }
    }
    for (uint64_t x : acc)
        r.l.push_back(static_cast<uint32_t>(x));
    Trim(r);
    return r;
}

// Only indexes 0 to 8 are ever read by MulPow10, since it uses k % 9.
const uint32_t kSmallPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Multiplies by 10^k as k/9 whole zero limbs placed below a, then a multiply by 10^(k%9); for
// example k = 11 adds one zero limb and multiplies by 100. k must be non-negative.
Big MulPow10(const Big& a, long long k)
{
    if (IsZero(a) || k == 0)
        return a;
    Big r;
    r.l.assign(static_cast<size_t>(k / 9), 0);
    r.l.insert(r.l.end(), a.l.begin(), a.l.end());
    return MulSmall(r, kSmallPow10[k % 9]);
}

Big Pow10(long long k)
{
    return MulPow10(FromU64(1), k);
}

// Divides from the top limb down, carrying the remainder into the next limb; r * kBase + limb
// stays below d * kBase, so it fits in 64 bits. The remainder comes back through rem.
Big DivSmall(const Big& a, uint32_t d, uint32_t& rem)
{
    Big q;
    q.l.assign(a.l.size(), 0);
    uint64_t r = 0;
    for (size_t i = a.l.size(); i-- > 0;)
    {
        const uint64_t cur = r * kBase + a.l[i];
        q.l[i] = static_cast<uint32_t>(cur / d);
        r = cur % d;
    }
    rem = static_cast<uint32_t>(r);
    Trim(q);
    return q;
}

// The top limb is printed unpadded and every lower limb as exactly nine digits, so 10^9 prints as
// "1000000000".
std::string ToDigits(const Big& a)
{
    if (IsZero(a))
        return "0";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", a.l.back());
    std::string s = buf;
    for (size_t i = a.l.size() - 1; i-- > 0;)
    {
        std::snprintf(buf, sizeof buf, "%09u", a.l[i]);
        s += buf;
    }
    return s;
}

// Cuts the digit string into groups of nine from the right, so the leftmost group may be shorter;
// leading zeros end up as zero limbs that Trim removes. Only the characters '0' to '9' are
// expected.
Big FromDigits(const std::string& s)
{
    Big r;
    long long end = static_cast<long long>(s.size());
    while (end > 0)
    {
        const long long begin = end >= 9 ? end - 9 : 0;
        uint32_t v = 0;
        for (long long i = begin; i < end; ++i)
            v = v * 10 + static_cast<uint32_t>(s[static_cast<size_t>(i)] - '0');
        r.l.push_back(v);
        end = begin;
    }
    Trim(r);
    return r;
}

// Schoolbook long division one decimal digit at a time; d non-zero.
void DivModBig(const Big& n, const Big& d, Big& q, Big& r)
{
    // Works on decimal text so that one digit of n is brought down at a time; before each step r <
    // d, so after r*10 + digit the inner loop subtracts d at most nine times.
    const std::string s = ToDigits(n);
    std::string qs;
    r = Big{};
    for (char c : s)
    {
        r = AddSmall(MulSmall(r, 10), static_cast<uint32_t>(c - '0'));
        int count = 0;
        // The count is the next quotient digit; its bound of nine keeps it a single character.
        while (CmpBig(r, d) >= 0)
        {
            r = SubBig(r, d);
            ++count;
        }
        qs += static_cast<char>('0' + count);
    }
    q = FromDigits(qs);
}

// mag / 10^k rounded half away from zero (on the magnitude); *inexact when a
// non-zero digit was dropped. k >= 0 and may be very large.
Big DropDigits(const Big& mag, long long k, bool& inexact)
{
    inexact = false;
    if (k == 0 || IsZero(mag))
        return mag;
    const std::string s = ToDigits(mag);
    const long long len = static_cast<long long>(s.size());
    // When k is at least the digit count, every digit is dropped; the result is 1 only if exactly
    // the whole number is dropped and its first digit is 5 or more. For example 7 with k = 1 gives
    // 1, and 7 with k = 2 gives 0. Both are inexact because mag is non-zero.
    if (k >= len)
    {
        inexact = true;
        const char first = k == len ? s[0] : '0';
        return first >= '5' ? FromU64(1) : Big{};
    }
    Big q = FromDigits(s.substr(0, static_cast<size_t>(len - k)));
    const std::string dropped = s.substr(static_cast<size_t>(len - k));
    for (char c : dropped)
        inexact = inexact || c != '0';
    // Half away from zero only depends on the first dropped digit: 1250 with k = 2 keeps 12, drops
    // "50" and returns 13.
    if (dropped[0] >= '5')
        q = AddSmall(q, 1);
    return q;
}

// mag / 10^from rescaled to 10^-to units, rounded half away from zero.
Big Rescale(const Big& mag, long long from, long long to, bool& inexact)
{
    inexact = false;
    // Moving to more fractional digits is an exact multiplication, so inexact stays false on this
    // path.
    if (to >= from)
        return MulPow10(mag, to - from);
    return DropDigits(mag, from - to, inexact);
}

// ---------------------------------------------------------------------------
// Formats.

struct Fmt
{
    // p sits in the low six bits of header byte 0 and s in header byte 1; p + s is the digit count
    // the magnitude must stay below.
    int p = 0;
    int s = 0;
    int n() const { return p + s; }
    // Two header bytes plus (p+s)/2 - 1 magnitude bytes; for 16.5 that is 21 digits and 11 bytes
    // in all.
    size_t bytes() const { return static_cast<size_t>((p + s) / 2 + 1); }
    // Packs p into the high byte and s into the low byte, as Q9BCDIIInit and Q9BCDIIGetFormat use
    // it.
    uint16_t word() const { return static_cast<uint16_t>(p * 256 + s); }
};

// A format can hold a value when 10^(P+S) - 1 fits in the bytes after the
// two header bytes.
bool RefSupported(int p, int s)
{
    // Formats of one to three digits leave no magnitude bytes and are rejected below; for example
    // 5.5 has 4 magnitude bytes, and 256^4 is below 10^10, so it is not supported.
    if (p < 1 || s < 0 || p + s > 38)
        return false;
    const int n = p + s;
    // Same magnitude byte count that Fmt::bytes leaves after the header.
    const int magBytes = n / 2 - 1;
    if (magBytes <= 0)
        return false;
    Big limit = FromU64(1);
    for (int i = 0; i < magBytes; ++i)
        limit = MulSmall(limit, 256);
    return CmpBig(Pow10(n), AddSmall(limit, 1)) <= 0; // 10^n - 1 < 256^bytes
}

// Filled once by Setup and read by PickFormat, which expects it to be non-empty.
std::vector<Fmt> g_supported; // every supported format

// 16.5 and 26.5 appear twice, so PickFormat chooses them more often than the other fixed formats.
const Fmt kFixedFormats[] = {{16, 5}, {26, 2},  {26, 5}, {16, 2}, {16, 5}, {26, 5},  {12, 0},
                             {1, 11}, {7, 7},   {10, 6}, {18, 0}, {14, 4}, {20, 18}, {1, 37},
                             {38, 0}, {19, 19}, {30, 8}, {8, 30}, {6, 6},  {19, 0},  {17, 3}};

// ---------------------------------------------------------------------------
// Input: the fuzzer's bytes, then a generator seeded from them.

struct Input
{
    // The unread part of the fuzzer's input; each Byte call consumes one byte until n reaches 0.
    const uint8_t* p;
    size_t n;
    // A hash of the whole input, so the bytes produced after the input runs out still depend on
    // every input byte.
    uint64_t state;

    // Returns input bytes first, then advances the state by a constant step and mixes it with
    // shifts and multiplies, returning the top byte of the result.
    uint8_t Byte()
    {
        if (n > 0)
        {
            --n;
            return *p++;
        }
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint8_t>((z ^ (z >> 31)) >> 56);
    }
    // Builds the value from eight bytes, most significant first.
    uint64_t U64()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    // k must be positive; the modulo is slightly uneven for k that does not divide 256, which only
    // changes how often each case is chosen.
    int Below(int k) { return static_cast<int>(Byte() % k); }
};

// Bytes below 200 pick from the fixed list; the remaining 56 values mix in a second byte to reach
// any supported format.
Fmt PickFormat(Input& in)
{
    const int k = in.Byte();
    if (k < 200)
        return kFixedFormats[k % (sizeof kFixedFormats / sizeof kFixedFormats[0])];
    return g_supported[(k * 131u + in.Byte()) % g_supported.size()];
}

// ---------------------------------------------------------------------------
// Values: a slot of 64 bytes whose first size bytes hold the value and whose
// other bytes are a canary.

constexpr size_t kSlotBytes = 64;
// Every slot byte past the value's size is set to this value; CheckCanary then detects a library
// write outside the value.
constexpr unsigned char kCanary = 0xA5;

// The reference's reading of a slot: the format, whether it is valid, and the sign and magnitude
// scaled by 10^S.
struct Val
{
    Fmt f;
    // False only for slots whose header bytes are corrupted; a slot with a valid header but bad
    // contents (bad is true) keeps this true, and a library call may then still write into it.
    bool headerOk = true; // the header names a supported format
    bool bad = false;     // not a decimal
    bool nan = false;
    bool neg = false;
    Big mag; // value * 10^S
};

// A 64-byte buffer with the value in its first size bytes; the library sees only the Q9BCDII
// pointer, so any write outside the value lands in canary bytes.
struct Slot
{
    unsigned char b[kSlotBytes];
    size_t size = 0;
    Q9BCDII* v() { return reinterpret_cast<Q9BCDII*>(b); }
};

// Writes the magnitude least significant byte first by repeated division by 256; a quotient left
// over after len bytes means the value does not fit its format.
void MagToBytes(const Big& mag, unsigned char* out, size_t len)
{
    Big m = mag;
    for (size_t i = 0; i < len; ++i)
    {
        uint32_t rem = 0;
        m = DivSmall(m, 256, rem);
        out[i] = static_cast<unsigned char>(rem);
    }
    if (!IsZero(m))
        Fail(__LINE__, "reference: magnitude does not fit its bytes");
}

// Reads the bytes back from the most significant one (the last one) down, the inverse of
// MagToBytes.
Big MagFromBytes(const unsigned char* in, size_t len)
{
    Big m;
    for (size_t i = len; i-- > 0;)
        m = AddSmall(MulSmall(m, 256), in[i]);
    return m;
}

// Builds the documented layout: byte 0 holds P, 0x40 for the sign and 0x80 for NaN; byte 1 holds S
// with 0x80 set; the magnitude bytes follow. The whole slot is canary-filled first.
void Encode(Slot& slot, const Val& v)
{
    std::memset(slot.b, kCanary, kSlotBytes);
    slot.size = v.f.bytes();
    slot.b[0] = static_cast<unsigned char>(v.f.p | (v.neg ? 0x40 : 0) | (v.nan ? 0x80 : 0));
    slot.b[1] = static_cast<unsigned char>(0x80 | v.f.s);
    MagToBytes(v.mag, slot.b + 2, slot.size - 2);
}

// Pads the digits to at least scale + 1 so there is always an integer digit; for example mag 5
// with scale 3 becomes "0005" and prints "0.005". A zero value never prints a sign.
std::string ValueText(bool neg, const Big& mag, int scale)
{
    std::string d = ToDigits(mag);
    if (static_cast<int>(d.size()) <= scale)
        d.insert(0, static_cast<size_t>(scale + 1) - d.size(), '0');
    std::string t = neg && !IsZero(mag) ? "-" : "";
    t += d.substr(0, d.size() - static_cast<size_t>(scale));
    if (scale > 0)
        t += "." + d.substr(d.size() - static_cast<size_t>(scale));
    return t;
}

std::string Describe(const Val& v)
{
    char fmt[32];
    std::snprintf(fmt, sizeof fmt, " [%d.%d]", v.f.p, v.f.s);
    if (v.bad)
        return std::string("<not a decimal>") + fmt;
    if (v.nan)
        return std::string("NaN") + fmt;
    return ValueText(v.neg, v.mag, v.f.s) + fmt;
}

// Reads the slot as a value that must be a valid decimal of format f.
Val Decode(const Slot& slot, const Fmt& f)
{
    // Checks the stored form, not only the value: header bytes, magnitude below 10^(P+S), no
    // negative zero, and a NaN with neither sign nor magnitude. Any failure aborts.
    Val v;
    v.f = f;
    const unsigned char* b = slot.b;
    CHECK((b[0] & 0x3F) == f.p && b[1] == (0x80 | f.s), "result header is not its format");
    v.nan = (b[0] & 0x80) != 0;
    v.neg = (b[0] & 0x40) != 0;
    v.mag = MagFromBytes(b + 2, f.bytes() - 2);
    CHECK(CmpBig(v.mag, Pow10(f.n())) < 0, "result magnitude is not below 10^(P+S)");
    CHECK(!(v.neg && IsZero(v.mag)), "result is a negative zero");
    CHECK(!(v.nan && (v.neg || !IsZero(v.mag))), "result NaN carries a sign or magnitude");
    return v;
}

// Looks only at the bytes from slot.size to the end; bytes inside the value are checked by Expect
// or ExpectSame.
void CheckCanary(const Slot& slot)
{
    for (size_t i = slot.size; i < kSlotBytes; ++i)
        CHECK(slot.b[i] == kCanary, "a byte past the value's size was written");
}

// A random magnitude of at most n digits.
Big GenMagnitude(Input& in, int n)
{
    // Kinds: 0 is the largest value, 1 is a single byte, 2 is near a power of ten, 3 is a random
    // 64-bit value cut to n digits, and 4 to 11 are random digit strings, where 9 to 11 also get a
    // rounding-boundary tail.
    const int kind = in.Below(12);
    if (kind == 0)
        return SubBig(Pow10(n), FromU64(1)); // the largest
    if (kind == 1)
        return FromU64(in.Byte());
    if (kind == 2)
    {
        // 10^k plus or minus a little
        const int k = in.Below(n);
        const Big p = Pow10(k);
        const uint32_t d = static_cast<uint32_t>(in.Below(3));
        if (in.Byte() & 1)
            return AddSmall(p, d);
        return CmpBig(p, FromU64(d)) >= 0 ? SubBig(p, FromU64(d)) : p;
    }
    if (kind == 3)
    {
        const Big m = FromU64(in.U64());
        Big q, r;
        DivModBig(m, Pow10(n), q, r);
        return r;
    }
    // The digit count runs from 0 to n, and an empty string reads as zero, so the result always
    // stays below 10^n.
    const int d = in.Below(n + 1);
    std::string s;
    for (int i = 0; i < d; ++i)
        s += static_cast<char>('0' + in.Below(10));
    if (kind >= 9 && d > 0)
    {
        // A tail that sits on or next to a rounding boundary.
        struct Tail
        {
            const char* head;
            char fill;
        };
        static const Tail kTails[] = {{"5", '0'}, {"4", '9'},  {"9", '9'}, {"5", '1'},
                                      {"0", '0'}, {"49", '9'}, {"5", '9'}, {"0", '5'}};
        const Tail& tail = kTails[in.Below(8)];
        const size_t head = std::strlen(tail.head);
        // The tail overwrites digits from pos to the end: the head characters first, then the
        // fill. This produces endings such as ...5000 or ...4999 at any position, which are where
        // half-away-from-zero rounding changes its result.
        const size_t pos = static_cast<size_t>(in.Below(d));
        for (size_t i = 0; pos + i < s.size(); ++i)
            s[pos + i] = i < head ? tail.head[i] : tail.fill;
    }
    return FromDigits(s);
}

// A valid number or NaN of format f.
Val GenNumber(Input& in, const Fmt& f)
{
    // One case in sixteen is zero and one is NaN; the rest draw a magnitude, and only a non-zero
    // magnitude may be negative.
    Val v;
    v.f = f;
    const int kind = in.Below(16);
    if (kind == 0)
        return v; // zero
    if (kind == 1)
    {
        v.nan = true;
        return v;
    }
    v.mag = GenMagnitude(in, f.n());
    v.neg = !IsZero(v.mag) && (in.Byte() & 1);
    return v;
}

// Writes into the slot a value that is not a decimal.
Val GenBad(Input& in, const Fmt& f, Slot& slot)
{
    // The slot first gets a valid zero of format f; one corruption is then applied. Cases 0 to 5
    // corrupt the header (headerOk stays false); cases 6 to 9 keep a valid header with invalid
    // contents.
    Val v;
    v.f = f;
    v.bad = true;
    v.headerOk = false;
    std::memset(slot.b, kCanary, kSlotBytes);
    slot.size = f.bytes();
    std::memset(slot.b, 0, slot.size);
    slot.b[0] = static_cast<unsigned char>(f.p);
    slot.b[1] = static_cast<unsigned char>(0x80 | f.s);
    switch (in.Below(10))
    {
    case 0: // zero-filled, never initialised
        slot.b[0] = 0;
        slot.b[1] = 0;
        break;
    case 1:
        slot.b[0] = 0; // P = 0
        break;
    case 2:
        slot.b[1] = static_cast<unsigned char>(f.s); // no scale tag
        break;
    case 3:
        slot.b[1] = static_cast<unsigned char>(0xC0 | f.s);
        break;
    case 4:
        // A byte in 39 to 63 still fits in the six P bits.
        slot.b[0] = static_cast<unsigned char>(39 + in.Below(25)); // P + S above 38
        break;
    case 5:
        slot.b[0] = 5; // 5.5: ten digits, unsupported
        slot.b[1] = 0x85;
        break;
    case 6: // magnitude not below 10^(P+S)
        v.headerOk = true;
        // All magnitude bytes at 0xFF give 256^bytes - 1, which is at least 10^(P+S) for any
        // supported format.
        std::memset(slot.b + 2, 0xFF, slot.size - 2);
        break;
    case 7: // negative zero
        v.headerOk = true;
        slot.b[0] |= 0x40;
        break;
    case 8: // NaN with a magnitude
        v.headerOk = true;
        slot.b[0] |= 0x80;
        slot.b[2] = 1;
        break;
    default: // NaN with a sign
        v.headerOk = true;
        slot.b[0] |= 0xC0;
        break;
    }
    return v;
}

// An operand or target: mostly a valid value, sometimes not a decimal.
Val Gen(Input& in, const Fmt& f, Slot& slot, bool allowBad = true)
{
    // About one draw in 24 is not a decimal, unless allowBad is false.
    if (allowBad && in.Below(24) == 0)
        return GenBad(in, f, slot);
    Val v = GenNumber(in, f);
    Encode(slot, v);
    return v;
}

// The same number in format f when it fits exactly, else a fresh one.
Val GenRelated(Input& in, const Val& a, const Fmt& f, Slot& slot)
{
    // Keeps the same value in another scale, which produces equal, neighbouring and differently
    // scaled operands for Sub, Div and Cmp. If it does not fit format f, a fresh value is used
    // instead.
    if (!a.bad && !a.nan)
    {
        bool inexact = false;
        Val v;
        v.f = f;
        v.neg = a.neg;
        v.mag = Rescale(a.mag, a.f.s, f.s, inexact);
        // Rescale may already have rounded when f has fewer fractional digits, so "same value" can
        // mean the rounded one.
        const int tweak = in.Below(4); // 0, 1: same value; 2: one unit up; 3: one unit down
        if (tweak == 2)
            v.mag = AddSmall(v.mag, 1);
        else if (tweak == 3 && !IsZero(v.mag))
            v.mag = SubBig(v.mag, FromU64(1));
        // A value rescaled to more fractional digits, or tweaked one unit up, may exceed the
        // format; such values fall through to Gen.
        if (CmpBig(v.mag, Pow10(f.n())) < 0)
        {
            v.neg = v.neg && !IsZero(v.mag);
            Encode(slot, v);
            return v;
        }
    }
    return Gen(in, f, slot);
}

// ---------------------------------------------------------------------------
// Expected outcomes.

struct Outcome
{
    // What a call must leave: its status, and either the untouched target or the value it must
    // hold.
    int32_t st = 0;
    bool unchanged = false; // the target keeps its bytes
    bool nan = false;
    bool neg = false;
    Big mag; // in units of the target's format
};

// The status must match, and all 64 slot bytes must equal the snapshot taken before the call.
Outcome Unchanged(int32_t st)
{
    Outcome o;
    o.st = st;
    o.unchanged = true;
    return o;
}

// The target is expected to hold a NaN of its own format with the given status.
Outcome NaNResult(int32_t st)
{
    Outcome o;
    o.st = st;
    o.nan = true;
    return o;
}

// The exact value (-1)^neg * mag / 10^scale in format f, rounded half away
// from zero; inexactBit is the status bit of a rounding.
Outcome Fit(bool neg, const Big& mag, long long scale, const Fmt& f, int32_t inexactBit = Q9BCD_ST_ROUNDED)
{
    // Rounds once into the target's fractional digits, then checks the digit limit; a result that
    // rounds up to 10^(P+S) overflows and becomes NaN.
    bool inexact = false;
    const Big y = Rescale(mag, scale, f.s, inexact);
    if (CmpBig(y, Pow10(f.n())) >= 0)
        return NaNResult(Q9BCD_ST_OVERFLOW);
    Outcome o;
    // Underflow is added only when a non-zero value rounds to zero; for example 0.004 into S = 2
    // yields 0 with the inexact bit plus underflow, and no sign.
    if (inexact)
        o.st = inexactBit | (IsZero(y) ? Q9BCD_ST_UNDERFLOW : 0);
    o.neg = neg && !IsZero(y);
    o.mag = y;
    return o;
}

std::string DescribeOutcome(const Outcome& o, const Fmt& f)
{
    char st[32];
    std::snprintf(st, sizeof st, "status 0x%X, ", static_cast<unsigned>(o.st));
    if (o.unchanged)
        return std::string(st) + "target unchanged";
    if (o.nan)
        return std::string(st) + "NaN";
    return std::string(st) + ValueText(o.neg, o.mag, f.s);
}

// Checks a call's status and its target slot against the expected outcome.
// before: the slot's bytes before the call.
void Expect(int32_t got, const Outcome& want, const Slot& slot, const Fmt& f, const unsigned char* before)
{
    // The canary is checked first, so a write outside the value is reported even when the value
    // itself is wrong.
    CheckCanary(slot);
    if (want.unchanged)
    {
        // For an unchanged target the whole slot is compared, including the canary bytes, because
        // the snapshot covers all 64 bytes.
        if (got != want.st || std::memcmp(slot.b, before, kSlotBytes) != 0)
        {
            char st[32];
            std::snprintf(st, sizeof st, "got status 0x%X", static_cast<unsigned>(got));
            Fail(__LINE__, "want " + DescribeOutcome(want, f) + "; " + st +
                               (std::memcmp(slot.b, before, kSlotBytes) != 0 ? ", target changed" : ""));
        }
        return;
    }
    // Decode also rejects stored-form errors such as a negative zero, even when the value would
    // compare equal.
    const Val v = Decode(slot, f);
    bool same = got == want.st && v.nan == want.nan;
    if (same && !want.nan)
        same = v.neg == want.neg && CmpBig(v.mag, want.mag) == 0;
    if (!same)
    {
        char st[48];
        std::snprintf(st, sizeof st, "got status 0x%X, ", static_cast<unsigned>(got));
        Fail(__LINE__, "want " + DescribeOutcome(want, f) + "; " + st + (v.nan ? "NaN" : ValueText(v.neg, v.mag, f.s)));
    }
    // Runs only after the value matched, to check the library's own header readers against the
    // layout it wrote.
    CHECK(Q9BCDIIGetFormat(reinterpret_cast<const Q9BCDII*>(slot.b)) == f.word(), "GetFormat of the result");
    CHECK(Q9BCDIIIsNAN(reinterpret_cast<const Q9BCDII*>(slot.b)) == want.nan, "IsNAN of the result");
}

// Used for operands and sources that are not the target, whose 64 bytes must equal their snapshot.
void ExpectSame(const Slot& slot, const unsigned char* before, const char* what)
{
    CHECK(std::memcmp(slot.b, before, kSlotBytes) == 0, std::string(what) + " changed");
}

// Copies all 64 bytes, canary included, before a library call so Expect and ExpectSame can compare
// against them afterwards.
struct Snapshot
{
    unsigned char b[kSlotBytes];
    explicit Snapshot(const Slot& s) { std::memcpy(b, s.b, kSlotBytes); }
};

// ---------------------------------------------------------------------------
// Operations.

enum BinOp
{
    kAdd,
    kSub,
    kMul,
    kDiv
};

// A value that is not a decimal takes precedence over NaN: Add(bad, NaN) expects BADVALUE. Both
// give a NaN result.
Outcome RefBinary(BinOp op, const Val& a, const Val& b, const Fmt& rf)
{
    if (a.bad || b.bad)
        return NaNResult(Q9BCD_ST_BADVALUE);
    if (a.nan || b.nan)
        return NaNResult(Q9BCD_ST_INVALID);
    switch (op)
    {
    case kAdd:
    case kSub: {
        // Subtraction is addition with b's sign flipped.
        const bool nb = op == kSub ? !b.neg : b.neg;
        // Aligns both magnitudes to the larger scale: 1.5 (15, S=1) plus 0.25 (25, S=2) become 150
        // + 25 = 175 at scale 2.
        const int s = a.f.s > b.f.s ? a.f.s : b.f.s;
        const Big ma = MulPow10(a.mag, s - a.f.s), mb = MulPow10(b.mag, s - b.f.s);
        // With the same sign the magnitudes add; otherwise the larger one keeps its sign. Equal
        // magnitudes give zero, and Fit drops its sign.
        if (a.neg == nb)
            return Fit(a.neg, AddBig(ma, mb), s, rf);
        if (CmpBig(ma, mb) >= 0)
            return Fit(a.neg, SubBig(ma, mb), s, rf);
        return Fit(nb, SubBig(mb, ma), s, rf);
    }
    case kMul:
        // Scales add under multiplication, so the exact product is rounded only once, by Fit.
        return Fit(a.neg != b.neg, MulBig(a.mag, b.mag), a.f.s + b.f.s, rf);
    case kDiv: {
        if (IsZero(b.mag))
            return NaNResult(Q9BCD_ST_DIVZERO);
        // result * 10^Sr = A * 10^(Sr + Sb - Sa) / B
        const int e = rf.s + b.f.s - a.f.s;
        // e picks which side takes the power of ten so that the quotient is already in result
        // units; for example 1 / 3 into S = 2 gives e = 2, 100 / 3 = 33 remainder 1, so 0.33 with
        // ROUNDED.
        const Big num = e >= 0 ? MulPow10(a.mag, e) : a.mag;
        const Big den = e >= 0 ? b.mag : MulPow10(b.mag, -e);
        Big q, r;
        DivModBig(num, den, q, r);
        const bool inexact = !IsZero(r);
        // Half away from zero: round up when twice the remainder is at least the divisor, so 1 / 8
        // into S = 2 gives 12 remainder 4 and rounds to 0.13.
        if (CmpBig(AddBig(r, r), den) >= 0)
            q = AddSmall(q, 1);
        // Overflow is tested after rounding, because rounding up can reach 10^(P+S).
        if (CmpBig(q, Pow10(rf.n())) >= 0)
            return NaNResult(Q9BCD_ST_OVERFLOW);
        Outcome o;
        if (inexact)
            o.st = Q9BCD_ST_ROUNDED | (IsZero(q) ? Q9BCD_ST_UNDERFLOW : 0);
        o.neg = (a.neg != b.neg) && !IsZero(q);
        o.mag = q;
        return o;
    }
    }
    return Outcome{};
}

void OpBinary(Input& in)
{
    static const char* const kNames[] = {"Add", "Sub", "Mul", "Div"};
    const BinOp op = static_cast<BinOp>(in.Below(4));
    // Values 3 to 7 use a separate result slot, so most calls do not alias.
    const int alias = in.Below(8); // 0: result is a, 1: result is b, 2: a and b are one value
    Slot sa, sb, sr;
    const Fmt fa = PickFormat(in);
    const Val a = Gen(in, fa, sa);
    Val b;
    Fmt fb = PickFormat(in);
    // In this case b is the very same slot, so sb is never filled, and pb below points at sa.
    if (alias == 2)
    {
        fb = fa;
        b = a;
    }
    else if (in.Below(4) == 0)
    {
        b = GenRelated(in, a, fb, sb);
    }
    else
    {
        b = Gen(in, fb, sb);
    }
    Slot* target = &sr;
    Val r;
    Fmt rf = PickFormat(in);
    // rf is still drawn from the input when the result aliases an operand, so both paths consume
    // the same bytes before being overwritten.
    if (alias == 0)
    {
        target = &sa;
        rf = fa;
        r = a;
    }
    else if (alias == 1)
    {
        target = &sb;
        rf = fb;
        r = b;
    }
    else
    {
        r = Gen(in, rf, sr);
    }
    // Passing sa twice checks that the library reads both operands correctly when they share
    // memory.
    Slot* pb = alias == 2 ? &sa : &sb;
    g_trace = std::string(kNames[op]) + "(result " + Describe(r) +
              (alias == 0   ? " = a"
               : alias == 1 ? " = b"
                            : "") +
              ", a " + Describe(a) + ", b " + Describe(b) + (alias == 2 ? " = a" : "") + ")";
    // Snapshots are taken after g_trace so a failure inside the call still reports the operation.
    const Snapshot before(*target), beforeA(sa), beforeB(*pb);
    int32_t st = 0;
    switch (op)
    {
    case kAdd:
        st = Q9BCDIIAdd(target->v(), sa.v(), pb->v());
        break;
    case kSub:
        st = Q9BCDIISub(target->v(), sa.v(), pb->v());
        break;
    case kMul:
        st = Q9BCDIIMul(target->v(), sa.v(), pb->v());
        break;
    case kDiv:
        st = Q9BCDIIDiv(target->v(), sa.v(), pb->v());
        break;
    }
    // A target whose header is corrupted must not be written at all; a target with a valid header
    // but bad contents is overwritten with the normal result.
    const Outcome want = r.headerOk ? RefBinary(op, a, b, rf) : Unchanged(Q9BCD_ST_BADVALUE);
    Expect(st, want, *target, rf, before.b);
    // Operands that are not the target must keep all their bytes, canary included.
    if (target != &sa)
        ExpectSame(sa, beforeA.b, "operand a");
    if (target != pb)
        ExpectSame(*pb, beforeB.b, "operand b");
}

void OpCopy(Input& in)
{
    Slot ss, sr;
    const Fmt fs = PickFormat(in);
    const Val s = Gen(in, fs, ss);
    // One call in eight copies a value onto itself, so result and source share the slot and
    // format.
    const bool inPlace = in.Below(8) == 0;
    const Fmt rf = inPlace ? fs : PickFormat(in);
    const Val r = inPlace ? s : Gen(in, rf, sr);
    Slot* target = inPlace ? &ss : &sr;
    g_trace = "Copy(result " + Describe(r) + (inPlace ? " = source" : "") + ", source " + Describe(s) + ")";
    const Snapshot before(*target), beforeS(ss);
    const int32_t st = Q9BCDIICopy(target->v(), ss.v());
    Outcome want;
    // The target's header is checked before the source's contents, so a corrupted target wins over
    // a bad source.
    if (!r.headerOk)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (s.bad)
        want = NaNResult(Q9BCD_ST_BADVALUE);
    else if (s.nan)
        want = NaNResult(Q9BCD_ST_OK);
    else
        want = Fit(s.neg, s.mag, s.f.s, rf);
    Expect(st, want, *target, rf, before.b);
    if (!inPlace)
        ExpectSame(ss, beforeS.b, "source");
    // Any negative status must have bit 7 set; for example a status of 0x80 alone passes this
    // check.
    if (st < 0)
        CHECK((st & 0x80) != 0, "a negative status without bit 7");
}

void OpNeg(Input& in)
{
    Slot sv;
    const Fmt f = PickFormat(in);
    const Val v = Gen(in, f, sv);
    g_trace = "Neg(" + Describe(v) + ")";
    const Snapshot before(sv);
    const int32_t st = Q9BCDIINeg(sv.v());
    Outcome want;
    // Unlike Copy, a bad operand here is left unchanged, including one whose header is valid.
    if (v.bad)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (v.nan)
        want = NaNResult(Q9BCD_ST_OK);
    else
    {
        // Negating zero must still give a non-negative zero.
        want.neg = !v.neg && !IsZero(v.mag);
        want.mag = v.mag;
    }
    Expect(st, want, sv, f, before.b);
}

void OpRound(Input& in)
{
    Slot sv;
    const Fmt f = PickFormat(in);
    const Val v = Gen(in, f, sv);
    int32_t digits;
    const int k = in.Below(16);
    // Digit counts: mostly 0 to S, sometimes negative (rounding into the integer part), above S
    // (no change), the int32 extremes, or large negatives up to -99999.
    if (k < 11)
        digits = in.Below(f.s + 1);
    else if (k < 13)
        digits = -in.Below(f.p + 3);
    else if (k == 13)
        digits = f.s + in.Below(4);
    else if (k == 14)
        digits = in.Byte() & 1 ? INT32_MIN : INT32_MAX;
    else
        digits = -static_cast<int32_t>(in.U64() % 100000);
    // Only mode 0 is accepted; about one call in 32 tries mode 1, 2 or 3, which must leave the
    // value unchanged with INVALID.
    const int32_t mode = in.Below(32) == 0 ? 1 + in.Below(3) : 0;
    g_trace = "Round(" + Describe(v) + ", digits " + std::to_string(digits) + ", mode " + std::to_string(mode) + ")";
    const Snapshot before(sv);
    const int32_t st = Q9BCDIIRound(sv.v(), digits, mode);
    Outcome want;
    if (v.bad)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (mode != 0)
        want = Unchanged(Q9BCD_ST_INVALID);
    else if (v.nan)
        want = NaNResult(Q9BCD_ST_OK);
    else if (digits >= f.s)
    {
        want.neg = v.neg;
        want.mag = v.mag;
    }
    else
    {
        // Computed in long long so that digits = INT32_MIN cannot overflow; DropDigits then drops
        // every digit and the result is zero.
        const long long drop = static_cast<long long>(f.s) - digits;
        bool inexact = false;
        // Example: 1.23456 in 16.5 (mag 123456) with digits 2 drops three digits; the dropped
        // "456" starts below 5, so 123 remains, scaled back to 123000 (1.23000), with ROUNDED.
        const Big q = DropDigits(v.mag, drop, inexact);
        const Big y = MulPow10(q, drop);
        // Rounding into the integer part can reach 10^(P+S): 999.9 in a format with three integer
        // digits, rounded with digits 0, becomes 1000 and overflows to NaN.
        if (CmpBig(y, Pow10(f.n())) >= 0)
            want = NaNResult(Q9BCD_ST_OVERFLOW);
        else
        {
            if (inexact)
                want.st = Q9BCD_ST_ROUNDED | (IsZero(y) ? Q9BCD_ST_UNDERFLOW : 0);
            want.neg = v.neg && !IsZero(y);
            want.mag = y;
        }
    }
    Expect(st, want, sv, f, before.b);
}

void OpFromInt64(Input& in)
{
    Slot sr;
    const Fmt f = PickFormat(in);
    const Val r = Gen(in, f, sr);
    int64_t n;
    const int k = in.Below(8);
    // The extremes test negation of INT64_MIN; the shifted random value spreads magnitudes over
    // every bit length.
    if (k == 0)
        n = INT64_MIN;
    else if (k == 1)
        n = INT64_MAX;
    else if (k == 2)
        n = static_cast<int64_t>(in.Byte()) - 128;
    else
    {
        const uint64_t bits = in.U64();
        n = static_cast<int64_t>(bits) >> in.Below(64);
    }
    int32_t scale;
    const int ks = in.Below(32);
    // Mostly scale 0 or 0 to 38, with rarer out-of-range scales that must be rejected without
    // writing.
    if (ks == 0)
        scale = -1 - in.Below(3);
    else if (ks == 1)
        scale = 39 + in.Below(3);
    else if (ks == 2)
        scale = INT32_MIN;
    else if (ks < 16)
        scale = 0;
    else
        scale = in.Below(39);
    g_trace = "GetFromInt64(" + Describe(r) + ", " + std::to_string(n) + ", scale " + std::to_string(scale) + ")";
    const Snapshot before(sr);
    const int32_t st = Q9BCDIIGetFromInt64(sr.v(), n, scale);
    Outcome want;
    // The target header is checked before the scale, so a corrupted target reports BADVALUE even
    // with a bad scale.
    if (!r.headerOk)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (scale < 0 || scale > 38)
        want = Unchanged(Q9BCD_ST_INVALID);
    else
    {
        // Negating in unsigned arithmetic gives 2^63 for INT64_MIN without signed overflow; Fit
        // then treats n as n / 10^scale.
        const uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        want = Fit(n < 0, FromU64(mag), scale, f);
    }
    Expect(st, want, sr, f, before.b);
}

// Reference reader of decimal text: blanks (space, tab), a sign, digits with
// an optional point (one digit at least), blanks; or NaN in any case.
// Returns false for anything else.
bool RefParse(const std::string& t, bool& nan, bool& neg, Big& mag, long long& scale)
{
    size_t i = 0;
    // Only space and tab count as blanks; other whitespace such as a newline makes the text
    // invalid.
    auto blank = [&](size_t j) { return j < t.size() && (t[j] == ' ' || t[j] == '\t'); };
    while (blank(i))
        ++i;
    nan = false;
    // The OR with 0x20 folds letters to lowercase, so "nAn" is accepted; the size check holds
    // because i never passes t.size().
    if (t.size() - i >= 3 && (t[i] | 0x20) == 'n' && (t[i + 1] | 0x20) == 'a' && (t[i + 2] | 0x20) == 'n')
    {
        i += 3;
        while (blank(i))
            ++i;
        nan = true;
        return i == t.size();
    }
    neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    std::string digits;
    scale = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        digits += t[i++];
    if (i < t.size() && t[i] == '.')
    {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        {
            digits += t[i++];
            ++scale;
        }
    }
    // A point alone or a sign alone is invalid, while "5." and ".5" are valid because each has one
    // digit.
    if (digits.empty())
        return false;
    while (blank(i))
        ++i;
    if (i != t.size())
        return false;
    // Leading zeros are removed, always leaving one digit, before the magnitude is built; "-0"
    // gives neg with a zero magnitude, and Fit later drops the sign.
    size_t z = 0;
    while (z + 1 < digits.size() && digits[z] == '0')
        ++z;
    mag = FromDigits(digits.substr(z));
    return true;
}

void CheckFromStr(const std::string& text, const Fmt& f, Slot& sr, const Val& r)
{
    g_trace = "GetFromStr(" + Describe(r) + ", \"" + text + "\")";
    const Snapshot before(sr);
    const int32_t st = Q9BCDIIGetFromStr(sr.v(), text.c_str());
    bool nan = false, neg = false;
    Big mag;
    long long scale = 0;
    Outcome want;
    // Checks run in order: target header, text syntax, NaN, then the rounded value, so bad text
    // leaves a valid target unchanged with INVALID.
    if (!r.headerOk)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (!RefParse(text, nan, neg, mag, scale))
        want = Unchanged(Q9BCD_ST_INVALID);
    else if (nan)
        want = NaNResult(Q9BCD_ST_OK);
    else
        want = Fit(neg, mag, scale, f);
    Expect(st, want, sr, f, before.b);
}

// Q9BCDIIFormat for every digit count, each text read back.
void OpFormat(Input& in)
{
    Slot sv;
    const Fmt f = PickFormat(in);
    const Val v = Gen(in, f, sv);
    std::vector<int32_t> counts;
    // Covers -1 (the format's own S), every count up to S + 2, and one out-of-range count.
    for (int d = -1; d <= f.s + 2; ++d)
        counts.push_back(d);
    static const int32_t kOdd[] = {-2, INT32_MIN, 40, 58, 61, 62, 63, 64, 70, INT32_MAX};
    counts.push_back(kOdd[in.Below(10)]);
    // Flags are usually 0; about one call in 32 sets one bit, which must be rejected as INVALID.
    const uint32_t flags = in.Below(32) == 0 ? 1u << in.Below(32) : 0;
    const Fmt other = PickFormat(in);
    for (int32_t digits : counts)
    {
        g_trace =
            "Format(" + Describe(v) + ", digits " + std::to_string(digits) + ", flags " + std::to_string(flags) + ")";
        const Snapshot beforeV(sv);
        char buf[2 * Q9BCD_FORMAT_MAX];
        // The buffer is twice the allowed size and filled with 0x5A, so writes beyond
        // Q9BCD_FORMAT_MAX are caught by the loop below.
        std::memset(buf, 0x5A, sizeof buf);
        const int32_t st = Q9BCDIIFormat(buf, sv.v(), digits, flags);
        ExpectSame(sv, beforeV.b, "formatted value");
        for (size_t i = Q9BCD_FORMAT_MAX; i < sizeof buf; ++i)
            CHECK(buf[i] == 0x5A, "Format wrote past 64 bytes");
        int32_t wantSt = 0;
        std::string want;
        // A bad value is reported before bad flags or digit counts; any error expects an empty
        // string, so the buffer must start with a NUL.
        if (v.bad)
            wantSt = Q9BCD_ST_BADVALUE;
        else if (flags != 0 || digits < -1)
            wantSt = Q9BCD_ST_INVALID;
        else if (v.nan)
            want = "NaN";
        else
        {
            // Rounding to fewer digits uses half away from zero; for example 1.25 at one digit
            // gives "1.3", and -1 keeps all S digits.
            const long long fd = digits == -1 ? f.s : digits;
            if (fd >= static_cast<long long>(Q9BCD_FORMAT_MAX))
                wantSt = Q9BCD_ST_TOOLONG;
            else
            {
                bool inexact = false;
                const Big q = Rescale(v.mag, f.s, fd, inexact);
                want = ValueText(v.neg, q, static_cast<int>(fd));
                // The text plus its terminating NUL must fit in Q9BCD_FORMAT_MAX bytes; otherwise
                // TOOLONG and no text.
                if (want.size() + 1 > Q9BCD_FORMAT_MAX)
                {
                    wantSt = Q9BCD_ST_TOOLONG;
                    want.clear();
                }
            }
        }
        // strnlen bounds the scan, so a missing NUL is reported instead of reading past the
        // checked bytes.
        const size_t len = strnlen(buf, Q9BCD_FORMAT_MAX);
        CHECK(len < Q9BCD_FORMAT_MAX, "Format left no NUL in 64 bytes");
        const std::string got(buf, len);
        if (st != wantSt || got != want)
            Fail(__LINE__, "want status " + std::to_string(wantSt) + " \"" + want + "\"; got status " +
                               std::to_string(st) + " \"" + got + "\"");
        if (st != 0)
            continue;
        // Read back into the value's own format, then into another one.
        Slot s1;
        Val t1;
        t1.f = f;
        // Reading back into a fresh zero of format f checks that GetFromStr accepts every text
        // Format produces.
        Encode(s1, t1);
        CheckFromStr(got, f, s1, t1);
        // With every digit kept, the read-back must reproduce the stored bytes exactly; for NaN
        // only header byte 0 is compared, because NaN has no magnitude.
        if (digits == -1)
        {
            g_trace = "GetFromStr(Format(" + Describe(v) + ", -1)) round trip";
            if (v.nan)
                CHECK(s1.b[0] == (0x80 | f.p), "round trip of NaN");
            else
                CHECK(std::memcmp(s1.b, sv.b, f.bytes()) == 0, "round trip is not exact");
        }
        // A second read into a random format and target checks rounding and overflow of Format's
        // text in other formats.
        Slot s2;
        const Val t2 = Gen(in, other, s2);
        CheckFromStr(got, other, s2, t2);
    }
}

// Text built from pieces: valid numbers of many shapes, and a few bad ones.
void OpFromStr(Input& in)
{
    std::string t;
    static const char* const kBlanks[] = {"", "", "", " ", "\t", "  "};
    t += kBlanks[in.Below(6)];
    // One shape in sixteen uses a fixed odd text; the others build sign, zeros, digits, an
    // optional point and fraction, and sometimes a rounding tail.
    const int shape = in.Below(16);
    if (shape == 0)
    {
        static const char* const kOdd[] = {"NaN", "nan",  "NAN", "nAn",   "NaNx", "Na",  "N",    "",      ".",
                                           "-",   "+",    "+.",  "-.",    "1e5",  "1,5", "0x10", "--1",   "+-1",
                                           "1 2", "1..2", "Inf", "NaN 1", "5.",   ".5",  "-0",   "+0.000"};
        t += kOdd[in.Below(sizeof kOdd / sizeof kOdd[0])];
    }
    else
    {
        const int sign = in.Below(3);
        if (sign == 1)
            t += '-';
        else if (sign == 2)
            t += '+';
        // Leading zeros of up to 49 digits check that they do not count against the format's digit
        // limit.
        const int zeros = in.Below(8) == 0 ? in.Below(50) : 0;
        t.append(static_cast<size_t>(zeros), '0');
        const int intDigits = in.Below(8) == 0 ? in.Below(60) : in.Below(20);
        for (int i = 0; i < intDigits; ++i)
            t += static_cast<char>('0' + in.Below(10));
        if (in.Below(4) != 0)
        {
            t += '.';
            const int fracDigits = in.Below(8) == 0 ? in.Below(60) : in.Below(12);
            for (int i = 0; i < fracDigits; ++i)
                t += static_cast<char>('0' + in.Below(10));
            if (in.Below(3) == 0)
            {
                static const char* const kTails[] = {"5", "50000", "4999", "9999999", "0000001", "49", "51"};
                t += kTails[in.Below(7)];
            }
        }
    }
    t += kBlanks[in.Below(6)];
    // The inserted character may still leave valid text (a digit, or a blank at an edge); RefParse
    // decides which, so both outcomes are tested.
    if (in.Below(16) == 0 && !t.empty())
    {
        static const char kJunk[] = "x.-+ 0\n\t9eE,";
        t.insert(static_cast<size_t>(in.Below(static_cast<int>(t.size()) + 1)), 1, kJunk[in.Below(12)]);
    }
    Slot sr;
    const Fmt f = PickFormat(in);
    const Val r = Gen(in, f, sr);
    CheckFromStr(t, f, sr, r);
}

void OpCmp(Input& in)
{
    Slot sa, sb;
    const Fmt fa = PickFormat(in);
    const Val a = Gen(in, fa, sa);
    const Fmt fb = PickFormat(in);
    const Val b = in.Below(3) == 0 ? Gen(in, fb, sb) : GenRelated(in, a, fb, sb);
    g_trace = "Cmp(" + Describe(a) + ", " + Describe(b) + ")";
    const Snapshot beforeA(sa), beforeB(sb);
    const int32_t c = Q9BCDIICmp(sa.v(), sb.v());
    const int32_t rc = Q9BCDIICmp(sb.v(), sa.v());
    const int32_t self = Q9BCDIICmp(sa.v(), sa.v());
    ExpectSame(sa, beforeA.b, "operand a");
    ExpectSame(sb, beforeB.b, "operand b");
    // NaN and bad values are equal to each other and below every number, which gives the expected
    // result when either side is not a number.
    const bool na = a.bad || a.nan, nb = b.bad || b.nan;
    int32_t want;
    if (na || nb)
        want = na == nb ? 0 : (na ? -1 : 1);
    else if (a.neg != b.neg)
        want = a.neg ? -1 : 1; // a zero is never negative
    else
    {
        // Same-sign values compare by magnitude at a common scale; the order is reversed for
        // negatives.
        const int s = fa.s > fb.s ? fa.s : fb.s;
        const int m = CmpBig(MulPow10(a.mag, s - fa.s), MulPow10(b.mag, s - fb.s));
        want = a.neg ? -m : m;
    }
    CHECK(c == want, "Cmp gave " + std::to_string(c) + ", want " + std::to_string(want));
    // Swapping the operands must negate the result, and a value compared with itself must give 0,
    // even for NaN and bad values.
    CHECK(rc == -want, "Cmp with the operands swapped gave " + std::to_string(rc));
    CHECK(self == 0, "Cmp of a value with itself");
}

// The exact value of a finite double: mag / 10^scale.
void ExactDouble(double d, Big& mag, long long& scale)
{
    int e = 0;
    // Works on the absolute value; frexp normalises subnormals too, so fr * 2^53 is always an
    // integer below 2^53.
    const double fr = std::frexp(std::fabs(d), &e);               // |d| = fr * 2^e, fr in [0.5, 1)
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fr, 53)); // exact: 53 bits at most
    e -= 53;
    mag = FromU64(m);
    scale = 0;
    // frexp(0) gives fr = 0 and m = 0; the early return keeps the exponent loops from running.
    if (d == 0.0)
    {
        mag = Big{};
        return;
    }
    if (e >= 0)
    {
        // Steps of 2^30 keep each multiplier within 32 bits; the final remainder e < 30 also fits.
        for (; e >= 30; e -= 30)
            mag = MulSmall(mag, 1u << 30);
        mag = MulSmall(mag, 1u << e);
    }
    else
    {
        // m * 2^e = m * 5^-e / 10^-e
        scale = -e;
        int k = -e;
        // Steps of 5^13 fit in 32 bits, and the rest k < 13 gives at most 5^12. For example 0.5 is
        // 2^52 * 2^-53, so scale 53 and mag 2^52 * 5^53 = 5 * 10^52.
        for (; k >= 13; k -= 13)
            mag = MulSmall(mag, 1220703125u); // 5^13
        uint32_t p5 = 1;
        for (int i = 0; i < k; ++i)
            p5 *= 5;
        mag = MulSmall(mag, p5);
    }
}

double GenDouble(Input& in)
{
    // Cases: raw bits (including NaN and infinities), special values a few steps away, exact
    // binary fractions, wide-range values, and decimals of a format nudged by a few steps.
    switch (in.Below(8))
    {
    case 0: {
        const uint64_t bits = in.U64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 1: {
        static const double kSpecial[] = {0.0,
                                          -0.0,
                                          HUGE_VAL,
                                          -HUGE_VAL,
                                          NAN,
                                          5e-324,
                                          -5e-324,
                                          DBL_MAX,
                                          1e39,
                                          1e38,
                                          -1e38,
                                          0.5,
                                          -0.5,
                                          2.5e-6,
                                          0.000005,
                                          -0.000015,
                                          1e16,
                                          1e26,
                                          9999999999999999.0,
                                          1.0,
                                          0.1,
                                          1e-5,
                                          5e-6,
                                          4.9999999999999e-6};
        double d = kSpecial[in.Below(sizeof kSpecial / sizeof kSpecial[0])];
        // step runs from -2 to 2, moving d that many representable doubles up or down.
        const int step = in.Below(5) - 2;
        for (int i = 0; i < step; ++i)
            d = std::nextafter(d, HUGE_VAL);
        for (int i = 0; i > step; --i)
            d = std::nextafter(d, -HUGE_VAL);
        return d;
    }
    case 2: {
        // Exact binary fractions: ties at many scales.
        const uint64_t bits = in.U64();
        const int shift = 11 + in.Below(40);
        // Setting the low bit gives an odd mantissa of at most 53 bits, so scaling by a power of
        // two keeps the value exact, with its last binary digit as far down as possible.
        const double m = static_cast<double>((bits >> shift) | 1);
        const double d = std::ldexp(m, -in.Below(70));
        return in.Byte() & 1 ? -d : d;
    }
    case 3:
    case 4: {
        // A 53-bit integer converts exactly; the exponent range of -150 to 49 covers tiny values
        // and values above 10^38.
        const double m = static_cast<double>(in.U64() >> 11);
        const double d = std::ldexp(m, in.Below(200) - 150);
        return in.Byte() & 1 ? -d : d;
    }
    default: {
        // A decimal of some format, then a few steps away.
        const Fmt f = PickFormat(in);
        const Val v = GenNumber(in, f);
        if (v.nan)
            return 0.0;
        // Converting the decimal text gives the double nearest a decimal value, so the steps of -3
        // to 3 land on both sides of it.
        double d = std::strtod(ValueText(v.neg, v.mag, f.s).c_str(), nullptr);
        const int step = in.Below(7) - 3;
        for (int i = 0; i < step; ++i)
            d = std::nextafter(d, HUGE_VAL);
        for (int i = 0; i > step; --i)
            d = std::nextafter(d, -HUGE_VAL);
        return d;
    }
    }
}

void OpFromDouble(Input& in)
{
    Slot sr;
    const Fmt f = PickFormat(in);
    const Val r = Gen(in, f, sr);
    const double d = GenDouble(in);
    char dt[64];
    std::snprintf(dt, sizeof dt, "%.17g", d);
    g_trace = "GetFromDouble(" + Describe(r) + ", " + dt + ")";
    const Snapshot before(sr);
    const int32_t st = Q9BCDIIGetFromDouble(sr.v(), d);
    // Non-finite doubles give a NaN with INVALID; finite ones are rounded exactly from their
    // binary value, with INEXACT as the rounding bit.
    Outcome want;
    if (!r.headerOk)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    else if (!std::isfinite(d))
        want = NaNResult(Q9BCD_ST_INVALID);
    else
    {
        Big mag;
        long long scale = 0;
        ExactDouble(d, mag, scale);
        // signbit keeps -0.0 negative here, and Fit removes the sign from the zero result.
        want = Fit(std::signbit(d), mag, scale, f, Q9BCD_ST_INEXACT);
    }
    Expect(st, want, sr, f, before.b);
}

void OpToDouble(Input& in)
{
    Slot sv;
    const Fmt f = PickFormat(in);
    const Val v = Gen(in, f, sv);
    g_trace = "2Double(" + Describe(v) + ")";
    const Snapshot before(sv);
    // A non-NaN starting value means a call that never writes d fails the NaN check for NaN and
    // bad inputs.
    double d = 12345.0;
    const int32_t st = Q9BCDII2Double(&d, sv.v());
    ExpectSame(sv, before.b, "converted value");
    // NaN and bad inputs must both produce a NaN double, with status OK for NaN and BADVALUE for a
    // bad value.
    if (v.bad || v.nan)
    {
        CHECK(st == (v.bad ? Q9BCD_ST_BADVALUE : Q9BCD_ST_OK), "2Double status of a NaN or bad value");
        CHECK(std::isnan(d), "2Double of a NaN or bad value is not NaN");
        return;
    }
    CHECK(st == 0, "2Double status of a number");
    // strtod rounds correctly; the text has no point, so no locale applies.
    const std::string text = (v.neg ? "-" : "") + ToDigits(v.mag) + "e-" + std::to_string(f.s);
    // Bits are compared rather than values, so a wrong zero sign or a one-step rounding error is
    // caught; a zero value is never negative, so it must give +0.0.
    const double want = std::strtod(text.c_str(), nullptr);
    uint64_t wb, gb;
    std::memcpy(&wb, &want, 8);
    std::memcpy(&gb, &d, 8);
    char msg[96];
    std::snprintf(msg, sizeof msg, "want %.17g (%016llx), got %.17g (%016llx)", want,
                  static_cast<unsigned long long>(wb), d, static_cast<unsigned long long>(gb));
    CHECK(wb == gb, msg);
}

void OpSetup(Input& in)
{
    Slot sv;
    const int which = in.Below(5);
    if (which == 0)
    {
        // Init with any format word.
        uint16_t word;
        // Half the words come from chosen formats; the others have random P and S in 0 to 47, many
        // of them unsupported.
        if (in.Below(2) == 0)
            word = PickFormat(in).word();
        else
        {
            const int p = in.Byte() % 48;
            const int s = in.Byte() % 48;
            word = static_cast<uint16_t>(p * 256 + s);
        }
        // Splits the word the same way Fmt::word packs it.
        const Fmt f{word >> 8, word & 0xFF};
        std::memset(sv.b, kCanary, kSlotBytes);
        // A size of 0 makes CheckCanary cover all 64 bytes, so Init of an unsupported format may
        // write nothing.
        sv.size = RefSupported(f.p, f.s) ? f.bytes() : 0;
        g_trace = "Init(format " + std::to_string(f.p) + "." + std::to_string(f.s) + ")";
        CHECK(Q9BCDFormatSupported(word) == RefSupported(f.p, f.s), "Q9BCDFormatSupported");
        const Snapshot before(sv);
        const int32_t st = Q9BCDIIInit(sv.v(), word);
        // A supported Init must leave a zero of that format with status 0, which is what a default
        // Outcome describes.
        if (RefSupported(f.p, f.s))
        {
            CHECK(Q9BCDFormatBytes(word) == f.bytes(), "Q9BCDFormatBytes");
            Expect(st, Outcome{}, sv, f, before.b);
        }
        else
            Expect(st, Unchanged(Q9BCD_ST_BADVALUE), sv, f, before.b);
        return;
    }
    const Fmt f = PickFormat(in);
    const Val v = Gen(in, f, sv);
    static const char* const kNames[] = {"", "SetZero", "SetNAN", "SetMin", "SetMax"};
    g_trace = std::string(kNames[which]) + "(" + Describe(v) + ")";
    const Snapshot before(sv);
    int32_t st = 0;
    Outcome want;
    // Min and Max are the negative and positive values with all P+S digits set to 9.
    const Big largest = SubBig(Pow10(f.n()), FromU64(1));
    switch (which)
    {
    case 1:
        st = Q9BCDIISetZero(sv.v());
        break;
    case 2:
        st = Q9BCDIISetNAN(sv.v());
        want.nan = true;
        break;
    case 3:
        st = Q9BCDIISetMin(sv.v());
        want.neg = true;
        want.mag = largest;
        break;
    default:
        st = Q9BCDIISetMax(sv.v());
        want.mag = largest;
        break;
    }
    // Only a corrupted header blocks the write; a valid header with bad contents must be
    // overwritten like any other value.
    if (!v.headerOk)
        want = Unchanged(Q9BCD_ST_BADVALUE);
    Expect(st, want, sv, f, before.b);
}

void Setup()
{
    // Lists formats by growing digit count and then by P, so S = n - p runs down from n - 1 to 0.
    for (int n = 1; n <= 38; ++n)
        for (int p = 1; p <= n; ++p)
            if (RefSupported(p, n - p))
                g_supported.push_back(Fmt{p, n - p});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Setup runs once, on the first call, and g_supported keeps its contents for later inputs.
    if (g_supported.empty())
        Setup();
    // Folds every input byte into the seed by XOR and multiply, so the generated bytes depend on
    // the whole input.
    uint64_t seed = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 0x100000001B3ull;
    Input in{data, size, seed};
    // New operations start only while input bytes remain, with at most 32 per input; an operation
    // that runs out of bytes continues on generated bytes.
    for (int ops = 0; in.n > 0 && ops < 32; ++ops)
    {
        // Binary arithmetic takes 5 of 16 draws and GetFromDouble takes 2; every other operation
        // takes 1.
        switch (in.Below(16))
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            OpBinary(in);
            break;
        case 5:
            OpCopy(in);
            break;
        case 6:
            OpNeg(in);
            break;
        case 7:
            OpRound(in);
            break;
        case 8:
            OpFromInt64(in);
            break;
        case 9:
            OpFormat(in);
            break;
        case 10:
            OpFromStr(in);
            break;
        case 11:
            OpCmp(in);
            break;
        case 12:
        case 13:
            OpFromDouble(in);
            break;
        case 14:
            OpToDouble(in);
            break;
        default:
            OpSetup(in);
            break;
        }
    }
    return 0;
}
