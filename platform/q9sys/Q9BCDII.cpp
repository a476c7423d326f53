// Fixed-point decimals: exact integer arithmetic on the scaled magnitude
// (value * 10^S), with unsigned __int128 for the common cases and a small
// 256-bit helper where an intermediate value can be wider.

#include "platform/q9sys/Q9BCDII.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/q9sys/Q9Format.h"

// Implements fixed-point decimals stored as two header bytes (precision, sign and NaN flags,
// tagged scale) followed by the little-endian binary magnitude of value times 10^scale; the
// assertion holds because Load and Store memcpy that magnitude into native integers. Each public
// operation reads the result's header for the target format, loads operands through Load, which
// rejects malformed bytes, and computes exactly on the magnitudes in u128 or the U256 helper. The
// exact result and its scale then go to Finish or Finish128, which rescale with rounding half away
// from zero and store the value, or store NaN on overflow. A result must already carry a valid
// header, normally from Q9BCDIIInit, because its format decides the output and without it nothing
// is written.
static_assert(std::endian::native == std::endian::little, "the stored magnitude is read as a little-endian integer");

namespace
{
using u128 = unsigned __int128;

// Byte 0 holds the precision in its low 6 bits plus the negative and NaN flags; byte 1 holds the
// scale in its low 6 bits under the 0b10 tag in its top two bits.
constexpr unsigned char kNanBit = 0x80;
constexpr unsigned char kNegBit = 0x40;
constexpr unsigned char kPrecMask = 0x3F;
constexpr unsigned char kScaleTag = 0x80;
constexpr unsigned char kScaleTagMask = 0xC0;
constexpr size_t kHeaderBytes = 2;

// ---------------------------------------------------------------------------
// Powers of ten.

struct Pow10Table128
{
    // Holds 10^0..10^38; 10^38 is the largest power of ten below 2^128, so 10^39 would wrap.
    u128 v[39];
    constexpr Pow10Table128() : v()
    {
        v[0] = 1;
        for (int i = 1; i < 39; ++i)
            v[i] = v[i - 1] * 10;
    }
};
constexpr Pow10Table128 kPow10;

// 256-bit unsigned integer, little-endian 64-bit words. Only what the
// decimal operations need: every caller keeps its values below 10^77.
struct U256
{
    // w[0] is the least significant word.
    uint64_t w[4];
};

constexpr U256 FromU128(u128 x)
{
    return U256{{static_cast<uint64_t>(x), static_cast<uint64_t>(x >> 64), 0, 0}};
}
constexpr bool Fits128(const U256& x)
{
    return x.w[2] == 0 && x.w[3] == 0;
}
constexpr u128 To128(const U256& x)
{
    return (static_cast<u128>(x.w[1]) << 64) | x.w[0];
}
constexpr bool IsZero(const U256& x)
{
    return (x.w[0] | x.w[1] | x.w[2] | x.w[3]) == 0;
}

constexpr int Cmp(const U256& a, const U256& b)
{
    for (int i = 3; i >= 0; --i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

constexpr U256 Add(const U256& a, const U256& b)
{
    U256 r{};
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i)
    {
        const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

// a - b for a >= b.
constexpr U256 Sub(const U256& a, const U256& b)
{
    U256 r{};
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i)
    {
        // When b.w[i] is all ones and borrow is 1, bi wraps to 0, and bi < b.w[i] still records
        // the borrow.
        const uint64_t bi = b.w[i] + borrow;
        const bool under = bi < b.w[i] || a.w[i] < bi;
        r.w[i] = a.w[i] - bi;
        borrow = under ? 1 : 0;
    }
    return r;
}

// a * m; the caller keeps the product below 2^256.
constexpr U256 MulSmall(const U256& a, uint64_t m)
{
    U256 r{};
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i)
    {
        const u128 p = static_cast<u128>(a.w[i]) * m + carry;
        r.w[i] = static_cast<uint64_t>(p);
        carry = static_cast<uint64_t>(p >> 64);
    }
    return r;
}

// Schoolbook product of the 64-bit halves. mid is three values below 2^64 and hi adds at most 2 to
// three more, so neither wraps, and w[3] takes the rest of a product below 2^256.
U256 Mul128(u128 a, u128 b)
{
    const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
    const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p11 = static_cast<u128>(a1) * b1;
    U256 r{};
    r.w[0] = static_cast<uint64_t>(p00);
    const u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    r.w[1] = static_cast<uint64_t>(mid);
    const u128 hi = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
    r.w[2] = static_cast<uint64_t>(hi);
    r.w[3] = static_cast<uint64_t>(hi >> 64) + static_cast<uint64_t>(p11 >> 64);
    return r;
}

struct Pow10Table256
{
    // Holds 10^0..10^77; 10^77 is still below 2^256, which is about 1.16 * 10^77.
    U256 v[78];
    constexpr Pow10Table256() : v()
    {
        v[0] = U256{{1, 0, 0, 0}};
        for (int i = 1; i < 78; ++i)
            v[i] = MulSmall(v[i - 1], 10);
    }
};
constexpr Pow10Table256 kPow10W;

int BitLength(const U256& x)
{
    for (int i = 3; i >= 0; --i)
        if (x.w[i] != 0)
            return i * 64 + 64 - std::countl_zero(x.w[i]);
    return 0;
}

// Decimal digits of x (0 for 0); x below 10^77.
int Digits(const U256& x)
{
    const int bits = BitLength(x);
    if (bits == 0)
        return 0;
    // Example: x = 1000 has 10 bits, t = 12330 >> 12 = 3, and x >= 10^3 gives 4 digits; x = 999
    // gives the same t but 999 < 10^3 gives 3. With x below 10^77, t stays at most 77, inside the
    // table.
    const int t = (bits * 1233) >> 12; // floor or floor-1 of log10(x)
    return t + 1 - (Cmp(x, kPow10W.v[t]) < 0 ? 1 : 0);
}

int Digits128(u128 x)
{
    if (x == 0)
        return 0;
    const uint64_t hi = static_cast<uint64_t>(x >> 64);
    const int bits = hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<uint64_t>(x));
    // bits is at most 128, so t is at most 38 and stays inside the 39-entry table.
    const int t = (bits * 1233) >> 12;
    return t + 1 - (x < kPow10.v[t] ? 1 : 0);
}

// x * 10^k; the caller keeps the result below 10^77.
U256 MulPow10(U256 x, int k)
{
    // 10^19 is the largest power of ten below 2^64. Example: k = 40 multiplies twice by 10^19,
    // then by 10^2.
    while (k >= 19)
    {
        x = MulSmall(x, 10000000000000000000ull);
        k -= 19;
    }
    if (k > 0)
        x = MulSmall(x, static_cast<uint64_t>(kPow10.v[k]));
    return x;
}

U256 Shl1(const U256& x)
{
    U256 r{};
    for (int i = 3; i > 0; --i)
        r.w[i] = (x.w[i] << 1) | (x.w[i - 1] >> 63);
    r.w[0] = x.w[0] << 1;
    return r;
}

// q = n / d, r = n % d; d non-zero and below 2^255.
void DivMod(const U256& n, const U256& d, U256& q, U256& r)
{
    // Native division when both fit in 128 bits. Otherwise shift-subtract long division, one
    // quotient bit per bit of n, from the top; r stays below d < 2^255, so Shl1 never drops a bit.
    if (Fits128(n) && Fits128(d))
    {
        const u128 nn = To128(n), dd = To128(d);
        q = FromU128(nn / dd);
        r = FromU128(nn % dd);
        return;
    }
    q = U256{};
    r = U256{};
    for (int bit = BitLength(n) - 1; bit >= 0; --bit)
    {
        r = Shl1(r);
        r.w[0] |= (n.w[bit / 64] >> (bit % 64)) & 1;
        if (Cmp(r, d) >= 0)
        {
            r = Sub(r, d);
            q.w[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }
}

// n / d rounded half away from zero (both non-negative).
U256 DivRound(const U256& n, const U256& d, bool& inexact)
{
    U256 q, r;
    DivMod(n, d, q, r);
    inexact = !IsZero(r);
    // Rounds up when 2r >= d, tested as r >= d - r so 2r is never formed. Example: 7 / 2 gives q =
    // 3, r = 1, d - r = 1, so 4.
    if (inexact && Cmp(r, Sub(d, r)) >= 0)
        q = Add(q, U256{{1, 0, 0, 0}});
    return q;
}

u128 DivRound128(u128 n, u128 d, bool& inexact)
{
    u128 q = n / d;
    const u128 r = n - q * d;
    inexact = r != 0;
    // Example: 5 / 3 gives q = 1, r = 2, d - r = 1, so 2.
    if (inexact && r >= d - r)
        ++q;
    return q;
}

// ---------------------------------------------------------------------------
// Reading and writing values.

struct Fmt
{
    // Digits before the point (p) and after it (s), their sum n, and the whole stored size in
    // bytes.
    int p = 0;
    int s = 0;
    int n = 0; // p + s
    size_t bytes = 0;
};

struct Dec
{
    Fmt f;
    bool neg = false;
    bool nan = false;
    // Magnitude, value times 10^s; Load keeps it below 10^n, zero when NaN, and non-zero when
    // negative.
    u128 mag = 0;
};

// Supported formats by digit count, bit n set (p >= 1 is checked apart).
constexpr uint64_t SupportedDigitCounts()
{
    // Probes each total digit count with precision 1, so ReadHeader can test a header with one
    // shift and mask instead of calling Q9BCDFormatSupported on every value.
    uint64_t mask = 0;
    for (int n = 1; n <= Q9BCD_MAX_DIGITS; ++n)
        if (Q9BCDFormatSupported(Q9BCDMakeFormat(1, n - 1)))
            mask |= uint64_t{1} << n;
    return mask;
}
constexpr uint64_t kSupportedDigits = SupportedDigitCounts();

#define Q9BCD_HOT [[gnu::always_inline]] inline

// Used where no header exists yet, as in Q9BCDIIInit; the other entry points take the format from
// the value's own header.
bool FmtFromWord(uint16_t word, Fmt& f)
{
    if (!Q9BCDFormatSupported(word))
        return false;
    f.p = Q9BCDFormatPrecision(word);
    f.s = Q9BCDFormatScale(word);
    f.n = f.p + f.s;
    f.bytes = Q9BCDFormatBytes(word);
    return true;
}

// Reads the format of a value from its two header bytes.
Q9BCD_HOT bool ReadHeader(const Q9BCDII* v, Fmt& f)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v);
    const int p = b[0] & kPrecMask;
    // Memory that holds no header, such as all-zero bytes, fails here because its precision is 0
    // or its tag is missing.
    if (p == 0 || (b[1] & kScaleTagMask) != kScaleTag)
        return false;
    const int s = b[1] & ~kScaleTagMask;
    const int n = p + s; // up to 63 + 63: check the range before the shift
    if (n > Q9BCD_MAX_DIGITS || ((kSupportedDigits >> n) & 1) == 0)
        return false;
    f.p = p;
    f.s = s;
    f.n = n;
    // Example: n = 18 gives 10 bytes, 2 of header and 8 of magnitude.
    f.bytes = static_cast<size_t>(n / 2 + 1);
    return true;
}

// Reads a whole value and checks that it is a decimal.
Q9BCD_HOT bool Load(const Q9BCDII* v, Dec& d)
{
    if (!ReadHeader(v, d.f))
        return false;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v);
    d.nan = (b[0] & kNanBit) != 0;
    d.neg = (b[0] & kNegBit) != 0;
    const size_t len = d.f.bytes - kHeaderBytes;
    const unsigned char* m = b + kHeaderBytes;
    if (len >= 8)
    {
        // Two 8-byte reads that end at the value's last magnitude byte; where
        // they overlap they hold the same bytes, so OR joins them.
        const size_t lowLen = len < 16 ? len : 16;
        uint64_t lo, hi;
        std::memcpy(&lo, m, 8);
        std::memcpy(&hi, m + lowLen - 8, 8);
        // Example: len = 10 reads bytes 0..7 into lo and bytes 2..9 into hi; shifting hi left by
        // 16 bits puts byte 2 at bits 16..23, where lo already holds it.
        d.mag = (static_cast<u128>(hi) << (8 * (lowLen - 8))) | lo;
        // A magnitude below 10^38 fits in 16 bytes, so any non-zero byte beyond them marks a
        // malformed value.
        for (size_t i = 16; i < len; ++i)
            if (m[i] != 0)
                return false;
    }
    else
    {
        d.mag = 0;
        // Short magnitudes are built one byte at a time from the most significant end.
        for (size_t i = len; i-- > 0;)
            d.mag = (d.mag << 8) | m[i];
    }
    // More digits than the format holds, a negative zero and a NaN with digits are each refused,
    // since Store never writes them.
    if (d.mag >= kPow10.v[d.f.n])
        return false;
    if (d.mag == 0 && d.neg)
        return false;
    if (d.nan && d.mag != 0)
        return false;
    return true;
}

