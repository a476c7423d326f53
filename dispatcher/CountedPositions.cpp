// The helpers of the register of counted order levels (see
// CountedPositions.h).
#include "dispatcher/CountedPositions.h"

#include <algorithm>

namespace
{

bool SameKey(const SCountedLevel& level, const CMoneyCalcOrder& order)
{
    return level.direction == order.GetDirection() && level.status == order.GetStatus() &&
           Q9BCDIICmp(&level.price, &order.GetPrice()) == 0;
}

void Append(const CMoneyCalcOrderList& orders, SCountedLevels& levels)
{
    for (const CMoneyCalcOrder& order : orders)
    {
        SCountedLevel& level = levels.emplace_back();
        level.direction = order.GetDirection();
        level.status = order.GetStatus();
        level.price = order.GetPrice();
        level.quantity = order.GetQuantity();
    }
}

// Counted levels in the lists' own order and with the same keys: the
// quantities before go across one for one.
bool TakeInOrder(const SCountedLevels& counted, std::vector<CMoneyCalcOrder>& sells, std::vector<CMoneyCalcOrder>& buys)
{
    if (counted.size() != sells.size() + buys.size())
        return false;
    size_t k = 0;
    for (const auto* list : {&sells, &buys})
        for (const CMoneyCalcOrder& order : *list)
            if (!SameKey(counted[k++], order))
                return false;
    k = 0;
    for (auto* list : {&sells, &buys})
        for (CMoneyCalcOrder& order : *list)
            order.m_prevQuantity = static_cast<uint32_t>(counted[k++].quantity);
    return true;
}

} // namespace

void CountedLevelsOf(const CMoneyCalcOrderList& sells, const CMoneyCalcOrderList& buys, SCountedLevels& levels)
{
    levels.clear();
    levels.reserve(sells.Items().size() + buys.Items().size());
    Append(sells, levels);
    Append(buys, levels);
}

bool SameLevels(const SCountedLevels& levels, const CMoneyCalcOrderList& sells, const CMoneyCalcOrderList& buys)
{
    if (levels.size() != sells.Items().size() + buys.Items().size())
        return false;
    size_t k = 0;
    for (const CMoneyCalcOrderList* list : {&sells, &buys})
        for (const CMoneyCalcOrder& order : *list)
        {
            const SCountedLevel& level = levels[k++];
            if (level.quantity != order.GetQuantity() || !SameKey(level, order))
                return false;
        }
    return true;
}

bool TakeCountedLevels(const SCountedLevels* counted, ITblFactory* factory, int64_t clientId, int32_t isin,
                       CMoneyCalcOrderList& sells, CMoneyCalcOrderList& buys)
{
    std::vector<CMoneyCalcOrder>& sellItems = sells.Items();
    std::vector<CMoneyCalcOrder>& buyItems = buys.Items();
    if (counted == nullptr || counted->empty())
    {
        // The rows reflect no order of the pair.
        for (auto* list : {&sellItems, &buyItems})
            for (CMoneyCalcOrder& order : *list)
                order.m_prevQuantity = 0;
        return false;
    }
    if (TakeInOrder(*counted, sellItems, buyItems))
        return false;

    // The levels came or went since they were counted: each loaded row takes
    // the quantity of its own level.
    std::vector<bool> taken(counted->size(), false);
    for (auto* list : {&sellItems, &buyItems})
        for (CMoneyCalcOrder& order : *list)
        {
            order.m_prevQuantity = 0;
            for (size_t k = 0; k < counted->size(); ++k)
                if (!taken[k] && SameKey((*counted)[k], order))
                {
                    order.m_prevQuantity = static_cast<uint32_t>((*counted)[k].quantity);
                    taken[k] = true;
                    break;
                }
        }

    // A counted level whose row went (its orders withdrawn and applied, or
    // the table cleared) now stands at 0. Its place among the rows of its
    // side is by price: the engine closes a position with the levels in
    // that order.
    bool added = false;
    for (size_t k = 0; k < counted->size(); ++k)
    {
        const SCountedLevel& level = (*counted)[k];
        if (taken[k] || level.quantity == 0)
            continue;
        CMoneyCalcOrder row(factory);
        row.SetClientID(clientId);
        row.SetDirection(level.direction);
        row.SetIsin(isin);
        row.SetPrice(level.price);
        row.SetStatus(level.status);
        row.SetQuantity(0);
        row.m_prevQuantity = static_cast<uint32_t>(level.quantity);
        std::vector<CMoneyCalcOrder>& side = level.direction == 1 ? buyItems : sellItems;
        const auto at = std::find_if(side.begin(), side.end(), [&](const CMoneyCalcOrder& order) {
            return Q9BCDIICmp(&order.GetPrice(), &level.price) > 0;
        });
        side.insert(at, row);
        added = true;
    }
    return added;
}

void DropUncountedRows(CMoneyCalcOrderList& sells, CMoneyCalcOrderList& buys)
{
    for (CMoneyCalcOrderList* list : {&sells, &buys})
    {
        std::vector<CMoneyCalcOrder>& items = list->Items();
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const CMoneyCalcOrder& order) { return order.GetReplID() == 0; }),
                    items.end());
    }
}
