// The in-process server: its type library (the member tables, served as type
// information by com/ComTypeInfo.h), its object map of 28 coclasses with
// their class factories, and its registration.
//
// The module libtq4ls_dll.so exports the five entry points of such a server
// (com/module/DllExports.cpp); they call the functions below, which take the
// module's own path from their caller, so the same code also runs linked
// into a program.
//
// Registration writes, under the classes root (the machine's, or with
// perUser the current user's):
//   AppID\{AppID}                      "tq4ls_dll"
//   AppID\tq4ls_dllD.DLL               AppID = {AppID}
// for each coclass, in object-map order (COleDateCol with its own ProgIDs
// "tq4ls_dll.OleDateCol.1" / "tq4ls_dll.OleDateCol" and AppID = {AppID} in
// its class key):
//   tq4ls_dll.COleX.3                  "OleX Class", CLSID = {class}
//   tq4ls_dll.COleX                    "OleX Class", CLSID = {class},
//                                      CurVer = tq4ls_dll.COleX.3
//   CLSID\{class}                      "OleX Class" (replaced whole), with
//       ProgID, VersionIndependentProgID, Programmable (empty),
//       InprocServer32 = the module's path, ThreadingModel = Apartment,
//       TypeLib = {library}
// and the type library:
//   TypeLib\{library}\3.0              "tq4ls_dll 3.0 Type Library", with
//       FLAGS = 0, 0\win64 = the module's path, HELPDIR = its folder
//   Interface\{interface}              the interface's name, with
//       ProxyStubClsid32 = the automation marshaller,
//       TypeLib = {library}, Version = 3.0
// Unregistration removes every one of these keys with what it holds; the
// shared parents (CLSID, AppID, TypeLib, Interface) stay.
#pragma once

#include <span>
#include <string>

#include "com/ComDataClasses.h"

// The type library tq4ls_dll 3.0.
struct SComTypeLibrary
{
    const char* name;       // "tq4ls_dll"
    const char* helpString; // "tq4ls_dll 3.0 Type Library"
    const GUID* libid;
    unsigned short majorVersion;
    unsigned short minorVersion;
    // Its 28 coclasses in type-library order, each with its one dual
    // interface: the 27 value objects and collections, then COleKavel.
    std::span<const SComClassInfo> classes;
};
const SComTypeLibrary& ComTypeLibrary();

// The class's description in the registry and the type library: its name
// without the leading 'C' and " Class" ("OleBaseContract Class").
std::string ComClassDescription(const SComClassInfo& info);

// The object map: the 28 coclasses in registration order.
std::span<const SComClassInfo* const> ComObjectMap();

// DllGetClassObject: the class factory of the class (IUnknown or
// IClassFactory); CLASS_E_CLASSNOTAVAILABLE for a class not in the map,
// E_POINTER for a null out pointer. The library's id, asked for ITypeLib (or
// IUnknown), gives a new object of the type library (com/ComTypeInfo.h): the
// way LoadRegTypeLib reaches it.
HRESULT ComModuleGetClassObject(REFCLSID clsid, REFIID riid, void** object);

// DllCanUnloadNow: S_OK when no object of the module lives and no factory is
// locked, else S_FALSE.
HRESULT ComModuleCanUnloadNow();

// DllRegisterServer and DllUnregisterServer with the module's full path:
// every key above, in one registry update (all or nothing).
HRESULT ComModuleRegister(const char* modulePath, BOOL perUser);
HRESULT ComModuleUnregister(const char* modulePath, BOOL perUser);

// DllInstall: per user when the command line is "user" (the whole text, in
// any letter case), else for the machine; install registers (and on failure
// unregisters again, returning the failure), otherwise unregisters.
HRESULT ComModuleInstall(const char* modulePath, BOOL install, LPCWSTR commandLine);

// The registry's faults while the module is loaded (a sink of
// Q9RegSetFaultSink, platform/win32/Registry.h): each is an error line of
// the program's own log, "registry file <path>: line N: <reason>; it is left
// as it is and not used". The runtime writes nothing itself; the module
// installs this sink while it is loaded (com/module/DllExports.cpp).
void ComModuleLogRegistryFault(void* context, const char* text);
