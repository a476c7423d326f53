/*
 * Builds one constant table of 27 class records, one for each value object and collection, and
 * returns it as a span over that static array, so every caller shares the same records. Each
 * record ties a class name and class id to its two ProgIDs, the getter of its dispatch interface
 * and its creation function.
 */
#include "com/ComDataClasses.h"

#include "com/Collections.h"
#include "com/ValueObjects.h"

namespace
{

// Stringizing and literal concatenation fill a record from one name. For example,
// TQ4_CLASS(COleOrder) gives "COleOrder", &CLSID_COleOrder, "tq4ls_dll.COleOrder.3",
// "tq4ls_dll.COleOrder", &COleOrder::GetDispInterface and &COleOrder::CreateInstance.
#define TQ4_CLASS(name)                                                                                                \
    SComClassInfo                                                                                                      \
    {                                                                                                                  \
#name, &CLSID_##name, "tq4ls_dll." #name ".3", "tq4ls_dll." #name, &name::GetDispInterface,                    \
            &name::CreateInstance                                                                                      \
    }

// COleDateCol comes first, then the pairs of value object and collection.
const SComClassInfo kClasses[] = {
    // The date collection has ProgIDs of its own.
    SComClassInfo{"COleDateCol", &CLSID_COleDateCol, "tq4ls_dll.OleDateCol.1", "tq4ls_dll.OleDateCol",
                  &COleDateCol::GetDispInterface, &COleDateCol::CreateInstance},
    TQ4_CLASS(COleBaseContract),
    TQ4_CLASS(COleBaseContractCol),
    TQ4_CLASS(COleClientGO),
    TQ4_CLASS(COleClientGOCol),
    TQ4_CLASS(COleEdgeGO),
    TQ4_CLASS(COleEdgeGOCol),
    TQ4_CLASS(COleExtraRisk),
    TQ4_CLASS(COleExtraRiskCol),
    TQ4_CLASS(COleOrder),
    TQ4_CLASS(COleOrderCol),
    TQ4_CLASS(COlePart),
    TQ4_CLASS(COlePartCol),
    TQ4_CLASS(COlePoint),
    TQ4_CLASS(COlePointCol),
    TQ4_CLASS(COlePosition),
    TQ4_CLASS(COlePositionCol),
    TQ4_CLASS(COleFutures),
    TQ4_CLASS(COleFuturesCol),
    TQ4_CLASS(COleVirtFutures),
    TQ4_CLASS(COleVirtFuturesCol),
    TQ4_CLASS(COleOption),
    TQ4_CLASS(COleOptionCol),
    TQ4_CLASS(COleGroupGO),
    TQ4_CLASS(COleGroupGOCol),
    TQ4_CLASS(COleRisk),
    TQ4_CLASS(COleRiskCol),
};

#undef TQ4_CLASS

} // namespace

std::span<const SComClassInfo> ComDataClasses()
{
    return kClasses;
}
