// CCountedPositions: for each client and instrument, the position that the
// stored point rows reflect as far as this process knows.
//
// The client GO calculation is incremental: it adds the change from an old
// position to the stored one onto the client's stored point rows. The old
// position must therefore be the one those rows were last brought to. The
// client calculation records its new position here once it saved its rows,
// the whole-book recalculation records every position it recalculated, and
// whatever removes point rows forgets the entries those rows stood for.
// A pair this register does not know (never counted by this process) falls
// back to the pending position list. The register lives in memory only: a
// new dispatcher starts with it empty (Init re-creates its tables empty too,
// and a journal replay counts its positions again through the calculations
// it replays).
//
// The register follows the "tq4db" transaction, which holds the point rows:
// Begin keeps what is needed to give back the state of that moment,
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

#include "model/Position.h"

class CCountedPositions
{
public:
    CCountedPositions() = default;
    // The last look-up points into the register's own entries.
    CCountedPositions(const CCountedPositions&) = delete;
    CCountedPositions& operator=(const CCountedPositions&) = delete;

    // The position counted for the client and the instrument code (as the
    // position's Instr field holds it), or null when none is known.
    const SPositionStruct* Find(int64_t clientId, const std::string& instr) const;
    // The stored rows of the client in the instrument now reflect `position`.
    void Record(int64_t clientId, const std::string& instr, const SPositionStruct& position);
    // Nothing is known any more of any client in the instrument, or of any
    // pair at all (the rows went, or may have gone).
    void ForgetInstrument(const std::string& instr);
    void ForgetAll();
    bool Empty() const { return m_counted.empty(); }

    // Transactions: Begin when "tq4db" began one (a transaction left open is
    // superseded), Commit once "tq4db" committed, Rollback once it rolled
    // back. Without Begin, Rollback changes nothing.
    void Begin();
    void Commit();
    void Rollback();

private:
    using Key = std::pair<int64_t, std::string>;
    using Map = std::map<Key, SPositionStruct>;

    // Keeps the entry of the key as it stood at Begin, the first time a
    // transaction changes it.
    void KeepAside(const Key& key);

    // Forgets the last look-up of Find: an entry came or went.
    void Moved() { m_lastFound = false; }

    Map m_counted;
    // The last look-up of Find (a client calculation looks up the same pair
    // again and again): its pair and what it found, valid while no entry
    // came or went (an entry's value changes in place).
    mutable bool m_lastFound = false;
    mutable int64_t m_lastClient = 0;
    mutable std::string m_lastInstr;
    mutable const SPositionStruct* m_lastEntry = nullptr;
    // The open transaction's way back: the entries it changed, as they stood
    // at Begin (nullopt: there was none), or, once it forgot everything, the
    // whole register of Begin.
    bool m_inTransaction = false;
    std::map<Key, std::optional<SPositionStruct>> m_before;
    std::optional<Map> m_wholeBefore;
};
