/*
 * Defines the shared key-bound strings and the error thrown for entities without a table.
 */
#include "model/Entity.h"

#include "model/RecordText.h"

const std::string MinKeyString;
const std::string MaxKeyString25(25, '\xFF');
const std::string MaxKeyString7(7, '\xFF');

void ThrowObjectNotInitialized()
{
    throw tq4base::CQ9Error("Object is not initialized", kModelNotInitialized);
}
