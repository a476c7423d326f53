#include "model/RowDelete.h"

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
    catch (...)
    {
        return 3;
    }
}
} // namespace model_detail
