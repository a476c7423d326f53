// The COM runtime in one include: types, interfaces, BSTR, VARIANT, error
// information, activation and registration, type information.
#pragma once

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/ComTypes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/ModuleLock.h"
#include "platform/com/Registrar.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"
