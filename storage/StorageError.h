// The error of a failed call of the table or database library, as the
// storage layer throws it: the caller's text (or, without one, the
// platform's description of the code), and for a failure of the database
// behind the tables (Q9DB_E_SQLITE) ": " and SQLite's own reason, so that
// "Commit failed: database or disk is full" says why as the other failures
// do. The code is the library's.
#pragma once

#include <cstdint>

#include "base/Except.h"

namespace tq4tbl
{

tq4base::CQ9Error StorageError(uint32_t rc, const char* text = nullptr);

} // namespace tq4tbl
