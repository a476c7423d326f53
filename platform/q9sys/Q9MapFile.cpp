#include "platform/q9sys/Q9MapFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/q9sys/Q9File.h"

namespace
{

constexpr size_t kDefaultChunk = size_t(1) << 20;
// The pages made writable at a time ahead of the copies (a multiple of the
// page size).
constexpr size_t kTouchStep = size_t(64) << 10;

std::atomic<int> g_failNext{0};
std::atomic<size_t> g_chunkForTest{0};

// ---- The fault guard of the copies ------------------------------------------------
//
// A copy into a mapping whose file someone else cut shorter faults on the
// pages past the new end. The handler puts a private page in place of the
// faulting one, so that the copy completes (into memory that is no longer
// the file's), and marks the copy: its writer then writes those bytes with
// write(). A fault outside a marked copy goes to the handler that was there
// before.

struct SCopy
{
    const char* begin;
    const char* end;
    volatile sig_atomic_t faulted;
};

thread_local SCopy* t_copy = nullptr;
struct sigaction g_previousBus;
uintptr_t g_pageMask = 0;

void OnBus(int sig, siginfo_t* info, void* context)
{
    SCopy* copy = t_copy;
    const char* at = static_cast<const char*>(info->si_addr);
    if (copy && at >= copy->begin && at < copy->end)
    {
        void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~g_pageMask);
        if (::mmap(page, g_pageMask + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED)
        {
            copy->faulted = 1;
            return;
        }
    }
    if ((g_previousBus.sa_flags & SA_SIGINFO) && g_previousBus.sa_sigaction)
    {
        g_previousBus.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN)
    {
        g_previousBus.sa_handler(sig);
        return;
    }
    // The default action: a fault happens again when the handler returns; a
    // signal that was sent is sent again, to be delivered then.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    if (info->si_code <= 0)
        ::raise(sig);
}

// Installs the handler once per process; false when it cannot be.
bool InstallBusGuard()
{
    static const bool installed = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page <= 0)
            return false;
        g_pageMask = static_cast<uintptr_t>(page) - 1;
        struct sigaction sa = {};
        sa.sa_sigaction = OnBus;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, &g_previousBus) == 0;
    }();
    return installed;
}

// ---- The writer ---------------------------------------------------------------

// What a write did (Q9MapFileWrite's results).
constexpr int kWhole = 1;
constexpr int kNone = -1;
constexpr int kPart = -2;

class CMapFile
{
public:
    CMapFile(int fd, bool mapped, bool regular, size_t chunk)
        : m_fd(fd), m_owner(::getpid()), m_chunk(chunk), m_regular(regular), m_mapped(mapped)
    {
    }

    int Descriptor() const { return m_fd; }
    size_t Length() const { return m_length; }

    // Writes the bytes whole or leaves nothing of them: kWhole; kNone with
    // errno when they cannot be written whole (what was written of them is
    // taken back: the file ends where they began, and the next write
    // begins there); kPart with errno when a part of them stays that cannot
    // be taken back: the writer writes nothing more after it, and every
    // later write answers kPart with the same errno. *at, when given: where
    // the bytes begin (the end before them).
    //
    // The bytes go into the chunk mapped now, and a run that crosses its end
    // into the next chunk, which then takes its place: only the chunk being
    // written stays mapped, so the process's resident memory does not grow
    // with the file. When the mapping cannot take them all (a chunk that
    // cannot be reserved or mapped, a file cut shorter by someone else),
    // what it took of them is taken back, the file is no longer mapped, and
    // they are written with write() where they began. Each write() is tried
    // afresh, whatever the one before it met: a disk that has room again
    // takes the next bytes.
    int Write(const char* data, size_t size, size_t* at = nullptr)
    {
        if (at)
            *at = m_length;
        if (m_torn != 0)
        {
            errno = m_torn;
            return kPart;
        }
        if (size == 0)
            return kWhole;
        const size_t start = m_length;
        int result = kWhole;
        if (!m_mapped || !WriteMapped(data, size))
        {
            if (m_torn != 0)
            {
                errno = m_torn;
                return kPart;
            }
            result = WriteThrough(data, size);
        }
        if (result == kWhole)
        {
            Stamp();
            m_lastStart = start;
            m_previousAt = m_wholeAt;
            ::clock_gettime(CLOCK_REALTIME, &m_wholeAt);
        }
        return result;
    }

