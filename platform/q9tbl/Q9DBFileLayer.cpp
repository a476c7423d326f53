// The files of a database, reached through SQLite's own file layer (its
// default VFS) with one step of ours in between: before each write, sync and
// truncate of a database file or of its journal (the write-ahead log
// included), the platform's fault hook (Q9FileFaultOfTest) is asked with the
// call's name ("write", "sync", "truncate") and the file's path, so that a
// test can make the database's writes fail as it makes the journal's.
// ENOSPC and EDQUOT from the hook fail the call as a full disk (SQLITE_FULL),
// any other error as an I/O error of that call. Every other call of the file
// and of the layer goes straight to SQLite's default one. Without a hook set
// the step costs one look at it per call.
#include <errno.h>

#include <algorithm>

#include "platform/q9sys/Q9File.h"
#include "platform/q9tbl/Q9DBImpl.h"

namespace q9db
{

namespace
{

// One open file: SQLite's default layer's file lies right after it, in the
// room SQLite gives each file (szOsFile below).
struct SFile
{
    sqlite3_file base; // first: what SQLite holds
    const char* path;  // SQLite keeps the name until the file is closed
    sqlite3_file* real;
};

sqlite3_vfs* g_default = nullptr;
sqlite3_vfs g_layer;

sqlite3_file* Real(sqlite3_file* file)
{
    return reinterpret_cast<SFile*>(file)->real;
}

// SQLITE_OK, or the failure the test's hook asks for instead of the call.
int Faulted(sqlite3_file* file, const char* call, int ioError)
{
    const Q9FileFault fault = Q9FileFaultOfTest();
    if (!fault)
        return SQLITE_OK;
    const char* path = reinterpret_cast<SFile*>(file)->path;
    const int error = fault(call, path ? path : "", false);
    if (error == 0)
        return SQLITE_OK;
    return error == ENOSPC || error == EDQUOT ? SQLITE_FULL : ioError;
}

// Tells the hook that the call was made.
int Made(sqlite3_file* file, const char* call, int rc)
{
    if (const Q9FileFault fault = Q9FileFaultOfTest())
    {
        const char* path = reinterpret_cast<SFile*>(file)->path;
        fault(call, path ? path : "", true);
    }
    return rc;
}

int Close(sqlite3_file* file)
{
    return Real(file)->pMethods->xClose(Real(file));
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = Faulted(file, "write", SQLITE_IOERR_WRITE))
        return rc;
    return Made(file, "write", Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset));
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (const int rc = Faulted(file, "truncate", SQLITE_IOERR_TRUNCATE))
        return rc;
    return Made(file, "truncate", Real(file)->pMethods->xTruncate(Real(file), size));
}

int Sync(sqlite3_file* file, int flags)
{
    if (const int rc = Faulted(file, "sync", SQLITE_IOERR_FSYNC))
        return rc;
    return Made(file, "sync", Real(file)->pMethods->xSync(Real(file), flags));
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int lock)
{
    return Real(file)->pMethods->xLock(Real(file), lock);
}

int Unlock(sqlite3_file* file, int lock)
{
    return Real(file)->pMethods->xUnlock(Real(file), lock);
}

int CheckReservedLock(sqlite3_file* file, int* out)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* argument)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}

int SectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    return m->iVersion >= 2 ? m->xShmMap(Real(file), region, size, extend, out) : SQLITE_IOERR;
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    return m->iVersion >= 2 ? m->xShmLock(Real(file), offset, n, flags) : SQLITE_IOERR;
}

void ShmBarrier(sqlite3_file* file)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    if (m->iVersion >= 2)
        m->xShmBarrier(Real(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    return m->iVersion >= 2 ? m->xShmUnmap(Real(file), deleteFlag) : SQLITE_OK;
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    if (m->iVersion >= 3)
        return m->xFetch(Real(file), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods* m = Real(file)->pMethods;
    return m->iVersion >= 3 ? m->xUnfetch(Real(file), offset, page) : SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    SFile* f = reinterpret_cast<SFile*>(file);
    f->base.pMethods = nullptr;
    f->path = name;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    const int rc = g_default->xOpen(g_default, name, f->real, flags, outFlags);
    // A file the default layer opened (even when it failed after) is closed
    // through ours.
    if (f->real->pMethods != nullptr)
        f->base.pMethods = &kMethods;
    return rc;
}

// The layer's other calls, straight to the default one.
int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_default->xDelete(g_default, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_default->xAccess(g_default, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_default->xFullPathname(g_default, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name)
{
    return g_default->xDlOpen(g_default, name);
}
void DlError(sqlite3_vfs*, int size, char* out)
{
    g_default->xDlError(g_default, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_default->xDlSym(g_default, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle)
{
    g_default->xDlClose(g_default, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out)
{
    return g_default->xRandomness(g_default, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds)
{
    return g_default->xSleep(g_default, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now)
{
    return g_default->xCurrentTime(g_default, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_default->xGetLastError ? g_default->xGetLastError(g_default, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_default->xCurrentTimeInt64(g_default, now);
}

const char* Register()
{
    g_default = sqlite3_vfs_find(nullptr);
    if (g_default == nullptr)
        return nullptr;
    g_layer = sqlite3_vfs();
    // Version 2: the system-call overrides of version 3 are the default
    // layer's own business.
    g_layer.iVersion = std::min(g_default->iVersion, 2);
    g_layer.szOsFile = static_cast<int>(sizeof(SFile)) + g_default->szOsFile;
    g_layer.mxPathname = g_default->mxPathname;
    g_layer.zName = "q9db";
    g_layer.xOpen = Open;
    g_layer.xDelete = Delete;
    g_layer.xAccess = Access;
    g_layer.xFullPathname = FullPathname;
    g_layer.xDlOpen = DlOpen;
    g_layer.xDlError = DlError;
    g_layer.xDlSym = DlSym;
    g_layer.xDlClose = DlClose;
    g_layer.xRandomness = Randomness;
    g_layer.xSleep = Sleep;
    g_layer.xCurrentTime = CurrentTime;
    g_layer.xGetLastError = GetLastError;
    if (g_layer.iVersion >= 2)
        g_layer.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_layer, 0) == SQLITE_OK ? g_layer.zName : nullptr;
}

} // namespace

const char* FileLayerName()
{
    static const char* const name = Register();
    return name;
}

} // namespace q9db
