// The tables of scheme "tq4db" in table-id order: a table's id is its
// position in this list, from 0 (the TQ4_TABLE line of its file names the id).
// A list of the table catalogue (storage/tables/Tables.h).
// clang-format off
#include "storage/tables/ListBegin.h"
#include "storage/tables/GOCalcOrder.h"
#include "storage/tables/MoneyCalcOrder.h"
#include "storage/tables/BaseContract.h"
#include "storage/tables/Futures.h"
#include "storage/tables/VirtFutures.h"
#include "storage/tables/Option.h"
#include "storage/tables/OptionRisk.h"
#include "storage/tables/PartRisk.h"
#include "storage/tables/Risk.h"
#include "storage/tables/PartGO.h"
#include "storage/tables/Part.h"
#include "storage/tables/Position.h"
#include "storage/tables/RF.h"
#include "storage/tables/BrokerMoneyParams.h"
#include "storage/tables/ClientMoneyParams.h"
#include "storage/tables/OptFee.h"
#include "storage/tables/OptFeeType3Reserve.h"
#include "storage/tables/TodaLaVida.h"
#include "storage/tables/SynchroEvent.h"
#include "storage/tables/ListEnd.h"
// clang-format on