    // Takes back the last whole write, which began at start: the file ends
    // there again, as if it had never been written, and its time is that
    // of the whole write before it. The part in the chunk mapped now is
    // zeroed there (no system call, and it cannot fail); a part before that
    // chunk, in the file's reserved chunks, is overwritten with zeros, and
    // the chunk that holds start is mapped again at the next write, so the
    // file stays mapped; a part written with write() is cut off, or
    // overwritten with zeros when it cannot be cut (TakeBack). kWhole also
    // when start is the end (nothing to take back: a write that failed
    // left nothing). kNone with EINVAL, nothing done, when start is not
    // where the last whole write began (another write followed it) or is
    // past the end; kPart with errno when a part could not be taken back
    // (the writer is torn, as after a write that left a part).
    int TakeBackLast(size_t start)
    {
        if (m_torn != 0)
        {
            errno = m_torn;
            return kPart;
        }
        if (start == m_length)
            return kWhole;
        if (start != m_lastStart || start > m_length)
        {
            errno = EINVAL;
            return kNone;
        }
        const size_t end = m_length;
        // The part outside the chunk mapped now: [start, outside).
        size_t outside = end;
        if (m_mapped && m_base && end > m_mapStart)
        {
            const size_t from = std::max(start, m_mapStart);
            Zero(m_base + (from - m_mapStart), end - from);
            outside = from;
        }
        m_length = start;
        m_lastStart = kNoStart;
        m_wholeAt = m_previousAt;
        m_previousAt = {-1, 0};
        if (outside > start)
        {
            bool taken = false;
            if (m_mapped)
            {
                // Within the reserved chunks, which zeros overwrite in place;
                // the chunk mapped now no longer holds the end.
                if (m_base)
                    ::munmap(m_base, m_chunk);
                m_base = nullptr;
                m_mapStart = 0;
                m_touched = 0;
                taken = OverwriteWithZeros(start, outside - start);
                if (!taken)
                    Unmap();
            }
            if (!taken && !TakeBack(start, outside - start))
            {
                m_torn = errno != 0 ? errno : EIO;
                errno = m_torn;
                return kPart;
            }
        }
        KeepTime();
        return kWhole;
    }

    // ftell's question: where the stream stands (its end).
    int Seek(off64_t* offset, int whence)
    {
        if ((whence == SEEK_CUR && *offset == 0) || (whence == SEEK_SET && *offset == off64_t(m_length)))
        {
            *offset = static_cast<off64_t>(m_length);
            return 0;
        }
        errno = ESPIPE;
        return -1;
    }

    // The mapping's file cut to what was written (by the process that
    // opened it only), and closed.
    int Close()
    {
        if (m_base)
            ::munmap(m_base, m_chunk);
        m_base = nullptr;
        Trim();
        return ::close(m_fd);
    }

    // At the exit of the process: the file cut to what was written; later
    // writes (a flush of the exit) go through write().
    void Settle()
    {
        if (m_mapped && m_owner == ::getpid())
            Unmap();
    }

private:
    // The bytes copied into the mapping. False when the mapping cannot take
    // them all: what it took of them is taken back (TakeBackMapped) and the
    // file is no longer mapped.
    bool WriteMapped(const char* data, size_t size)
    {
        const size_t start = m_length;
        size_t done = 0;
        while (done < size)
        {
            if (!(m_base && m_length < m_mapStart + m_chunk) && !MapChunk())
                break;
            const size_t n = std::min(size - done, m_mapStart + m_chunk - m_length);
            if (m_length + n > m_touched && !Touch(m_length + n))
                break;
            char* to = m_base + (m_length - m_mapStart);
            SCopy copy{to, to + n, 0};
            t_copy = &copy;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            std::memcpy(to, data + done, n);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            t_copy = nullptr;
            if (copy.faulted)
                break;
            m_length += n;
            done += n;
        }
        if (done == size)
            return true;
        TakeBackMapped(start);
        return false;
    }

