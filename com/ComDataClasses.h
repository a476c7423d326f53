// The catalogue of the value-object and collection coclasses: what the
// module needs to serve each of them (class id, ProgIDs, creation, the
// dispatch metadata of its interface).
#pragma once

#include <span>

#include "com/Dispatch.h"

struct SComClassInfo
{
    const char* name; // "COleBaseContract"
    const CLSID* clsid;
    const char* progId;                   // "tq4ls_dll.COleBaseContract.3"
    const char* versionIndependentProgId; // "tq4ls_dll.COleBaseContract"
    // The class's interface and its members.
    const SDispInterface& (*dispInterface)();
    // What the class factory does: a new object, standalone or aggregated.
    HRESULT (*createInstance)(IUnknown* outer, REFIID riid, void** object);
};

// The 27 coclasses, in type-library order (COleKavel, the main object, is
// not among them).
std::span<const SComClassInfo> ComDataClasses();
