// Base-contract calculations: the engine's drivers over the dispatcher's
// "tq4db" tables.
#include "calc/PreCalc.h"
#include "dispatcher/GoDisp.h"

void COleGoDisp::PreCalcBC(const std::string& baseContractCode)
{
    CPreCalc::PreCalcBC(&m_factory, baseContractCode, false);
}

void COleGoDisp::PreCalcBCAll()
{
    CPreCalc::PreCalcBCAll(&m_factory);
}

void COleGoDisp::PreCalcBCAllLite()
{
    CPreCalc::PreCalcBCAllLite(&m_factory);
}
