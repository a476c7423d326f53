/*
 * Gives the module's one lock count, a function-local static built on its first call.
 */
#include "com/ComObject.h"

CModuleLockCount& ComModuleLockCount()
{
    static CModuleLockCount count;
    return count;
}