Q9BCD_HOT void Store(Q9BCDII* v, const Fmt& f, bool neg, bool nan, u128 mag)
{
    unsigned char* b = reinterpret_cast<unsigned char*>(v);
    // Zero is always stored positive, and NaN always with no sign and zero magnitude, so each
    // value has one byte form that Load accepts.
    if (mag == 0)
        neg = false;
    if (nan)
    {
        neg = false;
        mag = 0;
    }
    b[0] = static_cast<unsigned char>(f.p | (neg ? kNegBit : 0) | (nan ? kNanBit : 0));
    b[1] = static_cast<unsigned char>(kScaleTag | f.s);
    unsigned char* m = b + kHeaderBytes;
    const size_t len = f.bytes - kHeaderBytes;
    if (len >= 8)
    {
        // Two overlapping 8-byte writes, the second ending at the last byte.
        const size_t lowLen = len < 16 ? len : 16;
        const uint64_t lo = static_cast<uint64_t>(mag);
        // hi is the magnitude shifted so that its low byte lands at m[lowLen - 8]; the caller has
        // kept mag below 10^n, so it fits in len bytes.
        const uint64_t hi = static_cast<uint64_t>(mag >> (8 * (lowLen - 8)));
        std::memcpy(m, &lo, 8);
        std::memcpy(m + lowLen - 8, &hi, 8);
        for (size_t i = 16; i < len; ++i)
            m[i] = 0;
    }
    else
    {
        for (size_t i = 0; i < len; ++i, mag >>= 8)
            m[i] = static_cast<unsigned char>(mag);
    }
}

