#include "model/RowDelete.h"

#include <new>

#include "platform/q9sys/Q9Err.h"

namespace model_detail
{
uint32_t CollectReplID(void* /*platformArgument*/, const void* record, void* context)
{
    try
    {
        int64_t replID;
        std::memcpy(&replID, record, sizeof(replID));
        static_cast<std::vector<int64_t>*>(context)->push_back(replID);
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        // The code of no memory, so that the caller tells it from a fault of
        // the book.
        return Q9ERR_NO_MEMORY;
    }
    catch (...)
    {
        return 3;
    }
}
} // namespace model_detail