    // Zeros bytes of the chunk mapped now, guarded as a copy is (pages
    // someone else cut away hold nothing to take back).
    static void Zero(char* at, size_t n)
    {
        SCopy zero{at, at + n, 0};
        t_copy = &zero;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memset(at, 0, n);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_copy = nullptr;
    }

    // Moves the file's modification time to now at the first write of each
    // second. Copies into a shared mapping move it only when they first
    // touch a clean page, so without this a file's time could lag its last
    // bytes by many seconds; with it the time's second is that of the last
    // write. The coarse clock is the one the kernel stamps files with, so a
    // second seen here has begun for the file's time too. One system call a
    // second at most, none for most writes: the attempt is what counts, so
    // a file whose time cannot be set costs no more.
    void Stamp()
    {
        struct timespec now;
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || now.tv_sec == m_stamped || m_owner != ::getpid())
            return;
        m_stamped = now.tv_sec;
        Q9FileSetTimes(m_fd, nullptr);
    }

    // After bytes were taken back: the file's time back to that of the last
    // whole write, to the nanosecond (the clock read right after it), which
    // the cut or the copies of the bytes taken back moved on. So a file
    // kept later within the same second, whose time is that of its own last
    // write, is newer by its time too.
    void KeepTime()
    {
        if (m_wholeAt.tv_sec < 0 || m_owner != ::getpid())
            return;
        const struct timespec times[2] = {{0, UTIME_OMIT}, m_wholeAt};
        Q9FileSetTimes(m_fd, times);
    }

    // Maps the chunk that holds the next byte in place of the one mapped
    // before, reserving it on the disk first; false (errno set when the
    // disk or the mapping refused) when the disk or the mapping refuses, or
    // when the file was cut shorter than what was reserved (someone else
    // emptied it: its pages are gone). The chunk mapped before stays mapped
    // until the new one is, so that a part of a run copied into it can
    // still be taken back when the next chunk cannot be had.
    bool MapChunk()
    {
        if (m_owner != ::getpid())
            return false;
        const size_t start = m_length / m_chunk * m_chunk;
        if (start + m_chunk > m_reserved)
        {
            for (int n = g_failNext.load(); n > 0;)
                if (g_failNext.compare_exchange_weak(n, n - 1))
                {
                    errno = ENOSPC;
                    return false;
                }
            struct stat st;
            if (m_reserved > 0 && (::fstat(m_fd, &st) != 0 || size_t(st.st_size) < m_reserved))
                return false;
            m_largest = std::max(m_largest, start + m_chunk);
            if (Q9FileAllocate(m_fd, static_cast<int64_t>(m_reserved),
                               static_cast<int64_t>(start + m_chunk - m_reserved)) != 0)
                return false;
            m_reserved = start + m_chunk;
        }
        void* p = Q9FileMap(m_fd, m_chunk, static_cast<int64_t>(start));
        if (!p)
            return false;
        if (m_base)
            ::munmap(m_base, m_chunk);
        m_base = static_cast<char*>(p);
        m_mapStart = start;
        m_touched = start;
        return true;
    }

    // Makes the mapped chunk's pages writable ahead of the copies, up to the
    // step past need (a file offset; within the chunk): each page gets an
    // atomic OR of zero into one byte, a write fault that changes no byte
    // (the file's bytes stay those written and the zeros of the
    // reservation). On a virtual machine the first write to a page of the
    // mapping costs far more than the fault itself: the caller's next steps
    // run slower while the machine maps its memory again, by as much as
    // they touch. One such stall per step instead of one per page keeps
    // that cost out of most journaled calls. False when the file was cut
    // shorter by someone else (the pages fault as a copy would).
    bool Touch(size_t need)
    {
        const size_t to = std::min(m_mapStart + m_chunk, (need / kTouchStep + 1) * kTouchStep);
        SCopy touch{m_base + (m_touched - m_mapStart), m_base + (to - m_mapStart), 0};
        t_copy = &touch;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        for (size_t at = m_touched; at < to; at += g_pageMask + 1)
            __atomic_fetch_or(m_base + (at - m_mapStart), char(0), __ATOMIC_RELAXED);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_copy = nullptr;
        if (touch.faulted)
            return false;
        m_touched = to;
        return true;
    }

    // Takes back the bytes a write that the mapping could not take whole
    // copied from start on, and leaves the file unmapped, to be written with
    // write() from start. The part in the chunk mapped now is zeroed there,
    // which needs no system call and cannot fail (readers take zero bytes at
    // the end for none; pages someone else cut away hold nothing to take
    // back); then the file is cut back to start (Unmap). A part in an
    // earlier chunk, which only a run longer than a chunk leaves, is taken
    // back as written bytes are (TakeBack); when it cannot be, the writer
    // is torn (m_torn).
    void TakeBackMapped(size_t start)
    {
        const size_t end = m_length;
        // The part outside the chunk mapped now: [start, outside).
        size_t outside = end;
        if (m_base && end > m_mapStart)
        {
            const size_t from = std::max(start, m_mapStart);
            Zero(m_base + (from - m_mapStart), end - from);
            outside = from;
        }
        m_length = start;
        Unmap();
        if (outside > start && !TakeBack(start, outside - start))
            m_torn = errno != 0 ? errno : EIO;
        else if (end > start)
            KeepTime();
    }

    // Takes back the bytes written from start on (written of them): the
    // file is cut back to start or, when it cannot be, they are overwritten
    // with zeros, which readers take for none and the next write covers.
    // False with the cut's errno when neither can be done (on a pipe or a
    // device, never).
    bool TakeBack(size_t start, size_t written)
    {
        if (Q9FileCut(m_fd, start) == 0)
        {
            KeepTime();
            return true;
        }
        const int error = errno;
        if (!OverwriteWithZeros(start, written))
        {
            errno = error;
            return false;
        }
        KeepTime();
        return true;
    }

    // Writes n zero bytes at the offset; false with errno.
    bool OverwriteWithZeros(size_t offset, size_t n)
    {
        static const char kZeros[4096] = {};
        for (size_t at = 0; at < n;)
        {
            const size_t step = std::min(sizeof kZeros, n - at);
            if (!Q9FileWrite(m_fd, kZeros, step, static_cast<int64_t>(offset + at)))
                return false;
            at += step;
        }
        return true;
    }

    // From now on write() at the end of what was written.
    void Unmap()
    {
        if (m_base)
            ::munmap(m_base, m_chunk);
        m_base = nullptr;
        m_reserved = 0;
        m_mapStart = 0;
        m_touched = 0;
        m_mapped = false;
        Trim();
    }

    // Cuts the zero tail this stream reserved, keeping the file's
    // modification time: that of its last write, not of the cut. A file
    // that someone else cut shorter, or made longer than any reservation, is
    // left as it is.
    void Trim()
    {
        if (m_largest == 0 || m_owner != ::getpid())
            return;
        struct stat st;
        if (::fstat(m_fd, &st) == 0 && size_t(st.st_size) > m_length && size_t(st.st_size) <= m_largest)
        {
            const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            if (Q9FileCut(m_fd, m_length) == 0)
                Q9FileSetTimes(m_fd, times);
        }
        m_largest = 0;
    }

    // The bytes written with write() at the end of what was written (a
    // regular file's with pwrite(), whatever its offset): kWhole; kNone with
    // errno, a part written taken back; kPart when it cannot be.
    int WriteThrough(const char* data, size_t size)
    {
        size_t written = 0;
        if (Q9FileWrite(m_fd, data, size, m_regular ? static_cast<int64_t>(m_length) : -1, &written))
        {
            m_length += size;
            return kWhole;
        }
        const int error = errno;
        if (written > 0 && !TakeBack(m_length, written))
        {
            m_torn = errno != 0 ? errno : EIO;
            errno = m_torn;
            return kPart;
        }
        errno = error;
        return kNone;
    }

    const int m_fd;
    const pid_t m_owner;
    const size_t m_chunk;
    // A regular file (written with pwrite() when it is not mapped).
    const bool m_regular;
    // Writes go into the mapping (else through write()).
    bool m_mapped;
    // The errno of a part of a write that could not be taken back; 0 while
    // there is none.
    int m_torn = 0;
    // The chunk mapped now (m_chunk bytes from the file offset m_mapStart),
    // or null.
    char* m_base = nullptr;
    size_t m_mapStart = 0;
    // The bytes reserved on the disk, the bytes written, and the largest
    // size this stream gave the file.
    size_t m_reserved = 0;
    size_t m_length = 0;
    // The file offset up to which the mapped chunk's pages were made
    // writable (Touch).
    size_t m_touched = 0;
    size_t m_largest = 0;
    // The second of the last time Stamp moved the file's time.
    time_t m_stamped = -1;
    // Where the last whole write began (kNoStart when it is not known: none
    // yet, or it was taken back).
    static constexpr size_t kNoStart = ~size_t(0);
    size_t m_lastStart = kNoStart;
    // The clock read right after the last whole write and the one before it
    // (tv_sec -1 when there is none): the file's time after a take-back.
    struct timespec m_wholeAt = {-1, 0};
    struct timespec m_previousAt = {-1, 0};
};

