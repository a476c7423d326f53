// The domain model: every entity class and list.
#pragma once

#include "model/CalcOrder.h"
#include "model/Entity.h"
#include "model/Instruments.h"
#include "model/ObjectList.h"
#include "model/OptionRisk.h"
#include "model/Order.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/PartRisk.h"
#include "model/Position.h"
#include "model/RecordText.h"
#include "model/Registry.h"
#include "model/Risk.h"
