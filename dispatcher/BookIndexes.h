// Index numbers of the tables the record maintenance reads and writes: the
// table catalogue gives every index its constant (storage/Records.h).
#pragma once

#include "storage/Records.h"
