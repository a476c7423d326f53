// The whole state of the book, taken to show that a call that failed left it
// as it was: every row of every table of both schemes (the stored bytes,
// walked by replID), the pending money calc-order deltas and those carried
// into the open transaction (whole elements, in their order), both registers
// of what the point rows reflect (every entry), the client and firm GO totals
// of the last client calculation, and whether each connection has a
// transaction open. The order counter is left out: a number taken by a call
// that failed is not given out again. The counters of table Registry (of
// "tq4db_ex1") are in: a refused instrument gives its number back.
//
//   const BookSnapshot before = BookSnapshot::Take(Disp());
//   EXPECT_FALSE(holder.InsertOrder(&order));
//   EXPECT_EQ(BookSnapshot::Differences(Disp(), before, BookSnapshot::Take(Disp())), "");
//
// Differences names the first few things that differ: the table, the replID
// and the fields of a row (read from the connection's scheme), a delta or a
// register entry by its position or key.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DispatcherFixture.h"
#include "storage/Scheme.h"

namespace dispatcher_test
{

// Holds only values copied out of the dispatcher, so a snapshot stays valid after the dispatcher
// changes. m_tables keeps the "tq4db" tables first and the "tq4db_ex1" tables after them, and
// Differences relies on that order to turn a position back into a scheme and a table id.
class BookSnapshot
{
public:
    // Walks the table ids of each scheme in ascending order. Table t of "tq4db" lands at index t,
    // and table t of "tq4db_ex1" lands at index TBL_MAIN_COUNT + t. The casts call PendingDeltas
    // and FirmGO through a const reference.
    static BookSnapshot Take(COleGoDisp& d)
    {
        using Access = COleGoDispTestAccess;
        BookSnapshot s;
        for (int id = 0; id < TBL_MAIN_COUNT; ++id)
            s.m_tables.push_back(TakeTable(Access::Factory(d).GetTable(id)));
        for (int id = 0; id < TBL_EX1_COUNT; ++id)
            s.m_tables.push_back(TakeTable(Access::FactoryEx1(d).GetTable(id)));
        s.m_pending = Deltas(Access::PendingDeltas(static_cast<const COleGoDisp&>(d)));
        s.m_carried = Deltas(Access::CarriedDeltas(d));
        // Each counted position is kept as the raw bytes of its whole SPositionStruct, so a change
        // to any of its fields makes the entry differ.
        Access::CountedPositions(d).ForEach([&](int64_t client, const std::string& instr, const SPositionStruct& p) {
            s.m_countedPositions.emplace(Key(client, instr), Bytes(&p, sizeof(p)));
        });
        // Only the bytes of the four fields of each level are appended, one level after another.
        // Nothing else in SCountedLevel enters the comparison, and a change in the number or order
        // of levels changes the string.
        Access::CountedOrderLevels(d).ForEach(
            [&](int64_t client, const std::string& instr, const SCountedLevels& levels) {
                std::string bytes;
                for (const SCountedLevel& l : levels)
                {
                    bytes += Bytes(&l.direction, sizeof(l.direction));
                    bytes += Bytes(&l.status, sizeof(l.status));
                    bytes += Bytes(l.price.m_data, sizeof(l.price.m_data));
                    bytes += Bytes(&l.quantity, sizeof(l.quantity));
                }
                s.m_countedLevels.emplace(Key(client, instr), bytes);
            });
        // The totals are compared as text with their own scale, so a NaN total reads "NaN" and
        // equals another NaN. A rescaled value such as "20.0" against "20.00" would count as a
        // difference.
        s.m_clientGO = BCDToString(Access::ClientGO(d), -1);
        s.m_firmGO = BCDToString(Access::FirmGO(static_cast<const COleGoDisp&>(d)), -1);
        // Each depth is the count of transactions open on that connection. A call that fails but
        // leaves a transaction open or closes one shows up here even when no row changed.
        s.m_depth = Access::Connection(d).GetDepth();
        s.m_depthEx1 = Access::ConnectionEx1(d).GetDepth();
        return s;
    }

