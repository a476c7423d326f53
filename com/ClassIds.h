// The fixed class ids of the module's coclasses.
#pragma once

#include "platform/com/ComTypes.h"

// COleKavel, the main object ("tq4ls_dll.COleKavel"): its registered ProgID
// is the source of the error information the module reports.
extern const CLSID CLSID_COleKavel;
