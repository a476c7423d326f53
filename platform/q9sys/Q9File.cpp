/*
 * Wraps the POSIX file calls the journal uses. Each public call first asks the test fault, when
 * one is set, whether to fail with a chosen errno (Faulted, FaultedAt). It then makes the system
 * call, repeating it on EINTR through Retried. Finally it reports the call as made (Made, MadeAt),
 * keeping errno so the caller still sees the system call's error. Calls on a descriptor name their
 * file by reading /proc/self/fd, but only while a fault is set. The fault pointer is the only
 * state the calls share.
 */
#include "platform/q9sys/Q9File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace
{

// Loaded with relaxed order on every call; it is null unless a test sets it.
std::atomic<Q9FileFault> g_fileFault{nullptr};

// The path the descriptor's file has now, for a test's fault.
std::string DescriptorPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // readlink writes no NUL, so the string is built from its length n; a failed lookup yields an
    // empty path.
    const ssize_t n = ::readlink(link, path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Whether a test's fault fails the call; errno is its error then.
bool Faulted(const char* call, const char* path)
{
    const Q9FileFault fault = g_fileFault.load(std::memory_order_relaxed);
    if (!fault)
        return false;
    // A null path reaches the fault as an empty string, and done is false because the system call
    // has not been made yet.
    const int error = fault(call, path ? path : "", false);
    if (error == 0)
        return false;
    // The fault's answer becomes errno, so the caller reads it exactly as it would read a real
    // failure.
    errno = error;
    return true;
}

bool FaultedAt(const char* call, int fd)
{
    // Tested before the path lookup, so that without a fault no readlink is made at all.
    if (!g_fileFault.load(std::memory_order_relaxed))
        return false;
    return Faulted(call, DescriptorPath(fd).c_str());
}

// Tells a test's fault that the call was made; gives the result back, with
// errno as the call left it.
template <class Result>
Result Made(const char* call, const char* path, Result result)
{
    const Q9FileFault fault = g_fileFault.load(std::memory_order_relaxed);
    if (fault)
    {
        // The fault may itself change errno, so errno is saved and restored around it; the fault's
        // answer is ignored at this point.
        const int error = errno;
        fault(call, path ? path : "", true);
        errno = error;
    }
    return result;
}

template <class Result>
Result MadeAt(const char* call, int fd, Result result)
{
    if (!g_fileFault.load(std::memory_order_relaxed))
        return result;
    return Made(call, DescriptorPath(fd).c_str(), result);
}

// The call made again while a signal interrupts it.
template <class Call>
auto Retried(Call call)
{
    for (;;)
    {
        const auto result = call();
        // Only a negative result with EINTR repeats the call: a read interrupted twice and then
        // returning 10 bytes yields 10.
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// Closes the descriptor, keeping errno as it was.
void CloseKeepingError(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

} // namespace

int Q9FileOpen(const char* path, int flags, mode_t mode)
{
    if (Faulted("open", path))
        return -1;
    return Made("open", path, Retried([&] { return ::open(path, flags, mode); }));
}

int Q9FileClose(int fd)
{
    if (FaultedAt("close", fd))
    {
        // Even a failed close releases the descriptor, as close(2) does; errno keeps the value the
        // fault chose.
        CloseKeepingError(fd);
        return -1;
    }
    // A close that a signal interrupts has closed the descriptor: it is not
    // made again. (Its path is the one it had before.)
    if (!g_fileFault.load(std::memory_order_relaxed))
        return ::close(fd);
    // The path is looked up before the close, because afterwards the descriptor no longer names
    // the file.
    const std::string path = DescriptorPath(fd);
    return Made("close", path.c_str(), ::close(fd));
}

ssize_t Q9FileRead(int fd, void* buffer, size_t size, int64_t offset)
{
    if (FaultedAt("read", fd))
        return -1;
    return MadeAt("read", fd, Retried([&] {
                      // A negative offset reads at the file's own position; pread leaves that
                      // position unchanged.
                      return offset < 0 ? ::read(fd, buffer, size)
                                        : ::pread(fd, buffer, size, static_cast<off_t>(offset));
                  }));
}

bool Q9FileWrite(int fd, const void* data, size_t size, int64_t offset, size_t* written)
{
    // Zeroed first, so *written is 0 when the fault fails the call before any byte is written.
    if (written)
        *written = 0;
    if (FaultedAt("write", fd))
        return false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = Retried([&] {
            return offset < 0 ? ::write(fd, p + done, size - done)
                              : ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset) + off_t(done));
        });
        if (n <= 0)
        {
            // A write that wrote nothing would repeat forever, so it ends the loop as EIO.
            if (n == 0)
                errno = EIO;
            return MadeAt("write", fd, false);
        }
        done += static_cast<size_t>(n);
        if (written)
            *written = done;
    }
    return MadeAt("write", fd, true);
}

int Q9FileAllocate(int fd, int64_t offset, int64_t length)
{
    if (FaultedAt("allocate", fd))
        return -1;
    int error;
    // posix_fallocate returns its error instead of setting errno, hence the loop on the returned
    // code and the copy into errno.
    while ((error = ::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(length))) == EINTR)
    {
    }
    if (error != 0)
        errno = error;
    return MadeAt("allocate", fd, error == 0 ? 0 : -1);
}

