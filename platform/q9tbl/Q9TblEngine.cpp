#include "platform/q9tbl/Q9TblEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "platform/q9sys/Q9BCDII.h"

namespace q9tbl
{

namespace
{

// How much of a row an ascending walk asks for ahead of its callback, and
// how many rows ahead: the callbacks of most walks copy a row or read a few
// of its fields, far less work than one read from memory, so the rows of
// several entries are under way at once (six ahead measured faster than
// four on walks of risk rows copied by their callbacks).
constexpr uint32_t kPrefetchBytes = 512;
constexpr uint32_t kPrefetchRows = 6;

// The source of change stamps, shared by every table of every connection
// (connections may live on different threads). Each thread takes them in
// blocks, so that a change costs no atomic operation.
std::atomic<uint64_t> g_changeStamps{0};

uint64_t NextChangeStamp()
{
    constexpr uint64_t kBlock = uint64_t(1) << 16;
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end)
    {
        next = g_changeStamps.fetch_add(kBlock, std::memory_order_relaxed) + 1;
        end = next + kBlock;
    }
    return next++;
}

template <class T>
T LoadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace

Contents::Contents(uint32_t recordSize, const std::vector<IndexSpec>& specs, uint32_t generation)
    : store(recordSize, &arena), generation(generation)
{
    indexes.reserve(specs.size());
    for (const IndexSpec& s : specs)
        indexes.push_back(std::make_unique<Index>(&s, &store, &arena));
}

// --- Table ----------------------------------------------------------------------

Table::Table(Connection* connection, uint32_t id, std::shared_ptr<const q9scheme::TableDef> def, CacheType cache,
             std::shared_ptr<q9db::Database> db)
    : m_connection(connection), m_id(id), m_def(std::move(def)), m_cache(cache), m_db(std::move(db)),
      m_recordSize(m_def->recordSize), m_changeStamp(NextChangeStamp())
{
    for (const q9scheme::IndexDef& ix : m_def->indexes)
    {
        IndexSpec spec;
        spec.unique = ix.unique;
        for (const q9scheme::IndexColumn& col : ix.columns)
        {
            const q9scheme::FieldDef& f = m_def->fields[col.field];
            spec.columns.push_back(Column{f.offset, f.size, f.type, col.desc});
        }
        spec.Compile();
        // Every update moves its row's entry in the revision index (index 1):
        // that index notes the leaf of each row's entry to erase it there.
        spec.leafHints = m_specs.size() == 1;
        m_specs.push_back(std::move(spec));
    }
    m_contents = NewContents();
    m_scratch.resize(m_recordSize);
    m_moved.resize(m_specs.size());
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (size_t i = 2; i < m_specs.size(); ++i)
        for (const Column& c : m_specs[i].columns)
            spans.emplace_back(c.offset, c.offset + c.size);
    std::sort(spans.begin(), spans.end());
    for (const auto& [from, to] : spans)
    {
        if (!m_keyBytes.empty() && from <= m_keyBytes.back().first + m_keyBytes.back().second)
        {
            auto& last = m_keyBytes.back();
            last.second = std::max(last.second, to - last.first);
        }
        else
        {
            m_keyBytes.emplace_back(from, to - from);
        }
    }
    m_keysPastStamps = m_recordSize >= kStampBytes && m_specs.size() >= 2;
    for (const auto& [offset, size] : m_keyBytes)
        m_keysPastStamps = m_keysPastStamps && offset >= kStampBytes;
    m_revWord = m_specs.size() >= 2 && m_specs[1].wordKey && m_specs[1].columns[0].offset == 8;
    m_quoted = q9db::QuoteIdent(m_def->name);
    m_sqlUpsert = "INSERT OR REPLACE INTO " + m_quoted + " (\"replID\", \"replRev\", \"record\") VALUES (?1, ?2, ?3)";
    m_sqlDelete = "DELETE FROM " + m_quoted + " WHERE \"replID\" = ?1";
    m_sqlDeleteAll = "DELETE FROM " + m_quoted;
}

namespace
{

// The n bytes at a and b are the same: word by word, the last (partial)
// word taken again from the end, overlapping.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n)
{
    if (n >= 8)
    {
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8)
            if (LoadAs<uint64_t>(a + i) != LoadAs<uint64_t>(b + i))
                return false;
        return i == n || LoadAs<uint64_t>(a + n - 8) == LoadAs<uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return LoadAs<uint32_t>(a) == LoadAs<uint32_t>(b) && LoadAs<uint32_t>(a + n - 4) == LoadAs<uint32_t>(b + n - 4);
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

inline bool Table::SameKeyBytes(const uint8_t* a, const uint8_t* b) const
{
    for (const auto& [offset, size] : m_keyBytes)
        if (!SameBytes(a + offset, b + offset, size))
            return false;
    return true;
}

Table::~Table()
{
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_deleteAll);
}

std::unique_ptr<Contents> Table::NewContents() const
{
    return std::make_unique<Contents>(m_recordSize, m_specs, ++m_generations);
}

void Table::Retire(std::unique_ptr<Contents> old)
{
    // A callback may still hold a pointer into the old rows until its
    // enumeration ends. Chained: retiring takes no memory.
    if (old && !m_enums.empty())
    {
        old->retiredNext = std::move(m_retired);
        m_retired = std::move(old);
    }
}

inline void Table::BeforeMutation()
{
    m_changeStamp = NextChangeStamp();
    if (!m_enums.empty())
        SaveEnumRows();
}

void Table::SaveEnumRows()
{
    for (EnumState* e : m_enums)
    {
        if (e->inCallback && !e->saved)
        {
            const uint8_t* row = m_contents->store.Row(e->slot);
            e->copy.assign(row, row + m_recordSize);
            e->saved = true;
        }
    }
}

int32_t Table::Find(uint32_t index, const uint8_t* key) const
{
    if (index == 0)
        return FindById(ReplIdOf(key));
    const IndexSpec& spec = m_specs[index];
    const uint32_t n = spec.ColumnCount();
    const RowStore& store = m_contents->store;
    // A key of the rows' own (not the revision, which every update moves):
    // by the index's hash of its keys.
    const bool byHash = index >= 2;
    return m_contents->indexes[index]->Visit([&](auto& ix) -> int32_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(ix)>, BTreeIndex>)
        {
            if (byHash)
                return ix.FindEqual(key);
        }
        const auto pos = ix.LowerBound(key, n, -1, false);
        if (pos == ix.End())
            return -1;
        const uint32_t slot = ix.Slot(pos);
        return spec.CompareRecords(store.Row(slot), key, n) == 0 ? static_cast<int32_t>(slot) : -1;
    });
}

