/*
 * Builds the storage layer's error from a library code and an optional caller text.
 */
#include "storage/StorageError.h"

#include <string>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9tbl/Q9DB.h"

namespace tq4tbl
{

tq4base::CQ9Error StorageError(uint32_t rc, const char* text)
{
    const char* reason = rc == Q9DB_E_SQLITE ? Q9DBLastErrorText() : "";
    if (!*reason)
        return text ? tq4base::CQ9Error(text, rc) : tq4base::CQ9Error(rc);
    // A null description from the platform becomes an empty prefix before the reason.
    const char* description = text ? text : Q9ErrGetDescrStr(rc);
    return tq4base::CQ9Error(std::string(description ? description : "") + ": " + reason, rc);
}

} // namespace tq4tbl