    // Empty when the two are the same; else the first `limit` differences,
    // one a line.
    static std::string Differences(COleGoDisp& d, const BookSnapshot& before, const BookSnapshot& after, int limit = 12)
    {
        // Differences are added in this order: transactions, tables, deltas, registers, totals.
        // When there are more differences than the limit, the earliest kinds are the ones printed.
        CReport report(limit);
        if (before.m_depth != after.m_depth || before.m_depthEx1 != after.m_depthEx1)
            report.Add("transactions open (\"tq4db\", \"tq4db_ex1\"): " + std::to_string(before.m_depth) + ", " +
                       std::to_string(before.m_depthEx1) + " before, " + std::to_string(after.m_depth) + ", " +
                       std::to_string(after.m_depthEx1) + " after");
        for (size_t t = 0; t < before.m_tables.size() && t < after.m_tables.size(); ++t)
        {
            // STable's defaulted equality compares the record size, the ids and the bytes. An
            // unchanged table is therefore skipped without reading its scheme.
            if (before.m_tables[t] == after.m_tables[t])
                continue;
            // Worked example: index TBL_MAIN_COUNT + 2 gives main = false and id 2, which is table
            // 2 of "tq4db_ex1" read through ConnectionEx1.
            const bool main = t < static_cast<size_t>(TBL_MAIN_COUNT);
            const uint32_t id = static_cast<uint32_t>(main ? t : t - TBL_MAIN_COUNT);
            tq4tbl::CQ9TblConnection& connection =
                main ? COleGoDispTestAccess::Connection(d) : COleGoDispTestAccess::ConnectionEx1(d);
            DiffTable(connection, id, main ? "tq4db" : "tq4db_ex1", before.m_tables[t], after.m_tables[t], report);
        }
        DiffDeltas("pending", before.m_pending, after.m_pending, report);
        DiffDeltas("carried", before.m_carried, after.m_carried, report);
        DiffRegister("counted position", before.m_countedPositions, after.m_countedPositions, report);
        DiffRegister("counted order levels", before.m_countedLevels, after.m_countedLevels, report);
        if (before.m_clientGO != after.m_clientGO)
            report.Add("client GO total: " + before.m_clientGO + " before, " + after.m_clientGO + " after");
        if (before.m_firmGO != after.m_firmGO)
            report.Add("firm GO total: " + before.m_firmGO + " before, " + after.m_firmGO + " after");
        return report.Text();
    }

    // Rows of the tables of both schemes ("tq4db" first), for a test that
    // wants to know the snapshot saw them.
    size_t RowCount() const
    {
        // Sums the ids of every table, so it counts stored rows, not tables.
        size_t n = 0;
        for (const STable& t : m_tables)
            n += t.ids.size();
        return n;
    }

private:
    // The rows of one table in replID order: their ids and their bytes one
    // after another.
    struct STable
    {
        // Filled by TakeTable before the rows are enumerated. The bytes hold ids.size() *
        // recordSize bytes, and row i starts at offset i * recordSize.
        uint32_t recordSize = 0;
        std::vector<int64_t> ids;
        std::string bytes;
        bool operator==(const STable&) const = default;
    };
    using RegisterKey = std::pair<int64_t, std::string>;
    using Register = std::map<RegisterKey, std::string>;

    class CReport
    {
    public:
        explicit CReport(int limit) : m_limit(limit) {}
        void Add(const std::string& line)
        {
            // m_count counts every call, but only the first m_limit lines are written. Example:
            // with limit 12 and 15 calls, Text gives "15 difference(s):", then 12 lines, then "
            // ...".
            if (m_count++ < m_limit)
                m_out << "  " << line << "\n";
        }
        std::string Text() const
        {
            if (m_count == 0)
                return "";
            std::string text = std::to_string(m_count) + " difference(s):\n" + m_out.str();
            if (m_count > m_limit)
                text += "  ...\n";
            return text;
        }

