// Registration of an in-process server module into the registry file
// (Q9_REGISTRY): the module is loaded and its own entry point writes or
// removes its keys, as regsvr32 does on Windows.
#pragma once

#include <cstdio>
#include <string>

namespace kavelctl
{

// Loads the module (by its full path, so that the path it registers as its
// InprocServer32 is absolute) and calls DllRegisterServer or
// DllUnregisterServer, or with perUser DllInstall(install, L"user"). Reports
// what it did on out and failures on err; 0 on success, 1 on failure.
int RegisterModule(const std::string& module, bool install, bool perUser, FILE* out, FILE* err);

} // namespace kavelctl
