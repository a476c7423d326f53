#pragma once

#include <cstdint>

// One position of a client in one instrument, as the GO engine reads it.
class IPosition
{
public:
    virtual ~IPosition() {}

    // Net quantity: positive long, negative short, 0 when there is none.
    virtual int32_t GetQuantity() = 0;
    // Weighted average price of the position.
    virtual double GetWAPrice() = 0;
    // Number of selling and of buying orders of the client in the instrument.
    virtual int32_t GetSellingOrdNum() = 0;
    virtual int32_t GetBuyingOrdNum() = 0;
    virtual double GetNegVMReserve() = 0;
};