// The open writers by their streams: for the descriptor of a stream, and
// for the exit of the process. Never destroyed, so that a stream closed by
// a static destructor after the one below still finds it.
struct SRegistry
{
    std::mutex lock;
    std::vector<std::pair<FILE*, CMapFile*>> files;
};

SRegistry& Registry()
{
    static SRegistry* registry = new SRegistry;
    return *registry;
}

// A process that ends through exit() with a stream open leaves its file
// with exactly the bytes written.
struct SSettleAtExit
{
    ~SSettleAtExit()
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& f : r.files)
            f.second->Settle();
    }
} g_settleAtExit;

ssize_t CookieWrite(void* cookie, const char* data, size_t size)
{
    return static_cast<CMapFile*>(cookie)->Write(data, size) == kWhole ? static_cast<ssize_t>(size) : -1;
}

int CookieSeek(void* cookie, off64_t* offset, int whence)
{
    return static_cast<CMapFile*>(cookie)->Seek(offset, whence);
}

int CookieClose(void* cookie)
{
    CMapFile* file = static_cast<CMapFile*>(cookie);
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.files.erase(std::remove_if(r.files.begin(), r.files.end(),
                                     [file](const std::pair<FILE*, CMapFile*>& f) { return f.second == file; }),
                      r.files.end());
    }
    const int result = file->Close();
    delete file;
    return result == 0 ? 0 : EOF;
}

