// Methods of the main object not written yet; each answers E_NOTIMPL.
#include "com/OleKavel.h"

HRESULT COleKavel::Serialize(BSTR)
{
    return E_NOTIMPL;
}