void StoreNaN(Q9BCDII* v, const Fmt& f)
{
    Store(v, f, false, true, 0);
}

// An overflowing result becomes NaN in its own format.
int32_t Overflow(Q9BCDII* r, const Fmt& rf)
{
    StoreNaN(r, rf);
    return Q9BCD_ST_OVERFLOW;
}

// Stores (neg ? -1 : 1) * x / 10^sx into r, rounded half away from zero into
// r's format. x is exact; extra are status bits already gathered.
int32_t Finish(Q9BCDII* r, const Fmt& rf, bool neg, const U256& x, int sx, int32_t extra = 0)
{
    int32_t st = extra;
    u128 y;
    // Scaling up is exact; the digit-count check runs before the multiplication, so a result too
    // large for the format is caught before the product can wrap.
    if (rf.s >= sx)
    {
        const int k = rf.s - sx;
        if (IsZero(x))
            y = 0;
        else if (Digits(x) + k > rf.n)
            return Overflow(r, rf);
        else
            y = To128(x) * kPow10.v[k];
    }
    else
    {
        const int k = sx - rf.s;
        bool inexact = false;
        // Example: x = 12345 at sx = 4 into scale 2 gives k = 2, and 12345 / 100 = 123 with
        // remainder 45 rounds to 123 (1.23), ROUNDED; 12350 would round to 124.
        if (Fits128(x) && k <= 38)
        {
            y = DivRound128(To128(x), kPow10.v[k], inexact);
        }
        else if (k > 77)
        {
            // x is below 10^77 <= 10^(k-1): less than half a unit, so 0.
            y = 0;
            inexact = !IsZero(x);
        }
        else
        {
            const U256 q = DivRound(x, kPow10W.v[k], inexact);
            if (!Fits128(q))
                return Overflow(r, rf);
            y = To128(q);
        }
        // UNDERFLOW is added only when a non-zero exact result rounded to zero.
        if (inexact)
        {
            st |= Q9BCD_ST_ROUNDED;
            if (y == 0)
                st |= Q9BCD_ST_UNDERFLOW;
        }
    }
    if (y >= kPow10.v[rf.n])
        return Overflow(r, rf);
    Store(r, rf, neg, false, y);
    return st;
}