inline int32_t Table::FindById(int64_t replId) const
{
    const uint32_t slot = m_contents->ids.Find(replId);
    return slot == SlotMap::kNone ? -1 : static_cast<int32_t>(slot);
}

void Table::InsertEntries(uint32_t slot)
{
    for (auto& ix : m_contents->indexes)
        ix->Insert(slot);
}

void Table::EraseEntries(uint32_t slot)
{
    for (auto& ix : m_contents->indexes)
        ix->Erase(slot);
}

bool Table::NeedsUndoStep(const uint8_t* row) const
{
    if (!m_connection->Logging())
        return false;
    int64_t bound = m_markStarts.empty() ? INT64_MIN : m_markStarts.back().lastRev;
    if (m_connection->InTransaction())
        bound = std::max(bound, m_txnStart.lastRev);
    return ReplRevOf(row) <= bound;
}

void Table::OweStep()
{
    if (m_cache == CacheType::CacheOnly)
        return;
    const bool inTxn = m_connection->InTransaction();
    m_pendingIds.SetRoom(m_owedPending + 1);
    if (inTxn)
    {
        try
        {
            m_txnIds.SetRoom(m_owedTxn + 1);
        }
        catch (...)
        {
            m_pendingIds.SetRoom(m_owedPending);
            throw;
        }
        ++m_owedTxn;
    }
    ++m_owedPending;
}

void Table::ForgetSteps()
{
    m_owedPending = 0;
    m_pendingIds.SetRoom(0);
    // An empty map gives a large array back now that no room is kept.
    if (m_pendingIds.Empty())
        m_pendingIds.Clear();
}

void Table::MarkGivenBack(int64_t replId)
{
    if (m_cache == CacheType::CacheOnly)
        return;
    // The room kept for this step is taken: lowered first, the id then fits.
    if (m_owedPending > 0)
        m_pendingIds.SetRoom(--m_owedPending);
    if (m_connection->InTransaction())
    {
        if (m_owedTxn > 0)
            m_txnIds.SetRoom(--m_owedTxn);
        m_txnIds.Insert(replId);
        return;
    }
    bool stored;
    m_pendingIds.TryEmplace(replId, false, &stored);
}

void Table::MarkWritable(int64_t replId, Change change)
{
    if (m_connection->InTransaction())
    {
        m_txnIds.Insert(replId);
        return;
    }
    // A row inserted and deleted between two writes never reaches the
    // database, so its id need not wait for the next write.
    bool neverWritten;
    const bool fresh = m_pendingIds.TryEmplace(replId, change == Change::Insert, &neverWritten);
    if (!fresh && change == Change::Delete && neverWritten)
        m_pendingIds.Erase(replId);
}

void Table::ReserveWritable(size_t ids)
{
    // The transaction's map inside one, else the map of pending rows.
    // (OweStep keeps a step's room in both.)
    if (m_connection->InTransaction())
        m_txnIds.Reserve(ids);
    else
        m_pendingIds.Reserve(ids);
}

void Table::ReserveDeletes(size_t count)
{
    const bool logging = m_connection->Logging();
    if (logging)
        m_connection->ReserveSteps(count);
    if (m_cache == CacheType::CacheOnly)
        return;
    const size_t ids = logging ? 2 * count : count;
    if (m_connection->InTransaction())
    {
        m_txnIds.Reserve(ids);
        // Each step keeps its room in the map of pending rows as well.
        if (logging)
            m_pendingIds.Reserve(count);
    }
    else
    {
        m_pendingIds.Reserve(ids);
    }
}

void Table::MarkTruncated()
{
    if (m_cache == CacheType::CacheOnly)
        return;
    if (m_connection->InTransaction())
    {
        m_txnTruncate = true;
    }
    else
    {
        m_pendingTruncate = true;
        m_pendingAll = false;
        m_pendingIds.Clear();
    }
}

