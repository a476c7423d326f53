#include "platform/q9tbl/Q9TblIndex.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/q9sys/Q9BCDII.h"

namespace q9tbl
{

namespace
{

template <class T>
T LoadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

int64_t LoadSigned(const uint8_t* p, uint32_t size)
{
    switch (size)
    {
    case 1:
        return LoadAs<int8_t>(p);
    case 2:
        return LoadAs<int16_t>(p);
    case 4:
        return LoadAs<int32_t>(p);
    default:
        return LoadAs<int64_t>(p);
    }
}

uint64_t LoadUnsigned(const uint8_t* p, uint32_t size)
{
    switch (size)
    {
    case 1:
        return LoadAs<uint8_t>(p);
    case 2:
        return LoadAs<uint16_t>(p);
    case 4:
        return LoadAs<uint32_t>(p);
    default:
        return LoadAs<uint64_t>(p);
    }
}

template <class T>
int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Order-keeping bits of a double: NaN lowest, -0 = +0.
uint64_t DoubleKey(double d)
{
    if (d != d)
        return 0;
    if (d == 0)
        d = 0;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
}

void PutBigEndian(uint64_t v, uint32_t size, uint8_t* out)
{
    switch (size)
    {
    case 1:
        out[0] = static_cast<uint8_t>(v);
        return;
    case 2: {
        const uint16_t b = __builtin_bswap16(static_cast<uint16_t>(v));
        std::memcpy(out, &b, 2);
        return;
    }
    case 4: {
        const uint32_t b = __builtin_bswap32(static_cast<uint32_t>(v));
        std::memcpy(out, &b, 4);
        return;
    }
    case 8: {
        const uint64_t b = __builtin_bswap64(v);
        std::memcpy(out, &b, 8);
        return;
    }
    default:
        for (uint32_t i = 0; i < size; ++i)
            out[i] = static_cast<uint8_t>(v >> (8 * (size - 1 - i)));
    }
}

// Bytes of a column in the byte form; 0 for a decimal (no byte form).
uint32_t ByteWidth(const Column& c)
{
    switch (c.type)
    {
    case FieldType::Int:
    case FieldType::UInt:
    case FieldType::Text:
    case FieldType::Bytes:
        return c.size;
    case FieldType::Double:
        return 8;
    case FieldType::DateTime:
        return 9; // the spare byte is left out
    case FieldType::Decimal:
        return 0;
    }
    return 0;
}

// Up to 8 bytes big-endian, zero-filled; a text stops at its NUL.
uint64_t BigEndianPrefix(const uint8_t* p, uint32_t size, bool text)
{
    uint64_t v = 0;
    const uint32_t n = size < 8 ? size : 8;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (text && p[i] == 0)
            break;
        v |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    }
    return v;
}

} // namespace