// ---- The reader ---------------------------------------------------------------

// The end of the text of the open file: after its last byte that is not
// zero, looked for backwards from the file's end down to known (an end
// found before; the bytes before it are not looked at again). True with
// *end (known when there is no such byte after it); false with errno when
// the file cannot be read (EIO when it is shorter than its size said).
bool FindTextEnd(int fd, int64_t known, int64_t* end)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    char buffer[65536];
    int64_t to = st.st_size;
    while (to > known)
    {
        const int64_t from = std::max(known, to - int64_t(sizeof buffer));
        const ssize_t n = Q9FileRead(fd, buffer, static_cast<size_t>(to - from), from);
        if (n != to - from)
        {
            if (n >= 0)
                errno = EIO;
            return false;
        }
        for (ssize_t i = n; i > 0; --i)
            if (buffer[i - 1] != 0)
            {
                *end = from + i;
                return true;
            }
        to = from;
    }
    *end = known;
    return true;
}

} // namespace

FILE* Q9MapFileOpen(const char* path)
{
    if (!path)
    {
        errno = EINVAL;
        return nullptr;
    }
    // Opened exactly as fopen(path, "w") opens it; a regular file is then
    // opened again for reading and writing, as a shared mapping needs.
    int fd = Q9FileOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    bool mapped = false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && InstallBusGuard())
    {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        const int rw = ::open(self, O_RDWR | O_CLOEXEC);
        if (rw >= 0)
        {
            ::close(fd);
            fd = rw;
            mapped = true;
        }
    }
    const size_t chunk = g_chunkForTest.load() ? g_chunkForTest.load() : kDefaultChunk;
    CMapFile* file = new (std::nothrow) CMapFile(fd, mapped, regular, chunk);
    if (!file)
    {
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    FILE* stream = ::fopencookie(file, "w", cookie_io_functions_t{nullptr, CookieWrite, CookieSeek, CookieClose});
    if (!stream)
    {
        const int error = errno;
        file->Close();
        delete file;
        errno = error;
        return nullptr;
    }
    r.files.emplace_back(stream, file);
    return stream;
}

