// Ordered indexes of the table engine.
//
// An index whose key has no decimal column and is at most kMaxInline bytes in
// its byte form is a B+ tree of self-contained entries: the key in an
// order-keeping byte form (compared with memcmp), the row's replID and its
// slot; searching it never touches a row. Any other index (decimals compare
// by value across formats) is a balanced tree of row slots ordered by a
// comparator over the rows, with a 64-bit prefix of the first column kept in
// each entry to spare most row reads.
//
// Both kinds offer the same members (Insert, Erase, Begin, End, LowerBound,
// UpperBound, Next, Prev, Slot) over their own position type.
//
// Rows and the nodes of both kinds come from the table contents' arena
// (Q9TblArena.h) and are released with it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/q9sys/Q9SchemeImpl.h"
#include "platform/q9tbl/Q9TblArena.h"
#include "platform/q9tbl/Q9TblKeyHash.h"

namespace q9tbl
{

using q9scheme::FieldType;

// How a key column is read, by type and size: one dispatch per column.
enum class ColumnKind : uint8_t
{
    Int1,
    Int2,
    Int4,
    Int8,
    UInt1,
    UInt2,
    UInt4,
    UInt8,
    Double,
    DateTime,
    Text,
    Bytes,
    Decimal,
};

// One key column of an index, compiled from the scheme (kind and width by
// IndexSpec::Compile).
struct Column
{
    uint32_t offset;
    uint32_t size;
    FieldType type;
    bool desc;
    ColumnKind kind = ColumnKind::Bytes;
    uint32_t width = 0; // bytes in the byte form; 0 for a decimal
};

// Compares one column of two records in ascending value order: <0, 0, >0.
int CompareColumn(const Column& c, const uint8_t* a, const uint8_t* b);

// memcmp of short keys, inline: eight bytes at a time as big-endian words.
inline int CompareBytes(const uint8_t* a, const uint8_t* b, uint32_t n)
{
    for (; n >= 8; a += 8, b += 8, n -= 8)
    {
        uint64_t x;
        uint64_t y;
        __builtin_memcpy(&x, a, 8);
        __builtin_memcpy(&y, b, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

// Asks for the first `lines` cache lines at p.
inline void PrefetchLines(const uint8_t* p, uint32_t lines)
{
    for (uint32_t i = 0; i < lines; ++i)
        __builtin_prefetch(p + 64 * i);
}

inline int64_t ReplIdOf(const uint8_t* row)
{
    int64_t v;
    __builtin_memcpy(&v, row, 8);
    return v;
}

inline int64_t ReplRevOf(const uint8_t* row)
{
    int64_t v;
    __builtin_memcpy(&v, row + 8, 8);
    return v;
}

// Rows of one table in fixed-size chunks from the table's arena, so a row
// never moves.
class RowStore
{
public:
    RowStore(uint32_t recordSize, Arena* arena) : m_recordSize(recordSize), m_arena(arena) {}
    uint8_t* Row(uint32_t slot) const
    {
        return m_chunks[slot >> kChunkBits] + static_cast<size_t>(slot & kChunkMask) * m_recordSize;
    }
    // Throws std::bad_alloc with nothing changed.
    uint32_t Alloc();
    // Takes no memory: the list of free slots has room for every slot.
    void Free(uint32_t slot)
    {
        m_free.push_back(slot);
        --m_count;
    }
    uint64_t Count() const { return m_count; }
    // Room for the slots of every row, to order them when an index is
    // rebuilt (Index::Rebuild) without taking memory.
    std::vector<uint32_t>& OrderRoom() { return m_order; }

private:
    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
    uint32_t m_recordSize;
    Arena* m_arena;
    uint32_t m_used = 0;
    uint64_t m_count = 0;
    std::vector<uint8_t*> m_chunks;
    std::vector<uint32_t> m_free;  // its capacity covers every slot
    std::vector<uint32_t> m_order; // empty; its capacity covers every slot
};

// An index's key, compiled.
struct IndexSpec
{
    static constexpr uint32_t kMaxInline = 64;

    bool unique = false;
    std::vector<Column> columns;
    bool anyDesc = false;
    // The byte form holds the whole key: the index is a B+ tree.
    bool byteKey = false;
    uint32_t keyBytes = 0;
    // The 64-bit prefix of the first column decides that column's equality.
    bool prefixExact = false;
    // A B+ tree index notes the leaf that holds each row's entry, so Erase
    // finds the entry without a descent (for an index whose entries move
    // often; 8 bytes a row).
    bool leafHints = false;
    // The key is one ascending 8-byte signed integer (a revision, an id):
    // its byte form is the value with the sign bit flipped, big-endian.
    bool wordKey = false;

    void Compile();
    uint32_t ColumnCount() const { return static_cast<uint32_t>(columns.size()); }
    // The byte form of the first `count` columns (byteKey indexes); returns its length.
    uint32_t Encode(const uint8_t* record, uint32_t count, uint8_t* out) const;
    // The order-keeping 64-bit prefix of the first column (reversed for desc).
    uint64_t Prefix(const uint8_t* record) const;
    // Index order of two records on their first `count` columns.
    int CompareRecords(const uint8_t* a, const uint8_t* b, uint32_t count) const;
    // Ascending value order on every column, whatever the directions.
    int CompareValues(const uint8_t* a, const uint8_t* b) const;
    // CompareValues(a, b) == 0, decided by the bytes where they are equal.
    bool SameValues(const uint8_t* a, const uint8_t* b) const;
};

// --- B+ tree over byte keys ---------------------------------------------------------

class BTreeIndex
{
public:
    struct Leaf;
    struct Pos
    {
        Leaf* leaf;
        uint32_t i;
        bool operator==(const Pos& o) const { return leaf == o.leaf && i == o.i; }
        bool operator!=(const Pos& o) const { return !(*this == o); }
    };

    BTreeIndex(const IndexSpec* spec, const RowStore* store, Arena* arena);
    BTreeIndex(const BTreeIndex&) = delete;
    BTreeIndex& operator=(const BTreeIndex&) = delete;

    bool Insert(uint32_t slot);
    // Room for the entry of a row to go in again once Erase has taken it
    // out (an update that moves it), so that Insert then takes no memory:
    // a cell of the key hash, and on the free chains the nodes a split
    // takes (a leaf, and an inner node for each level and a new root); the
    // hint page of the slot is there, as its entry was. Throws
    // std::bad_alloc with no entry changed; what it took stays for later
    // inserts.
    void ReserveReinsert()
    {
        if (m_leafPool.count == 0 || m_innerPool.count <= m_levels || (m_hashed && !m_hash.HasRoom(m_hash.Size() + 1)))
            StockForInsert();
    }
    void Erase(uint32_t slot);
    // An entry given back by an undo, which takes no memory: the hint page
    // of the slot is there (its entry was), and a leaf that would split
    // takes its new nodes from those freed. Without such room (or room in
    // the key hash, which is then dropped) the entry stays out and the index
    // is stale: inserts and erases pass it by until Rebuild.
    void InsertForUndo(uint32_t slot);
    bool Stale() const { return m_stale; }
    // Builds the index anew over the rows of `slots` (every row of the
    // table, in index order), on the nodes it holds: a tree never holds
    // fewer nodes than it had at its most rows (freed ones are kept for
    // reuse), and one of full leaves over no more rows needs no more.
    void Rebuild(const std::vector<uint32_t>& slots);
    // A unique word key (IndexSpec::wordKey) with leaf hints and without the
    // key hash: the entry of the row in `slot` goes from key `from` to key
    // `to`, above every key of the index (a revision stamped anew), as Erase
    // and then Insert would move it, with one search of its hinted leaf and
    // neither key nor row read. False, nothing changed, in any other case
    // (an index of another kind, a leaf that Erase would empty, a last leaf
    // that Insert would split): the caller then erases and inserts.
    bool MoveWordToEnd(uint32_t slot, int64_t from, int64_t to);
    Pos Begin() const { return Pos{m_first, 0}; }
    Pos End() const;
    // First entry not below / above the key of the first `columns` columns of
    // `record`; rows equal on them sort as `tie` says (see Probe of the set
    // index), or by replID with byReplId.
    Pos LowerBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const;
    Pos UpperBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const;
    void Next(Pos& p) const;
    void Prev(Pos& p) const;
    uint32_t Slot(const Pos& p) const;
    // The key of the entry at p in its byte form (IndexSpec::Encode).
    const uint8_t* KeyBytes(const Pos& p) const;

    // The last key of an ascending walk: the first `columns` columns of
    // `record` (entries equal on them included); none for a null record.
    struct Limit
    {
        uint8_t bytes[IndexSpec::kMaxInline];
        uint32_t length;
        bool open;
    };
    void MakeLimit(const uint8_t* record, uint32_t columns, Limit* limit) const;
    // A position before End() whose entry is not beyond the limit.
    bool Within(const Pos& p, const Limit& limit) const;
    // Within, with the limit compared once per leaf while a walk stays in
    // it: `known` is a leaf whose every entry is within the limit, or null
    // (kept by the caller, set here; reset whenever the index changes).
    bool Within(const Pos& p, const Limit& limit, const Leaf** known) const;

    // The slot of the first row (the one of the lowest id, in a non-unique
    // index) whose key equals that of `record` on every column, or -1: the
    // row LowerBound finds when its key is that one. From the first such
    // search on, the index keeps the slot of each key's first row by a hash
    // of the key as well (kept by Insert and Erase), so the search costs no
    // descent; an index never searched so keeps none.
    int32_t FindEqual(const uint8_t* record) const;

private:
    struct Node;
    struct Inner;
    struct Key;

    void MakeKey(const uint8_t* record, uint32_t columns, int tie, bool byReplId, Key* key) const;
    // Insert and Erase on the tree alone: false when the key is taken
    // (inserting) or not there (erasing). With spareOnly, an insert whose
    // leaf would split while too few freed nodes are at hand changes
    // nothing and sets *noRoom.
    bool InsertKey(const Key& key, uint32_t slot, bool spareOnly = false, bool* noRoom = nullptr);
    bool EraseKey(const Key& key);
    // Erases the key from `leaf` when it is there and not the leaf's only
    // entry (the leaf then stays); false otherwise, nothing changed.
    bool EraseInLeaf(Leaf* leaf, const Key& key);
    // With leaf hints: the entries of `leaf` from the i-th on are there.
    void NoteLeaf(Leaf* leaf, uint32_t from);
    // Notes an entry gone in at `p` of a leaf that held `count` entries
    // before (the runs a split looks at).
    static void NoteRun(Leaf* leaf, uint32_t p, uint32_t count);
    // A unique word key (IndexSpec::wordKey) without the key hash: the row
    // in `slot` goes in after every entry while the last leaf has room, and
    // is erased from its hinted leaf while that leaf keeps another entry,
    // with no key built and no descent; false (nothing changed) otherwise.
    bool AppendWord(uint32_t slot, const uint8_t* row);
    // A word entry (its key `bytes` in byte form) after every entry of the
    // last leaf, which has room; with leaf hints, the slot's hint (its page
    // reserved) goes to that leaf.
    void PutLast(uint64_t bytes, int64_t replId, uint32_t slot);
    // The entry at `p` of the last leaf `leaf` takes its last place with the
    // key `bytes` (byte form), the entries after it closing up; its replID,
    // slot and hint stay.
    void TakeLastPlace(Leaf* leaf, uint32_t p, uint64_t bytes);
    // MoveWordToEnd past its quick case of an entry at its predicted place
    // in the last leaf: the hinted leaf `leaf` searched.
    bool MoveWordInTree(Leaf* leaf, uint32_t slot, int64_t from, int64_t to);
    bool EraseWord(uint32_t slot, const uint8_t* row);
    // In a leaf of unique eight-byte keys, the position of the entry whose
    // key is the big-endian word k, or the leaf's count when there is none.
    uint32_t FindWord(const Leaf* leaf, uint64_t k) const;
    // Takes the entry at p out of its leaf.
    void RemoveEntry(Leaf* leaf, uint32_t p);
    // Fills m_hash with the first entry of every key; false (and none kept)
    // without memory.
    bool BuildHash() const;
    // The row in `slot` has the key of `record` on every column.
    bool SameKey(uint32_t slot, const uint8_t* record) const;
    int Compare(const uint8_t* entry, const Key& key) const;
    uint32_t Count(const Node* n) const;
    uint8_t* Entry(Node* n, uint32_t i) const;
    const uint8_t* Entry(const Node* n, uint32_t i) const;
    Node** Children(Inner* n) const;
    Node* const* Children(const Inner* n) const;
    uint8_t* Sep(Inner* n, uint32_t i) const;
    const uint8_t* Sep(const Inner* n, uint32_t i) const;
    // First index in [0, n) whose entry compares above (strict) or not below the key.
    template <bool Strict, class Get>
    uint32_t Search(Get get, uint32_t n, const Key& key) const;
    // The leaf the key leads to, each inner node searched strictly or not;
    // with KeepPath the inner nodes passed and the children taken are noted
    // in path / pathIdx (depth of them in *depth).
    template <bool Strict, bool KeepPath>
    Leaf* Descend(const Key& key, Inner** path, uint32_t* pathIdx, int* depth) const;
    Pos Normalize(Leaf* leaf, uint32_t i) const;
    // Nodes of one kind: all the same size, from the arena; freed ones are
    // chained through their first bytes for reuse.
    struct NodePool
    {
        size_t nodeBytes = 0;
        void* free = nullptr;
        size_t count = 0; // nodes on the free chain
    };
    void* Allocate(NodePool& pool);
    Leaf* NewLeaf();
    Inner* NewInner();
    void Free(Node* n);

    const IndexSpec* m_spec;
    const RowStore* m_store;
    Arena* m_arena;
    uint32_t m_keyBytes;
    uint32_t m_entryBytes; // key, replID, slot
    uint32_t m_leafCap;
    uint32_t m_innerCap; // children
    Node* m_root;
    // The levels of inner nodes above the leaves (0: the root is a leaf).
    uint32_t m_levels = 0;
    Leaf* m_first;
    Leaf* m_last;
    NodePool m_leafPool;
    NodePool m_innerPool;
    // With leaf hints, the leaf that holds the entry of each slot (kept by
    // InsertKey as entries go in or move to a new leaf on a split; entries
    // that leave a leaf otherwise are erased, and an emptied leaf has none).
    // In pages of kHintPage slots from the arena, each taken (zeroed) when a
    // slot of it first goes in: a table that grows never copies the hints
    // it has, nor zeroes more of them than its rows need.
    static constexpr uint32_t kHintPageBits = 10;
    static constexpr uint32_t kHintPage = 1u << kHintPageBits;
    std::vector<Leaf**> m_hintPages;
    // Room for the hint of `slot`; throws std::bad_alloc with nothing
    // changed.
    void ReserveHint(uint32_t slot)
    {
        const size_t page = slot >> kHintPageBits;
        if (page >= m_hintPages.size() || m_hintPages[page] == nullptr)
            AddHintPage(page);
    }
    void AddHintPage(size_t page);
    bool HasHintPage(uint32_t slot) const
    {
        const size_t page = slot >> kHintPageBits;
        return page < m_hintPages.size() && m_hintPages[page] != nullptr;
    }
    // ReserveReinsert past its quick look.
    void StockForInsert();
    // Frees every node of the subtree under `n` (Rebuild).
    void FreeTree(Node* n);
    // The key hash is given up (kept memory, m_hashed off).
    void DropHash() const;
    // The hash's first entry of the key, after the entry was inserted.
    void HashInserted(const Key& key, uint32_t slot, const uint8_t* row);
    Leaf*& HintOf(uint32_t slot) { return m_hintPages[slot >> kHintPageBits][slot & (kHintPage - 1)]; }
    // The hinted leaf of `slot`, or nullptr.
    Leaf* HintAt(uint32_t slot) const
    {
        const size_t page = slot >> kHintPageBits;
        return page < m_hintPages.size() && m_hintPages[page] != nullptr ? m_hintPages[page][slot & (kHintPage - 1)]
                                                                         : nullptr;
    }
    // The slots by key hash (FindEqual), once m_hashed.
    mutable KeyHash m_hash;
    mutable bool m_hashed = false;
    // AppendWord and EraseWord serve this index.
    bool m_wordAppend = false;
    // MoveWordToEnd and the quick erase serve this index: m_wordAppend with
    // leaf hints, while not m_hashed.
    mutable bool m_wordMove = false;
    // An undo left an entry out (InsertForUndo).
    bool m_stale = false;
};

// Nodes are single allocations: the header, then (leaf) entries, or (inner)
// child pointers and separator entries. A separator i is an entry not above
// every entry of child i + 1 and above every entry of child i; it may be an
// entry since removed, which keeps the rule.
struct BTreeIndex::Node
{
    uint32_t count; // entries of a leaf, children of an inner node
    bool leaf;
    // Leaves: where the last entry went in, and how many inserts in a row
    // went just after (run > 0) or just before (run < 0) the one before.
    int8_t run;
    uint16_t last;
};

struct BTreeIndex::Leaf : BTreeIndex::Node
{
    Leaf* prev;
    Leaf* next;
};

// Where the entries (or child pointers) of a node start.
constexpr size_t kBTreeNodeHeader = (sizeof(BTreeIndex::Leaf) + 7) / 8 * 8;

inline void BTreeIndex::Next(Pos& p) const
{
    ++p.i;
    if (p.i == p.leaf->count && p.leaf->next != nullptr)
        p = Pos{p.leaf->next, 0};
}

inline uint32_t BTreeIndex::Slot(const Pos& p) const
{
    uint32_t slot;
    __builtin_memcpy(&slot,
                     reinterpret_cast<const uint8_t*>(p.leaf) + kBTreeNodeHeader +
                         static_cast<size_t>(p.i) * m_entryBytes + m_keyBytes + 8,
                     4);
    return slot;
}

inline const uint8_t* BTreeIndex::KeyBytes(const Pos& p) const
{
    return reinterpret_cast<const uint8_t*>(p.leaf) + kBTreeNodeHeader + static_cast<size_t>(p.i) * m_entryBytes;
}

inline bool BTreeIndex::Within(const Pos& p, const Limit& limit) const
{
    if (p.i == p.leaf->count)
        return false; // End(): positions elsewhere are never at a leaf's end
    const uint8_t* entry =
        reinterpret_cast<const uint8_t*>(p.leaf) + kBTreeNodeHeader + static_cast<size_t>(p.i) * m_entryBytes;
    return limit.open || CompareBytes(entry, limit.bytes, limit.length) <= 0;
}

inline bool BTreeIndex::Within(const Pos& p, const Limit& limit, const Leaf** known) const
{
    const uint32_t count = p.leaf->count;
    if (p.i == count)
        return false;
    if (p.leaf == *known)
        return true;
    const uint8_t* last =
        reinterpret_cast<const uint8_t*>(p.leaf) + kBTreeNodeHeader + static_cast<size_t>(count - 1) * m_entryBytes;
    if (limit.open || CompareBytes(last, limit.bytes, limit.length) <= 0)
    {
        // The walk goes on into the next leaf: its entries are asked for now,
        // while this leaf's are delivered (leaves lie apart in memory).
        if (p.leaf->next != nullptr)
            PrefetchLines(reinterpret_cast<const uint8_t*>(p.leaf->next),
                          static_cast<uint32_t>((m_leafPool.nodeBytes + 63) / 64));
        *known = p.leaf;
        return true;
    }
    return Within(p, limit);
}

// --- Balanced tree of rows ----------------------------------------------------------

struct SetEntry
{
    uint64_t prefix;
    uint32_t slot;
};

// A key to search for in a SetIndex. Rows whose first `columns` key columns
// equal the key's compare by `tie`: -1 the probe sorts before them, +1 after
// them, 0 equal; with byReplId the row's replID then decides.
struct SetProbe
{
    uint64_t prefix;
    const uint8_t* record;
    uint32_t columns;
    int tie;
    bool byReplId;
};

struct SetLess
{
    using is_transparent = void;
    const IndexSpec* spec;
    const RowStore* store;

    int CompareProbe(const SetEntry& e, const SetProbe& p) const;
    bool operator()(const SetEntry& a, const SetEntry& b) const;
    bool operator()(const SetEntry& a, const SetProbe& p) const { return CompareProbe(a, p) < 0; }
    bool operator()(const SetProbe& p, const SetEntry& b) const { return CompareProbe(b, p) > 0; }
};

// Nodes of one size from the table's arena; freed ones are chained through
// their first bytes for reuse.
struct NodeFreeList
{
    Arena* arena;
    void* free = nullptr;
    size_t count = 0; // nodes on the free chain
};

// The allocator of a SetIndex's tree: its nodes come from the free list.
template <class T>
struct PoolAllocator
{
    using value_type = T;
    NodeFreeList* pool;

    explicit PoolAllocator(NodeFreeList* p) : pool(p) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& o) : pool(o.pool)
    {
    }
    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= 8 && sizeof(T) >= sizeof(void*), "arena nodes");
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        void* p = pool->free;
        if (p == nullptr)
            return static_cast<T*>(pool->arena->Allocate(sizeof(T)));
        __builtin_memcpy(&pool->free, p, sizeof(void*));
        --pool->count;
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        if (n != 1)
        {
            ::operator delete(p);
            return;
        }
        __builtin_memcpy(static_cast<void*>(p), &pool->free, sizeof(void*));
        pool->free = p;
        ++pool->count;
    }
    template <class U>
    bool operator==(const PoolAllocator<U>& o) const
    {
        return pool == o.pool;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>& o) const
    {
        return pool != o.pool;
    }
};

class SetIndex
{
public:
    using Set = std::set<SetEntry, SetLess, PoolAllocator<SetEntry>>;
    using Pos = Set::const_iterator;

