// Clearing one table named by text, in one of four modes:
//   0   every row deleted by replID: all ids collected by one enumeration
//       first, then deleted one by one;
//   1   the table truncated by the storage;
//   2   old revisions cleared up to a bound (the revision given + 1, or two
//       above the table's latest revision when none is given);
//   10  "PartRisk": every point deleted with its risk arrays in table Risk;
//       any other table as mode 0;
// any other mode does nothing. Clearing "Part" clears "RF" after it the same
// way. "Point", "ExtraRisk" and "GroupGO" name the result tables under the
// names of their value objects.
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/Except.h"
#include "base/Log.h"
#include "dispatcher/GoDisp.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

// v + n (n > 0), held at the largest value instead of overflowing.
int64_t SaturatedAdd(int64_t v, int64_t n)
{
    return v > std::numeric_limits<int64_t>::max() - n ? std::numeric_limits<int64_t>::max() : v + n;
}

void CheckTableResult(uint32_t rc)
{
    if (rc != 0)
        throw tq4base::CQ9Error(rc);
}

void Truncate(Q9TblTable* table)
{
    CheckTableResult(Q9TBLTruncateTable(table));
}

int64_t LatestRevision(Q9TblTable* table)
{
    int64_t revision = 0;
    CheckTableResult(Q9TBLGetLatestTableIdRevision(table, 0, &revision));
    return revision;
}

void ClearOldRevisions(Q9TblTable* table, int64_t bound)
{
    CheckTableResult(Q9TBLClearOldRev(table, bound));
}

// The replID of every row, in replID order.
std::vector<int64_t> CollectIds(Q9TblTable* table)
{
    std::vector<int64_t> ids;
    CheckTableResult(Q9TBLEnumRecs(table, IDX_ID_U, Q9TBL_ENUM_ASC, nullptr, nullptr, &COleGoDisp::delete_cb, &ids));
    return ids;
}

// Deletes the rows of the ids one by one; the first failure ends it.
void DeleteRows(Q9TblTable* table, const std::vector<int64_t>& ids)
{
    if (ids.empty())
        return;
    uint32_t size = 0;
    CheckTableResult(Q9TBLGetRecordSize(table, &size));
    // A key record of the table's size: replID leads every record.
    std::vector<unsigned char> key(size < sizeof(int64_t) ? sizeof(int64_t) : size, 0);
    for (const int64_t id : ids)
    {
        std::memcpy(key.data(), &id, sizeof(id));
        CheckTableResult(Q9TBLDeleteRecord(table, IDX_ID_U, key.data()));
    }
}

} // namespace

uint32_t COleGoDisp::delete_cb(void* /*platformArgument*/, const void* record, void* context)
{
    try
    {
        int64_t id = 0;
        std::memcpy(&id, record, sizeof(id));
        static_cast<std::vector<int64_t>*>(context)->push_back(id);
        return 0;
    }
    catch (const tq4base::CQ9Error& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return e.code;
    }
    catch (const std::bad_alloc& e)
    {
        // Want of memory keeps its own code: the holder takes it for a
        // failure of the machine.
        TQ4_LOG_ERROR("%s", e.what());
        return Q9ERR_NO_MEMORY;
    }
    catch (const std::exception& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return 3;
    }
    catch (...)
    {
        TQ4_LOG_ERROR("Oops! 'catch(...)' occured in COleGoDisp::delete_cb :(");
        return 3;
    }
}

void COleGoDisp::Clear(const char* tableName, uint32_t mode, int64_t revision)
{
    std::string name(tableName);
    if (name == "Point")
        name = "PartRisk";
    else if (name == "ExtraRisk")
        name = "OptionRisk";
    else if (name == "GroupGO")
        name = "PartGO";

    Q9TblTable* table = nullptr;
    const int mainId = CTblFactory::IdFromName(name.c_str());
    if (mainId < TBL_MAIN_COUNT)
        table = m_factory.GetTable(mainId);
    else
    {
        const int ex1Id = CTblFactoryEx1::IdFromName(name.c_str());
        if (ex1Id >= TBL_EX1_COUNT)
            throw tq4base::CArgumentException("Unknown table name.");
        table = m_factoryEx1.GetTable(ex1Id);
    }
    const bool isPart = mainId == TBL_PART;
    // The point rows or their risk arrays may go: what the clients' rows
    // reflect is no longer known. (Clearing the positions leaves the rows
    // as they were, and what they reflect with them.)
    if ((mainId == TBL_PARTRISK || mainId == TBL_RISK) && (mode == 0 || mode == 1 || mode == 2 || mode == 10))
    {
        m_countedPositions.ForgetAll();
        m_countedOrderLevels.ForgetAll();
    }

    switch (mode)
    {
    case 1:
        Truncate(table);
        if (isPart)
            Truncate(m_factory.GetTable(TBL_RF));
        break;

    case 2:
        // A clear bounded by a revision deletes only the point rows older
        // than the bound: a pair's own rows can go while the spread, MCS
        // and firm rows it shares with others stay. The registers of what
        // the rows reflect cannot be set right for that (forgetting them
        // above is all they get), so only a whole recalculation,
        // FastCalcBCAll or CalcBC, makes the rows whole after it. The main
        // interface's Clear always clears whole (mode 0), so no host
        // reaches this.
        ClearOldRevisions(table, revision >= 1 ? SaturatedAdd(revision, 1) : SaturatedAdd(LatestRevision(table), 2));
        if (isPart)
        {
            Q9TblTable* rf = m_factory.GetTable(TBL_RF);
            ClearOldRevisions(rf, SaturatedAdd(LatestRevision(rf), 1));
        }
        break;

    case 0:
        DeleteRows(table, CollectIds(table));
        if (isPart)
        {
            Q9TblTable* rf = m_factory.GetTable(TBL_RF);
            DeleteRows(rf, CollectIds(rf));
        }
        break;

    case 10:
        if (mainId != TBL_PARTRISK)
        {
            Clear(name.c_str(), 0, 0);
            break;
        }
        for (const int64_t id : CollectIds(table))
        {
            // A point gone meanwhile is skipped.
            CPartRisk point(&m_factory);
            point.SetReplID(id);
            if (point.Get(IDXPartRisk_ID_U))
                point.Delete();
        }
        break;

    default:
        break;
    }
}
