// Creating objects of in-process servers through the registry.
//
// A class is found under HKEY_CLASSES_ROOT (the user's classes before the
// machine's): CLSID\{...}\InprocServer32 names the shared object that serves
// it. The object is loaded once (and never unloaded; a cache by path keeps
// it), its DllGetClassObject gives the class factory, and the factory makes
// the object. ProgIDs map to class ids through <ProgID>\CLSID and back
// through CLSID\{...}\ProgID.
#pragma once

#include "platform/com/ComInterfaces.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0

// Counted per thread and otherwise without effect: S_OK for a thread's first
// call, S_FALSE after it; CoUninitialize undoes one.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// CO_E_CLASSSTRING when the ProgID is not registered or its CLSID value is
// no GUID; REGDB_E_READREGDB when the registry cannot be read.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// The ProgID in memory from CoTaskMemAlloc; REGDB_E_CLASSNOTREG when the
// class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// REGDB_E_CLASSNOTREG for a class without an in-process server (or a context
// without CLSCTX_INPROC_SERVER), CO_E_DLLNOTFOUND when its file is missing,
// CO_E_ERRORINDLL when it does not load or exports no DllGetClassObject;
// else what DllGetClassObject answers.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID serverInfo, REFIID riid, LPVOID* object);
// The class factory's CreateInstance; *object is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* object);

// Registered type libraries, under TypeLib\{libid}\<major>.<minor>
// \<lcid>\win64 (versions and lcids in hexadecimal): the version with that
// major number and the highest minor number not below minor, the lcid's key
// or else the neutral one "0". TYPE_E_LIBNOTREGISTERED when there is none,
// REGDB_E_READREGDB when the registry cannot be read.
HRESULT QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path);
// The library itself. A shared object carries no resources: its in-process
// server serves the library as the class object of the library's id, asked
// for ITypeLib, through its DllGetClassObject (loaded as CoGetClassObject
// loads servers). CO_E_DLLNOTFOUND / CO_E_ERRORINDLL as CoGetClassObject;
// TYPE_E_CANTLOADLIBRARY when the server has no such library or one of
// another id or version.
struct ITypeLib;
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib);
