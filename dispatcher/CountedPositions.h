// The registers of what the stored point rows reflect, for each client and
// instrument, as far as this process knows: the counted position
// (CCountedPositions) and the counted order levels (CCountedOrderLevels).
//
// The client GO calculation is incremental: it adds the change from an old
// position and old order levels to the stored ones onto the client's stored
// point rows. The old state must therefore be the one those rows were last
// brought to. The client calculation records its new position and levels
// here once it saved its rows, the whole-book and base-contract
// recalculations record every pair they recalculated, and whatever removes
// point rows forgets the entries those rows stood for. A pair a register
// does not know is one whose rows reflect nothing: its old position is
// empty, and so are its old levels. The registers live in memory only: a
// new dispatcher starts with them empty (Init re-creates its tables empty
// too, and a journal replay counts its positions again through the
// calculations it replays).
//
// Each register follows the "tq4db" table changes back when they are
// undone: a mark (Mark) is a point to come back to, UndoTo gives back the
// register of that moment, Release keeps what changed since. Marks nest: the
// open transaction holds one (Begin, Commit, Rollback), and each call that
// changes the book holds one inside it (with no transaction open too), so
// that a failed call changes nothing. While a mark is open every change is
// logged with the entry it replaced; forgetting everything logs the whole
// register (moved, not copied), after which the changes under the same
// marks need no step of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/CalcOrder.h"
#include "model/Position.h"
#include "platform/q9sys/Q9BCDII.h"

template <class Value>
class CCountedRegister
{
public:
    CCountedRegister() = default;
    // The last look-up points into the register's own entries.
    CCountedRegister(const CCountedRegister&) = delete;
    CCountedRegister& operator=(const CCountedRegister&) = delete;

    // The value counted for the client and the instrument code (as a
    // position's Instr field holds it), or null when none is known.
    const Value* Find(int64_t clientId, const std::string& instr) const
    {
        if (m_lastFound && m_lastClient == clientId && m_lastInstr == instr)
            return m_lastEntry;
        const auto it = m_counted.find(Key(clientId, instr));
        m_lastEntry = it == m_counted.end() ? nullptr : &it->second;
        m_lastClient = clientId;
        m_lastInstr = instr;
        m_lastFound = true;
        return m_lastEntry;
    }
    // The stored rows of the client in the instrument now reflect `value`.
    void Record(int64_t clientId, const std::string& instr, const Value& value)
    {
        Key key(clientId, instr);
        LogEntry(key);
        if (m_counted.insert_or_assign(std::move(key), value).second)
            Moved();
    }
    // Nothing is known any more of any client in the instrument, or of any
    // pair at all (the rows went, or may have gone).
    void ForgetInstrument(const std::string& instr)
    {
        for (auto it = m_counted.begin(); it != m_counted.end();)
        {
            if (it->first.second != instr)
            {
                ++it;
                continue;
            }
            LogEntry(it->first);
            it = m_counted.erase(it);
            Moved();
        }
    }
    void ForgetAll()
    {
        if (Logging())
        {
            SStep& step = NextStep();
            step.whole = true;
            step.map = std::move(m_counted);
            step.lastWhole = m_lastWhole = m_logSize - 1;
        }
        m_counted.clear();
        Moved();
    }
    bool Empty() const { return m_counted.empty(); }
    // Calls fn(clientId, instr, value) for every pair known, in key order.
    template <class Fn>
    void ForEach(Fn&& fn) const
    {
        for (const auto& [key, value] : m_counted)
            fn(key.first, key.second, value);
    }

    // Marks: a point to come back to; they nest, and each ends by Release or
    // UndoTo, which end the marks set after it too. A mark is its depth
    // among the open marks.
    size_t Mark()
    {
        m_marks.push_back(m_logSize);
        return m_marks.size() - 1;
    }
    void Release(size_t mark)
    {
        if (mark < m_marks.size())
            m_marks.resize(mark);
        if (!Logging())
            ClearLog();
    }
    void UndoTo(size_t mark)
    {
        if (mark >= m_marks.size())
            return;
        const size_t from = m_marks[mark];
        if (m_logSize > from)
            Moved();
        while (m_logSize > from)
        {
            SStep& step = m_log[--m_logSize];
            if (step.whole)
                m_counted = std::move(step.map);
            else if (step.had)
                m_counted.insert_or_assign(step.key, step.value);
            else
                m_counted.erase(step.key);
            step.map.clear();
        }
        m_lastWhole = m_logSize == 0 ? kNone : m_log[m_logSize - 1].lastWhole;
        Release(mark);
    }

