// Every row of one table of a factory, in the table's primary order, as
// copies of its record struct: what the fuzz targets compare and check after
// each input.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/TblFactory.h"
#include "storage/TblTable.h"

namespace fuzz_support
{
template <class S>
std::vector<S> Rows(ITblFactory& factory, int tableId)
{
    std::vector<S> rows;
    tq4tbl::CQ9TblTable<S> table(factory.GetTable(tableId));
    table.EnumRecs(
        0,
        [](void*, const void* record, void* context) -> uint32_t {
            S row;
            std::memcpy(static_cast<void*>(&row), record, sizeof row);
            static_cast<std::vector<S>*>(context)->push_back(row);
            return 0;
        },
        &rows);
    return rows;
}
} // namespace fuzz_support