// Common fast path of Finish for a 128-bit x.
Q9BCD_HOT int32_t Finish128(Q9BCDII* r, const Fmt& rf, bool neg, u128 x, int sx)
{
    // Same scale: no rounding, only the range check.
    if (rf.s == sx)
    {
        if (x >= kPow10.v[rf.n])
            return Overflow(r, rf);
        Store(r, rf, neg, false, x);
        return Q9BCD_ST_OK;
    }
    return Finish(r, rf, neg, FromU128(x), sx);
}

// Result header plus both operands; fills the status for the failure cases.
// Returns false when the operation is already answered (status in st).
Q9BCD_HOT bool PrepareBinary(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b, Fmt& rf, Dec& da, Dec& db,
                             int32_t& st)
{
    // Without a readable result header there is no format to write to, so the result bytes are
    // left as they are.
    if (result == nullptr || !ReadHeader(result, rf))
    {
        st = Q9BCD_ST_BADVALUE;
        return false;
    }
    if (a == nullptr || b == nullptr || !Load(a, da) || !Load(b, db))
    {
        StoreNaN(result, rf);
        st = Q9BCD_ST_BADVALUE;
        return false;
    }
    // A NaN operand gives a NaN result with INVALID, while a malformed operand gives BADVALUE.
    if (da.nan || db.nan)
    {
        StoreNaN(result, rf);
        st = Q9BCD_ST_INVALID;
        return false;
    }
    return true;
}

int32_t AddSigned(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b, bool negateB)
{
    Fmt rf;
    Dec da, db;
    int32_t st;
    if (!PrepareBinary(result, a, b, rf, da, db, st))
        return st;
    // Subtraction flips b's sign, so nb is the sign b is added with.
    const bool nb = db.neg != negateB;
    // Both magnitudes are aligned to the larger scale. Example: 1.5 (15, scale 1) plus 0.25 (25,
    // scale 2) gives s = 2, 150 + 25 = 175, that is 1.75.
    const int s = da.f.s > db.f.s ? da.f.s : db.f.s;
    const int ka = s - da.f.s, kb = s - db.f.s;
    if (da.f.n + ka <= 38 && db.f.n + kb <= 38)
    {
        // Both aligned magnitudes are below 10^38, so their sum fits.
        const u128 ma = ka ? da.mag * kPow10.v[ka] : da.mag, mb = kb ? db.mag * kPow10.v[kb] : db.mag;
        // Equal signs add; otherwise the smaller magnitude comes off the larger one and the larger
        // one's sign is kept. An exact tie gives 0, which Store keeps positive.
        if (da.neg == nb)
            return Finish128(result, rf, da.neg, ma + mb, s);
        if (ma >= mb)
            return Finish128(result, rf, da.neg, ma - mb, s);
        return Finish128(result, rf, nb, mb - ma, s);
    }
    // When an aligned magnitude may reach 10^38, the same steps run in 256 bits.
    const U256 ma = MulPow10(FromU128(da.mag), ka), mb = MulPow10(FromU128(db.mag), kb);
    if (da.neg == nb)
        return Finish(result, rf, da.neg, Add(ma, mb), s);
    if (Cmp(ma, mb) >= 0)
        return Finish(result, rf, da.neg, Sub(ma, mb), s);
    return Finish(result, rf, nb, Sub(mb, ma), s);
}

// Checks the header only, for callers that overwrite the whole value anyway.
bool ReadFormatOnly(Q9BCDII* v, Fmt& f)
{
    return v != nullptr && ReadHeader(v, f);
}

