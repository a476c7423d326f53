// Every status of the table, database and scheme libraries has a text in the
// one error table, so a CQ9Error built from the code alone says what failed.
#include <gtest/gtest.h>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9tbl/Q9Tbl.h"

namespace
{

TEST(Q9TblStatusTexts, EveryStatusHasADescription)
{
    const uint32_t codes[] = {
        Q9TBL_ENUM_STOP,           Q9TBL_E_BAD_HANDLE,
        Q9TBL_E_BAD_ARG,           Q9DB_E_NO_TABLE,
        Q9DB_E_TABLE_EXISTS,       Q9TBL_E_DUPLICATE,
        Q9TBL_E_NOT_FOUND,         Q9TBL_E_BAD_INDEX,
        Q9TBL_E_BAD_TABLE_ID,      Q9TBL_E_UNKNOWN_BACKEND,
        Q9DB_E_UNKNOWN_DRIVER,     Q9DB_E_BAD_CONNSTR,
        Q9TBL_E_BAD_STORAGE_TYPE,  Q9TBL_E_NOT_CONNECTED,
        Q9TBL_E_CONNECTED,         Q9DB_E_SQLITE,
        Q9TBL_E_NO_RECORD,         Q9TBL_E_COMMIT_NO_TRANSACTION,
        Q9TBL_E_IN_TRANSACTION,    Q9TBL_E_ROLLBACK_NO_TRANSACTION,
        Q9TBL_E_NOT_STARTED,       Q9DB_E_BAD_RECORD,
        Q9TBL_E_NO_MEMORY,         Q9TBL_E_TRANSACTION_OPEN,
        Q9SCHEME_E_BAD_DESCRIPTOR, Q9SCHEME_E_NO_SCHEME,
        Q9SCHEME_E_NO_TABLE,       Q9SCHEME_E_BUFFER,
        Q9SCHEME_E_NO_MEMORY,
    };
    for (uint32_t code : codes)
    {
        const char* text = Q9ErrGetDescrStr(code);
        ASSERT_NE(nullptr, text) << std::hex << code;
        EXPECT_NE('\0', text[0]) << std::hex << code;
    }
    EXPECT_STREQ("Duplicate key in a unique index", Q9ErrGetDescrStr(Q9TBL_E_DUPLICATE));
}

} // namespace