    SetIndex(const IndexSpec* spec, const RowStore* store, Arena* arena)
        : m_spec(spec), m_store(store), m_pool{arena}, m_set(SetLess{spec, store}, PoolAllocator<SetEntry>(&m_pool))
    {
    }
    SetIndex(const SetIndex&) = delete;
    SetIndex& operator=(const SetIndex&) = delete;

    bool Insert(uint32_t slot);
    void Erase(uint32_t slot);
    // As BTreeIndex's: an entry needs a freed node.
    void InsertForUndo(uint32_t slot);
    bool Stale() const { return m_stale; }
    void Rebuild(const std::vector<uint32_t>& slots);
    Pos Begin() const { return m_set.begin(); }
    Pos End() const { return m_set.end(); }
    Pos LowerBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const;
    Pos UpperBound(const uint8_t* record, uint32_t columns, int tie, bool byReplId) const;
    void Next(Pos& p) const { ++p; }
    void Prev(Pos& p) const { --p; }
    uint32_t Slot(const Pos& p) const { return p->slot; }

    // As BTreeIndex's: here the position after the last entry in range.
    struct Limit
    {
        Pos end;
    };
    void MakeLimit(const uint8_t* record, uint32_t columns, Limit* limit) const
    {
        limit->end = record != nullptr ? UpperBound(record, columns, +1, false) : End();
    }
    bool Within(const Pos& p, const Limit& limit) const { return p != limit.end; }
    bool Within(const Pos& p, const Limit& limit, const void**) const { return p != limit.end; }

private:
    const IndexSpec* m_spec;
    const RowStore* m_store;
    NodeFreeList m_pool; // before the set, which gives its nodes back on destruction
    Set m_set;
    bool m_stale = false;
};

// One index of either kind.
class Index
{
public:
    Index(const IndexSpec* spec, const RowStore* store, Arena* arena);