// Magnitude to decimal digits, most significant first; returns the count.
// An empty text for 0.
int MagToDigits(u128 x, char* out)
{
    char tmp[40];
    int n = 0;
    // While x exceeds 64 bits, the low 19 digits come off in one chunk with their inner zeros
    // kept; tmp collects digits least significant first and is reversed into out. 39 digits at
    // most fit in tmp.
    while (x > std::numeric_limits<uint64_t>::max())
    {
        const uint64_t chunkDiv = 10000000000000000000ull; // 10^19
        uint64_t low = static_cast<uint64_t>(x % chunkDiv);
        x /= chunkDiv;
        for (int i = 0; i < 19; ++i)
        {
            tmp[n++] = static_cast<char>('0' + low % 10);
            low /= 10;
        }
    }
    uint64_t v = static_cast<uint64_t>(x);
    while (v != 0)
    {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// ---------------------------------------------------------------------------
// Q9BCDII value semantics.

Q9BCDII::Q9BCDII(const Q9BCDII& other) noexcept
{
    // Copies exactly the bytes the source's header declares; a source without a valid header is
    // not copied at all.
    Fmt f;
    if (ReadHeader(&other, f))
        std::memcpy(m_data, other.m_data, f.bytes);
}

Q9BCDII& Q9BCDII::operator=(const Q9BCDII& other) noexcept
{
    if (this == &other)
        return *this;
    Fmt tf, sf;
    // A target that already has a format keeps it: the source is converted into it by Q9BCDIICopy,
    // with rounding or overflow to NaN. Only a target without a header takes the source's bytes
    // and format wholesale.
    if (ReadHeader(this, tf))
    {
        Q9BCDIICopy(this, &other);
    }
    else if (ReadHeader(&other, sf))
    {
        std::memcpy(m_data, other.m_data, sf.bytes);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Setting up.

int32_t Q9BCDIIInit(Q9BCDII* value, uint16_t format)
{
    Fmt f;
    // The only setter that takes a format word; the others need a header already in place.
    if (value == nullptr || !FmtFromWord(format, f))
        return Q9BCD_ST_BADVALUE;
    Store(value, f, false, false, 0);
    return Q9BCD_ST_OK;
}

int32_t Q9BCDIISetZero(Q9BCDII* value)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    Store(value, f, false, false, 0);
    return Q9BCD_ST_OK;
}

int32_t Q9BCDIISetNAN(Q9BCDII* value)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    StoreNaN(value, f);
    return Q9BCD_ST_OK;
}

int32_t Q9BCDIISetMin(Q9BCDII* value)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    // n nines, negated. Example: p = 3, s = 2 stores 99999, that is -999.99.
    Store(value, f, true, false, kPow10.v[f.n] - 1);
    return Q9BCD_ST_OK;
}

int32_t Q9BCDIISetMax(Q9BCDII* value)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    Store(value, f, false, false, kPow10.v[f.n] - 1);
    return Q9BCD_ST_OK;
}

// ---------------------------------------------------------------------------
// Arithmetic.

int32_t Q9BCDIIAdd(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b)
{
    return AddSigned(result, a, b, false);
}

int32_t Q9BCDIISub(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b)
{
    return AddSigned(result, a, b, true);
}

int32_t Q9BCDIIMul(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b)
{
    Fmt rf;
    Dec da, db;
    int32_t st;
    if (!PrepareBinary(result, a, b, rf, da, db, st))
        return st;
    const bool neg = da.neg != db.neg;
    // Scales add in a product. Example: 1.5 * 0.25 is 15 * 25 = 375 at scale 3; into scale 2 it
    // rounds to 38 (0.38).
    const int sx = da.f.s + db.f.s;
    // Two magnitudes below 2^64 have a product below 2^128.
    if ((da.mag >> 64) == 0 && (db.mag >> 64) == 0)
        return Finish128(result, rf, neg, da.mag * db.mag, sx);
    return Finish(result, rf, neg, Mul128(da.mag, db.mag), sx);
}

int32_t Q9BCDIIDiv(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b)
{
    Fmt rf;
    Dec da, db;
    int32_t st;
    if (!PrepareBinary(result, a, b, rf, da, db, st))
        return st;
    // Division by zero stores NaN and returns DIVZERO, even for 0 / 0.
    if (db.mag == 0)
    {
        StoreNaN(result, rf);
        return Q9BCD_ST_DIVZERO;
    }
    const bool neg = da.neg != db.neg;
    if (da.mag == 0)
    {
        // A zero dividend gives positive zero whatever the signs.
        Store(result, rf, false, false, 0);
        return Q9BCD_ST_OK;
    }
    // result magnitude = A * 10^e / B, e = Sr + Sb - Sa
    const int e = rf.s + db.f.s - da.f.s;
    // Example: 1.00 / 3 into scale 2: A = 100, Sa = 2, B = 3, Sb = 0, so e = 0, and 100 / 3 = 33
    // remainder 1 gives 0.33, ROUNDED.
    const int dA = Digits128(da.mag), dB = Digits128(db.mag);
    bool inexact = false;
    u128 q;
    if (e >= 0)
    {
        // A * 10^e / B > 10^(dA + e - dB - 1): that many digits cannot fit.
        if (dA + e - dB - 1 >= rf.n)
            return Overflow(result, rf);
        // dA + e <= 38 keeps A * 10^e below 10^38, so the product fits in 128 bits.
        if (dA + e <= 38)
        {
            q = DivRound128(da.mag * kPow10.v[e], db.mag, inexact);
        }
        else
        {
            const U256 qq = DivRound(MulPow10(FromU128(da.mag), e), FromU128(db.mag), inexact);
            if (!Fits128(qq))
                return Overflow(result, rf);
            q = To128(qq);
        }
    }
    else
    {
        const int k = -e;
        // dB + k <= 38 keeps B * 10^k inside 128 bits.
        if (dB + k <= 38)
        {
            q = DivRound128(da.mag, db.mag * kPow10.v[k], inexact);
        }
        else
        {
            const U256 qq = DivRound(FromU128(da.mag), MulPow10(FromU128(db.mag), k), inexact);
            q = To128(qq); // A < 10^38 <= the divisor: the quotient is 0 or 1
        }
    }
    if (q >= kPow10.v[rf.n])
        return Overflow(result, rf);
    st = Q9BCD_ST_OK;
    if (inexact)
    {
        st |= Q9BCD_ST_ROUNDED;
        if (q == 0)
            st |= Q9BCD_ST_UNDERFLOW;
    }
    Store(result, rf, neg, false, q);
    return st;
}