void* Q9FileMap(int fd, size_t length, int64_t offset)
{
    if (FaultedAt("map", fd))
        return nullptr;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    return MadeAt("map", fd, p == MAP_FAILED ? nullptr : p);
}

int Q9FileCut(int fd, uint64_t length)
{
    if (FaultedAt("truncate", fd))
        return -1;
    return MadeAt("truncate", fd, Retried([&] { return ::ftruncate(fd, static_cast<off_t>(length)); }));
}

int Q9FileReadSmall(const char* path, size_t limit, std::string* text)
{
    text->clear();
    const int fd = Q9FileOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file is not an error: the result is 0, with *text left empty.
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = Q9FileRead(fd, buffer, sizeof buffer);
        if (n < 0)
        {
            CloseKeepingError(fd);
            return -1;
        }
        if (n == 0)
            break;
        // Checked before appending, so *text never grows past limit; a file of exactly limit bytes
        // is accepted.
        if (text->size() + static_cast<size_t>(n) > limit)
        {
            ::close(fd);
            errno = EFBIG;
            return -1;
        }
        text->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 1;
}

bool Q9FileCreate(const char* path, const std::string& text)
{
    const int fd = Q9FileOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool done = Q9FileWrite(fd, text.data(), text.size());
    int error = errno;
    // A failed close replaces the reported error only when the write had succeeded; otherwise the
    // write's errno is the one kept.
    if (Q9FileClose(fd) != 0 && done)
    {
        done = false;
        error = errno;
    }
    if (!done)
    {
        ::unlink(path);
        errno = error;
    }
    return done;
}

bool Q9FileAppend(const char* path, const std::string& text)
{
    const int fd = Q9FileOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool done = Q9FileWrite(fd, text.data(), text.size());
    const int error = errno;
    // Nothing is undone on failure: bytes already appended stay in the file, and a failed close
    // returns false with the close's errno.
    if (Q9FileClose(fd) != 0 && done)
        return false;
    errno = error;
    return done;
}

int Q9FileExists(const char* path)
{
    if (Faulted("exists", path))
        return -1;
    struct stat st;
    // lstat does not follow a final link, so a dangling link still counts as existing.
    if (::lstat(path, &st) == 0)
        return Made("exists", path, 1);
    return Made("exists", path, errno == ENOENT ? 0 : -1);
}

int Q9FileRemove(const char* path)
{
    if (Faulted("remove", path))
        return -1;
    return Made("remove", path, ::unlink(path));
}

int Q9FileTruncate(const char* path, uint64_t length)
{
    if (Faulted("truncate", path))
        return -1;
    return Made("truncate", path, Retried([&] { return ::truncate(path, static_cast<off_t>(length)); }));
}

int Q9FileRename(const char* from, const char* to)
{
    if (Faulted("rename", from))
        return -1;
    // With RENAME_NOREPLACE the call itself refuses a taken name; EINVAL or ENOSYS means that flag
    // cannot be used here, and the code falls back to a check first.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return Made("rename", from, 0);
    if (errno != EINVAL && errno != ENOSYS)
        return Made("rename", from, -1);
    // A file system that cannot refuse to replace: the name is looked at
    // first.
    struct stat taken;
    // lstat, so a dangling link at the new name also counts as taken.
    if (::lstat(to, &taken) == 0)
    {
        errno = EEXIST;
        return Made("rename", from, -1);
    }
    return Made("rename", from, ::rename(from, to));
}

int Q9FileSetTimes(int fd, const struct timespec* times)
{
    if (FaultedAt("settimes", fd))
        return -1;
    return MadeAt("settimes", fd, ::futimens(fd, times));
}

int Q9FileSetMode(int fd, mode_t mode)
{
    if (FaultedAt("setmode", fd))
        return -1;
    return MadeAt("setmode", fd, Retried([&] { return ::fchmod(fd, mode); }));
}

void Q9FileFaultForTest(Q9FileFault fault)
{
    // A sequentially consistent store, unlike the relaxed loads; the header asks that it be set
    // only while no file call is running.
    g_fileFault.store(fault);
}

Q9FileFault Q9FileFaultOfTest()
{
    return g_fileFault.load(std::memory_order_relaxed);
}
