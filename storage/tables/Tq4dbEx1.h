// The tables of scheme "tq4db_ex1" in table-id order: a table's id is its
// position in this list, from 0 (the TQ4_TABLE line of its file names the id).
// A list of the table catalogue (storage/tables/Tables.h).
// clang-format off
#include "storage/tables/ListBegin.h"
#include "storage/tables/Order.h"
#include "storage/tables/Trade.h"
#include "storage/tables/Pos.h"
#include "storage/tables/OrdersLog.h"
#include "storage/tables/REPOOrdersLog.h"
#include "storage/tables/Registry.h"
#include "storage/tables/HeartBeat.h"
#include "storage/tables/REPOTrade.h"
#include "storage/tables/SynchroEventEx1.h"
#include "storage/tables/ListEnd.h"
// clang-format on
