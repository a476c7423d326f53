/*
 * Emulates the Windows registry functions over one text file. HKEY_CURRENT_USER and
 * HKEY_LOCAL_MACHINE are the two hives of a q9reg::Hives tree, and HKEY_CLASSES_ROOT is their
 * Software\Classes keys merged, the user's first. Every call takes g_mutex, resolves its handle to
 * a root and a path, and reads through Load, which rereads and parses the file only when its
 * identity has changed. Changes go through Modify, which takes an exclusive flock on a side lock
 * file, reloads, applies the change to the cached tree and rewrites the file atomically when
 * something changed. Q9RegBeginUpdate and Q9RegEndUpdate hold both locks across many calls and
 * write once.
 */
#include "platform/win32/Registry.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/RegistryFile.h"

using q9reg::Hives;
using q9reg::Key;
using q9reg::Value;

namespace
{

enum class Root
{
    ClassesRoot,
    CurrentUser,
    LocalMachine
};

// An open key: a root and a path of key names under it (under the classes
// for HKEY_CLASSES_ROOT).
struct KeyHandle
{
    Root root;
    std::vector<std::u16string> path;
    // The access asked for at open, without the WOW64 bits; predefined handles resolve to
    // KEY_ALL_ACCESS.
    REGSAM sam;
};

const std::u16string kSoftware = u"Software";
const std::u16string kClasses = u"Classes";

// Everything below is guarded by g_mutex: the open handles and the cached
// copy of the file.
std::recursive_mutex g_mutex;
// Open handles are KeyHandle pointers registered here; a pointer not in the set is refused, so a
// closed or made-up handle is never dereferenced.
std::unordered_set<KeyHandle*>* g_handles = new std::unordered_set<KeyHandle*>();

struct Cache
{
    // False makes the next Load reread the file whatever its identity.
    bool valid = false;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    // -1 together with valid records that there was no file at path.
    off_t size = -1;
    struct timespec mtime = {0, 0};
    // Empty while the file fails to parse.
    Hives hives;
    std::string error;    // why the file did not load; empty when it did
    std::string reported; // the fault last handed to the fault sink
};
Cache* g_cache = new Cache();

// Where the faults of the file go (Q9RegSetFaultSink); null: they wait.
Q9RegFaultSink g_faultSink = nullptr;
void* g_faultContext = nullptr;

// Hands the current fault of the file to the sink, once per fault.
void ReportFault(Cache& c)
{
    // A fault equal to the last one handed over is not handed over again; Load clears reported
    // once the file parses, so the same fault coming back is reported anew.
    if (!g_faultSink || c.error.empty() || c.error == c.reported)
        return;
    c.reported = c.error;
    g_faultSink(g_faultContext, c.error.c_str());
}

std::string HomeDirectory()
{
    // HOME comes first, then the password database, then /tmp.
    const char* home = getenv("HOME");
    if (home && *home)
        return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string RegistryPath()
{
    const char* env = getenv("Q9_REGISTRY");
    if (env && *env)
        return env;
    const char* xdg = getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute; with HOME=/home/u and it unset, the path is
    // /home/u/.local/share/q9runtime/registry.
    const std::string base = xdg && *xdg == '/' ? std::string(xdg) : HomeDirectory() + "/.local/share";
    return base + "/q9runtime/registry";
}

bool SameFile(const Cache& c, const std::string& path, const struct stat& st)
{
    // Any change of path, device, inode, size or modification time rereads the file; Save puts a
    // different file in place by rename, so each write changes the identity.
    return c.valid && c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void Remember(Cache& c, const std::string& path, const struct stat* st)
{
    c.valid = true;
    c.path = path;
    if (st)
    {
        c.dev = st->st_dev;
        c.ino = st->st_ino;
        c.size = st->st_size;
        c.mtime = st->st_mtim;
    }
    else
    {
        c.dev = 0;
        c.ino = 0;
        c.size = -1;
        c.mtime = {0, 0};
    }
}

// Brings the cached copy up to date with the file.
LONG Load()
{
    Cache& c = *g_cache;
    const std::string path = RegistryPath();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        // Other open errors leave the cache as it was.
        if (errno != ENOENT)
            return ERROR_CANTREAD;
        // No file: an empty registry.
        if (!(c.valid && c.path == path && c.size == -1))
        {
            c.hives = Hives();
            c.error.clear();
            Remember(c, path, nullptr);
        }
        return ERROR_SUCCESS;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        close(fd);
        return ERROR_CANTREAD;
    }
    // An unchanged file keeps the cached tree; writers that take the file lock are kept out during
    // an update, so reads inside it still see its unwritten changes.
    if (!SameFile(c, path, st))
    {
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        if (n < 0)
        {
            close(fd);
            // A failed read invalidates the cache so that the next call reads again.
            c.valid = false;
            return ERROR_CANTREAD;
        }
        Hives hives;
        std::string error;
        if (q9reg::ParseRegistry(text, &hives, &error))
        {
            c.hives = std::move(hives);
            c.error.clear();
            // A file mended and broken again is a new fault.
            c.reported.clear();
        }
        else
        {
            // The runtime writes nothing to the host's standard output or
            // error: the fault is kept for Q9RegGetLoadError and handed to
            // the sink of whoever keeps a log.
            c.hives = Hives();
            c.error = path + ": " + error;
            ReportFault(c);
        }
        // The identity is recorded even for a broken file, so later calls return ERROR_BADDB
        // without parsing it again until it changes.
        Remember(c, path, &st);
    }
    close(fd);
    // With ERROR_BADDB, Modify applies no change, so a file that does not parse is never
    // overwritten.
    return c.error.empty() ? ERROR_SUCCESS : ERROR_BADDB;
}

bool MakeParents(const std::string& path)
{
    // Starting at 1 skips the root; for /a/b/registry it makes /a and /a/b and leaves the last
    // name alone.
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
    {
        const std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the hives to a temporary file, flushes it to disk and renames it
// over the registry file, so the file is always either the old or the new one.
LONG Save(const std::string& path, const Hives& hives)
{
    const std::string text = q9reg::FormatRegistry(hives);
    const std::string tmp = path + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return ERROR_CANTWRITE;
    // The data is flushed before the rename, so the registry name never points at data that has
    // not been written.
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(tmp.c_str(), path.c_str()) != 0)
    {
        // On any failure the registry file itself is untouched.
        unlink(tmp.c_str());
        return ERROR_CANTWRITE;
    }
    const size_t slash = path.rfind('/');
    // /registry gives /, and a bare name gives the current directory; the directory is synced so
    // that the rename reaches the disk, and a failure there is not reported.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0)
    {
        fsync(dfd);
        close(dfd);
    }
    return ERROR_SUCCESS;
}

// An update of several calls (Q9RegBeginUpdate): the thread that runs it
// holds g_mutex and the file lock throughout, and the file is written once
// at its end.
struct Update
{
    bool active = false;
    int lockFd = -1;
    // The path as it was at Q9RegBeginUpdate, used for the final write even if the environment
    // changes meanwhile.
    std::string path;
    // Set once any change inside the update has altered the tree.
    bool dirty = false;
};
Update g_update;

// Takes the file lock of the registry at path; -1 when it cannot.
int LockFile(const std::string& path)
{
    if (!MakeParents(path))
        return -1;
    // The lock sits on a separate file that Save never replaces, so renaming the registry file
    // does not drop it.
    const std::string lockPath = path + ".lock";
    const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return -1;
    // Blocks until any other holder releases the lock; only an interrupted wait is retried.
    while (flock(lockFd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            close(lockFd);
            return -1;
        }
    }
    return lockFd;
}

void UnlockFile(int lockFd)
{
    flock(lockFd, LOCK_UN);
    close(lockFd);
}

// Writes the cached tree to the file and records the file's new identity.
LONG SaveCache(const std::string& path)
{
    const LONG w = Save(path, g_cache->hives);
    struct stat st;
    // Recording the new identity keeps the next Load from rereading the file just written.
    if (w == ERROR_SUCCESS && stat(path.c_str(), &st) == 0)
        Remember(*g_cache, path, &st);
    else
        g_cache->valid = false; // read the file again: the change may not be in it
    return w;
}

// Runs a change on the current tree under the file lock and writes the file
// when the change says it changed something (inside an update, at its end).
template <typename F>
LONG Modify(F change)
{
    // Inside an update the thread already holds the file lock and loaded the file when the update
    // began, so the change goes to the cache only. Because g_mutex is recursive, the caller's
    // lock_guard succeeds for the updating thread, while other threads wait until Q9RegEndUpdate.
    if (g_update.active)
    {
        bool changed = false;
        const LONG r = change(g_cache->hives, &changed);
        g_update.dirty = g_update.dirty || changed;
        return r;
    }
    const std::string path = RegistryPath();
    const int lockFd = LockFile(path);
    if (lockFd < 0)
        return ERROR_CANTWRITE;
    // Loading under the lock makes the change apply to the file's latest content, not to a stale
    // cache.
    LONG r = Load();
    if (r == ERROR_SUCCESS)
    {
        bool changed = false;
        r = change(g_cache->hives, &changed);
        // A change that found nothing to do writes no file.
        if (changed)
        {
            const LONG w = SaveCache(path);
            if (w != ERROR_SUCCESS)
                r = w;
        }
    }
    UnlockFile(lockFd);
    return r;
}

bool IsPredefined(HKEY h, Root* root)
{
    if (h == HKEY_CLASSES_ROOT)
        *root = Root::ClassesRoot;
    else if (h == HKEY_CURRENT_USER)
        *root = Root::CurrentUser;
    else if (h == HKEY_LOCAL_MACHINE)
        *root = Root::LocalMachine;
    else
        return false;
    return true;
}

// The root, path and access of a handle; false for a handle that is neither
// predefined nor open.
bool Resolve(HKEY h, KeyHandle* out)
{
    Root root;
    if (IsPredefined(h, &root))
    {
        *out = KeyHandle{root, {}, KEY_ALL_ACCESS};
        return true;
    }
    auto* kh = reinterpret_cast<KeyHandle*>(h);
    // The pointer is looked up before use, so a closed handle gives false instead of touching
    // freed memory.
    if (!h || g_handles->count(kh) == 0)
        return false;
    *out = *kh;
    return true;
}

// Splits a subkey path at '\'; a trailing '\' is allowed, other empty names
// are not.
LONG SplitPath(std::u16string_view sub, std::vector<std::u16string>* parts)
{
    // An empty subkey adds nothing and so names the handle's own key.
    if (sub.empty())
        return ERROR_SUCCESS;
    if (sub.back() == u'\\')
        sub.remove_suffix(1);
    size_t i = 0;
    for (;;)
    {
        const size_t j = sub.find(u'\\', i);
        const std::u16string_view part = sub.substr(i, j == std::u16string_view::npos ? sub.npos : j - i);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        // Names are appended to parts, which callers fill beforehand with the parent's path.
        parts->emplace_back(part);
        if (j == std::u16string_view::npos)
            return ERROR_SUCCESS;
        i = j + 1;
    }
}

Key* Walk(Key* from, const std::vector<std::u16string>& prefix, const std::vector<std::u16string>& path)
{
    // Walks the prefix names, then the path names, and stops with null at the first missing one.
    Key* k = from;
    for (const auto* part : {&prefix, &path})
        for (const std::u16string& name : *part)
            if (!k || !(k = k->Child(name)))
                return nullptr;
    return k;
}

const std::vector<std::u16string> kClassesPrefix = {kSoftware, kClasses};
const std::vector<std::u16string> kNoPrefix;

// The hive and the path prefix in it where a handle's path lives: for
// HKEY_CLASSES_ROOT the user's classes when the user has the key (or
// `preferUser` says so), else the machine's.
Key* HiveOf(Hives& h, Root root, const std::vector<std::u16string>& path, const std::vector<std::u16string>** prefix)
{
    switch (root)
    {
    case Root::CurrentUser:
        *prefix = &kNoPrefix;
        return &h.user;
    case Root::LocalMachine:
        *prefix = &kNoPrefix;
        return &h.machine;
    case Root::ClassesRoot:
    default:
        *prefix = &kClassesPrefix;
        // The user's classes win only when they hold the whole path; otherwise the machine's are
        // used, even when the key exists in neither.
        return Walk(&h.user, kClassesPrefix, path) ? &h.user : &h.machine;
    }
}

Key* Find(Hives& h, Root root, const std::vector<std::u16string>& path)
{
    const std::vector<std::u16string>* prefix;
    Key* hive = HiveOf(h, root, path, &prefix);
    return Walk(hive, *prefix, path);
}

std::u16string Widen(LPCSTR s, int n = -1)
{
    std::u16string out;
    if (!s || n == 0)
        return out;
    // Two passes: the first asks for the size, the second converts. With n = -1 the NUL is
    // converted too and dropped afterwards; an explicit n keeps any NUL it covers.
    const int len = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
    if (len <= 0)
        return out;
    out.resize(static_cast<size_t>(len));
    MultiByteToWideChar(CP_ACP, 0, s, n, out.data(), len);
    if (n == -1 && !out.empty())
        out.pop_back(); // the NUL
    return out;
}

std::string Narrow(std::u16string_view s)
{
    std::string out;
    if (s.empty())
        return out;
    // The explicit length means no NUL is added at the end; a NUL inside s is converted like any
    // other unit.
    const int len = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        return out;
    out.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), len, nullptr, nullptr);
    return out;
}

std::u16string FromWide(LPCWSTR s)
{
    return s ? std::u16string(s) : std::u16string();
}

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

HKEY NewHandle(Root root, std::vector<std::u16string> path, REGSAM sam)
{
    // The WOW64 view bits are dropped and play no part in lookups.
    auto* kh = new KeyHandle{root, std::move(path), sam & ~static_cast<REGSAM>(KEY_WOW64_64KEY | KEY_WOW64_32KEY)};
    g_handles->insert(kh);
    return reinterpret_cast<HKEY>(kh);
}

// --- The operations, on UTF-16 names ----------------------------------------

LONG CreateKey(HKEY hKey, const std::u16string* sub, REGSAM sam, PHKEY result, LPDWORD disposition)
{
    if (!sub || !result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle parent;
    if (!Resolve(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    // The path starts as the parent's path, so every handle's path is complete under its root.
    std::vector<std::u16string> path = parent.path;
    const LONG split = SplitPath(*sub, &path);
    if (split != ERROR_SUCCESS)
        return split;
    DWORD disp = REG_OPENED_EXISTING_KEY;
    const LONG r = Modify([&](Hives& h, bool* changed) -> LONG {
        // An existing key opens without KEY_CREATE_SUB_KEY on the parent, and the disposition
        // stays REG_OPENED_EXISTING_KEY.
        if (Find(h, parent.root, path))
            return ERROR_SUCCESS;
        if (!(parent.sam & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // A new key under HKEY_CLASSES_ROOT goes to the machine's classes.
        const std::vector<std::u16string>* prefix = &kClassesPrefix;
        // For the other roots HiveOf gives kNoPrefix, so only the path itself is built.
        Key* k = parent.root == Root::ClassesRoot ? &h.machine : HiveOf(h, parent.root, path, &prefix);
        for (const std::vector<std::u16string>* part : {prefix, static_cast<const std::vector<std::u16string>*>(&path)})
            for (const std::u16string& name : *part)
            {
                bool created = false;
                k = k->MakeChild(name, &created);
                *changed = *changed || created;
            }
        disp = REG_CREATED_NEW_KEY;
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS)
        return r;
    *result = NewHandle(parent.root, std::move(path), sam);
    if (disposition)
        *disposition = disp;
    return ERROR_SUCCESS;
}

LONG OpenKey(HKEY hKey, const std::u16string& sub, REGSAM sam, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle parent;
    if (!Resolve(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> path = parent.path;
    const LONG split = SplitPath(sub, &path);
    if (split != ERROR_SUCCESS)
        return split;
    // The parent's access is not checked, so any open handle can open a subkey.
    const LONG r = Load();
    if (r != ERROR_SUCCESS)
        return r;
    if (!Find(g_cache->hives, parent.root, path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(parent.root, std::move(path), sam);
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY hKey, const std::u16string& name, DWORD type, std::string data)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle kh;
    if (!Resolve(hKey, &kh))
        return ERROR_INVALID_HANDLE;
    if (!(kh.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return Modify([&](Hives& h, bool* changed) -> LONG {
        Key* k = Find(h, kh.root, kh.path);
        if (!k && kh.path.empty())
        {
            // A hive's top key (or the classes' key) always exists.
            const std::vector<std::u16string>* prefix;
            k = HiveOf(h, kh.root, kh.path, &prefix);
            for (const std::u16string& name : *prefix)
                k = k->MakeChild(name, nullptr);
        }
        // A non-root handle whose key was deleted after it was opened.
        if (!k)
            return ERROR_KEY_DELETED;
        const Value* old = k->FindValue(name);
        // An identical value counts as no change, so setting it again writes no file.
        if (!old || old->type != type || old->data != data)
        {
            k->SetValue(name, type, std::move(data));
            *changed = true;
        }
        return ERROR_SUCCESS;
    });
}

// The stored value (a copy), for the query functions.
LONG GetValue(HKEY hKey, const std::u16string& name, Value* out)
{
    // The value is returned as a copy so that callers can convert it after the lock is released.
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle kh;
    if (!Resolve(hKey, &kh))
        return ERROR_INVALID_HANDLE;
    if (!(kh.sam & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const LONG r = Load();
    if (r != ERROR_SUCCESS)
        return r;
    Key* k = Find(g_cache->hives, kh.root, kh.path);
    // For a root handle only the classes key can be missing, which gives ERROR_FILE_NOT_FOUND
    // instead of a deleted key.
    if (!k)
        return kh.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    const Value* v = k->FindValue(name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    *out = *v;
    return ERROR_SUCCESS;
}

LONG CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData, const std::string& bytes)
{
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = v.type;
    // A null cbData gets back only the type.
    if (!cbData)
        return ERROR_SUCCESS;
    if (bytes.size() > 0xFFFFFFFFu)
        return ERROR_MORE_DATA;
    const DWORD need = static_cast<DWORD>(bytes.size());
    // Example: a 10-byte value with *cbData 4 sets *cbData to 10, copies nothing and returns
    // ERROR_MORE_DATA; a null data with a non-null cbData only asks for the size and succeeds.
    if (data && *cbData < need)
    {
        *cbData = need;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, bytes.data(), bytes.size());
    *cbData = need;
    return ERROR_SUCCESS;
}

LONG DeleteValue(HKEY hKey, const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle kh;
    if (!Resolve(hKey, &kh))
        return ERROR_INVALID_HANDLE;
    if (!(kh.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return Modify([&](Hives& h, bool* changed) -> LONG {
        Key* k = Find(h, kh.root, kh.path);
        if (!k)
            return kh.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        // Deleting a value that is not there changes nothing and writes no file.
        if (!k->DeleteValue(name))
            return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// The names of a key's subkeys in name order (for HKEY_CLASSES_ROOT, those
// of the user's and the machine's classes together).
LONG SubkeyNames(HKEY hKey, std::vector<std::u16string>* names)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle kh;
    if (!Resolve(hKey, &kh))
        return ERROR_INVALID_HANDLE;
    if (!(kh.sam & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    const LONG r = Load();
    if (r != ERROR_SUCCESS)
        return r;
    Hives& h = g_cache->hives;
    std::vector<const Key*> keys;
    if (kh.root == Root::ClassesRoot)
    {
        keys.push_back(Walk(&h.user, kClassesPrefix, kh.path));
        keys.push_back(Walk(&h.machine, kClassesPrefix, kh.path));
    }
    else
        keys.push_back(Find(h, kh.root, kh.path));
    std::map<std::u16string, std::u16string> all; // by folded name; the user's name first
    bool any = false;
    for (const Key* k : keys)
    {
        if (!k)
            continue;
        any = true;
        // emplace keeps the first entry for each folded name, so the user's spelling wins over the
        // machine's.
        for (const auto& child : k->children)
            all.emplace(child.first, child.second->name);
    }
    // A root handle with no keys gives an empty list instead of an error.
    if (!any && !kh.path.empty())
        return ERROR_KEY_DELETED;
    for (auto& p : all)
        names->push_back(std::move(p.second));
    return ERROR_SUCCESS;
}

LONG DeleteKey(HKEY hKey, const std::u16string* sub, bool tree)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    KeyHandle kh;
    if (!Resolve(hKey, &kh))
        return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> path = kh.path;
    if (sub)
    {
        const LONG split = SplitPath(*sub, &path);
        if (split != ERROR_SUCCESS)
            return split;
    }
    // Without tree, a missing subkey on a non-root handle gives ERROR_INVALID_PARAMETER, and a
    // call that names a hive's top key gives ERROR_ACCESS_DENIED.
    if (!tree && (!sub || path.empty()))
        return path.empty() ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
    return Modify([&](Hives& h, bool* changed) -> LONG {
        const std::vector<std::u16string>* prefix;
        // Under HKEY_CLASSES_ROOT this is the user's copy when it exists; once that is deleted,
        // any machine copy shows through.
        Key* hive = HiveOf(h, kh.root, path, &prefix);
        Key* k = Walk(hive, *prefix, path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        // An empty but non-null subkey skips this branch and deletes the handle's own key with its
        // subtree.
        if (tree && !sub)
        {
            // Empty the handle's own key and keep it.
            *changed = !k->children.empty() || !k->values.empty();
            k->children.clear();
            k->values.clear();
            return ERROR_SUCCESS;
        }
        if (path.empty())
            return ERROR_ACCESS_DENIED; // a hive's top key stays
        // Without tree, only keys that have no subkeys are removed.
        if (!tree && !k->children.empty())
            return ERROR_ACCESS_DENIED;
        std::vector<std::u16string> parentPath(path.begin(), path.end() - 1);
        // The parent exists because k was found through it.
        Key* parent = Walk(hive, *prefix, parentPath);
        // Children are keyed by folded name, so erasing by Fold removes the key whatever letter
        // case was given.
        parent->children.erase(q9reg::Fold(path.back()));
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG EnumKey(HKEY hKey, DWORD index, std::u16string* name)
{
    std::vector<std::u16string> names;
    // The whole list is rebuilt on every call, so an index refers to the tree as it is now; a
    // change between calls can shift the indexes.
    const LONG r = SubkeyNames(hKey, &names);
    if (r != ERROR_SUCCESS)
        return r;
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    *name = std::move(names[index]);
    return ERROR_SUCCESS;
}

void ClearEnumExtras(LPDWORD cchClass, FILETIME* lastWriteTime)
{
    // Keys carry no class or write time, so both come back as zero.
    if (cchClass)
        *cchClass = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
}

DWORD CopyText(const std::string& text, LPSTR buffer, DWORD size)
{
    // Example: for abc, size 3 returns 4 and writes nothing, while size 4 copies abc and its NUL
    // and returns 3.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition)
{
    const std::u16string sub = Widen(subKey);
    // A null subKey stays null, which CreateKey refuses, while an empty one names the parent's own
    // key.
    return CreateKey(hKey, subKey ? &sub : nullptr, samDesired, result, disposition);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition)
{
    const std::u16string sub = FromWide(subKey);
    return CreateKey(hKey, subKey ? &sub : nullptr, samDesired, result, disposition);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD, REGSAM samDesired, PHKEY result)
{
    return OpenKey(hKey, Widen(subKey), samDesired, result);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, REGSAM samDesired, PHKEY result)
{
    return OpenKey(hKey, FromWide(subKey), samDesired, result);
}

LONG RegCloseKey(HKEY hKey)
{
    Root root;
    // Closing a predefined handle does nothing and succeeds.
    if (IsPredefined(hKey, &root))
        return ERROR_SUCCESS;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto* kh = reinterpret_cast<KeyHandle*>(hKey);
    // Erasing before delete makes a second close of the same handle fail instead of freeing it
    // twice.
    if (!hKey || g_handles->erase(kh) == 0)
        return ERROR_INVALID_HANDLE;
    delete kh;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData)
{
    if (!data && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    std::string bytes;
    if (IsString(type))
    {
        // 8-bit text is stored as UTF-16, its NUL (when given) included.
        const std::u16string wide = Widen(reinterpret_cast<LPCSTR>(data), static_cast<int>(cbData));
        // Example: "abc" and its NUL with cbData 4 are stored as four UTF-16 units, 8 bytes.
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    else if (cbData)
        bytes.assign(reinterpret_cast<const char*>(data), cbData);
    return SetValue(hKey, Widen(valueName), type, std::move(bytes));
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData)
{
    if (!data && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    std::string bytes;
    if (cbData)
        bytes.assign(reinterpret_cast<const char*>(data), cbData);
    return SetValue(hKey, FromWide(valueName), type, std::move(bytes));
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    Value v;
    const LONG r = GetValue(hKey, Widen(valueName), &v);
    if (r != ERROR_SUCCESS)
        return r;
    if (!IsString(v.type))
        return CopyData(v, type, data, cbData, v.data);
    // An odd last byte is dropped; the stored NUL converts back to one byte, so that value reports
    // 4 bytes.
    std::u16string wide(v.data.size() / 2, u'\0');
    std::memcpy(wide.data(), v.data.data(), wide.size() * 2);
    return CopyData(v, type, data, cbData, Narrow(wide));
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    Value v;
    const LONG r = GetValue(hKey, FromWide(valueName), &v);
    if (r != ERROR_SUCCESS)
        return r;
    return CopyData(v, type, data, cbData, v.data);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR valueName)
{
    return DeleteValue(hKey, Widen(valueName));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR valueName)
{
    return DeleteValue(hKey, FromWide(valueName));
}

LONG RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD, LPSTR, LPDWORD cchClass,
                   FILETIME* lastWriteTime)
{
    if (!name || !cchName)
        return ERROR_INVALID_PARAMETER;
    std::u16string wide;
    const LONG r = EnumKey(hKey, index, &wide);
    if (r != ERROR_SUCCESS)
        return r;
    const std::string text = Narrow(wide);
    // *cchName gives the room including the NUL; on ERROR_MORE_DATA it is left as it was, and on
    // success it gets the length without the NUL.
    if (text.size() + 1 > *cchName)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *cchName = static_cast<DWORD>(text.size());
    ClearEnumExtras(cchClass, lastWriteTime);
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR, LPDWORD cchClass,
                   FILETIME* lastWriteTime)
{
    if (!name || !cchName)
        return ERROR_INVALID_PARAMETER;
    std::u16string wide;
    const LONG r = EnumKey(hKey, index, &wide);
    if (r != ERROR_SUCCESS)
        return r;
    if (wide.size() + 1 > *cchName)
        return ERROR_MORE_DATA;
    std::memcpy(name, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    *cchName = static_cast<DWORD>(wide.size());
    ClearEnumExtras(cchClass, lastWriteTime);
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR subKey)
{
    const std::u16string sub = Widen(subKey);
    return DeleteKey(hKey, subKey ? &sub : nullptr, false);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR subKey)
{
    const std::u16string sub = FromWide(subKey);
    return DeleteKey(hKey, subKey ? &sub : nullptr, false);
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR subKey)
{
    const std::u16string sub = Widen(subKey);
    return DeleteKey(hKey, subKey ? &sub : nullptr, true);
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR subKey)
{
    const std::u16string sub = FromWide(subKey);
    return DeleteKey(hKey, subKey ? &sub : nullptr, true);
}

DWORD Q9RegGetFilePath(LPSTR buffer, DWORD size)
{
    // Reads only the environment, so no lock is taken.
    return CopyText(RegistryPath(), buffer, size);
}

DWORD Q9RegGetLoadError(LPSTR buffer, DWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Loading first makes the text describe the file as it is now; an empty text means it loaded.
    Load();
    return CopyText(g_cache->error, buffer, size);
}

void Q9RegSetFaultSink(Q9RegFaultSink sink, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Setting a null sink makes later faults wait until a sink is set again.
    g_faultSink = sink;
    g_faultContext = context;
    // A fault found while no sink was there, and not mended since it was
    // last read.
    ReportFault(*g_cache);
}

LONG Q9RegBeginUpdate()
{
    // Locked by hand, because the lock outlives this call and is released in Q9RegEndUpdate.
    g_mutex.lock();
    // A thread already running an update locks again recursively and ends up here; other threads
    // block on the lock until the update ends.
    if (g_update.active)
    {
        g_mutex.unlock();
        return ERROR_INVALID_FUNCTION;
    }
    const std::string path = RegistryPath();
    const int lockFd = LockFile(path);
    if (lockFd < 0)
    {
        g_mutex.unlock();
        return ERROR_CANTWRITE;
    }
    // A file that fails to load starts no update, so no change is built on an emptied tree.
    const LONG r = Load();
    if (r != ERROR_SUCCESS)
    {
        UnlockFile(lockFd);
        g_mutex.unlock();
        return r;
    }
    g_update = Update{true, lockFd, path, false};
    return ERROR_SUCCESS; // g_mutex stays locked until Q9RegEndUpdate
}

LONG Q9RegEndUpdate(BOOL commit)
{
    // try_to_lock succeeds for the thread that holds the update, or for any thread when nobody
    // holds g_mutex; other threads get ERROR_INVALID_FUNCTION without waiting.
    std::unique_lock<std::recursive_mutex> lock(g_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !g_update.active)
        return ERROR_INVALID_FUNCTION;
    LONG r = ERROR_SUCCESS;
    if (g_update.dirty)
    {
        // A failed save leaves the cache invalid, so the update's changes are lost and the file
        // keeps its old content.
        if (commit)
            r = SaveCache(g_update.path);
        else
            g_cache->valid = false; // drop the changes: read the file again
    }
    // The file lock is released only after the final write, so no other writer sees a
    // half-finished update.
    UnlockFile(g_update.lockFd);
    g_update = Update();
    g_mutex.unlock(); // the lock taken by Q9RegBeginUpdate
    return r;
}
