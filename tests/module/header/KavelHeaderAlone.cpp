// The typed header alone, as a C++17 host with pedantic warnings includes it:
// built with test_module, never run.
#include "tq4ls/Kavel.h"

HRESULT KavelHeaderAloneCompiles(IOleKavel* kavel, IOleOrder* order)
{
    LONG connected = tq4ls::Flag_No;
    const HRESULT hr = kavel->GetConnectionStatus(&connected);
    return FAILED(hr) ? hr : order->put_Direction(tq4ls::Direction_Sell);
}