int Q9MapFileDescriptor(FILE* stream)
{
    if (!stream)
        return -1;
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& f : r.files)
            if (f.first == stream)
                return f.second->Descriptor();
    }
    return ::fileno(stream);
}

int Q9MapFileWrite(FILE* stream, const char* data, size_t size, int64_t* at)
{
    if (!stream)
        return 0;
    // The stream's lock first, as fclose takes it before the registry's: the
    // writer found stays open until the copy is done.
    ::flockfile(stream);
    CMapFile* file = nullptr;
    if (::__fpending(stream) == 0)
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& f : r.files)
            if (f.first == stream)
                file = f.second;
    }
    size_t start = 0;
    const int result = file ? file->Write(data, size, &start) : 0;
    const int error = errno;
    ::funlockfile(stream);
    if (at && file)
        *at = static_cast<int64_t>(start);
    errno = error;
    return result;
}

int Q9MapFileTakeBack(FILE* stream, int64_t at)
{
    if (!stream)
        return 0;
    ::flockfile(stream);
    CMapFile* file = nullptr;
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& f : r.files)
            if (f.first == stream)
                file = f.second;
    }
    int result = 0;
    if (file)
    {
        if (at < 0 || ::__fpending(stream) != 0)
        {
            // Output buffered after the bytes: they are not the last.
            errno = EINVAL;
            result = kNone;
        }
        else
            result = file->TakeBackLast(static_cast<size_t>(at));
    }
    const int error = errno;
    ::funlockfile(stream);
    errno = error;
    return result;
}

int64_t Q9MapFileWritten(FILE* stream)
{
    if (!stream)
    {
        errno = EINVAL;
        return -1;
    }
    ::flockfile(stream);
    int64_t written = -1;
    bool ours = false;
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& f : r.files)
            if (f.first == stream)
            {
                written = static_cast<int64_t>(f.second->Length());
                ours = true;
            }
    }
    if (!ours)
        written = ::ftello(stream);
    ::funlockfile(stream);
    return written;
}

int64_t Q9MapFileTextLength(const char* path)
{
    if (!path)
    {
        errno = EINVAL;
        return -1;
    }
    const int fd = Q9FileOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int64_t end = 0;
    const bool found = FindTextEnd(fd, 0, &end);
    const int error = errno;
    ::close(fd);
    errno = error;
    return found ? end : -1;
}

