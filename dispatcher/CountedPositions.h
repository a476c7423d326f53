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
// logged with what it replaced: the entry's value before, the entry itself
// when it goes (taken out of the register whole, not copied), or the whole
// register when everything is forgotten (moved, not copied), after which the
// changes under the same marks need no step of their own. A change allocates
// what its step needs before it changes anything (a failed allocation leaves
// the register and its log as they were), so that UndoTo allocates nothing
// and cannot fail: a failed call's undo must not stop halfway.
#pragma once

#include <cstdint>
#include <iterator>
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
        const auto it = m_counted.find(key);
        if (LogsChanges())
        {
            SStep& step = SpareStep();
            step.kind = it == m_counted.end() ? EStep::added : EStep::changed;
            step.key = key;
            if (it != m_counted.end())
                step.value = it->second;
            CommitStep();
        }
        if (it != m_counted.end())
        {
            it->second = value;
            return;
        }
        m_counted.emplace(std::move(key), value);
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
            const auto next = std::next(it);
            if (LogsChanges())
            {
                SStep& step = SpareStep();
                step.kind = EStep::removed;
                step.node = m_counted.extract(it);
                CommitStep();
            }
            else
                m_counted.erase(it);
            it = next;
            Moved();
        }
    }
    void ForgetAll()
    {
        if (Logging())
        {
            SStep& step = SpareStep();
            step.kind = EStep::whole;
            step.map = std::move(m_counted);
            step.lastWhole = m_lastWhole = m_logSize;
            CommitStep();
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
    // Allocates nothing and throws nothing: each step gives back what it
    // holds (a value swapped back, an entry put back whole, the whole
    // register moved back).
    void UndoTo(size_t mark) noexcept
    {
        if (mark >= m_marks.size())
            return;
        const size_t from = m_marks[mark];
        if (m_logSize > from)
            Moved();
        while (m_logSize > from)
        {
            SStep& step = m_log[--m_logSize];
            switch (step.kind)
            {
            case EStep::whole:
                m_counted = std::move(step.map);
                step.map.clear();
                break;
            case EStep::changed: {
                // The entry stands: the steps after it are undone already.
                const auto it = m_counted.find(step.key);
                if (it != m_counted.end())
                    std::swap(it->second, step.value);
                break;
            }
            case EStep::added:
                m_counted.erase(step.key);
                break;
            case EStep::removed:
                m_counted.insert(std::move(step.node));
                step.node = {};
                break;
            }
        }
        m_lastWhole = m_logSize == 0 ? kNone : m_log[m_logSize - 1].lastWhole;
        Release(mark);
    }

    // Transactions: Begin when "tq4db" began one (a transaction left open is
    // superseded), Commit once "tq4db" committed, Rollback once it rolled
    // back. Without Begin, Rollback changes nothing. ReserveBegin takes
    // beforehand the room of the mark Begin sets, so that Begin after it
    // takes no memory; Commit and Rollback take none.
    void ReserveBegin() { m_marks.reserve(m_marks.size() + 1); }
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

    // One logged change: `changed`, the entry of `key` had `value` before
    // it; `added`, the register had no entry of `key`; `removed`, `node` is
    // the entry that went; `whole`, `map` is the register as it stood before
    // it was forgotten. Steps past m_logSize are spare: their strings and
    // vectors keep their room for the next steps.
    enum class EStep
    {
        changed,
        added,
        removed,
        whole
    };
    struct SStep
    {
        EStep kind = EStep::changed;
        Key key;
        Value value{};
        typename Map::node_type node;
        Map map;
        // The last whole step at or before this one (kNone: none).
        size_t lastWhole = kNone;
    };

    bool Logging() const { return !m_marks.empty(); }

    // A change is logged unless no mark is open, or the whole register was
    // logged under the innermost one: undoing back to any open mark passes
    // that step, which gives everything back.
    bool LogsChanges() const { return Logging() && (m_lastWhole == kNone || m_lastWhole < m_marks.back()); }

    // The next step, spare until CommitStep counts it: a change fills it
    // (allocating what it needs) before it changes anything.
    SStep& SpareStep()
    {
        if (m_logSize == m_log.size())
            m_log.emplace_back();
        SStep& step = m_log[m_logSize];
        step.lastWhole = m_lastWhole;
        return step;
    }
    void CommitStep() { ++m_logSize; }

    void ClearLog()
    {
        for (size_t k = 0; k < m_logSize; ++k)
        {
            m_log[k].map.clear();
            m_log[k].node = {};
        }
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