int CompareColumn(const Column& c, const uint8_t* a, const uint8_t* b)
{
    a += c.offset;
    b += c.offset;
    switch (c.kind)
    {
    case ColumnKind::Int1:
        return Cmp(LoadAs<int8_t>(a), LoadAs<int8_t>(b));
    case ColumnKind::Int2:
        return Cmp(LoadAs<int16_t>(a), LoadAs<int16_t>(b));
    case ColumnKind::Int4:
        return Cmp(LoadAs<int32_t>(a), LoadAs<int32_t>(b));
    case ColumnKind::Int8:
        return Cmp(LoadAs<int64_t>(a), LoadAs<int64_t>(b));
    case ColumnKind::UInt1:
        return Cmp(LoadAs<uint8_t>(a), LoadAs<uint8_t>(b));
    case ColumnKind::UInt2:
        return Cmp(LoadAs<uint16_t>(a), LoadAs<uint16_t>(b));
    case ColumnKind::UInt4:
        return Cmp(LoadAs<uint32_t>(a), LoadAs<uint32_t>(b));
    case ColumnKind::UInt8:
        return Cmp(LoadAs<uint64_t>(a), LoadAs<uint64_t>(b));
    case ColumnKind::Double:
        return Cmp(DoubleKey(LoadAs<double>(a)), DoubleKey(LoadAs<double>(b)));
    case ColumnKind::DateTime: {
        // u16 year; u8 month, day, hour, minute, second; spare; u16 ms.
        const int r = Cmp(LoadAs<uint16_t>(a), LoadAs<uint16_t>(b));
        if (r != 0)
            return r;
        for (int i = 2; i < 7; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return Cmp(LoadAs<uint16_t>(a + 8), LoadAs<uint16_t>(b + 8));
    }
    case ColumnKind::Text:
        for (uint32_t i = 0; i < c.size; ++i)
        {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
            if (a[i] == 0)
                return 0;
        }
        return 0;
    case ColumnKind::Decimal: {
        const int32_t r = Q9BCDIICmp(reinterpret_cast<const Q9BCDII*>(a), reinterpret_cast<const Q9BCDII*>(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case ColumnKind::Bytes: {
        const int r = std::memcmp(a, b, c.size);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    }
    return 0;
}

// --- RowStore -------------------------------------------------------------------

uint32_t RowStore::Alloc()
{
    uint32_t slot;
    if (!m_free.empty())
    {
        slot = m_free.back();
        m_free.pop_back();
    }
    else
    {
        if (m_used == (m_chunks.size() << kChunkBits))
        {
            // Room in the free list and the order room for every slot of the
            // new chunk as well, growing by doubling.
            const size_t slots = (m_chunks.size() + 1) << kChunkBits;
            if (m_free.capacity() < slots)
                m_free.reserve(std::max(slots, 2 * m_free.capacity()));
            if (m_order.capacity() < slots)
                m_order.reserve(std::max(slots, 2 * m_order.capacity()));
            m_chunks.reserve(m_chunks.size() + 1);
            m_chunks.push_back(
                static_cast<uint8_t*>(m_arena->Allocate(static_cast<size_t>(m_recordSize) << kChunkBits)));
        }
        slot = m_used++;
    }
    ++m_count;
    return slot;
}

// --- IndexSpec ------------------------------------------------------------------

namespace
{

ColumnKind KindOf(const Column& c)
{
    static constexpr ColumnKind kInts[] = {ColumnKind::Int1, ColumnKind::Int2, ColumnKind::Int4, ColumnKind::Int8};
    static constexpr ColumnKind kUInts[] = {ColumnKind::UInt1, ColumnKind::UInt2, ColumnKind::UInt4, ColumnKind::UInt8};
    // Integers are 1, 2, 4 or 8 bytes (the scheme builder allows no other).
    const int bySize = c.size == 1 ? 0 : c.size == 2 ? 1 : c.size == 4 ? 2 : 3;
    switch (c.type)
    {
    case FieldType::Int:
        return kInts[bySize];
    case FieldType::UInt:
        return kUInts[bySize];
    case FieldType::Double:
        return ColumnKind::Double;
    case FieldType::DateTime:
        return ColumnKind::DateTime;
    case FieldType::Text:
        return ColumnKind::Text;
    case FieldType::Decimal:
        return ColumnKind::Decimal;
    case FieldType::Bytes:
        break;
    }
    return ColumnKind::Bytes;
}

} // namespace

void IndexSpec::Compile()
{
    anyDesc = false;
    keyBytes = 0;
    byteKey = true;
    for (Column& c : columns)
    {
        c.kind = KindOf(c);
        c.width = ByteWidth(c);
        anyDesc = anyDesc || c.desc;
        if (c.width == 0)
            byteKey = false;
        keyBytes += c.width;
    }
    if (keyBytes > kMaxInline)
        byteKey = false;
    wordKey = columns.size() == 1 && columns[0].kind == ColumnKind::Int8 && !columns[0].desc;
    const Column& first = columns[0];
    prefixExact = first.type == FieldType::Int || first.type == FieldType::UInt || first.type == FieldType::Double ||
                  ((first.type == FieldType::Text || first.type == FieldType::Bytes) && first.size <= 8);
}

uint32_t IndexSpec::Encode(const uint8_t* record, uint32_t count, uint8_t* out) const
{
    uint32_t n = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const Column& c = columns[k];
        const uint8_t* p = record + c.offset;
        uint8_t* o = out + n;
        // Signed integers: big-endian with the sign bit flipped.
        switch (c.kind)
        {
        case ColumnKind::Int1:
            o[0] = static_cast<uint8_t>(p[0] ^ 0x80);
            break;
        case ColumnKind::Int2: {
            const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(LoadAs<uint16_t>(p) ^ 0x8000u));
            std::memcpy(o, &v, 2);
            break;
        }
        case ColumnKind::Int4: {
            const uint32_t v = __builtin_bswap32(LoadAs<uint32_t>(p) ^ 0x80000000u);
            std::memcpy(o, &v, 4);
            break;
        }
        case ColumnKind::Int8: {
            const uint64_t v = __builtin_bswap64(LoadAs<uint64_t>(p) ^ (uint64_t{1} << 63));
            std::memcpy(o, &v, 8);
            break;
        }
        case ColumnKind::UInt1:
            o[0] = p[0];
            break;
        case ColumnKind::UInt2: {
            const uint16_t v = __builtin_bswap16(LoadAs<uint16_t>(p));
            std::memcpy(o, &v, 2);
            break;
        }
        case ColumnKind::UInt4: {
            const uint32_t v = __builtin_bswap32(LoadAs<uint32_t>(p));
            std::memcpy(o, &v, 4);
            break;
        }
        case ColumnKind::UInt8: {
            const uint64_t v = __builtin_bswap64(LoadAs<uint64_t>(p));
            std::memcpy(o, &v, 8);
            break;
        }
        case ColumnKind::Double:
            PutBigEndian(DoubleKey(LoadAs<double>(p)), 8, o);
            break;
        case ColumnKind::DateTime:
            PutBigEndian(LoadAs<uint16_t>(p), 2, o);
            std::memcpy(o + 2, p + 2, 5);
            PutBigEndian(LoadAs<uint16_t>(p + 8), 2, o + 7);
            break;
        case ColumnKind::Text: {
            // Bytes up to the NUL, zeros after: memcmp then orders as the text.
            const void* nul = std::memchr(p, 0, c.size);
            const uint32_t len = nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) : c.size;
            std::memcpy(o, p, len);
            std::memset(o + len, 0, c.size - len);
            break;
        }
        case ColumnKind::Bytes:
            std::memcpy(o, p, c.size);
            break;
        case ColumnKind::Decimal:
            return n; // no byte form (not reached for byte-key indexes)
        }
        if (c.desc)
            for (uint32_t i = 0; i < c.width; ++i)
                o[i] = static_cast<uint8_t>(~o[i]);
        n += c.width;
    }
    return n;
}

uint64_t IndexSpec::Prefix(const uint8_t* record) const
{
    const Column& c = columns[0];
    const uint8_t* p = record + c.offset;
    uint64_t v = 0;
    switch (c.type)
    {
    case FieldType::Int:
        v = static_cast<uint64_t>(LoadSigned(p, c.size)) ^ (uint64_t{1} << 63);
        break;
    case FieldType::UInt:
        v = LoadUnsigned(p, c.size);
        break;
    case FieldType::Double:
        v = DoubleKey(LoadAs<double>(p));
        break;
    case FieldType::DateTime:
        v = static_cast<uint64_t>(LoadAs<uint16_t>(p)) << 48 | static_cast<uint64_t>(p[2]) << 40 |
            static_cast<uint64_t>(p[3]) << 32 | static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
            static_cast<uint64_t>(p[6]) << 8 | (LoadAs<uint16_t>(p + 8) >> 8);
        break;
    case FieldType::Text:
        v = BigEndianPrefix(p, c.size, true);
        break;
    case FieldType::Bytes:
        v = BigEndianPrefix(p, c.size, false);
        break;
    case FieldType::Decimal:
        v = 0; // decided by the full comparison
        break;
    }
    return c.desc ? ~v : v;
}

int IndexSpec::CompareRecords(const uint8_t* a, const uint8_t* b, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Column& c = columns[i];
        const int r = CompareColumn(c, a, b);
        if (r != 0)
            return c.desc ? -r : r;
    }
    return 0;
}

int IndexSpec::CompareValues(const uint8_t* a, const uint8_t* b) const
{
    for (const Column& c : columns)
    {
        const int r = CompareColumn(c, a, b);
        if (r != 0)
            return r;
    }
    return 0;
}

bool IndexSpec::SameValues(const uint8_t* a, const uint8_t* b) const
{
    // Equal bytes are equal values; unequal bytes may still be (text after
    // its end, -0 and +0, decimals in two formats): those columns compare.
    for (const Column& c : columns)
    {
        const uint8_t* x = a + c.offset;
        const uint8_t* y = b + c.offset;
        bool same;
        switch (c.size)
        {
        case 1:
            same = *x == *y;
            break;
        case 4:
            same = LoadAs<uint32_t>(x) == LoadAs<uint32_t>(y);
            break;
        case 8:
            same = LoadAs<uint64_t>(x) == LoadAs<uint64_t>(y);
            break;
        default:
            same = std::memcmp(x, y, c.size) == 0;
            break;
        }
        if (!same && CompareColumn(c, a, b) != 0)
            return false;
    }
    return true;
}

// --- BTreeIndex -----------------------------------------------------------------

struct BTreeIndex::Inner : BTreeIndex::Node
{
};

struct BTreeIndex::Key
{
    uint8_t bytes[IndexSpec::kMaxInline];
    uint32_t length;
    int tie;
    bool byReplId;
    int64_t replId;
};

namespace
{
constexpr size_t kLeafHeader = kBTreeNodeHeader;
constexpr uint32_t kNodeBytes = 1024;
// Leaves from the right end that an erase looks at before it descends.
constexpr int kTailLeaves = 4;
} // namespace

BTreeIndex::BTreeIndex(const IndexSpec* spec, const RowStore* store, Arena* arena)
    : m_spec(spec), m_store(store), m_arena(arena), m_keyBytes(spec->keyBytes), m_entryBytes(spec->keyBytes + 12)
{
    m_wordAppend = spec->wordKey && spec->unique;
    m_wordMove = m_wordAppend && spec->leafHints;
    m_leafCap = kNodeBytes / m_entryBytes;
    if (m_leafCap < 8)
        m_leafCap = 8;
    m_innerCap = kNodeBytes / (m_entryBytes + 8);
    if (m_innerCap < 8)
        m_innerCap = 8;
    // Room for one entry (child) more than the capacity: a node splits after
    // it overflows.
    m_leafPool.nodeBytes = (kLeafHeader + static_cast<size_t>(m_leafCap + 1) * m_entryBytes + 7) / 8 * 8;
    m_innerPool.nodeBytes =
        (kLeafHeader + sizeof(Node*) * (m_innerCap + 1) + static_cast<size_t>(m_innerCap) * m_entryBytes + 7) / 8 * 8;
    Leaf* root = NewLeaf();
    m_root = root;
    m_first = m_last = root;
}

// The arena releases the nodes with the table's contents. A freed node is
// chained through the bytes after its Node header (a leaf's prev) and keeps
// a count of 0, so a leaf hint that reaches it finds nothing there.
namespace
{
constexpr size_t kFreeLink = sizeof(BTreeIndex::Leaf) - 2 * sizeof(void*);
}

void* BTreeIndex::Allocate(NodePool& pool)
{
    if (pool.free == nullptr)
        return m_arena->Allocate(pool.nodeBytes);
    void* n = pool.free;
    std::memcpy(&pool.free, static_cast<uint8_t*>(n) + kFreeLink, sizeof(void*));
    --pool.count;
    return n;
}

void BTreeIndex::Free(Node* n)
{
    NodePool& pool = n->leaf ? m_leafPool : m_innerPool;
    n->count = 0;
    std::memcpy(reinterpret_cast<uint8_t*>(n) + kFreeLink, &pool.free, sizeof(void*));
    pool.free = n;
    ++pool.count;
}

BTreeIndex::Leaf* BTreeIndex::NewLeaf()
{
    Leaf* l = static_cast<Leaf*>(Allocate(m_leafPool));
    l->count = 0;
    l->leaf = true;
    l->run = 0;
    l->last = 0;
    l->prev = l->next = nullptr;
    return l;
}

BTreeIndex::Inner* BTreeIndex::NewInner()
{
    Inner* n = static_cast<Inner*>(Allocate(m_innerPool));
    n->count = 0;
    n->leaf = false;
    n->run = 0;
    n->last = 0;
    return n;
}

inline uint8_t* BTreeIndex::Entry(Node* n, uint32_t i) const
{
    return reinterpret_cast<uint8_t*>(n) + kLeafHeader + static_cast<size_t>(i) * m_entryBytes;
}

inline const uint8_t* BTreeIndex::Entry(const Node* n, uint32_t i) const
{
    return reinterpret_cast<const uint8_t*>(n) + kLeafHeader + static_cast<size_t>(i) * m_entryBytes;
}

inline BTreeIndex::Node** BTreeIndex::Children(Inner* n) const
{
    return reinterpret_cast<Node**>(reinterpret_cast<uint8_t*>(n) + kLeafHeader);
}

inline BTreeIndex::Node* const* BTreeIndex::Children(const Inner* n) const
{
    return reinterpret_cast<Node* const*>(reinterpret_cast<const uint8_t*>(n) + kLeafHeader);
}

inline uint8_t* BTreeIndex::Sep(Inner* n, uint32_t i) const
{
    return reinterpret_cast<uint8_t*>(n) + kLeafHeader + sizeof(Node*) * (m_innerCap + 1) +
           static_cast<size_t>(i) * m_entryBytes;
}

inline const uint8_t* BTreeIndex::Sep(const Inner* n, uint32_t i) const
{
    return reinterpret_cast<const uint8_t*>(n) + kLeafHeader + sizeof(Node*) * (m_innerCap + 1) +
           static_cast<size_t>(i) * m_entryBytes;
}

void BTreeIndex::MakeKey(const uint8_t* record, uint32_t columns, int tie, bool byReplId, Key* key) const
{
    key->length = m_spec->Encode(record, columns, key->bytes);
    key->tie = tie;
    key->byReplId = byReplId;
    key->replId = ReplIdOf(record);
}

inline int BTreeIndex::Compare(const uint8_t* entry, const Key& key) const
{
    const int c = CompareBytes(entry, key.bytes, key.length);
    if (c != 0)
        return c;
    if (key.byReplId)
        return Cmp(LoadAs<int64_t>(entry + m_keyBytes), key.replId);
    return -key.tie;
}

template <bool Strict, class Get>
uint32_t BTreeIndex::Search(Get get, uint32_t n, const Key& key) const
{
    uint32_t lo = 0;
    uint32_t hi = n;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        const int c = Compare(get(mid), key);
        if (Strict ? c <= 0 : c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

BTreeIndex::Pos BTreeIndex::Normalize(Leaf* leaf, uint32_t i) const
{
    if (i == leaf->count && leaf->next != nullptr)
        return Pos{leaf->next, 0};
    return Pos{leaf, i};
}

BTreeIndex::Pos BTreeIndex::End() const
{
    return Pos{m_last, m_last->count};
}

template <bool Strict, bool KeepPath>
BTreeIndex::Leaf* BTreeIndex::Descend(const Key& key, Inner** path, uint32_t* pathIdx, int* depth) const
{
    Node* n = m_root;
    while (!n->leaf)
    {
        Inner* in = static_cast<Inner*>(n);
        const uint32_t j = Search<Strict>([&](uint32_t i) { return Sep(in, i); }, in->count - 1, key);
        if constexpr (KeepPath)
        {
            path[*depth] = in;
            pathIdx[*depth] = j;
            ++*depth;
        }
        n = Children(in)[j];
    }
    return static_cast<Leaf*>(n);
}

BTreeIndex::Pos BTreeIndex::LowerBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const
{
    Key key;
    MakeKey(record, columns, tie, byReplId, &key);
    Leaf* leaf = Descend<false, false>(key, nullptr, nullptr, nullptr);
    return Normalize(leaf, Search<false>([&](uint32_t i) { return Entry(leaf, i); }, leaf->count, key));
}

BTreeIndex::Pos BTreeIndex::UpperBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const
{
    Key key;
    MakeKey(record, columns, tie, byReplId, &key);
    Leaf* leaf = Descend<true, false>(key, nullptr, nullptr, nullptr);
    return Normalize(leaf, Search<true>([&](uint32_t i) { return Entry(leaf, i); }, leaf->count, key));
}

void BTreeIndex::Prev(Pos& p) const
{
    if (p.i > 0)
    {
        --p.i;
    }
    else
    {
        p.leaf = p.leaf->prev;
        p.i = p.leaf->count - 1;
    }
}

void BTreeIndex::MakeLimit(const uint8_t* record, uint32_t columns, Limit* limit) const
{
    limit->open = record == nullptr;
    limit->length = record != nullptr ? m_spec->Encode(record, columns, limit->bytes) : 0;
}

bool BTreeIndex::Insert(uint32_t slot)
{
    const uint8_t* row = m_store->Row(slot);
    if (m_wordAppend && !m_hashed && AppendWord(slot, row))
        return true;
    Key key;
    MakeKey(row, m_spec->ColumnCount(), 0, !m_spec->unique, &key);
    // Room in the hash and the hints first, so a failure changes nothing.
    if (m_hashed)
        m_hash.Reserve(m_hash.Size() + 1);
    if (m_spec->leafHints)
        ReserveHint(slot);
    if (!InsertKey(key, slot))
        return false;
    if (m_hashed)
        HashInserted(key, slot, row);
    return true;
}

void BTreeIndex::StockForInsert()
{
    if (m_hashed)
        m_hash.Reserve(m_hash.Size() + 1);
    // A split of the leaf takes a leaf, and each inner node above it that
    // overflows in turn takes another, up to a new root: one inner node
    // more than the levels. They come from the arena (NewLeaf and NewInner
    // would take them off the chains).
    auto stock = [&](NodePool& pool, bool leaf) {
        Node* n = static_cast<Node*>(m_arena->Allocate(pool.nodeBytes));
        n->leaf = leaf;
        Free(n);
    };
    if (m_leafPool.count == 0)
        stock(m_leafPool, true);
    while (m_innerPool.count < m_levels + size_t{1})
        stock(m_innerPool, false);
}

void BTreeIndex::HashInserted(const Key& key, uint32_t slot, const uint8_t* row)
{
    // The entry becomes its key's first when the key is new or its id is
    // below that of the first one (entries of one key go by id).
    const uint32_t hash = KeyHash::Of(key.bytes, m_keyBytes);
    const size_t cell = m_hash.FindCell(hash, [&](uint32_t s) { return SameKey(s, row); });
    if (cell == KeyHash::kNoCell)
        m_hash.Insert(hash, slot);
    else if (ReplIdOf(row) < ReplIdOf(m_store->Row(m_hash.SlotAt(cell))))
        m_hash.SetSlotAt(cell, slot);
}

void BTreeIndex::Erase(uint32_t slot)
{
    const uint8_t* row = m_store->Row(slot);
    if (m_wordMove && EraseWord(slot, row))
        return;
    Key key;
    MakeKey(row, m_spec->ColumnCount(), 0, !m_spec->unique, &key);
    // The hinted leaf holds the entry; its leaf is searched alone (a leaf
    // left empty goes through EraseKey, which unlinks it).
    Leaf* hinted = m_spec->leafHints ? HintAt(slot) : nullptr;
    const bool erased = (hinted != nullptr && EraseInLeaf(hinted, key)) || EraseKey(key);
    if (!erased || !m_hashed)
        return;
    const size_t cell = m_hash.FindCell(KeyHash::Of(key.bytes, m_keyBytes), [&](uint32_t s) { return s == slot; });
    if (cell == KeyHash::kNoCell)
        return; // not its key's first entry
    // The key's next entry, if any, is first now.
    if (!m_spec->unique)
    {
        const Pos pos = LowerBound(row, m_spec->ColumnCount(), -1, false);
        if (pos != End() && SameKey(Slot(pos), row))
        {
            m_hash.SetSlotAt(cell, Slot(pos));
            return;
        }
    }
    m_hash.EraseAt(cell);
}

void BTreeIndex::InsertForUndo(uint32_t slot)
{
    if (m_stale)
        return;
    const uint8_t* row = m_store->Row(slot);
    if (m_spec->leafHints && !HasHintPage(slot))
    {
        m_stale = true;
        return;
    }
    if (m_wordAppend && !m_hashed && AppendWord(slot, row))
        return;
    if (m_hashed && !m_hash.HasRoom(m_hash.Size() + 1))
        DropHash();
    Key key;
    MakeKey(row, m_spec->ColumnCount(), 0, !m_spec->unique, &key);
    bool noRoom = false;
    if (!InsertKey(key, slot, true, &noRoom))
    {
        // Out of room (a key taken cannot come back from an undo).
        m_stale = m_stale || noRoom;
        return;
    }
    if (m_hashed)
        HashInserted(key, slot, row);
}

void BTreeIndex::DropHash() const
{
    m_hash.Reset();
    m_hashed = false;
    m_wordMove = m_wordAppend && m_spec->leafHints;
}

void BTreeIndex::FreeTree(Node* n)
{
    if (!n->leaf)
    {
        Inner* in = static_cast<Inner*>(n);
        const uint32_t count = in->count;
        for (uint32_t i = 0; i < count; ++i)
            FreeTree(Children(in)[i]);
    }
    Free(n);
}

void BTreeIndex::Rebuild(const std::vector<uint32_t>& slots)
{
    // Every node goes to the free chains first; the new tree takes them
    // back. (Should the chains fall short, which the sizes above rule out,
    // the arena gives more.)
    FreeTree(m_root);
    const size_t n = slots.size();
    // Full leaves, left to right; the entries' hints follow them.
    Leaf* prev = nullptr;
    size_t leaves = 0;
    size_t at = 0;
    do
    {
        Leaf* leaf = NewLeaf();
        ++leaves;
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(m_leafCap, n - at));
        for (uint32_t i = 0; i < count; ++i, ++at)
        {
            Key key;
            const uint32_t slot = slots[at];
            MakeKey(m_store->Row(slot), m_spec->ColumnCount(), 0, false, &key);
            uint8_t* e = Entry(leaf, i);
            std::memcpy(e, key.bytes, m_keyBytes);
            std::memcpy(e + m_keyBytes, &key.replId, 8);
            std::memcpy(e + m_keyBytes + 8, &slot, 4);
        }
        leaf->count = count;
        leaf->prev = prev;
        if (prev != nullptr)
            prev->next = leaf;
        else
            m_first = leaf;
        if (m_spec->leafHints)
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t slot = slots[at - count + i];
                ReserveHint(slot); // there: the row's entry had its hint
                HintOf(slot) = leaf;
            }
        prev = leaf;
    } while (at < n);
    m_last = prev;

    // The inner levels, bottom up: the nodes of a level are chained through
    // their free links while the level above takes them as children, as
    // evenly as they go.
    auto linkOf = [](Node* node) { return reinterpret_cast<uint8_t*>(node) + kFreeLink; };
    auto nextOf = [&](Node* node) -> Node* {
        if (node->leaf)
            return static_cast<Leaf*>(node)->next;
        Node* next;
        std::memcpy(&next, linkOf(node), sizeof(next));
        return next;
    };
    // The first entry under a node: its leftmost leaf's.
    auto firstEntry = [&](Node* node) {
        while (!node->leaf)
            node = Children(static_cast<Inner*>(node))[0];
        return Entry(node, 0);
    };
    Node* level = m_first;
    size_t count = leaves;
    m_levels = 0;
    while (count > 1)
    {
        ++m_levels;
        const size_t parents = (count + m_innerCap - 1) / m_innerCap;
        Node* child = level;
        Node* firstParent = nullptr;
        Node* lastParent = nullptr;
        for (size_t p = 0; p < parents; ++p)
        {
            Inner* in = NewInner();
            const uint32_t take = static_cast<uint32_t>(count / parents + (p < count % parents ? 1 : 0));
            for (uint32_t c = 0; c < take; ++c)
            {
                Children(in)[c] = child;
                if (c > 0)
                    std::memcpy(Sep(in, c - 1), firstEntry(child), m_entryBytes);
                child = nextOf(child);
            }
            in->count = take;
            Node* none = nullptr;
            std::memcpy(linkOf(in), &none, sizeof(none));
            if (lastParent != nullptr)
                std::memcpy(linkOf(lastParent), &in, sizeof(Node*));
            else
                firstParent = in;
            lastParent = in;
        }
        level = firstParent;
        count = parents;
    }
    m_root = level;

    if (m_hashed)
    {
        // The first entry of every key, while the hash has room for them.
        m_hash.Reset();
        size_t keys = 0;
        const uint8_t* before = nullptr;
        for (const Leaf* l = m_first; l != nullptr; l = l->next)
            for (uint32_t i = 0; i < l->count; ++i)
            {
                const uint8_t* e = Entry(l, i);
                keys += before == nullptr || std::memcmp(before, e, m_keyBytes) != 0;
                before = e;
            }
        if (!m_hash.HasRoom(keys))
        {
            DropHash();
        }
        else
        {
            before = nullptr;
            for (const Leaf* l = m_first; l != nullptr; l = l->next)
                for (uint32_t i = 0; i < l->count; ++i)
                {
                    const uint8_t* e = Entry(l, i);
                    if (before == nullptr || std::memcmp(before, e, m_keyBytes) != 0)
                        m_hash.Insert(KeyHash::Of(e, m_keyBytes), LoadAs<uint32_t>(e + m_keyBytes + 8));
                    before = e;
                }
        }
    }
    m_stale = false;
}

bool BTreeIndex::SameKey(uint32_t slot, const uint8_t* record) const
{
    return m_spec->CompareRecords(m_store->Row(slot), record, m_spec->ColumnCount()) == 0;
}

int32_t BTreeIndex::FindEqual(const uint8_t* record) const
{
    if (!m_hashed && !BuildHash())
    {
        const Pos pos = LowerBound(record, m_spec->ColumnCount(), -1, false);
        if (pos == End())
            return -1;
        const uint32_t slot = Slot(pos);
        return SameKey(slot, record) ? static_cast<int32_t>(slot) : -1;
    }
    uint8_t bytes[IndexSpec::kMaxInline];
    m_spec->Encode(record, m_spec->ColumnCount(), bytes);
    const uint32_t slot = m_hash.Find(KeyHash::Of(bytes, m_keyBytes), [&](uint32_t s) { return SameKey(s, record); });
    return slot == KeyHash::kNone ? -1 : static_cast<int32_t>(slot);
}

bool BTreeIndex::BuildHash() const
{
    // The entries of one key lie together, by id: the first of each run,
    // counted first so the hash takes room for the keys alone.
    auto eachFirst = [&](auto f) {
        const uint8_t* before = nullptr;
        for (const Leaf* l = m_first; l != nullptr; l = l->next)
            for (uint32_t i = 0; i < l->count; ++i)
            {
                const uint8_t* e = Entry(l, i);
                if (before == nullptr || std::memcmp(before, e, m_keyBytes) != 0)
                    f(e);
                before = e;
            }
    };
    size_t keys = 0;
    eachFirst([&](const uint8_t*) { ++keys; });
    try
    {
        m_hash.Reserve(keys);
    }
    catch (const std::bad_alloc&)
    {
        m_hash.Clear();
        return false;
    }
    eachFirst(
        [&](const uint8_t* e) { m_hash.Insert(KeyHash::Of(e, m_keyBytes), LoadAs<uint32_t>(e + m_keyBytes + 8)); });
    m_hashed = true;
    m_wordMove = false;
    return true;
}

void BTreeIndex::AddHintPage(size_t page)
{
    if (page >= m_hintPages.size())
        m_hintPages.resize(page + 1, nullptr);
    if (m_hintPages[page] == nullptr)
    {
        Leaf** hints = static_cast<Leaf**>(m_arena->Allocate(sizeof(Leaf*) * kHintPage));
        std::fill(hints, hints + kHintPage, nullptr);
        m_hintPages[page] = hints;
    }
}

inline void BTreeIndex::NoteRun(Leaf* leaf, uint32_t p, uint32_t count)
{
    if (count > 0 && p == leaf->last + 1u)
        leaf->run = static_cast<int8_t>(leaf->run > 0 ? (leaf->run < 100 ? leaf->run + 1 : 100) : 1);
    else if (count > 0 && p == leaf->last)
        leaf->run = static_cast<int8_t>(leaf->run < 0 ? (leaf->run > -100 ? leaf->run - 1 : -100) : -1);
    else
        leaf->run = 0;
    leaf->last = static_cast<uint16_t>(p);
}

namespace
{
// The order-keeping value of a word key: that of its byte form.
inline uint64_t WordOf(int64_t key)
{
    return static_cast<uint64_t>(key) ^ (uint64_t{1} << 63);
}

inline uint64_t WordOfRow(const uint8_t* row, uint32_t offset)
{
    return WordOf(LoadAs<int64_t>(row + offset));
}
} // namespace

inline uint32_t BTreeIndex::FindWord(const Leaf* leaf, uint64_t k) const
{
    // The keys of a leaf are unique here: the last entry not above k, found
    // by halving the stretch that holds it without a branch on the keys.
    const uint32_t count = leaf->count;
    if (count == 0)
        return 0;
    const uint8_t* base = Entry(leaf, 0);
    const size_t step = m_entryBytes;
    auto at = [&](uint32_t i) { return __builtin_bswap64(LoadAs<uint64_t>(base + i * step)); };
    uint32_t lo = 0;
    uint32_t len = count;
    while (len > 1)
    {
        const uint32_t half = len / 2;
        lo = at(lo + half) <= k ? lo + half : lo;
        len -= half;
    }
    return at(lo) == k ? lo : count;
}

inline void BTreeIndex::RemoveEntry(Leaf* leaf, uint32_t p)
{
    uint8_t* at = Entry(leaf, p);
    std::memmove(at, at + m_entryBytes, static_cast<size_t>(leaf->count - p - 1) * m_entryBytes);
    --leaf->count;
}

inline void BTreeIndex::PutLast(uint64_t bytes, int64_t replId, uint32_t slot)
{
    Leaf* last = m_last;
    const uint32_t n = last->count;
    uint8_t* e = Entry(last, n);
    std::memcpy(e, &bytes, 8);
    std::memcpy(e + 8, &replId, 8);
    std::memcpy(e + 16, &slot, 4);
    NoteRun(last, n, n);
    last->count = n + 1;
    if (m_spec->leafHints)
        HintOf(slot) = last;
}

inline void BTreeIndex::TakeLastPlace(Leaf* leaf, uint32_t p, uint64_t bytes)
{
    const uint32_t count = leaf->count;
    uint8_t* at = Entry(leaf, p);
    uint8_t* end = Entry(leaf, count - 1);
    if (at != end)
    {
        uint8_t tail[12];
        std::memcpy(tail, at + 8, 12);
        std::memmove(at, at + m_entryBytes, static_cast<size_t>(count - 1 - p) * m_entryBytes);
        std::memcpy(end + 8, tail, 12);
    }
    std::memcpy(end, &bytes, 8);
    NoteRun(leaf, count - 1, count - 1);
}

bool BTreeIndex::AppendWord(uint32_t slot, const uint8_t* row)
{
    Leaf* leaf = m_last;
    const uint32_t n = leaf->count;
    if (n >= m_leafCap)
        return false; // the last leaf splits: the general insert
    const uint64_t w = WordOfRow(row, m_spec->columns[0].offset);
    if (n > 0 && __builtin_bswap64(LoadAs<uint64_t>(Entry(leaf, n - 1))) >= w)
        return false; // not after every entry, or taken
    if (m_spec->leafHints)
        ReserveHint(slot);
    PutLast(__builtin_bswap64(w), ReplIdOf(row), slot);
    return true;
}

bool BTreeIndex::EraseWord(uint32_t slot, const uint8_t* row)
{
    Leaf* leaf = HintAt(slot);
    if (leaf == nullptr)
        return false;
    const uint32_t count = leaf->count;
    if (count < 2)
        return false; // the leaf goes (or is gone): the general erase
    const uint32_t p = FindWord(leaf, WordOfRow(row, m_spec->columns[0].offset));
    if (p == count || LoadAs<uint32_t>(Entry(leaf, p) + 16) != slot)
        return false;
    RemoveEntry(leaf, p);
    return true;
}

bool BTreeIndex::MoveWordToEnd(uint32_t slot, int64_t from, int64_t to)
{
    if (!m_wordMove)
        return false;
    Leaf* leaf = HintAt(slot);
    if (leaf == nullptr)
        return false;
    Leaf* last = m_last;
    if (leaf == last)
    {
        // A row stamped again and again: rows stamped one after another hold
        // the last revisions in a run without gaps at the end of the last
        // leaf, so when nothing came between, its entry stands where the
        // distance of its revision from the last one puts it. Found there,
        // it takes the last place with its new word.
        const uint32_t count = leaf->count;
        if (count < 2)
            return false; // the leaf goes (or is gone): the general erase
        uint8_t* end = Entry(leaf, count - 1);
        const uint64_t fromWord = WordOf(from);
        const uint64_t w = WordOf(to);
        const uint64_t lastWord = __builtin_bswap64(LoadAs<uint64_t>(end));
        const uint64_t back = lastWord - fromWord;
        if (lastWord < w && fromWord <= lastWord && back < count)
        {
            const uint8_t* at = end - back * m_entryBytes;
            if (__builtin_bswap64(LoadAs<uint64_t>(at)) == fromWord && LoadAs<uint32_t>(at + 16) == slot)
            {
                TakeLastPlace(leaf, count - 1 - static_cast<uint32_t>(back), __builtin_bswap64(w));
                return true;
            }
        }
    }
    return MoveWordInTree(leaf, slot, from, to);
}

bool BTreeIndex::MoveWordInTree(Leaf* leaf, uint32_t slot, int64_t from, int64_t to)
{
    const uint32_t count = leaf->count;
    if (count < 2)
        return false; // the leaf goes (or is gone): the general erase
    Leaf* last = m_last;
    const uint32_t n = last->count;
    const uint64_t w = WordOf(to);
    // Above every entry (then also above those left after the erase), with
    // room in the last leaf once the entry has left its own.
    if (n == 0)
        return false;
    const uint64_t lastWord = __builtin_bswap64(LoadAs<uint64_t>(Entry(last, n - 1)));
    if (lastWord >= w)
        return false;
    if (leaf != last && n >= m_leafCap)
        return false;
    // In the last leaf the place a run of revisions predicts was looked at
    // already (MoveWordToEnd): the leaf is searched.
    const uint32_t p = FindWord(leaf, WordOf(from));
    if (p == count || LoadAs<uint32_t>(Entry(leaf, p) + 16) != slot)
        return false;
    const uint64_t bytes = __builtin_bswap64(w);
    if (leaf == last)
    {
        // Within the last leaf (a row stamped again and again).
        TakeLastPlace(leaf, p, bytes);
        return true;
    }
    const int64_t replId = LoadAs<int64_t>(Entry(leaf, p) + 8);
    RemoveEntry(leaf, p);
    // As AppendWord: the hint page of the slot is there (its hint was).
    PutLast(bytes, replId, slot);
    return true;
}

void BTreeIndex::NoteLeaf(Leaf* leaf, uint32_t from)
{
    for (uint32_t i = from; i < leaf->count; ++i)
        HintOf(LoadAs<uint32_t>(Entry(leaf, i) + m_keyBytes + 8)) = leaf;
}

bool BTreeIndex::EraseInLeaf(Leaf* leaf, const Key& key)
{
    const uint32_t count = leaf->count;
    if (count < 2)
        return false;
    uint32_t p;
    if (m_keyBytes == 8 && key.length == 8 && !key.byReplId && key.tie == 0)
    {
        // An eight-byte key (a revision, an id) alone: its entries compare
        // as big-endian words.
        p = FindWord(leaf, __builtin_bswap64(LoadAs<uint64_t>(key.bytes)));
        if (p == count)
            return false;
    }
    else
    {
        if (Compare(Entry(leaf, 0), key) > 0 || Compare(Entry(leaf, count - 1), key) < 0)
            return false;
        p = Search<false>([&](uint32_t i) { return Entry(leaf, i); }, count, key);
        if (p == count || Compare(Entry(leaf, p), key) != 0)
            return false;
    }
    RemoveEntry(leaf, p);
    return true;
}

bool BTreeIndex::InsertKey(const Key& key, uint32_t slot, bool spareOnly, bool* noRoom)
{
    Inner* path[64];
    uint32_t pathIdx[64];
    int depth = 0;
    Leaf* leaf;
    uint32_t p;
    if (m_last->count < m_leafCap && (m_last->count == 0 || Compare(Entry(m_last, m_last->count - 1), key) < 0))
    {
        // After every entry (new ids, revisions, groups), with room in the
        // last leaf: the descent would end there, at its end (an empty last
        // leaf is the root of an empty tree).
        leaf = m_last;
        p = m_last->count;
    }
    else
    {
        // Descend to the leaf the entry belongs in, keeping the path.
        leaf = Descend<true, true>(key, path, pathIdx, &depth);
        p = Search<true>([&](uint32_t i) { return Entry(leaf, i); }, leaf->count, key);
        if (p > 0 && Compare(Entry(leaf, p - 1), key) == 0)
            return false; // a unique key taken (or the same row twice)
    }

    // Allocate what a split needs first, so a failure changes nothing.
    int splits = 0;
    if (leaf->count == m_leafCap)
    {
        splits = 1;
        for (int d = depth - 1; d >= 0 && path[d]->count == m_innerCap; --d)
            ++splits;
    }
    Node* spare[66];
    int spares = 0;
    if (spareOnly && splits > 0 &&
        (m_leafPool.count < 1 || m_innerPool.count < static_cast<size_t>(splits - 1 + (splits > depth ? 1 : 0))))
    {
        *noRoom = true;
        return false;
    }
    if (splits > 0)
    {
        try
        {
            spare[spares++] = NewLeaf();
            for (int s = 1; s < splits; ++s)
                spare[spares++] = NewInner();
            if (splits > depth)
                spare[spares++] = NewInner(); // a new root
        }
        catch (...)
        {
            for (int s = 0; s < spares; ++s)
                Free(spare[s]);
            throw;
        }
    }

    uint8_t* at = Entry(leaf, p);
    std::memmove(at + m_entryBytes, at, static_cast<size_t>(leaf->count - p) * m_entryBytes);
    std::memcpy(at, key.bytes, m_keyBytes);
    std::memcpy(at + m_keyBytes, &key.replId, 8);
    std::memcpy(at + m_keyBytes + 8, &slot, 4);
    NoteRun(leaf, p, leaf->count);
    ++leaf->count;
    if (m_spec->leafHints)
        HintOf(slot) = leaf;
    if (leaf->count <= m_leafCap)
        return true;

    // Split the leaf, then every inner node that overflows on the way up.
    size_t next = 0;
    Leaf* right = static_cast<Leaf*>(spare[next++]);
    // Appending at the right end (ascending ids, revisions, ...) leaves the
    // left leaf full. Inserts that keep going in one after another (rows
    // added to the end of each group of equal keys, in replID order), or one
    // before another (descending keys), split where they go in, so the full
    // part stays full and later inserts go on in the other; otherwise the
    // halves are even.
    uint32_t keep = leaf->count / 2;
    if (p == m_leafCap && leaf->next == nullptr)
        keep = m_leafCap;
    else if (leaf->run >= 2)
        keep = p + 1 < m_leafCap ? p + 1 : m_leafCap;
    else if (leaf->run <= -2)
        keep = p > 1 ? p : 1;
    right->count = leaf->count - keep;
    right->run = 0;
    if (p >= keep)
    {
        right->last = static_cast<uint16_t>(p - keep);
        right->run = leaf->run;
        leaf->run = 0;
    }
    std::memcpy(Entry(right, 0), Entry(leaf, keep), static_cast<size_t>(right->count) * m_entryBytes);
    leaf->count = keep;
    if (m_spec->leafHints)
        NoteLeaf(right, 0);
    right->next = leaf->next;
    right->prev = leaf;
    if (leaf->next != nullptr)
        leaf->next->prev = right;
    else
        m_last = right;
    leaf->next = right;

    uint8_t sep[IndexSpec::kMaxInline + 12];
    std::memcpy(sep, Entry(right, 0), m_entryBytes);
    Node* newChild = right;
    bool rightmost = right->next == nullptr;
    for (int d = depth - 1;; --d)
    {
        if (d < 0)
        {
            Inner* root = static_cast<Inner*>(spare[next++]);
            Children(root)[0] = m_root;
            Children(root)[1] = newChild;
            std::memcpy(Sep(root, 0), sep, m_entryBytes);
            root->count = 2;
            m_root = root;
            ++m_levels;
            return true;
        }
        Inner* in = path[d];
        const uint32_t j = pathIdx[d];
        // Insert separator j and child j + 1.
        Node** ch = Children(in);
        std::memmove(ch + j + 2, ch + j + 1, sizeof(Node*) * (in->count - j - 1));
        ch[j + 1] = newChild;
        std::memmove(Sep(in, j + 1), Sep(in, j), static_cast<size_t>(in->count - 1 - j) * m_entryBytes);
        std::memcpy(Sep(in, j), sep, m_entryBytes);
        ++in->count;
        if (in->count <= m_innerCap)
            return true;
        // Split: the left keeps `keepChildren` children; the separator
        // between the halves moves up.
        Inner* r = static_cast<Inner*>(spare[next++]);
        const bool rightEdge = j + 2 == in->count && rightmost;
        const uint32_t keepChildren = rightEdge ? in->count - 1 : in->count / 2;
        r->count = in->count - keepChildren;
        std::memcpy(Children(r), Children(in) + keepChildren, sizeof(Node*) * r->count);
        std::memcpy(sep, Sep(in, keepChildren - 1), m_entryBytes);
        std::memcpy(Sep(r, 0), Sep(in, keepChildren), static_cast<size_t>(r->count - 1) * m_entryBytes);
        in->count = keepChildren;
        newChild = r;
        rightmost = rightmost && rightEdge;
    }
}

bool BTreeIndex::EraseKey(const Key& key)
{
    // Entries changed lately (revisions, new ids) lie in the last leaves.
    // The first of them from the right whose first entry is not above the
    // key is where the descent would end if the key is there: the key is
    // below the first entry of the leaf after it, and every separator on
    // the way to that leaf is not above its first entry. An entry found
    // there that is not its leaf's only one goes without a descent.
    {
        Leaf* near = m_last;
        for (int k = 0; k < kTailLeaves && near != nullptr; ++k, near = near->prev)
        {
            if (near->count == 0 || Compare(Entry(near, 0), key) > 0)
                continue;
            const uint32_t p = Search<false>([&](uint32_t i) { return Entry(near, i); }, near->count, key);
            if (p == near->count || Compare(Entry(near, p), key) != 0)
                return false; // not there
            if (near->count == 1)
                break; // the leaf goes: with its path
            uint8_t* at = Entry(near, p);
            std::memmove(at, at + m_entryBytes, static_cast<size_t>(near->count - p - 1) * m_entryBytes);
            --near->count;
            return true;
        }
    }

    Inner* path[64];
    uint32_t pathIdx[64];
    int depth = 0;
    Leaf* leaf = Descend<true, true>(key, path, pathIdx, &depth);
    const uint32_t p = Search<false>([&](uint32_t i) { return Entry(leaf, i); }, leaf->count, key);
    if (p == leaf->count || Compare(Entry(leaf, p), key) != 0)
        return false; // not there
    uint8_t* at = Entry(leaf, p);
    std::memmove(at, at + m_entryBytes, static_cast<size_t>(leaf->count - p - 1) * m_entryBytes);
    --leaf->count;
    if (leaf->count > 0 || depth == 0)
        return true;

    // Unlink the empty leaf, then drop it (and inner nodes left without
    // children) from their parents.
    if (leaf->prev != nullptr)
        leaf->prev->next = leaf->next;
    else
        m_first = leaf->next;
    if (leaf->next != nullptr)
        leaf->next->prev = leaf->prev;
    else
        m_last = leaf->prev;
    Node* gone = leaf;
    for (int d = depth - 1; d >= 0; --d)
    {
        Free(gone);
        Inner* in = path[d];
        const uint32_t j = pathIdx[d];
        Node** ch = Children(in);
        std::memmove(ch + j, ch + j + 1, sizeof(Node*) * (in->count - j - 1));
        if (in->count > 1)
        {
            const uint32_t s = j > 0 ? j - 1 : 0;
            std::memmove(Sep(in, s), Sep(in, s + 1), static_cast<size_t>(in->count - 2 - s) * m_entryBytes);
        }
        --in->count;
        if (in->count > 0)
        {
            gone = nullptr;
            break;
        }
        gone = in;
    }
    if (gone != nullptr)
    {
        // Every node emptied up to the root (not reached: the root keeps
        // another child, as the tree held other leaves).
        Free(gone);
        Leaf* root = NewLeaf();
        m_root = root;
        m_levels = 0;
        m_first = m_last = root;
        return true;
    }
    // A root with one child hands the tree to it.
    while (!m_root->leaf && m_root->count == 1)
    {
        Inner* old = static_cast<Inner*>(m_root);
        m_root = Children(old)[0];
        --m_levels;
        Free(old);
    }
    return true;
}

// --- SetIndex -------------------------------------------------------------------

int SetLess::CompareProbe(const SetEntry& e, const SetProbe& p) const
{
    if (e.prefix != p.prefix)
        return e.prefix < p.prefix ? -1 : 1;
    const uint8_t* row = store->Row(e.slot);
    for (uint32_t i = spec->prefixExact ? 1 : 0; i < p.columns; ++i)
    {
        const Column& c = spec->columns[i];
        const int r = CompareColumn(c, row, p.record);
        if (r != 0)
            return c.desc ? -r : r;
    }
    if (p.byReplId)
        return Cmp(ReplIdOf(row), ReplIdOf(p.record));
    return -p.tie;
}

bool SetLess::operator()(const SetEntry& a, const SetEntry& b) const
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.slot == b.slot)
        return false;
    const uint8_t* ra = store->Row(a.slot);
    const uint8_t* rb = store->Row(b.slot);
    for (uint32_t i = spec->prefixExact ? 1 : 0; i < spec->ColumnCount(); ++i)
    {
        const Column& c = spec->columns[i];
        const int r = CompareColumn(c, ra, rb);
        if (r != 0)
            return (c.desc ? -r : r) < 0;
    }
    return !spec->unique && ReplIdOf(ra) < ReplIdOf(rb);
}