    private:
        int m_limit;
        int m_count = 0;
        std::ostringstream m_out;
    };

    static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
    static RegisterKey Key(int64_t client, const std::string& instr) { return RegisterKey(client, instr); }

    // The enumeration callback: context is the STable being filled. The record's first eight bytes
    // are copied out as its id with memcpy, not read through a cast, and then recordSize bytes of
    // the record are appended.
    static uint32_t CollectRow(void*, const void* record, void* context)
    {
        STable& t = *static_cast<STable*>(context);
        int64_t id = 0;
        std::memcpy(&id, record, sizeof(id));
        t.ids.push_back(id);
        t.bytes.append(static_cast<const char*>(record), t.recordSize);
        return 0;
    }

    // The record size is read first because CollectRow copies that many bytes per row. EXPECT
    // rather than ASSERT lets a failing call mark the test failed while the snapshot still returns
    // what it gathered.
    static STable TakeTable(Q9TblTable* table)
    {
        STable t;
        EXPECT_EQ(Q9TBLGetRecordSize(table, &t.recordSize), 0u);
        EXPECT_EQ(Q9TBLEnumRecs(table, IDX_ID_U, Q9TBL_ENUM_ASC, nullptr, nullptr, &CollectRow, &t), 0u);
        return t;
    }

    // Each element whole: the record's bytes, the quantity before and the
    // two pair counters.
    static std::vector<std::string> Deltas(const CMoneyCalcOrderList& list)
    {
        std::vector<std::string> out;
        for (const CMoneyCalcOrder& m : list)
        {
            const SMoneyCalcOrderStruct& r = m.GetRecord();
            out.push_back(Bytes(&r, sizeof(r)) + Bytes(&m.m_prevQuantity, sizeof(m.m_prevQuantity)) +
                          Bytes(&m.m_pairFirst, sizeof(m.m_pairFirst)) +
                          Bytes(&m.m_pairSecond, sizeof(m.m_pairSecond)));
        }
        return out;
    }

    // Reverses the packing in Deltas: the record comes first, then the four bytes after it,
    // printed as a signed quantity. The pair counters are not shown.
    static std::string DeltaText(const std::string& bytes)
    {
        SMoneyCalcOrderStruct r;
        std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof(r));
        uint32_t before = 0;
        std::memcpy(&before, bytes.data() + sizeof(r), sizeof(before));
        std::ostringstream out;
        out << "(client " << r.ClientID << ", Isin " << r.Isin << ", direction " << int(r.Direction) << ", price "
            << BCDToString(r.Price, -1) << ", status " << r.Status << ": quantity " << r.Quantity << ", before "
            << static_cast<int32_t>(before) << ")";
        return out.str();
    }

    // Produces one report line for the whole list, naming each index that differs. Example: with 2
    // elements before and 3 after, the first two equal, it gives "[2] none -> (...)".
    static void DiffDeltas(const char* what, const std::vector<std::string>& before,
                           const std::vector<std::string>& after, CReport& report)
    {
        if (before == after)
            return;
        std::ostringstream out;
        out << what << " deltas: " << before.size() << " before, " << after.size() << " after;";
        for (size_t i = 0; i < std::max(before.size(), after.size()); ++i)
        {
            if (i < before.size() && i < after.size() && before[i] == after[i])
                continue;
            out << " [" << i << "] " << (i < before.size() ? DeltaText(before[i]) : "none") << " -> "
                << (i < after.size() ? DeltaText(after[i]) : "none");
        }
        report.Add(out.str());
    }

    // Entries are matched by (client, instrument) key. Each key reports gone, changed or new on
    // its own line, in the map's key order.
    static void DiffRegister(const char* what, const Register& before, const Register& after, CReport& report)
    {
        if (before == after)
            return;
        for (const auto& [key, bytes] : before)
        {
            const auto it = after.find(key);
            const std::string pair = "(client " + std::to_string(key.first) + ", " + key.second + ")";
            if (it == after.end())
                report.Add(std::string(what) + " " + pair + ": gone");
            else if (it->second != bytes)
                report.Add(std::string(what) + " " + pair + ": changed" + PositionChange(what, bytes, it->second));
        }
        for (const auto& [key, bytes] : after)
            if (before.find(key) == before.end())
                report.Add(std::string(what) + " (client " + std::to_string(key.first) + ", " + key.second + "): new");
    }

