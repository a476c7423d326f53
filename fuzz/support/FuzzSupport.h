// What the fuzz targets that drive the tables share: the rows of a table and
// the bytes of a file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/TblFactory.h"
#include "storage/TblTable.h"

namespace fuzz_support
{
// Every row of one table of a factory, in the table's primary order, as
// copies of its record struct.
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

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace fuzz_support