    bool Insert(uint32_t slot) { return m_btree ? m_btree->Insert(slot) : m_set->Insert(slot); }
    // Room for the entry of a row to go in again once Erase has taken it
    // out (an update that moves it): Insert then takes no memory. A set
    // index needs none, as its Insert takes the node its Erase gave back.
    // Throws std::bad_alloc with no entry changed.
    void ReserveReinsert()
    {
        if (m_btree)
            m_btree->ReserveReinsert();
    }
    void Erase(uint32_t slot)
    {
        if (m_btree)
            m_btree->Erase(slot);
        else
            m_set->Erase(slot);
    }
    void InsertForUndo(uint32_t slot)
    {
        if (m_btree)
            m_btree->InsertForUndo(slot);
        else
            m_set->InsertForUndo(slot);
    }
    bool Stale() const { return m_btree ? m_btree->Stale() : m_set->Stale(); }
    // Builds a stale index anew from the rows of `slots` (every row of the
    // table, in any order; sorted here, in place).
    void Rebuild(std::vector<uint32_t>& slots);
    // BTreeIndex::MoveWordToEnd; false for the other kind.
    bool MoveWordToEnd(uint32_t slot, int64_t from, int64_t to)
    {
        return m_btree && m_btree->MoveWordToEnd(slot, from, to);
    }
    // Calls f with the index of its kind.
    template <class F>
    auto Visit(F&& f)
    {
        return m_btree ? f(*m_btree) : f(*m_set);
    }

private:
    const IndexSpec* m_spec;
    const RowStore* m_store;
    std::unique_ptr<BTreeIndex> m_btree;
    std::unique_ptr<SetIndex> m_set;
};

} // namespace q9tbl
