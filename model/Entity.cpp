#include "model/Entity.h"

#include "model/ObjectList.h"
#include "model/RecordText.h"
#include "model/RowDelete.h"

#include <cstring>
#include <vector>

const std::string MinKeyString;
const std::string MaxKeyString25(25, '\xFF');
const std::string MaxKeyString7(7, '\xFF');

void ThrowObjectNotInitialized()
{
    throw tq4base::CQ9Error("Object is not initialized", kModelNotInitialized);
}

void ThrowListIndexOutOfRange()
{
    throw tq4base::CArgumentException("CObjectList::At index is out of range");
}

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
