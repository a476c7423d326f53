#include "platform/q9tbl/Q9TblEngine.h"

#include <algorithm>
#include <cstring>

#include "platform/q9sys/Q9BCDII.h"

namespace q9tbl {

namespace {

template <class T>
T LoadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

int64_t LoadSigned(const uint8_t* p, uint32_t size)
{
    switch (size) {
    case 1: return LoadAs<int8_t>(p);
    case 2: return LoadAs<int16_t>(p);
    case 4: return LoadAs<int32_t>(p);
    default: return LoadAs<int64_t>(p);
    }
}

uint64_t LoadUnsigned(const uint8_t* p, uint32_t size)
{
    switch (size) {
    case 1: return LoadAs<uint8_t>(p);
    case 2: return LoadAs<uint16_t>(p);
    case 4: return LoadAs<uint32_t>(p);
    default: return LoadAs<uint64_t>(p);
    }
}

template <class T>
int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int64_t ReplId(const uint8_t* row)
{
    return LoadAs<int64_t>(row);
}

// Up to 8 bytes big-endian, zero-filled; a text stops at its NUL.
uint64_t BigEndianPrefix(const uint8_t* p, uint32_t size, bool text)
{
    uint64_t v = 0;
    const uint32_t n = size < 8 ? size : 8;
    for (uint32_t i = 0; i < n; ++i) {
        if (text && p[i] == 0)
            break;
        v |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    }
    return v;
}

bool ExactPrefix(const Column& c)
{
    switch (c.type) {
    case FieldType::Int:
    case FieldType::UInt:
    case FieldType::Double:
        return true;
    case FieldType::Text:
    case FieldType::Bytes:
        return c.size <= 8;
    default:
        return false;
    }
}

// Key order of two records in ascending value order on every column.
int CompareValues(const IndexSpec& spec, const uint8_t* a, const uint8_t* b)
{
    for (const Column& c : spec.columns) {
        const int r = CompareColumn(c, a, b);
        if (r != 0)
            return r;
    }
    return 0;
}

}  // namespace

int CompareColumn(const Column& c, const uint8_t* a, const uint8_t* b)
{
    a += c.offset;
    b += c.offset;
    switch (c.type) {
    case FieldType::Int:
        return Cmp(LoadSigned(a, c.size), LoadSigned(b, c.size));
    case FieldType::UInt:
        return Cmp(LoadUnsigned(a, c.size), LoadUnsigned(b, c.size));
    case FieldType::Double: {
        const double x = LoadAs<double>(a);
        const double y = LoadAs<double>(b);
        const bool nx = x != x;
        const bool ny = y != y;
        if (nx || ny)
            return nx == ny ? 0 : (nx ? -1 : 1);
        return Cmp(x, y);
    }
    case FieldType::DateTime: {
        // u16 year; u8 month, day, hour, minute, second; spare; u16 ms.
        int r = Cmp(LoadAs<uint16_t>(a), LoadAs<uint16_t>(b));
        if (r != 0)
            return r;
        for (int i = 2; i < 7; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return Cmp(LoadAs<uint16_t>(a + 8), LoadAs<uint16_t>(b + 8));
    }
    case FieldType::Text:
        for (uint32_t i = 0; i < c.size; ++i) {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
            if (a[i] == 0)
                return 0;
        }
        return 0;
    case FieldType::Decimal: {
        const int32_t r = Q9BCDIICmp(reinterpret_cast<const Q9BCDII*>(a), reinterpret_cast<const Q9BCDII*>(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case FieldType::Bytes: {
        const int r = std::memcmp(a, b, c.size);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    }
    return 0;
}

uint64_t Prefix(const IndexSpec& spec, const uint8_t* record)
{
    const Column& c = spec.columns[0];
    const uint8_t* p = record + c.offset;
    uint64_t v = 0;
    switch (c.type) {
    case FieldType::Int:
        v = static_cast<uint64_t>(LoadSigned(p, c.size)) ^ (uint64_t{1} << 63);
        break;
    case FieldType::UInt:
        v = LoadUnsigned(p, c.size);
        break;
    case FieldType::Double: {
        double d = LoadAs<double>(p);
        if (d != d) {
            v = 0;  // NaN below every number
        } else {
            if (d == 0)
                d = 0;  // -0 and +0 are one value
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            v = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
        }
        break;
    }
    case FieldType::DateTime:
        v = static_cast<uint64_t>(LoadAs<uint16_t>(p)) << 48 | static_cast<uint64_t>(p[2]) << 40 |
            static_cast<uint64_t>(p[3]) << 32 | static_cast<uint64_t>(p[4]) << 24 |
            static_cast<uint64_t>(p[5]) << 16 | static_cast<uint64_t>(p[6]) << 8 | (LoadAs<uint16_t>(p + 8) >> 8);
        break;
    case FieldType::Text:
        v = BigEndianPrefix(p, c.size, true);
        break;
    case FieldType::Bytes:
        v = BigEndianPrefix(p, c.size, false);
        break;
    case FieldType::Decimal:
        v = 0;  // decided by the full comparison
        break;
    }
    return c.desc ? ~v : v;
}

// --- RowStore -------------------------------------------------------------------

uint32_t RowStore::Alloc()
{
    uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        if (m_used == (m_chunks.size() << kChunkBits))
            m_chunks.emplace_back(new uint8_t[static_cast<size_t>(m_recordSize) << kChunkBits]);
        slot = m_used++;
    }
    ++m_count;
    return slot;
}

// --- EntryLess ------------------------------------------------------------------

int EntryLess::CompareRecords(uint64_t pa, const uint8_t* a, uint64_t pb, const uint8_t* b,
                              uint32_t columns) const
{
    if (pa != pb)
        return pa < pb ? -1 : 1;
    for (uint32_t i = spec->prefixExact ? 1 : 0; i < columns; ++i) {
        const Column& c = spec->columns[i];
        const int r = CompareColumn(c, a, b);
        if (r != 0)
            return c.desc ? -r : r;
    }
    return 0;
}

bool EntryLess::operator()(const Entry& a, const Entry& b) const
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.slot == b.slot)
        return false;
    const uint8_t* ra = store->Row(a.slot);
    const uint8_t* rb = store->Row(b.slot);
    const int r = CompareRecords(a.prefix, ra, b.prefix, rb, static_cast<uint32_t>(spec->columns.size()));
    if (r != 0)
        return r < 0;
    return !spec->unique && ReplId(ra) < ReplId(rb);
}

int EntryLess::CompareEntryProbe(const Entry& e, const Probe& p) const
{
    if (e.prefix != p.prefix)
        return e.prefix < p.prefix ? -1 : 1;
    const uint8_t* row = store->Row(e.slot);
    const int r = CompareRecords(e.prefix, row, p.prefix, p.record, p.columns);
    if (r != 0)
        return r;
    if (p.byReplId)
        return Cmp(ReplId(row), ReplId(p.record));
    return -p.tie;
}

bool EntryLess::operator()(const Entry& a, const Probe& p) const
{
    return CompareEntryProbe(a, p) < 0;
}

bool EntryLess::operator()(const Probe& p, const Entry& b) const
{
    return CompareEntryProbe(b, p) > 0;
}

Contents::Contents(uint32_t recordSize, const std::vector<IndexSpec>& specs) : store(recordSize)
{
    sets.reserve(specs.size());
    for (const IndexSpec& s : specs)
        sets.emplace_back(EntryLess{&s, &store});
}

// --- Table ----------------------------------------------------------------------

Table::Table(Connection* connection, std::shared_ptr<const q9scheme::TableDef> def, CacheType cache,
             std::shared_ptr<q9db::Database> db)
    : m_connection(connection), m_def(std::move(def)), m_cache(cache), m_db(std::move(db)),
      m_recordSize(m_def->recordSize)
{
    for (const q9scheme::IndexDef& ix : m_def->indexes) {
        IndexSpec spec;
        spec.unique = ix.unique;
        for (const q9scheme::IndexColumn& col : ix.columns) {
            const q9scheme::FieldDef& f = m_def->fields[col.field];
            spec.columns.push_back(Column{f.offset, f.size, f.type, col.desc});
            spec.anyDesc = spec.anyDesc || col.desc;
        }
        spec.prefixExact = ExactPrefix(spec.columns[0]);
        m_specs.push_back(std::move(spec));
    }
    m_contents = NewContents();
    m_scratch.resize(m_recordSize);
    m_moved.resize(m_specs.size());
    m_quoted = q9db::QuoteIdent(m_def->name);
}

Table::~Table()
{
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_deleteAll);
}

std::unique_ptr<Contents> Table::NewContents() const
{
    return std::make_unique<Contents>(m_recordSize, m_specs);
}

void Table::Retire(std::unique_ptr<Contents> old)
{
    // A callback may still hold a pointer into the old rows until its
    // enumeration ends.
    if (old && !m_enums.empty())
        m_retired.push_back(std::move(old));
}

void Table::BeforeMutation()
{
    for (EnumState* e : m_enums) {
        if (e->inCallback && !e->saved) {
            const uint8_t* row = m_contents->store.Row(e->slot);
            e->copy.assign(row, row + m_recordSize);
            e->saved = true;
        }
    }
}

int32_t Table::Find(uint32_t index, const uint8_t* key) const
{
    const IndexSpec& spec = m_specs[index];
    const IndexSet& set = m_contents->sets[index];
    const uint32_t n = static_cast<uint32_t>(spec.columns.size());
    const Probe probe{Prefix(spec, key), key, n, -1, false};
    auto it = set.lower_bound(probe);
    if (it == set.end())
        return -1;
    const EntryLess& less = set.key_comp();
    if (less.CompareRecords(it->prefix, m_contents->store.Row(it->slot), probe.prefix, key, n) != 0)
        return -1;
    return static_cast<int32_t>(it->slot);
}

int32_t Table::FindById(int64_t replId) const
{
    uint8_t key[8];
    std::memcpy(key, &replId, 8);
    return Find(0, key);
}

void Table::InsertEntries(uint32_t slot)
{
    Contents& c = *m_contents;
    const uint8_t* row = c.store.Row(slot);
    for (size_t i = 0; i < m_specs.size(); ++i)
        c.sets[i].insert(Entry{Prefix(m_specs[i], row), slot});
}

void Table::EraseEntries(uint32_t slot)
{
    Contents& c = *m_contents;
    const uint8_t* row = c.store.Row(slot);
    for (size_t i = 0; i < m_specs.size(); ++i)
        c.sets[i].erase(Entry{Prefix(m_specs[i], row), slot});
}

void Table::MarkChanged(int64_t replId)
{
    if (m_cache == CacheType::CacheOnly)
        return;
    if (m_connection->InTransaction())
        m_txnIds.insert(replId);
    else
        m_pendingIds.insert(replId);
}

void Table::MarkTruncated()
{
    if (m_cache == CacheType::CacheOnly)
        return;
    if (m_connection->InTransaction()) {
        m_txnTruncate = true;
    } else {
        m_pendingTruncate = true;
        m_pendingIds.clear();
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
    int64_t id = ReplId(static_cast<const uint8_t*>(record));
    const bool assigned = id == 0;
    if (assigned)
        id = m_nextId;
    const int64_t rev = m_lastRev + 1;
    BeforeMutation();
    const uint32_t slot = c.store.Alloc();
    uint8_t* row = c.store.Row(slot);
    std::memcpy(row, record, m_recordSize);
    std::memcpy(row, &id, 8);
    std::memcpy(row + 8, &rev, 8);
    m_inserted.clear();
    uint32_t status = 0;
    try {
        for (size_t i = 0; i < m_specs.size(); ++i) {
            auto [it, fresh] = c.sets[i].insert(Entry{Prefix(m_specs[i], row), slot});
            if (!fresh) {
                status = Q9TBL_E_DUPLICATE;
                break;
            }
            m_inserted.push_back(it);
        }
        if (status == 0 && m_connection->InTransaction())
            m_connection->Log(UndoEntry{this, UndoEntry::Insert, id, {}, nullptr});
    } catch (...) {
        for (size_t j = 0; j < m_inserted.size(); ++j)
            c.sets[j].erase(m_inserted[j]);
        c.store.Free(slot);
        throw;
    }
    if (status != 0) {
        for (size_t j = 0; j < m_inserted.size(); ++j)
            c.sets[j].erase(m_inserted[j]);
        c.store.Free(slot);
        return status;
    }
    if (assigned)
        ++m_nextId;
    else if (id >= m_nextId)
        m_nextId = id == INT64_MAX ? id : id + 1;
    m_lastRev = rev;
    std::memcpy(record, &id, 8);
    std::memcpy(static_cast<uint8_t*>(record) + 8, &rev, 8);
    MarkChanged(id);
    return 0;
}

uint32_t Table::Update(uint32_t index, const void* record)
{
    const int32_t found = Find(index, static_cast<const uint8_t*>(record));
    if (found < 0)
        return m_specs[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD;
    const uint32_t slot = static_cast<uint32_t>(found);
    Contents& c = *m_contents;
    uint8_t* row = c.store.Row(slot);
    const int64_t id = ReplId(row);
    const int64_t rev = m_lastRev + 1;
    uint8_t* fresh = m_scratch.data();
    std::memcpy(fresh, record, m_recordSize);
    std::memcpy(fresh, &id, 8);
    std::memcpy(fresh + 8, &rev, 8);

    // Which keys move, and whether a moved unique key is taken by another row.
    std::vector<char>& moved = m_moved;
    for (size_t i = 0; i < m_specs.size(); ++i) {
        moved[i] = CompareValues(m_specs[i], row, fresh) != 0;
        if (moved[i] && m_specs[i].unique) {
            const int32_t other = Find(static_cast<uint32_t>(i), fresh);
            if (other >= 0 && static_cast<uint32_t>(other) != slot)
                return Q9TBL_E_DUPLICATE;
        }
    }
    if (m_connection->InTransaction())
        m_connection->Log(UndoEntry{this, UndoEntry::Update, id, std::vector<uint8_t>(row, row + m_recordSize), nullptr});
    BeforeMutation();
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (moved[i])
            c.sets[i].erase(Entry{Prefix(m_specs[i], row), slot});
    std::memcpy(row, fresh, m_recordSize);
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (moved[i])
            c.sets[i].insert(Entry{Prefix(m_specs[i], row), slot});
    m_lastRev = rev;
    MarkChanged(id);
    return 0;
}

uint32_t Table::Delete(uint32_t index, const void* record)
{
    const int32_t found = Find(index, static_cast<const uint8_t*>(record));
    if (found < 0)
        return m_specs[index].unique ? Q9TBL_E_NOT_FOUND : Q9TBL_E_NO_RECORD;
    const uint32_t slot = static_cast<uint32_t>(found);
    const uint8_t* row = m_contents->store.Row(slot);
    const int64_t id = ReplId(row);
    if (m_connection->InTransaction())
        m_connection->Log(UndoEntry{this, UndoEntry::Delete, id, std::vector<uint8_t>(row, row + m_recordSize), nullptr});
    BeforeMutation();
    EraseEntries(slot);
    m_contents->store.Free(slot);
    MarkChanged(id);
    return 0;
}

uint32_t Table::Truncate()
{
    BeforeMutation();
    std::unique_ptr<Contents> old = NewContents();
    old.swap(m_contents);
    if (m_connection->InTransaction())
        m_connection->Log(UndoEntry{this, UndoEntry::Truncate, 0, {}, std::move(old)});
    else
        Retire(std::move(old));
    MarkTruncated();
    return 0;
}

uint32_t Table::ClearOldRev(int64_t bound)
{
    // Index 1 is the unique index on replRev: old rows come first.
    std::vector<int64_t> ids;
    const IndexSet& byRev = m_contents->sets[1];
    for (const Entry& e : byRev) {
        const uint8_t* row = m_contents->store.Row(e.slot);
        if (LoadAs<int64_t>(row + 8) >= bound)
            break;
        ids.push_back(ReplId(row));
    }
    for (int64_t id : ids) {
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
    if (replId == 0) {
        *revision = m_lastRev;
        return 0;
    }
    const int32_t slot = FindById(replId);
    if (slot < 0)
        return Q9TBL_E_NOT_FOUND;
    *revision = LoadAs<int64_t>(m_contents->store.Row(static_cast<uint32_t>(slot)) + 8);
    return 0;
}

bool Table::InRange(const IndexSpec& spec, const uint8_t* row, const uint8_t* low, const uint8_t* high) const
{
    if (low != nullptr && CompareValues(spec, row, low) < 0)
        return false;
    if (high != nullptr && CompareValues(spec, row, high) > 0)
        return false;
    return true;
}

uint32_t Table::Enumerate(Q9TblTable* handle, uint32_t index, uint32_t flag, const void* lowKey,
                          const void* highKey, Q9TBLEnumCallback callback, void* context)
{
    const IndexSpec& spec = m_specs[index];
    const auto* low = static_cast<const uint8_t*>(lowKey);
    const auto* high = static_cast<const uint8_t*>(highKey);
    if (low != nullptr && high != nullptr && CompareValues(spec, low, high) > 0)
        return 0;

    // The stretch of the index that can hold the range: the leading
    // ascending columns bound it exactly; later descending columns are
    // checked row by row. A descending first column bounds it reversed.
    const uint32_t n = static_cast<uint32_t>(spec.columns.size());
    uint32_t lead = 0;
    while (lead < n && !spec.columns[lead].desc)
        ++lead;
    const bool firstDesc = lead == 0;
    if (firstDesc)
        lead = 1;
    const bool filter = spec.anyDesc && (low != nullptr || high != nullptr);
    const uint8_t* from = firstDesc ? high : low;
    const uint8_t* to = firstDesc ? low : high;
    auto first = [&](const IndexSet& set) {
        return from != nullptr ? set.lower_bound(Probe{Prefix(spec, from), from, lead, -1, false}) : set.begin();
    };
    auto last = [&](const IndexSet& set) {
        return to != nullptr ? set.upper_bound(Probe{Prefix(spec, to), to, lead, +1, false}) : set.end();
    };

    EnumState state;
    m_enums.push_back(&state);
    struct Unregister {
        Table* t;
        EnumState* s;
        ~Unregister()
        {
            auto it = std::find(t->m_enums.begin(), t->m_enums.end(), s);
            if (it != t->m_enums.end())
                t->m_enums.erase(it);
            if (t->m_enums.empty())
                t->m_retired.clear();
        }
    } unregister{this, &state};

    const IndexSet* set = &m_contents->sets[index];
    IndexSet::const_iterator begin = first(*set);
    IndexSet::const_iterator end = last(*set);
    const bool ascending = flag == Q9TBL_ENUM_ASC;
    IndexSet::const_iterator it = ascending ? begin : end;
    for (;;) {
        if (ascending) {
            if (it == end)
                return 0;
        } else {
            if (it == begin)
                return 0;
            --it;
        }
        const uint32_t slot = it->slot;
        const uint8_t* row = m_contents->store.Row(slot);
        if (filter && !InRange(spec, row, low, high)) {
            if (ascending)
                ++it;
            continue;
        }
        state.slot = slot;
        state.saved = false;
        state.inCallback = true;
        const uint32_t result = callback(handle, row, context);
        state.inCallback = false;
        if (result != 0)
            return result;
        if (!m_alive)
            return Q9TBL_E_NOT_CONNECTED;
        if (state.saved) {
            // The callback changed the table: go on from the row delivered
            // last, as the table now stands.
            set = &m_contents->sets[index];
            begin = first(*set);
            end = last(*set);
            const Probe after{Prefix(spec, state.copy.data()), state.copy.data(), n, 0, true};
            it = ascending ? set->upper_bound(after) : set->lower_bound(after);
        } else if (ascending) {
            ++it;
        }
    }
}

uint32_t Table::Load()
{
    if (m_cache == CacheType::CacheOnly)
        return 0;
    if (HasPending()) {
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
    if (sqlite3_prepare_v2(m_db->Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return Q9DB_E_SQLITE;
    std::unique_ptr<Contents> fresh = NewContents();
    int64_t maxId = 0;
    int64_t maxRev = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(stmt, 0);
        const void* blob = sqlite3_column_blob(stmt, 2);
        const int size = sqlite3_column_bytes(stmt, 2);
        if (blob == nullptr || size != static_cast<int>(m_recordSize) ||
            ReplId(static_cast<const uint8_t*>(blob)) != id) {
            st = Q9DB_E_BAD_RECORD;
            break;
        }
        const uint32_t slot = fresh->store.Alloc();
        uint8_t* row = fresh->store.Row(slot);
        std::memcpy(row, blob, m_recordSize);
        bool ok = true;
        for (size_t i = 0; i < m_specs.size() && ok; ++i)
            ok = fresh->sets[i].insert(Entry{Prefix(m_specs[i], row), slot}).second;
        if (!ok) {
            st = Q9TBL_E_DUPLICATE;
            break;
        }
        maxId = std::max(maxId, id);
        maxRev = std::max(maxRev, LoadAs<int64_t>(row + 8));
    }
    if (st == 0 && rc != SQLITE_DONE)
        st = Q9DB_E_SQLITE;
    sqlite3_finalize(stmt);
    if (st != 0)
        fresh = NewContents();
    BeforeMutation();
    fresh.swap(m_contents);
    Retire(std::move(fresh));
    if (st == 0) {
        if (maxId >= m_nextId)
            m_nextId = maxId == INT64_MAX ? maxId : maxId + 1;
        m_lastRev = std::max(m_lastRev, maxRev);
    }
    return st;
}

void Table::UndoInsert(int64_t replId)
{
    const int32_t slot = FindById(replId);
    if (slot < 0)
        return;
    BeforeMutation();
    EraseEntries(static_cast<uint32_t>(slot));
    m_contents->store.Free(static_cast<uint32_t>(slot));
}

void Table::UndoUpdate(int64_t replId, const std::vector<uint8_t>& old)
{
    const int32_t found = FindById(replId);
    if (found < 0)
        return;
    const uint32_t slot = static_cast<uint32_t>(found);
    BeforeMutation();
    EraseEntries(slot);
    std::memcpy(m_contents->store.Row(slot), old.data(), m_recordSize);
    InsertEntries(slot);
}

void Table::UndoDelete(const std::vector<uint8_t>& old)
{
    BeforeMutation();
    const uint32_t slot = m_contents->store.Alloc();
    std::memcpy(m_contents->store.Row(slot), old.data(), m_recordSize);
    InsertEntries(slot);
}

void Table::UndoTruncate(std::unique_ptr<Contents> old)
{
    BeforeMutation();
    old.swap(m_contents);
    Retire(std::move(old));
}

uint32_t Table::Step(sqlite3_stmt** stmt, const std::string& sql, int64_t id, const uint8_t* row)
{
    if (*stmt == nullptr &&
        sqlite3_prepare_v2(m_db->Handle(), sql.c_str(), -1, stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
        return Q9DB_E_SQLITE;
    }
    sqlite3_stmt* s = *stmt;
    if (row != nullptr) {
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int64(s, 2, LoadAs<int64_t>(row + 8));
        sqlite3_bind_blob(s, 3, row, static_cast<int>(m_recordSize), SQLITE_STATIC);
    } else if (sqlite3_bind_parameter_count(s) > 0) {
        sqlite3_bind_int64(s, 1, id);
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        // Prepared again next time (the table may have been re-created).
        sqlite3_finalize(s);
        *stmt = nullptr;
        return Q9DB_E_SQLITE;
    }
    return 0;
}

uint32_t Table::Write(bool withTxn)
{
    const std::string upsert = "INSERT OR REPLACE INTO " + m_quoted + " (\"replID\", \"replRev\", \"record\") VALUES (?1, ?2, ?3)";
    const std::string remove = "DELETE FROM " + m_quoted + " WHERE \"replID\" = ?1";
    if (m_pendingTruncate || (withTxn && m_txnTruncate)) {
        const uint32_t st = Step(&m_deleteAll, "DELETE FROM " + m_quoted, 0, nullptr);
        if (st != 0)
            return st;
    }
    auto writeOne = [&](int64_t id) {
        const int32_t slot = FindById(id);
        if (slot >= 0)
            return Step(&m_upsert, upsert, id, m_contents->store.Row(static_cast<uint32_t>(slot)));
        return Step(&m_delete, remove, id, nullptr);
    };
    for (int64_t id : m_pendingIds) {
        const uint32_t st = writeOne(id);
        if (st != 0)
            return st;
    }
    if (withTxn) {
        for (int64_t id : m_txnIds) {
            if (m_pendingIds.count(id) != 0)
                continue;
            const uint32_t st = writeOne(id);
            if (st != 0)
                return st;
        }
    }
    return 0;
}

void Table::ClearWritten(bool withTxn)
{
    m_pendingIds.clear();
    m_pendingTruncate = false;
    if (withTxn)
        DropTxnChanges();
}

void Table::DropTxnChanges()
{
    m_txnIds.clear();
    m_txnTruncate = false;
}

void Table::Kill()
{
    m_alive = false;
    BeforeMutation();
    std::unique_ptr<Contents> old = NewContents();
    old.swap(m_contents);
    Retire(std::move(old));
    m_pendingIds.clear();
    m_txnIds.clear();
    m_pendingTruncate = m_txnTruncate = false;
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_deleteAll);
    m_upsert = m_delete = m_deleteAll = nullptr;
    m_db.reset();
}

// --- Connection -------------------------------------------------------------------

namespace {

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

}  // namespace

Connection::~Connection()
{
    if (m_connected && Disconnect() != 0) {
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
    for (const auto& t : scheme->tables) {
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
        tables.push_back(std::make_shared<Table>(this, scheme->tables[i], caches[i], db));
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
    for (Table* t : tables) {
        st = t->Write(withTxn);
        if (st != 0)
            break;
    }
    if (st == 0)
        st = m_db->ExecFixed("RELEASE q9tbl_write");
    if (st != 0) {
        m_db->ExecFixed("ROLLBACK TO q9tbl_write");
        m_db->ExecFixed("RELEASE q9tbl_write");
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
    return 0;
}

uint32_t Connection::Commit()
{
    if (!m_inTxn)
        return Q9TBL_E_COMMIT_NO_TRANSACTION;
    std::vector<Table*> dirty;
    for (auto& t : m_tables)
        if (t->HasTxnChanges() || t->HasPending())
            dirty.push_back(t.get());
    const uint32_t st = WriteTables(dirty, true);
    if (st != 0)
        return st;  // still open: the caller may roll back
    for (Table* t : dirty)
        t->ClearWritten(true);
    m_undo.clear();
    m_inTxn = false;
    return 0;
}

uint32_t Connection::Rollback()
{
    if (!m_inTxn)
        return Q9TBL_E_ROLLBACK_NO_TRANSACTION;
    while (!m_undo.empty()) {
        UndoEntry& e = m_undo.back();
        switch (e.kind) {
        case UndoEntry::Insert: e.table->UndoInsert(e.replId); break;
        case UndoEntry::Update: e.table->UndoUpdate(e.replId, e.bytes); break;
        case UndoEntry::Delete: e.table->UndoDelete(e.bytes); break;
        case UndoEntry::Truncate: e.table->UndoTruncate(std::move(e.contents)); break;
        }
        m_undo.pop_back();
    }
    for (auto& t : m_tables)
        t->DropTxnChanges();
    m_inTxn = false;
    return 0;
}

}  // namespace q9tbl
