// The module's type library as type information (platform/com/TypeInfo.h).
//
// The tables are built once from the member tables of the 28 interfaces, in
// type-library order (ComTypeLibrary), so the type information names the
// same members, DISPIDs, parameters and types that late binding serves:
//   - library "tq4ls_dll" 3.0, help string "tq4ls_dll 3.0 Type Library";
//   - each interface dual, OLE-automation, dispatchable (and non-extensible
//     where the type library says so), help string "IOleX Interface"; its
//     members in slot order, each property's get and put with the help
//     string "property X", each method with "method X";
//   - each coclass creatable, help string "OleX Class", with its interface.
// Every library object handed out holds the module (its lock count) while
// it or a type info of it lives.
#pragma once

#include "platform/com/TypeInfo.h"

// The tables, built on first use and kept for the life of the process.
const Q9TypeLibrary& ComTypeLibraryTables();

// A new library object with one reference: what the module gives for its
// library id (DllGetClassObject with IID_ITypeLib) and LoadRegTypeLib
// returns.
HRESULT ComModuleGetTypeLib(ITypeLib** lib);

// IDispatch::GetTypeInfoCount and GetTypeInfo of an object whose dual
// interface is iid: 1, and the interface's type info (its dispatch view) for
// index 0, when the library describes the interface; else 0 and
// DISP_E_BADINDEX. E_POINTER for a null out pointer.
HRESULT ComTypeInfoCount(REFIID iid, UINT* count);
HRESULT ComGetTypeInfo(REFIID iid, UINT index, ITypeInfo** typeInfo);