int32_t Q9BCDIICopy(Q9BCDII* result, const Q9BCDII* source)
{
    Fmt rf;
    if (!ReadFormatOnly(result, rf))
        return Q9BCD_ST_BADVALUE;
    Dec ds;
    // A malformed source leaves NaN in a result that has a header.
    if (source == nullptr || !Load(source, ds))
    {
        StoreNaN(result, rf);
        return Q9BCD_ST_BADVALUE;
    }
    if (ds.nan)
    {
        StoreNaN(result, rf);
        return Q9BCD_ST_OK;
    }
    // Converts the source into the result's own format, with rounding or overflow.
    return Finish128(result, rf, ds.neg, ds.mag, ds.f.s);
}

int32_t Q9BCDIINeg(Q9BCDII* value)
{
    Dec d;
    if (value == nullptr || !Load(value, d))
        return Q9BCD_ST_BADVALUE;
    // Store clears the sign of zero and NaN, so negating them changes nothing.
    Store(value, d.f, !d.neg, d.nan, d.mag);
    return Q9BCD_ST_OK;
}

int32_t Q9BCDIIRound(Q9BCDII* value, int32_t digits, int32_t mode)
{
    Dec d;
    if (value == nullptr || !Load(value, d))
        return Q9BCD_ST_BADVALUE;
    // Only mode 0, half away from zero, is handled.
    if (mode != 0)
        return Q9BCD_ST_INVALID;
    if (d.nan || digits >= d.f.s || d.mag == 0)
        return Q9BCD_ST_OK;
    // Number of trailing digits of the magnitude to round away.
    const long long k = static_cast<long long>(d.f.s) - digits;
    if (k > d.f.n)
    {
        // The value is below 10^n <= 10^(k-1), less than half a unit.
        Store(value, d.f, false, false, 0);
        return Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW;
    }
    bool inexact = false;
    const u128 q = DivRound128(d.mag, kPow10.v[k], inexact);
    if (!inexact)
        return Q9BCD_ST_OK;
    // q * 10^k fits in n digits unless the rounding carried into a new digit.
    if (q > (kPow10.v[d.f.n] - 1) / kPow10.v[k])
        return Overflow(value, d.f);
    const u128 m = q * kPow10.v[k];
    Store(value, d.f, d.neg, false, m);
    return m == 0 ? (Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW) : Q9BCD_ST_ROUNDED;
}

// ---------------------------------------------------------------------------
// Conversions.

int32_t Q9BCDIIGetFromDouble(Q9BCDII* value, double d)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    if (!std::isfinite(d))
    {
        StoreNaN(value, f);
        return Q9BCD_ST_INVALID;
    }
    if (d == 0.0)
    {
        Store(value, f, false, false, 0);
        return Q9BCD_ST_OK;
    }
    const bool neg = std::signbit(d);
    const double ad = std::fabs(d);
    if (ad >= 1e39) // above every supported format (10^38 at most)
        return Overflow(value, f);
    // ad = m * 2^e exactly, with m an integer below 2^53.
    uint64_t bits;
    std::memcpy(&bits, &ad, sizeof bits);
    // The sign bit is already cleared by fabs, so the high bits are only the biased exponent.
    const int biased = static_cast<int>(bits >> 52);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e;
    if (biased == 0)
    {
        e = -1074; // subnormal
    }
    else
    {
        m |= uint64_t{1} << 52;
        // 1075 is the exponent bias 1023 plus the 52 fraction bits. Example: 1.5 gives m = 3 *
        // 2^51 and e = -52.
        e = biased - 1075;
    }
    // Scaled value x = m * 2^e * 10^S, rounded half away from zero.
    bool inexact = false;
    u128 y;
    if (e >= 0)
    {
        // m * 2^e < 2^130 here; times 10^S stays below 2^256.
        U256 x = FromU128(m);
        for (int i = 0; i < e; ++i)
            x = Shl1(x);
        x = MulPow10(x, f.s);
        if (!Fits128(x) || To128(x) >= kPow10.v[f.n])
            return Overflow(value, f);
        y = To128(x);
    }
    else
    {
        const int sh = -e;
        // Here m * 10^S stays below 2^53 * 10^19 < 2^128, and sh is at least 1. The bit just below
        // the cut is the half bit: if set, y rounds up. Example: 1.5 at S = 0 gives y = 1 and the
        // half bit set, so 2.
        if (f.s <= 19 && sh < 128)
        {
            const u128 x = static_cast<u128>(m) * static_cast<uint64_t>(kPow10.v[f.s]);
            y = x >> sh;
            const u128 rem = x - (y << sh);
            inexact = rem != 0;
            if ((rem >> (sh - 1)) & 1)
                ++y;
        }
        else
        {
            const U256 x = MulPow10(FromU128(m), f.s); // below 2^180
            // x is below 2^180, so a shift of 256 or more leaves less than half a unit; d is
            // non-zero, so the result is inexact.
            if (sh >= 256)
            {
                y = 0;
                inexact = true;
            }
            else
            {
                // Builds q = x >> sh one bit at a time, then rounds with bit sh - 1 and marks the
                // result inexact if any lower bit is set.
                U256 q{};
                for (int i = sh; i < 256; ++i)
                    if ((x.w[i / 64] >> (i % 64)) & 1)
                        q.w[(i - sh) / 64] |= uint64_t{1} << ((i - sh) % 64);
                bool roundUp = ((x.w[(sh - 1) / 64] >> ((sh - 1) % 64)) & 1) != 0;
                for (int i = 0; i < sh && !inexact; ++i)
                    inexact = ((x.w[i / 64] >> (i % 64)) & 1) != 0;
                if (roundUp)
                    q = Add(q, U256{{1, 0, 0, 0}});
                if (!Fits128(q))
                    return Overflow(value, f);
                y = To128(q);
            }
        }
        if (y >= kPow10.v[f.n])
            return Overflow(value, f);
    }
    Store(value, f, neg, false, y);
    if (!inexact)
        return Q9BCD_ST_OK;
    // A double conversion reports INEXACT, not ROUNDED.
    return y == 0 ? (Q9BCD_ST_INEXACT | Q9BCD_ST_UNDERFLOW) : Q9BCD_ST_INEXACT;
}

