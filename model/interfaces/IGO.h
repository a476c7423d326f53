#pragma once

// Receiver of a computed GO and of the four order reserves (premium and
// variation margin, in money and in USD). Implemented by the participant-GO
// row and by the base GO calculator's in-memory result.
class IGO
{
public:
    virtual ~IGO() {}

    virtual void PutGO(double v) = 0;
    virtual void PutRezervOrdPrem(double v) = 0;
    virtual void PutRezervOrdPremUSD(double v) = 0;
    virtual void PutRezervOrdVM(double v) = 0;
    virtual void PutRezervOrdVMUSD(double v) = 0;
};
