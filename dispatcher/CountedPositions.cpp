// The register of counted positions (see CountedPositions.h).
#include "dispatcher/CountedPositions.h"

const SPositionStruct* CCountedPositions::Find(int64_t clientId, const std::string& instr) const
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

void CCountedPositions::Record(int64_t clientId, const std::string& instr, const SPositionStruct& position)
{
    Key key(clientId, instr);
    KeepAside(key);
    if (m_counted.insert_or_assign(std::move(key), position).second)
        Moved();
}

void CCountedPositions::ForgetInstrument(const std::string& instr)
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

void CCountedPositions::ForgetAll()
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

void CCountedPositions::KeepAside(const Key& key)
{
    if (!m_inTransaction || m_wholeBefore || m_before.count(key) != 0)
        return;
    const auto it = m_counted.find(key);
    m_before.emplace(key, it == m_counted.end() ? std::nullopt : std::optional<SPositionStruct>(it->second));
}

void CCountedPositions::Begin()
{
    m_inTransaction = true;
    m_before.clear();
    m_wholeBefore.reset();
}

void CCountedPositions::Commit()
{
    m_inTransaction = false;
    m_before.clear();
    m_wholeBefore.reset();
}

void CCountedPositions::Rollback()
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
