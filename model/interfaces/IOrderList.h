#pragma once

#include <cstdint>

// The open orders of one client, instrument and side, in the order the list
// holds them (ascending price for the stored calc-orders). Indexes run from 0
// to GetCount() - 1; callers stay inside that range.
class IOrderList
{
public:
    virtual ~IOrderList() {}

    virtual uint64_t GetCount() = 0;
    // Quantity of order i with the pending change applied.
    virtual int32_t GetQuantity(uint64_t i) = 0;
    // Quantity of order i before the pending change.
    virtual uint32_t GetPrevQuantity(uint64_t i) = 0;
    virtual double GetPrice(uint64_t i) = 0;
};