bool SetIndex::Insert(uint32_t slot)
{
    return m_set.insert(SetEntry{m_spec->Prefix(m_store->Row(slot)), slot}).second;
}

void SetIndex::InsertForUndo(uint32_t slot)
{
    if (m_stale)
        return;
    if (m_pool.count == 0)
    {
        m_stale = true;
        return;
    }
    Insert(slot);
}

void SetIndex::Rebuild(const std::vector<uint32_t>& slots)
{
    // The nodes go back to the free chain and are taken again, one a row,
    // each after the last.
    m_set.clear();
    for (const uint32_t slot : slots)
        m_set.emplace_hint(m_set.end(), SetEntry{m_spec->Prefix(m_store->Row(slot)), slot});
    m_stale = false;
}

void SetIndex::Erase(uint32_t slot)
{
    m_set.erase(SetEntry{m_spec->Prefix(m_store->Row(slot)), slot});
}

SetIndex::Pos SetIndex::LowerBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const
{
    return m_set.lower_bound(SetProbe{m_spec->Prefix(record), record, columns, tie, byReplId});
}

SetIndex::Pos SetIndex::UpperBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const
{
    return m_set.upper_bound(SetProbe{m_spec->Prefix(record), record, columns, tie, byReplId});
}

Index::Index(const IndexSpec* spec, const RowStore* store, Arena* arena) : m_spec(spec), m_store(store)
{
    if (spec->byteKey)
        m_btree = std::make_unique<BTreeIndex>(spec, store, arena);
    else
        m_set = std::make_unique<SetIndex>(spec, store, arena);
}

} // namespace q9tbl

namespace q9tbl
{

void Index::Rebuild(std::vector<uint32_t>& slots)
{
    // Index order: the key, then (on a non-unique index) the replID.
    const uint32_t columns = m_spec->ColumnCount();
    std::sort(slots.begin(), slots.end(), [&](uint32_t a, uint32_t b) {
        const uint8_t* ra = m_store->Row(a);
        const uint8_t* rb = m_store->Row(b);
        const int c = m_spec->CompareRecords(ra, rb, columns);
        return c != 0 ? c < 0 : ReplIdOf(ra) < ReplIdOf(rb);
    });
    if (m_btree)
        m_btree->Rebuild(slots);
    else
        m_set->Rebuild(slots);
}

} // namespace q9tbl