uint32_t Table::Get(uint32_t index, void* record)
{
    const int32_t slot = Find(index, static_cast<const uint8_t*>(record));
    if (slot < 0)
        return m_specs[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD;
    std::memcpy(record, m_contents->store.Row(static_cast<uint32_t>(slot)), m_recordSize);
    return 0;
}

uint32_t Table::Insert(void* record)
{
    Contents& c = *m_contents;
    int64_t id = ReplIdOf(static_cast<const uint8_t*>(record));
    const bool assigned = id == 0;
    if (assigned)
        id = m_nextId;
    const int64_t rev = m_lastRev + 1;
    const bool logging = m_connection->Logging();
    // The row is noted for the database last: its room first. What the
    // row and its entries take is taken on the way, and given back should
    // any of it fail.
    ReserveChanged(logging);
    BeforeMutation();
    const uint32_t slot = c.store.Alloc();
    uint8_t* row = c.store.Row(slot);
    std::memcpy(row, record, m_recordSize);
    std::memcpy(row, &id, 8);
    std::memcpy(row + 8, &rev, 8);
    size_t done = 0;
    bool mapped = false;
    auto undo = [&] {
        if (mapped)
            c.ids.Erase(id);
        for (size_t j = 0; j < done; ++j)
            c.indexes[j]->Erase(slot);
        c.store.Free(slot);
    };
    try
    {
        for (; done < c.indexes.size(); ++done)
        {
            if (!c.indexes[done]->Insert(slot))
            {
                undo();
                return Q9TBL_E_DUPLICATE;
            }
        }
        c.ids.Insert(id, slot);
        mapped = true;
        if (logging)
            m_connection->LogInsert(this, id);
    }
    catch (...)
    {
        undo();
        throw;
    }
    if (assigned)
        ++m_nextId;
    else if (id >= m_nextId)
        m_nextId = id == INT64_MAX ? id : id + 1;
    m_lastRev = rev;
    std::memcpy(record, &id, 8);
    std::memcpy(static_cast<uint8_t*>(record) + 8, &rev, 8);
    MarkChanged(id, Change::Insert);
    return 0;
}

uint32_t Table::Update(uint32_t index, const void* record)
{
    const auto* rec = static_cast<const uint8_t*>(record);
    const int32_t found = index == 0 ? FindById(ReplIdOf(rec)) : Find(index, rec);
    if (found < 0)
        return m_specs[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD;
    const uint32_t slot = static_cast<uint32_t>(found);
    Contents& c = *m_contents;
    uint8_t* row = c.store.Row(slot);
    const int64_t id = ReplIdOf(row);
    const int64_t rev = m_lastRev + 1;
    if (m_keysPastStamps && SameKeyBytes(row, rec))
    {
        // The keys of indexes 2 on stay (they lie past replID and replRev,
        // so the record's own stamps do not matter): only the revision
        // index moves, and the row takes the record's bytes after the
        // stamps and the new revision. What the change takes is taken first
        // (the revision's entry may have to go out and in again), so that
        // a failure leaves the row and its entries as they were.
        const bool logged = NeedsUndoStep(row);
        c.indexes[1]->ReserveReinsert();
        ReserveChanged(logged);
        if (logged)
            m_connection->LogUpdate(this, id, row, m_recordSize);
        BeforeMutation();
        const bool revMoved = MoveRevision(slot, LoadAs<int64_t>(row + 8), rev);
        if (!revMoved)
            c.indexes[1]->Erase(slot);
        std::memcpy(row + kStampBytes, rec + kStampBytes, m_recordSize - kStampBytes);
        std::memcpy(row + 8, &rev, 8);
        if (!revMoved)
            c.indexes[1]->Insert(slot);
        m_lastRev = rev;
        MarkChanged(id, Change::Update);
        return 0;
    }
    uint8_t* fresh = m_scratch.data();
    std::memcpy(fresh, record, m_recordSize);
    std::memcpy(fresh, &id, 8);
    std::memcpy(fresh + 8, &rev, 8);

    // Which keys move, and whether a moved unique key is taken by another row.
    // Index 0 is on replID, which the row keeps; index 1 on replRev, and the
    // new revision is above every stored one: it moves and is free.
    std::vector<char>& moved = m_moved;
    moved[0] = 0;
    moved[1] = 1;
    // Everything the change takes is taken before the first entry goes
    // out or the row's bytes change (room for each moved entry to go in
    // again, for the row's note for the database, for the undo step), so
    // that a failure for memory leaves the row and every index as they
    // were, with or without a mark to undo it. (Room taken for a change
    // then refused as a duplicate stays for the next.)
    const bool keysKept = SameKeyBytes(row, fresh);
    bool uniqueMoved = false;
    c.indexes[1]->ReserveReinsert();
    for (size_t i = 2; i < m_specs.size(); ++i)
    {
        moved[i] = !keysKept && !m_specs[i].SameValues(row, fresh);
        if (!moved[i])
            continue;
        if (m_specs[i].unique)
        {
            const int32_t other = Find(static_cast<uint32_t>(i), fresh);
            if (other >= 0 && static_cast<uint32_t>(other) != slot)
                return Q9TBL_E_DUPLICATE;
            uniqueMoved = true;
        }
        c.indexes[i]->ReserveReinsert();
    }
    // A row that takes a unique key logs its step whatever came before: an
    // undo gives that key back before it gives the key's earlier holder
    // its row.
    const bool logged = m_connection->Logging() && (uniqueMoved || NeedsUndoStep(row));
    ReserveChanged(logged);
    if (logged)
        m_connection->LogUpdate(this, id, row, m_recordSize);
    BeforeMutation();
    if (MoveRevision(slot, LoadAs<int64_t>(row + 8), rev))
        moved[1] = 0;
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (moved[i])
            c.indexes[i]->Erase(slot);
    std::memcpy(row, fresh, m_recordSize);
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (moved[i])
            c.indexes[i]->Insert(slot);
    m_lastRev = rev;
    MarkChanged(id, Change::Update);
    return 0;
}

uint32_t Table::Delete(uint32_t index, const void* record)
{
    const int32_t found = Find(index, static_cast<const uint8_t*>(record));
    if (found < 0)
        return m_specs[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD;
    const uint32_t slot = static_cast<uint32_t>(found);
    const uint8_t* row = m_contents->store.Row(slot);
    const int64_t id = ReplIdOf(row);
    // While changes are logged, every delete logs its step (a row stamped
    // since the innermost mark too: the step of its first change gives it
    // back as it was, into the slot kept here): the row stays in its slot,
    // out of every index, until the step is undone or forgotten, and
    // nothing is copied.
    const bool keep = m_connection->Logging();
    // The row's note for the database comes after it is gone: its room
    // first, so that a failure for memory leaves the row in place.
    ReserveChanged(keep);
    if (keep)
        m_connection->LogDelete(this, slot, m_contents->generation);
    BeforeMutation();
    EraseEntries(slot);
    if (keep)
    {
        m_contents->ids.EraseKept(id);
        ++m_contents->kept;
    }
    else
    {
        m_contents->ids.Erase(id);
        m_contents->store.Free(slot);
    }
    MarkChanged(id, Change::Delete);
    return 0;
}

uint32_t Table::Truncate()
{
    std::unique_ptr<Contents> old = NewContents();
    const bool logging = m_connection->Logging();
    if (logging)
        m_connection->ReserveTruncateStep();
    BeforeMutation();
    old.swap(m_contents);
    if (logging)
        m_connection->LogTruncate(this, std::move(old));
    else
        Retire(std::move(old));
    MarkTruncated();
    return 0;
}

uint32_t Table::ClearOldRev(int64_t bound)
{
    // Index 1 is the unique index on replRev: old rows come first.
    std::vector<int64_t> ids;
    const RowStore& store = m_contents->store;
    m_contents->indexes[1]->Visit([&](auto& ix) {
        for (auto pos = ix.Begin(); pos != ix.End(); ix.Next(pos))
        {
            const uint8_t* row = store.Row(ix.Slot(pos));
            if (LoadAs<int64_t>(row + 8) >= bound)
                break;
            ids.push_back(ReplIdOf(row));
        }
        return 0;
    });
    // Room for every delete first: a failure for memory clears no row
    // rather than some of them.
    ReserveDeletes(ids.size());
    for (int64_t id : ids)
    {
        uint8_t key[8];
        std::memcpy(key, &id, 8);
        const uint32_t st = Delete(0, key);
        if (st != 0)
            return st;
    }
    return 0;
}

uint32_t Table::RevisionOf(int64_t replId, int64_t* revision)
{
    if (replId == 0)
    {
        *revision = m_lastRev;
        return 0;
    }
    const int32_t slot = FindById(replId);
    if (slot < 0)
        return Q9TBL_E_NOT_FOUND;
    *revision = LoadAs<int64_t>(m_contents->store.Row(static_cast<uint32_t>(slot)) + 8);
    return 0;
}

uint32_t Table::Enumerate(Q9TblTable* handle, uint32_t index, uint32_t flag, const void* low, const void* high,
                          Q9TBLEnumCallback callback, void* context)
{
    const auto* lo = static_cast<const uint8_t*>(low);
    const auto* hi = static_cast<const uint8_t*>(high);
    if (lo != nullptr && hi != nullptr && m_specs[index].CompareValues(lo, hi) > 0)
        return 0;

    EnumState state;
    // Room for the row a callback's change saves (SaveEnumRows), and for
    // this walk among the table's.
    state.copy.reserve(m_recordSize);
    m_enums.push_back(&state);
    struct Unregister
    {
        Table* t;
        EnumState* s;
        ~Unregister()
        {
            auto it = std::find(t->m_enums.begin(), t->m_enums.end(), s);
            if (it != t->m_enums.end())
                t->m_enums.erase(it);
            // Link by link: a long chain is no deep recursion.
            while (t->m_enums.empty() && t->m_retired)
                t->m_retired = std::move(t->m_retired->retiredNext);
        }
    } unregister{this, &state};

    // The index object may be replaced by a truncate in a callback: start
    // each walk from the current contents (Walk goes on there itself).
    const bool ascending = (flag & Q9TBL_ENUM_DESC) == 0;
    const bool eachColumn = (flag & Q9TBL_ENUM_EACH_COLUMN) != 0;
    return m_contents->indexes[index]->Visit(
        [&](auto& ix) { return Walk(ix, index, handle, ascending, eachColumn, lo, hi, callback, context); });
}

template <class Ix>
uint32_t Table::Walk(Ix& first, uint32_t index, Q9TblTable* handle, bool ascending, bool eachColumn, const uint8_t* low,
                     const uint8_t* high, Q9TBLEnumCallback callback, void* context)
{
    const IndexSpec& spec = m_specs[index];
    EnumState& state = *m_enums.back();

    // The stretch of the index that can hold the range: the leading
    // ascending columns bound it exactly; later descending columns are
    // checked row by row. A descending first column bounds it reversed.
    const uint32_t n = spec.ColumnCount();
    uint32_t lead = 0;
    while (lead < n && !spec.columns[lead].desc)
        ++lead;
    const bool firstDesc = lead == 0;
    if (firstDesc)
        lead = 1;
    const bool filter = spec.anyDesc && (low != nullptr || high != nullptr);
    const uint8_t* from = firstDesc ? high : low;
    const uint8_t* to = firstDesc ? low : high;

    Ix* ix = &first;
    auto rangeBegin = [&] { return from != nullptr ? ix->LowerBound(from, lead, -1, false) : ix->Begin(); };
    auto rangeEnd = [&] { return to != nullptr ? ix->UpperBound(to, lead, +1, false) : ix->End(); };
    // An ascending walk stops at the first entry beyond the range, seen as
    // it comes (most ranges are short, and a search of the end would cost
    // another descent); a descending one starts at the end of the range.
    typename Ix::Limit limit;
    auto begin = rangeBegin();
    auto end = ascending ? ix->End() : rangeEnd();
    if (ascending)
        ix->MakeLimit(to, lead, &limit);
    auto it = ascending ? begin : end;
    // With column bounds an entry whose key leaves them in some column is
    // passed over without reading its row. A B+ tree compares the key bytes
    // of each column but the first (the walk's stretch bounds that one) with
    // the lowest and the highest bytes the bounds allow there: a descending
    // column's bytes are inverted, so its lowest are the high bound's, and an
    // open end allows every byte. The other kind compares the row's values.
    struct ColumnBytes
    {
        uint32_t at;
        uint32_t width;
    };
    ColumnBytes later[IndexSpec::kMaxInline];
    uint32_t laterCount = 0;
    uint8_t minKey[IndexSpec::kMaxInline];
    uint8_t maxKey[IndexSpec::kMaxInline];
    if constexpr (std::is_same_v<Ix, BTreeIndex>)
    {
        if (eachColumn)
        {
            uint8_t lowKey[IndexSpec::kMaxInline];
            uint8_t highKey[IndexSpec::kMaxInline];
            if (low != nullptr)
                spec.Encode(low, n, lowKey);
            if (high != nullptr)
                spec.Encode(high, n, highKey);
            uint32_t at = 0;
            for (uint32_t k = 0; k < n; ++k)
            {
                const Column& c = spec.columns[k];
                const uint8_t* lowest =
                    c.desc ? (high != nullptr ? highKey : nullptr) : (low != nullptr ? lowKey : nullptr);
                const uint8_t* highest =
                    c.desc ? (low != nullptr ? lowKey : nullptr) : (high != nullptr ? highKey : nullptr);
                for (uint32_t i = at; i < at + c.width; ++i)
                {
                    minKey[i] = lowest != nullptr ? lowest[i] : 0x00;
                    maxKey[i] = highest != nullptr ? highest[i] : 0xFF;
                }
                if (k > 0)
                    later[laterCount++] = ColumnBytes{at, c.width};
                at += c.width;
            }
        }
    }
    auto outside = [&](const auto& pos) __attribute__((always_inline))->bool
    {
        if (!eachColumn)
            return false;
        if constexpr (std::is_same_v<Ix, BTreeIndex>)
        {
            const uint8_t* key = ix->KeyBytes(pos);
            for (uint32_t k = 0; k < laterCount; ++k)
            {
                const uint32_t at = later[k].at;
                const uint32_t width = later[k].width;
                if (width == 1 ? key[at] < minKey[at] || key[at] > maxKey[at]
                               : CompareBytes(key + at, minKey + at, width) < 0 ||
                                     CompareBytes(key + at, maxKey + at, width) > 0)
                    return true;
            }
            return false;
        }
        else
        {
            const uint8_t* row = m_contents->store.Row(ix->Slot(pos));
            for (const Column& c : spec.columns)
                if ((low != nullptr && CompareColumn(c, row, low) < 0) ||
                    (high != nullptr && CompareColumn(c, row, high) > 0))
                    return true;
            return false;
        }
    };

    // The callback has changed the table: the walk goes on from the row
    // delivered last, as the table now stands.
    auto reposition = [&] {
        Index& current = *m_contents->indexes[index];
        ix = nullptr;
        current.Visit([&](auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Ix>)
                ix = &x;
            return 0;
        });
        begin = rangeBegin();
        if (ascending)
            ix->MakeLimit(to, lead, &limit);
        const uint8_t* saved = state.copy.data();
        it = ascending ? ix->UpperBound(saved, n, 0, true) : ix->LowerBound(saved, n, 0, true);
    };
    // Delivers the row of the entry at `pos` unless its values leave the
    // bounds; 0 to go on, else the walk's result. `moved`: the callback
    // changed the table, and `it` is where the walk goes on.
    bool moved = false;
    auto deliver = [&](const auto& pos) __attribute__((always_inline))->uint32_t
    {
        const uint32_t slot = ix->Slot(pos);
        const uint8_t* row = m_contents->store.Row(slot);
        if (filter && !eachColumn &&
            ((low != nullptr && spec.CompareValues(row, low) < 0) ||
             (high != nullptr && spec.CompareValues(row, high) > 0)))
            return 0;
        state.slot = slot;
        state.saved = false;
        state.inCallback = true;
        const uint32_t result = callback(handle, row, context);
        state.inCallback = false;
        if (result != 0)
            return result;
        if (!m_alive)
            return Q9TBL_E_NOT_CONNECTED;
        if (state.saved)
        {
            reposition();
            moved = true;
        }
        return 0;
    };

    if (!ascending)
    {
        for (;;)
        {
            if (it == begin)
                return 0;
            ix->Prev(it);
            if (outside(it))
                continue;
            const uint32_t result = deliver(it);
            if (result != 0)
                return result;
            moved = false;
        }
    }

    // An ascending walk looks at each entry in range once, up to kPrefetchRows
    // entries ahead of the one it delivers, and asks for the rows of those
    // it will deliver (rows of a range lie apart in the store): `seen` holds
    // the entries looked at and not yet delivered, from `head` on, with
    // whether the column bounds pass them over; `scan` is the next entry to
    // look at, none once the range has ended. The entries ahead stay good
    // unless a callback changes the table.
    struct Seen
    {
        typename Ix::Pos pos;
        bool skip;
    };
    constexpr uint32_t kSeen = kPrefetchRows + 1;
    Seen seen[kSeen];
    uint32_t head = 0;
    uint32_t queued = 0;
    auto scan = it;
    bool scanning = true;
    // A leaf whose entries are all in range (BTreeIndex::Within).
    std::conditional_t<std::is_same_v<Ix, BTreeIndex>, const BTreeIndex::Leaf*, const void*> known = nullptr;
    // The cache lines of a row asked for ahead.
    const uint32_t prefetchLines = (std::min(m_recordSize, kPrefetchBytes) + 63) / 64;
    for (;;)
    {
        while (queued < kSeen && scanning)
        {
            if (!ix->Within(scan, limit, &known))
            {
                scanning = false;
                break;
            }
            const bool skip = outside(scan);
            if (!skip)
                PrefetchLines(m_contents->store.Row(ix->Slot(scan)), prefetchLines);
            const uint32_t at = head + queued < kSeen ? head + queued : head + queued - kSeen;
            seen[at] = Seen{scan, skip};
            ++queued;
            ix->Next(scan);
        }
        if (queued == 0)
            return 0;
        const Seen cur = seen[head];
        head = head + 1 < kSeen ? head + 1 : 0;
        --queued;
        if (cur.skip)
            continue;
        const uint32_t result = deliver(cur.pos);
        if (result != 0)
            return result;
        if (moved)
        {
            moved = false;
            head = 0;
            queued = 0;
            scan = it;
            scanning = true;
            known = nullptr;
        }
    }
}

uint32_t Table::Load()
{
    if (m_cache == CacheType::CacheOnly)
        return 0;
    if (HasPending())
    {
        const uint32_t st = m_connection->WriteTables({this}, false);
        if (st != 0)
            return st;
        ClearWritten(false);
    }
    bool exists = false;
    uint32_t st = m_db->TableExists(m_def->name, &exists);
    if (st != 0)
        return st;
    if (!exists)
        return Q9DB_E_NO_TABLE;

    const std::string sql = "SELECT \"replID\", \"replRev\", \"record\" FROM " + m_quoted + " ORDER BY \"replID\"";
    sqlite3_stmt* stmt = nullptr;
    if (const int prepared = sqlite3_prepare_v2(m_db->Handle(), sql.c_str(), -1, &stmt, nullptr); prepared != SQLITE_OK)
        return q9db::SqliteFailure(prepared, m_db->Handle());
    // Finalized however the read ends: a statement left prepared would keep
    // the database open after its last user closed it (close_v2 waits for
    // it), for the life of the process.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(stmt, sqlite3_finalize);
    std::unique_ptr<Contents> fresh = NewContents();
    int64_t maxId = 0;
    int64_t maxRev = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    {
        const int64_t id = sqlite3_column_int64(stmt, 0);
        const void* blob = sqlite3_column_blob(stmt, 2);
        const int size = sqlite3_column_bytes(stmt, 2);
        if (blob == nullptr || size != static_cast<int>(m_recordSize) ||
            ReplIdOf(static_cast<const uint8_t*>(blob)) != id)
        {
            st = Q9DB_E_BAD_RECORD;
            break;
        }
        const uint32_t slot = fresh->store.Alloc();
        uint8_t* row = fresh->store.Row(slot);
        std::memcpy(row, blob, m_recordSize);
        bool ok = true;
        for (size_t i = 0; i < fresh->indexes.size() && ok; ++i)
            ok = fresh->indexes[i]->Insert(slot);
        if (!ok)
        {
            st = Q9TBL_E_DUPLICATE;
            break;
        }
        fresh->ids.Insert(id, slot);
        maxId = std::max(maxId, id);
        maxRev = std::max(maxRev, LoadAs<int64_t>(row + 8));
    }
    if (st == 0 && rc != SQLITE_DONE)
        st = q9db::SqliteFailure(rc, m_db->Handle());
    if (st != 0)
        fresh = NewContents();
    BeforeMutation();
    fresh.swap(m_contents);
    Retire(std::move(fresh));
    if (st == 0)
    {
        if (maxId >= m_nextId)
            m_nextId = maxId == INT64_MAX ? maxId : maxId + 1;
        m_lastRev = std::max(m_lastRev, maxRev);
    }
    return st;
}

// Every undo step notes its row as updated, never as inserted: the database
// may hold the row whatever the step gives back, so that a later delete of
// it must reach the database too.
void Table::UndoInsert(int64_t replId)
{
    const int32_t slot = FindById(replId);
    if (slot < 0)
        return;
    BeforeMutation();
    EraseEntries(static_cast<uint32_t>(slot));
    m_contents->ids.Erase(replId);
    m_contents->store.Free(static_cast<uint32_t>(slot));
    MarkGivenBack(replId);
}

void Table::UndoUpdate(int64_t replId, const uint8_t* old)
{
    const int32_t found = FindById(replId);
    if (found < 0)
        return; // not reached: see the declaration
    const uint32_t slot = static_cast<uint32_t>(found);
    BeforeMutation();
    EraseEntries(slot);
    std::memcpy(m_contents->store.Row(slot), old, m_recordSize);
    for (auto& ix : m_contents->indexes)
        ix->InsertForUndo(slot);
    MarkGivenBack(replId);
}

void Table::UndoDelete(uint32_t slot)
{
    BeforeMutation();
    const int64_t id = ReplIdOf(m_contents->store.Row(slot));
    for (auto& ix : m_contents->indexes)
        ix->InsertForUndo(slot);
    m_contents->ids.InsertKept(id, slot);
    --m_contents->kept;
    MarkGivenBack(id);
}

void Table::FreeKept(uint32_t slot, uint32_t generation)
{
    if (m_contents->generation != generation)
        return;
    m_contents->store.Free(slot);
    m_contents->ids.ForgetKept();
    --m_contents->kept;
}

void Table::UndoTruncate(std::unique_ptr<Contents> old)
{
    BeforeMutation();
    old.swap(m_contents);
    Retire(std::move(old));
    // The truncate stays noted for the database (its rows go there first):
    // every row given back is written again after it.
    if (m_cache == CacheType::CacheOnly)
        return;
    if (m_connection->InTransaction())
        m_txnAll = true;
    else
        m_pendingAll = true;
}

void Table::RebuildStale()
{
    Contents& c = *m_contents;
    for (auto& ix : c.indexes)
    {
        if (!ix->Stale())
            continue;
        // The order room holds every slot: no push_back takes memory.
        std::vector<uint32_t>& order = c.store.OrderRoom();
        order.clear();
        c.ids.ForEachSlot([&](uint32_t slot) { order.push_back(slot); });
        ix->Rebuild(order);
        order.clear();
    }
}

uint32_t Table::Step(sqlite3_stmt** stmt, const std::string& sql, int64_t id, const uint8_t* row)
{
    if (*stmt == nullptr)
    {
        const int prepared = sqlite3_prepare_v2(m_db->Handle(), sql.c_str(), -1, stmt, nullptr);
        if (prepared != SQLITE_OK)
        {
            const uint32_t failed = q9db::SqliteFailure(prepared, m_db->Handle());
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
            return failed;
        }
    }
    sqlite3_stmt* s = *stmt;
    if (row != nullptr)
    {
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int64(s, 2, LoadAs<int64_t>(row + 8));
        sqlite3_bind_blob(s, 3, row, static_cast<int>(m_recordSize), SQLITE_STATIC);
    }
    else if (sqlite3_bind_parameter_count(s) > 0)
    {
        sqlite3_bind_int64(s, 1, id);
    }
    const int rc = sqlite3_step(s);
    const uint32_t failed = rc == SQLITE_DONE ? 0u : q9db::SqliteFailure(rc, m_db->Handle());
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (failed != 0)
    {
        // Prepared again next time (the table may have been re-created).
        sqlite3_finalize(s);
        *stmt = nullptr;
        return failed;
    }
    return 0;
}

uint32_t Table::Write(bool withTxn)
{
    if (m_pendingTruncate || (withTxn && m_txnTruncate))
    {
        const uint32_t st = Step(&m_deleteAll, m_sqlDeleteAll, 0, nullptr);
        if (st != 0)
            return st;
    }
    const bool all = m_pendingAll || (withTxn && m_txnAll);
    if (all)
    {
        uint32_t st = 0;
        m_contents->ids.ForEachSlot([&](uint32_t slot) {
            const uint8_t* row = m_contents->store.Row(slot);
            if (st == 0)
                st = Step(&m_upsert, m_sqlUpsert, ReplIdOf(row), row);
        });
        if (st != 0)
            return st;
    }
    // With every row written, the noted ones left are those gone.
    auto writeOne = [&](int64_t id) {
        const int32_t slot = FindById(id);
        if (slot >= 0)
            return all ? 0u : Step(&m_upsert, m_sqlUpsert, id, m_contents->store.Row(static_cast<uint32_t>(slot)));
        return Step(&m_delete, m_sqlDelete, id, nullptr);
    };
    const uint32_t st = m_pendingIds.ForEach([&](int64_t id, bool) { return writeOne(id); });
    if (st != 0 || !withTxn)
        return st;
    return m_txnIds.ForEach([&](int64_t id, bool) { return m_pendingIds.Contains(id) ? 0u : writeOne(id); });
}

uint32_t Table::PrepareWrite()
{
    for (auto [stmt, sql] : {std::pair{&m_upsert, &m_sqlUpsert}, std::pair{&m_delete, &m_sqlDelete},
                             std::pair{&m_deleteAll, &m_sqlDeleteAll}})
    {
        if (*stmt != nullptr)
            continue;
        const int prepared = sqlite3_prepare_v2(m_db->Handle(), sql->c_str(), -1, stmt, nullptr);
        if (prepared != SQLITE_OK)
        {
            const uint32_t failed = q9db::SqliteFailure(prepared, m_db->Handle());
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
            return failed;
        }
    }
    return 0;
}

void Table::ClearWritten(bool withTxn)
{
    m_pendingIds.Clear();
    m_pendingTruncate = false;
    m_pendingAll = false;
    if (withTxn)
        DropTxnChanges();
}

void Table::DropTxnChanges()
{
    // The steps of the transaction that stay (under a mark) are undone
    // outside it: their room in the pending rows' map is kept.
    m_owedTxn = 0;
    m_txnIds.SetRoom(0);
    m_txnIds.Clear();
    m_txnTruncate = false;
    m_txnAll = false;
}

void Table::Kill()
{
    m_alive = false;
    BeforeMutation();
    // No stamp: a reader of the stamp's word sees that the table is gone.
    m_changeStamp = 0;
    std::unique_ptr<Contents> old = NewContents();
    old.swap(m_contents);
    Retire(std::move(old));
    m_owedPending = m_owedTxn = 0;
    m_pendingIds.SetRoom(0);
    m_txnIds.SetRoom(0);
    m_pendingIds.Clear();
    m_txnIds.Clear();
    m_pendingTruncate = m_txnTruncate = m_pendingAll = m_txnAll = false;
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_deleteAll);
    m_upsert = m_delete = m_deleteAll = nullptr;
    m_db.reset();
}

// --- Connection -------------------------------------------------------------------

namespace
{

bool ParseCache(const std::string& text, CacheType* type)
{
    if (text == "CacheOnly")
        *type = CacheType::CacheOnly;
    else if (text == "WriteBack")
        *type = CacheType::WriteBack;
    else if (text == "NoCache")
        *type = CacheType::NoCache;
    else
        return false;
    return true;
}

bool KnownIsamsm(const std::string& text)
{
    return text == "MemoryOnly" || text == "Common" || text == "WriteOnly";
}

} // namespace

Connection::~Connection()
{
    if (m_connected && Disconnect() != 0)
    {
        // The last handle is gone: nothing can retry the flush.
        for (auto& t : m_tables)
            t->Kill();
    }
}

uint32_t Connection::Connect(std::shared_ptr<const q9scheme::SchemeDef> scheme, const char* connectionString)
{
    if (m_connected)
        return Q9TBL_E_CONNECTED;
    std::vector<CacheType> caches;
    for (const auto& t : scheme->tables)
    {
        CacheType c;
        if (!ParseCache(t->cacheType, &c) || !KnownIsamsm(t->isamsmType))
            return Q9TBL_E_BAD_STORAGE_TYPE;
        caches.push_back(c);
    }
    std::string database;
    uint32_t st = q9db::ParseConnectionString(connectionString, &database);
    if (st != 0)
        return st;
    std::shared_ptr<q9db::Database> db;
    st = q9db::Open(database, &db);
    if (st != 0)
        return st;
    std::vector<std::shared_ptr<Table>> tables;
    for (size_t i = 0; i < scheme->tables.size(); ++i)
        tables.push_back(std::make_shared<Table>(this, static_cast<uint32_t>(i), scheme->tables[i], caches[i], db));
    m_written.reserve(tables.size());
    m_dirty.reserve(tables.size());
    m_scheme = std::move(scheme);
    m_db = std::move(db);
    m_tables = std::move(tables);
    m_connected = true;
    return 0;
}

uint32_t Connection::WriteTables(const std::vector<Table*>& tables, bool withTxn)
{
    if (tables.empty())
        return 0;
    if (m_db->ExecFixed("SAVEPOINT q9tbl_write") != 0)
        return Q9DB_E_SQLITE;
    uint32_t st = 0;
    for (Table* t : tables)
    {
        st = t->Write(withTxn);
        if (st != 0)
            break;
    }
    if (st == 0)
        st = m_db->ExecFixed("RELEASE q9tbl_write");
    if (st != 0)
    {
        m_db->ExecUndo("ROLLBACK TO q9tbl_write");
        m_db->ExecUndo("RELEASE q9tbl_write");
    }
    return st;
}

uint32_t Connection::Flush()
{
    if (!m_connected)
        return Q9TBL_E_NOT_CONNECTED;
    if (m_inTxn)
        return Q9TBL_E_IN_TRANSACTION;
    std::vector<Table*> dirty;
    for (auto& t : m_tables)
        if (t->HasPending())
            dirty.push_back(t.get());
    const uint32_t st = WriteTables(dirty, false);
    if (st == 0)
        for (Table* t : dirty)
            t->ClearWritten(false);
    return st;
}

uint32_t Connection::Disconnect()
{
    if (!m_connected)
        return Q9TBL_E_NOT_CONNECTED;
    if (m_inTxn)
        Rollback();
    const uint32_t st = Flush();
    if (st != 0)
        return st;
    // Nothing can come back to a mark on tables that are gone.
    m_marks.clear();
    ClearUndo();
    for (auto& t : m_tables)
        t->Kill();
    m_tables.clear();
    m_db.reset();
    m_scheme.reset();
    m_connected = false;
    return 0;
}

uint32_t Connection::Begin()
{
    if (!m_connected)
        return Q9TBL_E_NOT_CONNECTED;
    if (m_inTxn)
        return Q9TBL_E_TRANSACTION_OPEN;
    m_inTxn = true;
    m_txnStart = m_undo.Size();
    m_txnMarks = m_marks.size();
    for (auto& t : m_tables)
        t->NoteTransactionStart();
    return 0;
}

uint32_t Connection::PrepareCommit()
{
    if (!m_inTxn)
        return Q9TBL_E_COMMIT_NO_TRANSACTION;
    for (auto& t : m_tables)
    {
        if (!t->HasTxnChanges() && !t->HasPending())
            continue;
        const uint32_t st = t->PrepareWrite();
        if (st != 0)
            return st;
    }
    return 0;
}

uint32_t Connection::Commit()
{
    if (!m_inTxn)
        return Q9TBL_E_COMMIT_NO_TRANSACTION;
    // Room for every table was kept at Connect: the list takes no memory.
    m_dirty.clear();
    for (auto& t : m_tables)
        if (t->HasTxnChanges() || t->HasPending())
            m_dirty.push_back(t.get());
    const uint32_t st = WriteTables(m_dirty, true);
    if (st != 0)
    {
        m_dirty.clear();
        return st; // still open, nothing changed: the caller may roll back
    }
    // Written: from here on nothing takes memory or fails.
    for (Table* t : m_dirty)
        t->ClearWritten(true);
    m_dirty.clear();
    for (auto& t : m_tables)
        t->DropTxnChanges();
    m_inTxn = false;
    // A mark open around the transaction can still undo what it committed.
    ClearUndoWhenUnused();
    return 0;
}

void Connection::LogUpdate(Table* table, int64_t replId, const uint8_t* row, uint32_t recordSize)
{
    const size_t offset = m_undoBytes.size();
    m_undoBytes.insert(m_undoBytes.end(), row, row + recordSize);
    try
    {
        Log(table, UndoEntry{static_cast<uint64_t>(replId), table->Id(), UndoEntry::Update});
    }
    catch (...)
    {
        m_undoBytes.resize(offset);
        throw;
    }
}

void Connection::ReserveTruncateStep()
{
    m_undo.Reserve();
    if (m_undoContents.size() == m_undoContents.capacity())
        m_undoContents.reserve(2 * m_undoContents.size() + 1);
}

void Connection::LogTruncate(Table* table, std::unique_ptr<Contents> old)
{
    m_undo.Push(UndoEntry{0, table->Id(), UndoEntry::Truncate});
    m_undoContents.push_back(std::move(old));
}

void Connection::ClearUndo()
{
    // Oldest first: a slot kept by a delete is freed before a later truncate
    // retires the contents it belongs to (FreeKept leaves those alone).
    size_t truncates = 0;
    for (size_t i = 0; i < m_undo.Size(); ++i)
    {
        const UndoEntry& e = m_undo[i];
        if (e.kind == UndoEntry::Delete)
            m_tables[e.table]->FreeKept(e.Slot(), e.Generation());
        else if (e.kind == UndoEntry::Truncate)
            m_tables[e.table]->Retire(std::move(m_undoContents[truncates++]));
    }
    for (auto& t : m_tables)
        t->ForgetSteps();
    m_undo.Clear();
    m_undoBytes.clear();
    m_undoContents.clear();
}

void Connection::UndoSteps(size_t from)
{
    try
    {
        while (m_undo.Size() > from)
        {
            const UndoEntry e = m_undo.Back();
            m_undo.Pop();
            Table* table = m_tables[e.table].get();
            switch (e.kind)
            {
            case UndoEntry::Insert:
                table->UndoInsert(static_cast<int64_t>(e.value));
                break;
            case UndoEntry::Update: {
                // The bytes stay until the step is applied.
                const size_t at = m_undoBytes.size() - table->RecordSize();
                table->UndoUpdate(static_cast<int64_t>(e.value), m_undoBytes.data() + at);
                m_undoBytes.resize(at);
                break;
            }
            case UndoEntry::Delete:
                table->UndoDelete(e.Slot());
                break;
            case UndoEntry::Truncate: {
                std::unique_ptr<Contents> old = std::move(m_undoContents.back());
                m_undoContents.pop_back();
                table->UndoTruncate(std::move(old));
                break;
            }
            }
        }
    }
    catch (...)
    {
        RebuildStale();
        throw;
    }
    RebuildStale();
}

void Connection::RebuildStale()
{
    for (auto& t : m_tables)
        t->RebuildStale();
}

uint32_t Connection::Rollback()
{
    if (!m_inTxn)
        return Q9TBL_E_ROLLBACK_NO_TRANSACTION;
    // The steps of the transaction alone: a mark set before it began keeps
    // its own; a mark set inside it ends with it. The record numbers and
    // revisions the transaction handed out are given back with its rows, as
    // if it had never begun: so a rollback that a journal does not hold (of
    // a transaction a replayed file leaves open, of an instrument load that
    // failed) numbers nothing differently from a session that never made
    // the transaction.
    UndoSteps(m_txnStart);
    for (auto& t : m_tables)
        t->GiveBackSinceTransactionStart();
    if (m_marks.size() > m_txnMarks)
    {
        m_marks.resize(m_txnMarks);
        for (auto& t : m_tables)
            t->NoteMark(m_marks.size());
    }
    for (auto& t : m_tables)
        t->DropTxnChanges();
    m_inTxn = false;
    ClearUndoWhenUnused();
    return 0;
}

size_t Connection::SetMark()
{
    // Room first, so that a failure sets no mark on any table.
    m_marks.reserve(m_marks.size() + 1);
    for (auto& t : m_tables)
        t->ReserveMark(m_marks.size() + 1);
    m_marks.push_back(m_undo.Size());
    for (auto& t : m_tables)
        t->NoteMark(m_marks.size());
    return m_marks.size() - 1;
}

uint32_t Connection::ReleaseMark(size_t mark)
{
    if (mark + 1 != m_marks.size())
        return Q9TBL_E_BAD_ARG;
    m_marks.pop_back();
    // A mark set before the open transaction and released inside it no
    // longer counts among the transaction's outer marks: a mark set next is
    // the transaction's own, undone while it is open and ended by its
    // rollback.
    if (m_inTxn && m_marks.size() < m_txnMarks)
        m_txnMarks = m_marks.size();
    for (auto& t : m_tables)
        t->NoteMark(m_marks.size());
    ClearUndoWhenUnused();
    return 0;
}

uint32_t Connection::UndoToMark(size_t mark)
{
    if (mark >= m_marks.size())
        return Q9TBL_E_BAD_ARG;
    // A mark set before the open transaction began lies under it: the
    // transaction is rolled back first.
    if (m_inTxn && mark < m_txnMarks)
        return Q9TBL_E_IN_TRANSACTION;
    UndoSteps(m_marks[mark]);
    for (auto& t : m_tables)
        t->GiveBackSinceMark(mark);
    m_marks.resize(mark);
    for (auto& t : m_tables)
        t->NoteMark(m_marks.size());
    uint32_t st = 0;
    if (!m_inTxn)
    {
        // What a write-through wrote is written back through.
        m_written.clear();
        for (auto& t : m_tables)
            if (t->Cache() == CacheType::NoCache && t->HasPending())
                m_written.push_back(t.get());
        st = WriteTables(m_written, false);
        if (st == 0)
            for (Table* t : m_written)
                t->ClearWritten(false);
        m_written.clear();
    }
    ClearUndoWhenUnused();
    return st;
}

} // namespace q9tbl