    // Transactions: Begin when "tq4db" began one (a transaction left open is
    // superseded), Commit once "tq4db" committed, Rollback once it rolled
    // back. Without Begin, Rollback changes nothing.
    void Begin()
    {
        if (m_transaction)
            Release(*m_transaction);
        m_transaction = Mark();
    }
    void Commit()
    {
        if (m_transaction)
            Release(*m_transaction);
        m_transaction.reset();
    }
    void Rollback()
    {
        if (m_transaction)
            UndoTo(*m_transaction);
        m_transaction.reset();
    }

private:
    using Key = std::pair<int64_t, std::string>;
    using Map = std::map<Key, Value>;
    static constexpr size_t kNone = ~size_t{0};

    // One logged change: the entry of `key` as it stood before it (had:
    // there was one), or, for `whole`, the register as it stood before it
    // was forgotten. Steps past m_logSize are spare: their strings and
    // vectors keep their room for the next steps.
    struct SStep
    {
        bool whole = false;
        bool had = false;
        Key key;
        Value value{};
        Map map;
        // The last whole step at or before this one (kNone: none).
        size_t lastWhole = kNone;
    };

    bool Logging() const { return !m_marks.empty(); }

    SStep& NextStep()
    {
        if (m_logSize == m_log.size())
            m_log.emplace_back();
        SStep& step = m_log[m_logSize++];
        step.whole = false;
        step.lastWhole = m_lastWhole;
        return step;
    }

    // Logs the entry of the key as it stands, unless no mark is open, or the
    // whole register was logged under the innermost one: undoing back to any
    // open mark passes that step, which gives everything back.
    void LogEntry(const Key& key)
    {
        if (!Logging() || (m_lastWhole != kNone && m_lastWhole >= m_marks.back()))
            return;
        const auto it = m_counted.find(key);
        SStep& step = NextStep();
        step.key = key;
        step.had = it != m_counted.end();
        if (step.had)
            step.value = it->second;
    }

    void ClearLog()
    {
        for (size_t k = 0; k < m_logSize; ++k)
            m_log[k].map.clear();
        m_logSize = 0;
        m_lastWhole = kNone;
    }

    // Forgets the last look-up of Find: an entry came or went.
    void Moved() { m_lastFound = false; }

    Map m_counted;
    // The last look-up of Find (a client calculation looks up the same pair
    // again and again): its pair and what it found, valid while no entry
    // came or went (an entry's value changes in place).
    mutable bool m_lastFound = false;
    mutable int64_t m_lastClient = 0;
    mutable std::string m_lastInstr;
    mutable const Value* m_lastEntry = nullptr;
    // The way back: the steps logged while marks are open (the first
    // m_logSize of m_log), the open marks (the number of steps when each
    // was set, innermost last), the last whole step, and the mark of the
    // open transaction.
    std::vector<SStep> m_log;
    size_t m_logSize = 0;
    std::vector<size_t> m_marks;
    size_t m_lastWhole = kNone;
    std::optional<size_t> m_transaction;
};

// The counted positions: the whole Position record the rows reflect.
using CCountedPositions = CCountedRegister<SPositionStruct>;

// One counted order level: the client's money calc-order quantity at one
// direction (1 buy, 2 sell), price and status, as the rows reflect it.
struct SCountedLevel
{
    uint8_t direction = 0;
    uint32_t status = 0;
    Q9BCDII price;
    int32_t quantity = 0;
};
// The counted levels of a pair: the sell levels, then the buy levels, each
// in the order the calculation loaded them (ascending price).
using SCountedLevels = std::vector<SCountedLevel>;
using CCountedOrderLevels = CCountedRegister<SCountedLevels>;

// The levels of a client's loaded money calc-orders of one instrument (the
// sells, then the buys, each list in its order) at their quantities.
void CountedLevelsOf(const CMoneyCalcOrderList& sells, const CMoneyCalcOrderList& buys, SCountedLevels& levels);
// True when the levels are those of the lists, quantities included.
bool SameLevels(const SCountedLevels& levels, const CMoneyCalcOrderList& sells, const CMoneyCalcOrderList& buys);
// Makes the quantity before of every loaded money calc-order the quantity
// its level was counted at (0 for a level not counted, and for every level
// when nothing is counted), and adds, in its place by price, a money
// calc-order of quantity 0 for each counted level of a quantity other than
// 0 that has no row any more: its quantity before is the counted one. The
// added ones carry replID 0 (no stored row has it). True when any was added.
bool TakeCountedLevels(const SCountedLevels* counted, ITblFactory* factory, int64_t clientId, int32_t isin,
                       CMoneyCalcOrderList& sells, CMoneyCalcOrderList& buys);
// Takes the money calc-orders TakeCountedLevels added out of the lists.
void DropUncountedRows(CMoneyCalcOrderList& sells, CMoneyCalcOrderList& buys);