    // The counters and quantity of a counted position that changed.
    static std::string PositionChange(const char* what, const std::string& a, const std::string& b)
    {
        // Decodes only counted-position entries whose both byte strings have the size of an
        // SPositionStruct. Level entries and any other case add nothing to the line.
        if (std::string(what) != "counted position" || a.size() != sizeof(SPositionStruct) || a.size() != b.size())
            return "";
        SPositionStruct x;
        SPositionStruct y;
        std::memcpy(static_cast<void*>(&x), a.data(), sizeof(x));
        std::memcpy(static_cast<void*>(&y), b.data(), sizeof(y));
        std::ostringstream out;
        out << " (Quantity " << x.Quantity << " -> " << y.Quantity << ", BuyingOrdNum " << x.BuyingOrdNum << " -> "
            << y.BuyingOrdNum << ", SellingOrdNum " << x.SellingOrdNum << " -> " << y.SellingOrdNum << ")";
        return out.str();
    }

    // One field's value as text, by its type code.
    static std::string FieldText(const Q9SchemeFieldInfo& f, const char* row)
    {
        // Integer fields are copied into the low bytes of a 64-bit value and sign-extended when
        // signed. Example: a 2-byte 'i' field holding ff ff gives u = 0xffff; its top bit is set,
        // so the OR with ~0 << 16 yields -1.
        const char* p = row + f.offset;
        const std::string type = f.type;
        char buffer[64];
        if ((type[0] == 'i' || type[0] == 'u') && f.size <= 8)
        {
            uint64_t u = 0;
            std::memcpy(&u, p, f.size);
            if (type[0] == 'i' && f.size < 8 && (u >> (8 * f.size - 1)) != 0)
                u |= ~uint64_t(0) << (8 * f.size);
            if (type[0] == 'i')
                std::snprintf(buffer, sizeof(buffer), "%" PRId64, static_cast<int64_t>(u));
            else
                std::snprintf(buffer, sizeof(buffer), "%" PRIu64, u);
            return buffer;
        }
        // Only an 8-byte "f" field is read as a double. %.17g prints enough digits that two
        // different doubles never print alike.
        if (type == "f" && f.size == sizeof(double))
        {
            double v = 0;
            std::memcpy(&v, p, sizeof(v));
            std::snprintf(buffer, sizeof(buffer), "%.17g", v);
            return buffer;
        }
        // A text field runs up to its first NUL, or to its full size when it has none.
        if (type[0] == 'c')
            return "\"" + std::string(p, ::strnlen(p, f.size)) + "\"";
        // A decimal is copied only when it fits in Q9BCDII's data. A field of any other type
        // prints as hex when it is at most 16 bytes long, and by its size otherwise.
        if (type[0] == 'd' && f.size <= sizeof(Q9BCDII::m_data))
        {
            Q9BCDII v;
            std::memcpy(v.m_data, p, f.size);
            return BCDToString(v, -1);
        }
        if (f.size > 16)
            return "<" + std::to_string(f.size) + " bytes>";
        std::string hex;
        for (uint32_t i = 0; i < f.size; ++i)
        {
            std::snprintf(buffer, sizeof(buffer), "%02x", static_cast<unsigned char>(p[i]));
            hex += buffer;
        }
        return hex;
    }