namespace
{

// "folder/name" and ".ext" of a path; a name's leading dot starts no
// extension.
void SplitExtension(const char* path, std::string& stem, std::string& extension)
{
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = whole.rfind('.');
    if (dot == std::string::npos || dot <= nameAt)
        dot = whole.size();
    stem = whole.substr(0, dot);
    extension = whole.substr(dot);
}

// "YYYYMMDD-HHMMSS" of the time in local time; false (errno set) when the
// time has no local form.
bool Stamp(time_t when, std::string& stamp)
{
    struct tm local = {};
    if (!::localtime_r(&when, &local))
    {
        errno = EOVERFLOW;
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    stamp = text;
    return true;
}

// Whether the part of a name between "<name><tag>." and the extension is a
// kept name's: "YYYYMMDD-HHMMSS", then suffixes of digits after '_' (or
// after '-', as kept names were given before). Anything else is some other
// file's (for a name without an extension, one kept of "<name>.ext").
bool IsTimePart(const std::string& part)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (part.size() < 15 || part[8] != '-')
        return false;
    for (size_t i = 0; i < 15; ++i)
        if (i != 8 && !digit(part[i]))
            return false;
    for (size_t i = 15; i < part.size(); ++i)
        if ((part[i] == '_' || part[i] == '-') ? i + 1 == part.size() || !digit(part[i + 1]) : !digit(part[i]))
            return false;
    return true;
}

// A time part that sorts right after the one given: its own "_NNNN" counted
// on up to "_9999", else "_0001" after it.
std::string After(const std::string& part)
{
    const size_t n = part.size();
    if (n >= 20 && part[n - 5] == '_' && part.compare(n - 4, 4, "9999") != 0 &&
        std::all_of(part.end() - 4, part.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
        std::string next = std::to_string(std::stoi(part.substr(n - 4)) + 1);
        return part.substr(0, n - 4) + std::string(4 - next.size(), '0') + next;
    }
    return part + "_0001";
}

// The name a file is kept under now: "<stem><tag>.<stamp><extension>" when
// it sorts after every kept name of the same stem and tag in the folder,
// else the newest one's time part with a suffix after it; a name some file
// takes all the same (one kept meanwhile) is passed over the same way.
// False with errno (the folder cannot be read).
bool KeptName(const std::string& stem, const std::string& tag, const std::string& stamp, const std::string& extension,
              std::string& name)
{
    const size_t slash = stem.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : stem.substr(0, slash);
    const std::string prefix = stem.substr(slash == std::string::npos ? 0 : slash + 1) + tag + ".";
    const std::string head = stem + tag + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // The newest kept name, as its whole file name (the extension after the
    // time part takes part in the order: "X.ext" sorts after "X-1.ext").
    std::string newest;
    errno = 0;
    for (struct dirent* e; (e = ::readdir(dir)) != nullptr; errno = 0)
    {
        const std::string entry = e->d_name;
        if (entry.size() <= prefix.size() + extension.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        if (IsTimePart(entry.substr(prefix.size(), entry.size() - prefix.size() - extension.size())) && entry > newest)
            newest = entry;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
    {
        errno = error;
        return false;
    }
    std::string part = stamp;
    if (!newest.empty() && prefix + part + extension <= newest)
        part = After(newest.substr(prefix.size(), newest.size() - prefix.size() - extension.size()));
    for (int n = 0; n < 10000; ++n)
    {
        name = head + part + extension;
        const int taken = Q9FileExists(name.c_str());
        if (taken < 0)
            return false;
        if (taken == 0)
            return true;
        part = After(part);
    }
    errno = EEXIST;
    return false;
}

// Renames from to the name, told first to before (when there is one); -1
// with errno, nothing renamed, when before refuses or the rename fails.
// *told is whether before was told and agreed.
int RenameKept(const char* from, const std::string& name, const Q9MapFileBeforeKeep& before, bool* told)
{
    *told = false;
    if (before)
    {
        errno = 0;
        if (!before(name))
        {
            if (errno == 0)
                errno = ECANCELED;
            return -1;
        }
        *told = true;
    }
    return Q9FileRename(from, name.c_str());
}

// Keeps the file at path under "<stem><tag>.<its time><extension>" or the
// name after the newest kept one (KeptName).
int KeepUnder(const char* path, const char* tag, std::string* keptAs, const Q9MapFileBeforeKeep& before)
{
    if (!path || !tag || !keptAs)
    {
        errno = EINVAL;
        return -1;
    }
    keptAs->clear();
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return 0;
    // Zero bytes alone are no text to keep; a file that cannot be read is
    // kept.
    if (Q9MapFileTextLength(path) == 0)
        return 0;
    std::string stem, extension, stamp, name;
    SplitExtension(path, stem, extension);
    if (!Stamp(st.st_mtime, stamp) || !KeptName(stem, tag, stamp, extension, name))
        return -1;
    bool told = false;
    if (RenameKept(path, name, before, &told) != 0)
        return -1;
    *keptAs = name;
    return 1;
}

// Copies the first bytes of in to out; false with errno (EIO when in is
// shorter).
bool CopyStart(int in, int out, uint64_t bytes)
{
    std::vector<char> buffer(size_t(1) << 16);
    for (uint64_t at = 0; at < bytes;)
    {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), bytes - at));
        const ssize_t n = Q9FileRead(in, buffer.data(), want, static_cast<int64_t>(at));
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (!Q9FileWrite(out, buffer.data(), static_cast<size_t>(n)))
            return false;
        at += static_cast<uint64_t>(n);
    }
    return true;
}

} // namespace

