#pragma once

// All calculator interfaces: the GO engine and the calculation drivers reach
// instruments, risk sets, option risks, results, orders and positions only
// through these, so the same code runs on stored rows and on in-memory sets.
#include "model/interfaces/IGO.h"
#include "model/interfaces/IInstrument.h"
#include "model/interfaces/IOptionRisk.h"
#include "model/interfaces/IOrderList.h"
#include "model/interfaces/IPosition.h"
#include "model/interfaces/IRisks.h"