    // Takes the table name and field layout from the connection's own scheme by the table's index.
    // The field infos are copied out before the table scheme is freed.
    static void DiffTable(tq4tbl::CQ9TblConnection& connection, uint32_t id, const char* scheme, const STable& before,
                          const STable& after, CReport& report)
    {
        tq4db::CQ9Scheme schemeHandle(connection.GetSchemeFromConnection());
        Q9DBTableScheme* table = schemeHandle.GetTableByIndex(id);
        char name[Q9SCHEME_MAX_NAME + 1] = {};
        Q9SchemeGetTableName(table, name, sizeof(name));
        uint32_t fieldCount = 0;
        Q9SchemeGetFieldCount(table, &fieldCount);
        std::vector<Q9SchemeFieldInfo> fields(fieldCount);
        for (uint32_t i = 0; i < fieldCount; ++i)
            Q9SchemeGetFieldInfoByIndex(table, i, &fields[i]);
        Q9SchemeFreeTableScheme(table);

        const std::string where = std::string(scheme) + "." + name;
        // Rows are matched by replID, not by position. A row inserted or deleted in the middle
        // does not make the rows after it look changed.
        std::map<int64_t, const char*> rowsBefore;
        std::map<int64_t, const char*> rowsAfter;
        for (size_t i = 0; i < before.ids.size(); ++i)
            rowsBefore[before.ids[i]] = before.bytes.data() + i * before.recordSize;
        for (size_t i = 0; i < after.ids.size(); ++i)
            rowsAfter[after.ids[i]] = after.bytes.data() + i * after.recordSize;
        // Used for gone and new rows. It skips replRev, replAct and long 'b' fields, and skips
        // values printed as zero or empty, so only the set fields are listed.
        auto describe = [&](const char* row) {
            std::string text;
            for (const Q9SchemeFieldInfo& f : fields)
                if (std::strcmp(f.name, "replRev") != 0 && std::strcmp(f.name, "replAct") != 0 &&
                    !(f.type[0] == 'b' && f.size > 16))
                {
                    const std::string value = FieldText(f, row);
                    if (value != "0" && value != "\"\"" && value != "0.00000" && value != "0.00")
                        text += std::string(" ") + f.name + "=" + value;
                }
            return text;
        };
        for (const auto& [rid, row] : rowsBefore)
        {
            const auto it = rowsAfter.find(rid);
            if (it == rowsAfter.end())
            {
                report.Add(where + " replID " + std::to_string(rid) + ": gone (was" + describe(row) + ")");
                continue;
            }
            // A row whose record bytes are all equal is skipped. Otherwise every field whose bytes
            // differ is named with its old and new values.
            if (std::memcmp(row, it->second, before.recordSize) == 0)
                continue;
            std::string changes;
            for (const Q9SchemeFieldInfo& f : fields)
            {
                if (std::memcmp(row + f.offset, it->second + f.offset, f.size) == 0)
                    continue;
                changes += std::string(" ") + f.name;
                // A long 'b' field gets the offset of its first differing byte instead of its
                // value. The loop stops because memcmp has already found a difference within the
                // field.
                if (f.size > 16 && f.type[0] == 'b')
                {
                    uint32_t first = 0;
                    while (row[f.offset + first] == it->second[f.offset + first])
                        ++first;
                    changes += " differs from its byte " + std::to_string(first);
                }
                else
                    changes += " " + FieldText(f, row) + " -> " + FieldText(f, it->second);
            }
            report.Add(where + " replID " + std::to_string(rid) + ":" + changes);
        }
        // Ids found only after the call are reported as new, with their set fields.
        for (const auto& [rid, row] : rowsAfter)
            if (rowsBefore.find(rid) == rowsBefore.end())
                report.Add(where + " replID " + std::to_string(rid) + ": new (" + describe(row) + " )");
    }

    // The "tq4db" tables come first, then the "tq4db_ex1" tables, each in table-id order.
    std::vector<STable> m_tables;
    std::vector<std::string> m_pending;
    std::vector<std::string> m_carried;
    Register m_countedPositions;
    Register m_countedLevels;
    std::string m_clientGO;
    std::string m_firmGO;
    uint32_t m_depth = 0;
    uint32_t m_depthEx1 = 0;
};

} // namespace dispatcher_test