int Q9MapFileKeep(const char* path, std::string* keptAs, const Q9MapFileBeforeKeep& before)
{
    return KeepUnder(path, "", keptAs, before);
}

int Q9MapFileKeepAside(const char* path, const char* tag, std::string* keptAs, const Q9MapFileBeforeKeep& before)
{
    if (!tag || !tag[0] || std::strchr(tag, '/'))
    {
        errno = EINVAL;
        return -1;
    }
    return KeepUnder(path, (std::string(".") + tag).c_str(), keptAs, before);
}

int Q9MapFileKeepStart(const char* path, uint64_t bytes, std::string* keptAs, const Q9MapFileBeforeKeep& before)
{
    if (!path || !keptAs)
    {
        errno = EINVAL;
        return -1;
    }
    keptAs->clear();
    const int in = Q9FileOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    std::string stem, extension, stamp;
    SplitExtension(path, stem, extension);
    if (::fstat(in, &st) != 0 || !Stamp(st.st_mtime, stamp))
    {
        const int error = errno;
        ::close(in);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode))
    {
        ::close(in);
        errno = EINVAL;
        return -1;
    }
    // The copy is made whole under a name beside the file that no kept name
    // takes, with the file's time and permissions, then renamed: a kept
    // name never holds a part of it. A copy cut short by the death of the
    // process stays under that name, which the next copy empties; so does a
    // whole one whose new name before was told, when the rename fails or
    // the process dies before it.
    const std::string temporary = std::string(path) + ".start";
    const int out = Q9FileOpen(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
    {
        const int error = errno;
        ::close(in);
        errno = error;
        return -1;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool copied =
        CopyStart(in, out, bytes) && Q9FileSetMode(out, st.st_mode & 07777) == 0 && Q9FileSetTimes(out, times) == 0;
    int error = errno;
    ::close(in);
    if (Q9FileClose(out) != 0 && copied)
    {
        copied = false;
        error = errno;
    }
    bool told = false;
    std::string name;
    if (copied)
    {
        if (KeptName(stem, "", stamp, extension, name) && RenameKept(temporary.c_str(), name, before, &told) == 0)
        {
            *keptAs = name;
            return 1;
        }
        error = errno;
    }
    if (!told)
        ::unlink(temporary.c_str());
    errno = error;
    return -1;
}

bool Q9MapFileReadText(int fd, std::string* text)
{
    if (!text)
    {
        errno = EINVAL;
        return false;
    }
    text->clear();
    // Read in steps of the end scan's size: the text's own buffer is filled
    // straight from the file.
    constexpr int64_t kStep = int64_t(1) << 16;
    int64_t read = 0;
    int64_t end = 0;
    try
    {
        for (;;)
        {
            // The end after the bytes read, looked for again once they are
            // read: a writer may have written on meanwhile.
            if (!FindTextEnd(fd, read, &end))
                break;
            if (end == read)
                return true;
            text->resize(static_cast<size_t>(end));
            while (read < end)
            {
                const ssize_t n =
                    Q9FileRead(fd, text->data() + read, static_cast<size_t>(std::min(kStep, end - read)), read);
                if (n <= 0)
                {
                    // The file is shorter than the end found: it was cut.
                    if (n == 0)
                        errno = EIO;
                    break;
                }
                read += n;
            }
            if (read < end)
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
    }
    const int error = errno;
    text->clear();
    text->shrink_to_fit();
    errno = error;
    return false;
}

void Q9MapFileFailForTest(int n)
{
    g_failNext.store(n > 0 ? n : 0);
}

void Q9MapFileChunkForTest(size_t bytes)
{
    g_chunkForTest.store(bytes);
}