int32_t Q9BCDIIGetFromInt64(Q9BCDII* value, int64_t n, int32_t scale)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    // scale is the decimal scale of n. Example: n = 12345 with scale 2 stands for 123.45.
    if (scale < 0 || scale > Q9BCD_MAX_DIGITS)
        return Q9BCD_ST_INVALID;
    const bool neg = n < 0;
    // Negating as unsigned gives INT64_MIN the magnitude 2^63 without signed overflow.
    const uint64_t mag = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return Finish128(value, f, neg, mag, scale);
}

int32_t Q9BCDIIGetFromStr(Q9BCDII* value, const char* text)
{
    Fmt f;
    if (!ReadFormatOnly(value, f))
        return Q9BCD_ST_BADVALUE;
    if (text == nullptr)
        return Q9BCD_ST_INVALID;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    // NaN is read in any letter case, with only blanks around it.
    if ((p[0] == 'N' || p[0] == 'n') && (p[1] == 'A' || p[1] == 'a') && (p[2] == 'N' || p[2] == 'n'))
    {
        const char* q = p + 3;
        while (IsBlank(*q))
            ++q;
        if (*q != '\0')
            return Q9BCD_ST_INVALID;
        StoreNaN(value, f);
        return Q9BCD_ST_OK;
    }
    bool neg = false;
    if (*p == '+' || *p == '-')
    {
        neg = *p == '-';
        ++p;
    }
    // First pass: check the syntax and find the digits.
    const char* intBegin = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* intEnd = p;
    const char* fracBegin = p;
    const char* fracEnd = p;
    if (*p == '.')
    {
        fracBegin = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        fracEnd = p;
    }
    if (intBegin == intEnd && fracBegin == fracEnd)
        return Q9BCD_ST_INVALID;
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return Q9BCD_ST_INVALID;

    // Leading zeros do not count toward the precision.
    while (intBegin < intEnd && *intBegin == '0')
        ++intBegin;
    if (intEnd - intBegin > f.p)
        return Overflow(value, f);
    u128 mag = 0;
    for (const char* c = intBegin; c < intEnd; ++c)
        mag = mag * 10 + static_cast<unsigned>(*c - '0');
    const char* c = fracBegin;
    // Takes exactly s fraction digits, padding with zeros when the text has fewer.
    for (int i = 0; i < f.s; ++i)
    {
        unsigned digit = 0;
        if (c < fracEnd)
            digit = static_cast<unsigned>(*c++ - '0');
        mag = mag * 10 + digit;
    }
    int32_t st = Q9BCD_ST_OK;
    if (c < fracEnd)
    {
        // The first dropped digit decides the rounding, but the status changes only if some
        // dropped digit is non-zero, so "1.2300" into scale 2 is exact. Example: "0.125" gives 12,
        // rounded to 13; "0.001" gives 0 with ROUNDED and UNDERFLOW.
        const bool roundUp = *c >= '5';
        bool dropped = false;
        for (const char* z = c; z < fracEnd && !dropped; ++z)
            dropped = *z != '0';
        if (dropped)
        {
            st = Q9BCD_ST_ROUNDED;
            if (roundUp)
                ++mag;
            if (mag == 0)
                st |= Q9BCD_ST_UNDERFLOW;
        }
    }
    // The rounding carry can add a digit: "9.999" into p = 1, s = 2 gives 999 + 1 = 1000, which is
    // an overflow.
    if (mag >= kPow10.v[f.n])
        return Overflow(value, f);
    Store(value, f, neg, false, mag);
    return st;
}

