/*
 * Out-of-line thrower that the list accessors call on a bad index.
 */
#include "model/ObjectList.h"

void ThrowListIndexOutOfRange()
{
    throw tq4base::CArgumentException("CObjectList::At index is out of range");
}
