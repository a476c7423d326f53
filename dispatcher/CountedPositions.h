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
// Each register follows the "tq4db" transaction, which holds the point
// rows: Begin keeps what is needed to give back the state of that moment,
// Rollback gives it back, Commit drops it. Only the entries a transaction
// changes are kept aside (each once, as it stood at Begin), so that a
// transaction costs nothing for the pairs it does not touch; forgetting
// everything inside a transaction keeps the whole register of Begin aside.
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
        KeepAside(key);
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
            KeepAside(it->first);
            it = m_counted.erase(it);
            Moved();
        }
    }
    void ForgetAll()
    {
        if (m_inTransaction && !m_wholeBefore)
        {
            // The register of Begin: the present one with the changes of the
            // transaction taken back.
            Map before = m_counted;
            for (const auto& [key, entry] : m_before)
            {
                if (entry)
                    before.insert_or_assign(key, *entry);
                else
                    before.erase(key);
            }
            m_wholeBefore = std::move(before);
            m_before.clear();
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

    // Transactions: Begin when "tq4db" began one (a transaction left open is
    // superseded), Commit once "tq4db" committed, Rollback once it rolled
    // back. Without Begin, Rollback changes nothing.
    void Begin()
    {
        m_inTransaction = true;
        m_before.clear();
        m_wholeBefore.reset();
    }
    void Commit()
    {
        m_inTransaction = false;
        m_before.clear();
        m_wholeBefore.reset();
    }
    void Rollback()
    {
        if (!m_inTransaction)
            return;
        Moved();
        if (m_wholeBefore)
            m_counted = std::move(*m_wholeBefore);
        else
            for (const auto& [key, entry] : m_before)
            {
                if (entry)
                    m_counted.insert_or_assign(key, *entry);
                else
                    m_counted.erase(key);
            }
        Commit();
    }

private:
    using Key = std::pair<int64_t, std::string>;
    using Map = std::map<Key, Value>;

    // Keeps the entry of the key as it stood at Begin, the first time a
    // transaction changes it.
    void KeepAside(const Key& key)
    {
        if (!m_inTransaction || m_wholeBefore || m_before.count(key) != 0)
            return;
        const auto it = m_counted.find(key);
        m_before.emplace(key, it == m_counted.end() ? std::nullopt : std::optional<Value>(it->second));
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
    // The open transaction's way back: the entries it changed, as they stood
    // at Begin (nullopt: there was none), or, once it forgot everything, the
    // whole register of Begin.
    bool m_inTransaction = false;
    std::map<Key, std::optional<Value>> m_before;
    std::optional<Map> m_wholeBefore;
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