int32_t Q9BCDII2Double(double* d, const Q9BCDII* value)
{
    Dec v;
    if (value == nullptr || !Load(value, v))
    {
        if (d != nullptr)
            *d = std::numeric_limits<double>::quiet_NaN();
        return Q9BCD_ST_BADVALUE;
    }
    if (d == nullptr)
        return Q9BCD_ST_INVALID;
    if (v.nan)
    {
        *d = std::numeric_limits<double>::quiet_NaN();
        return Q9BCD_ST_OK;
    }
    static constexpr double kPow10d[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double r;
    // Below 2^53 the magnitude is an exact double, and 10^22 is the largest power of ten a double
    // holds exactly.
    if (v.mag < (u128{1} << 53) && v.f.s <= 22)
    {
        // Both operands are exact, so one IEEE division rounds correctly.
        r = static_cast<double>(static_cast<uint64_t>(v.mag)) / kPow10d[v.f.s];
    }
    else
    {
        // Correctly rounded by the C library's decimal reader, in the "C"
        // locale like every number the system reads.
        char buf[64];
        // Builds "<digits>e-<scale>" with the scale as two digits.
        int n = MagToDigits(v.mag, buf);
        buf[n++] = 'e';
        buf[n++] = '-';
        buf[n++] = static_cast<char>('0' + v.f.s / 10);
        buf[n++] = static_cast<char>('0' + v.f.s % 10);
        buf[n] = '\0';
        r = Q9StrToD(buf, nullptr);
    }
    *d = v.neg ? -r : r;
    return Q9BCD_ST_OK;
}

// ---------------------------------------------------------------------------
// Comparison and text.

int32_t Q9BCDIICmp(const Q9BCDII* a, const Q9BCDII* b)
{
    Dec da, db;
    // Malformed and NaN values compare equal to each other and below every number.
    const bool na = a == nullptr || !Load(a, da) || da.nan;
    const bool nb = b == nullptr || !Load(b, db) || db.nan;
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    // Zero is always stored positive, so a sign difference alone decides.
    if (da.neg != db.neg)
        return da.neg ? -1 : 1;
    int c;
    const int s = da.f.s > db.f.s ? da.f.s : db.f.s;
    const int ka = s - da.f.s, kb = s - db.f.s;
    if (da.f.n + ka <= 38 && db.f.n + kb <= 38)
    {
        const u128 ma = ka ? da.mag * kPow10.v[ka] : da.mag, mb = kb ? db.mag * kPow10.v[kb] : db.mag;
        c = ma < mb ? -1 : (ma > mb ? 1 : 0);
    }
    else
    {
        c = Cmp(MulPow10(FromU128(da.mag), ka), MulPow10(FromU128(db.mag), kb));
    }
    // For two negatives the larger magnitude is the smaller value.
    return da.neg ? -c : c;
}

int32_t Q9BCDIIFormat(char* buffer, const Q9BCDII* value, int32_t digits, uint32_t flags)
{
    if (buffer == nullptr)
        return Q9BCD_ST_INVALID;
    // The buffer holds an empty text on every error that follows.
    buffer[0] = '\0';
    Dec d;
    if (value == nullptr || !Load(value, d))
        return Q9BCD_ST_BADVALUE;
    if (flags != 0 || digits < -1)
        return Q9BCD_ST_INVALID;
    if (d.nan)
    {
        std::memcpy(buffer, "NaN", 4);
        return Q9BCD_ST_OK;
    }
    const int fd = digits == -1 ? d.f.s : digits;
    if (fd > static_cast<int>(Q9BCD_FORMAT_MAX))
        return Q9BCD_ST_TOOLONG;
    u128 m = d.mag;
    int pad = 0; // zeros appended after the magnitude's digits
    // Example: 1.235 (1235, scale 3) with digits 2 gives 1235 / 10 = 123 remainder 5, rounded to
    // 124, printed as "1.24".
    if (fd < d.f.s)
    {
        bool inexact = false;
        const int k = d.f.s - fd;
        m = DivRound128(m, kPow10.v[k], inexact);
    }
    else
    {
        pad = fd - d.f.s;
    }
    char dig[48];
    const int nd = MagToDigits(m, dig);
    // A value that rounds to zero prints without a minus.
    const bool neg = d.neg && m != 0;
    // The magnitude's digits with `pad` zeros appended hold fd fraction digits.
    const int total = nd + pad;
    // Example: magnitude 5 at scale 3 gives nd = total = 1 and intDigits = 0, so "0.", two leading
    // zeros, then "5": "0.005". Zero gives nd = 0, so "0.00" at scale 2.
    const int intDigits = total > fd ? total - fd : 0;
    const size_t len =
        (neg ? 1 : 0) + static_cast<size_t>(intDigits > 0 ? intDigits : 1) + (fd > 0 ? 1 + static_cast<size_t>(fd) : 0);
    // The text and its terminator must fit in Q9BCD_FORMAT_MAX bytes.
    if (len + 1 > Q9BCD_FORMAT_MAX)
        return Q9BCD_ST_TOOLONG;
    char* out = buffer;
    if (neg)
        *out++ = '-';
    // Position i of the padded digit string of length `total`.
    auto digitAt = [&](int i) { return i < nd ? dig[i] : '0'; };
    if (intDigits == 0)
    {
        *out++ = '0';
    }
    else
    {
        for (int i = 0; i < intDigits; ++i)
            *out++ = digitAt(i);
    }
    if (fd > 0)
    {
        *out++ = '.';
        // Leading zeros of the fraction when the number has fewer digits.
        for (int i = total; i < fd; ++i)
            *out++ = '0';
        for (int i = intDigits; i < total; ++i)
            *out++ = digitAt(i);
    }
    *out = '\0';
    return Q9BCD_ST_OK;
}

// ---------------------------------------------------------------------------
// Inspection.

uint16_t Q9BCDIIGetFormat(const Q9BCDII* value)
{
    Dec d;
    if (value == nullptr || !Load(value, d))
        return 0;
    // 0 stands for a missing or malformed value.
    return Q9BCDMakeFormat(d.f.p, d.f.s);
}

bool Q9BCDIIIsNAN(const Q9BCDII* value)
{
    Dec d;
    return value != nullptr && Load(value, d) && d.nan;
}
