// Deleting every row of a key range. The rows are first collected by replID
// through one enumeration of the range, then deleted one by one by replID,
// so that the walk never runs over rows it is removing and a non-unique key
// loses all its rows, not only the first.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/Entity.h"
#include "storage/TblTable.h"

namespace model_detail
{
// Appends the record's replID (its first 8 bytes) to the vector at context.
uint32_t CollectReplID(void* platformArgument, const void* record, void* context);
} // namespace model_detail

// Deletes the rows of table `id` whose key on `index` lies between the keys
// of `low` and `high` (both included); returns how many were deleted.
template <class S>
size_t DeleteRowsInRange(ITblFactory* factory, int id, uint32_t index, const S& low, const S& high)
{
    tq4tbl::CQ9TblTable<S> table(ModelTableOf(factory, id));
    std::vector<int64_t> ids;
    table.EnumRecsInRange(index, &low, &high, &model_detail::CollectReplID, &ids);
    S key;
    for (int64_t replID : ids)
    {
        key.replID = replID;
        table.DeleteRecord(IDX_ID_U, &key);
    }
    return ids.size();
}
