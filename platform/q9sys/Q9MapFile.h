// Files written through a shared mapping, and their readers.
//
// Q9MapFileOpen opens a file as fopen(path, "w") does (created, or emptied
// when it exists; shared with other processes) and gives a C stream whose
// output goes into a shared mapping of the file: each flush of the stream is
// one copy into the file's pages in the kernel's page cache, without a
// system call. Those pages are the file's as much as the pages a write()
// fills: they survive the death of the process and reach the disk as
// written files do (neither is synced).
//
// The file grows in chunks (1 MB). A chunk is reserved on the disk
// (posix_fallocate) before the mapping covers it, so a full disk fails the
// reservation instead of a later copy. Only the chunk being written is
// mapped: when the bytes reach its end the next chunk takes its place (a run
// of bytes that crosses the end is copied in two parts), so the process's
// resident memory stays at one chunk however long the file grows; the
// chunks left behind are the file's pages in the page cache, as written
// files' are. When reserving, mapping or growing fails, the file is cut
// back to what was written and the stream goes on with plain write() calls
// at its end (pwrite() at the end it keeps, for a regular file), each one
// tried afresh: nothing crashes. A file that is not a regular one (a pipe,
// a device) is written with write() from the start.
//
// A write is whole or leaves nothing: the bytes a write could not put in
// the file whole are taken back, so that the file ends where they began and
// the next write begins there. A part copied into the chunk mapped now is
// zeroed there; a part written with write(), or copied into a chunk no
// longer mapped, is cut off with ftruncate or, when the file cannot be cut,
// overwritten with zeros. A part that can be taken back neither way (an
// I/O error of the disk, a pipe) stays, and the stream writes nothing more:
// Q9MapFileWrite says so at that write and at every later one. A write
// made whole can be taken back the same way while it is the last
// (Q9MapFileTakeBack).
//
// What the file holds:
//   - while the stream is open: every byte flushed, then zero bytes up to the
//     end of the reserved chunk (a reader sees the file's size jump by a
//     chunk at a time);
//   - after fclose, or when the process ends through exit() with the stream
//     still open: exactly the bytes written, the zero tail cut off;
//   - after the process died otherwise (a signal, _exit, abort): every byte
//     flushed before, then zero bytes up to the chunk's end. A copy cut short
//     by the death leaves the start of its bytes;
//   - after a write that failed, or one taken back: the bytes written
//     before it, then zero bytes only (where a part of it was zeroed, or
//     nothing at all), unless a part could not be taken back: that part
//     then follows them.
// Readers of such files therefore take a tail of zero bytes as the end of
// the file (Q9MapFileReadText), which loses nothing of a text that holds no
// zero byte (the call journal's lines hold none).
//
// A file cut shorter by someone else while it is mapped (another process
// opening it with "w", a copy-and-truncate rotation) would make the copy
// into the vanished pages fault: the stream catches that fault (SIGBUS, a
// handler installed once per process that passes every other fault on to
// the handler that was there before) and writes that flush and the later
// ones with write() at its own end, as a plain stream would.
//
// A forked child that inherits an open stream never cuts its parent's file
// nor reserves chunks for it, at its exit or otherwise; it is not meant to
// write through that stream (its bytes would go where its parent writes).
// The file's descriptor is not inherited by programs the process executes.
//
// Writes reach the mapping under the stream's own lock, as with any C
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Opens the file for writing through a mapping; null (errno set) when the
// file cannot be opened as fopen(path, "w") would open it.
FILE* Q9MapFileOpen(const char* path);

// The descriptor of the file a stream writes: the file's for a stream of
// Q9MapFileOpen, fileno() for any other; -1 when there is none.
int Q9MapFileDescriptor(FILE* stream);

// The writer keeps the file's modification time with its bytes: a write
// through the mapping moves it to now at the first write of each second (a
// copy into a shared mapping alone moves it only when it first touches a
// clean page), and the cut of the zero tail keeps it. So the file's time is
// always within the second of its last write, whether the stream was closed
// or its process died; the name Q9MapFileKeep gives carries that second.
// After bytes were taken back (a write that failed, Q9MapFileTakeBack) the
// file's time is that of its last whole write to the nanosecond: the clock
// read right after that write.
//
// What a keep tells before it renames: the name the file is about to be
// kept under. False stops the keep (errno as it leaves it, ECANCELED when
// it leaves none): nothing is renamed. A caller that records or logs the
// name here has it recorded before the file takes it, so a death right
// after the rename leaves no kept file unnamed.
typedef std::function<bool(const std::string& name)> Q9MapFileBeforeKeep;

// Keeps the file at path from being emptied by the next Q9MapFileOpen of
// that path: a regular file that holds a byte other than zero is renamed, in
// its folder, after its last modification in local time:
// "name.ext" becomes "name.YYYYMMDD-HHMMSS.ext" ("name.YYYYMMDD-HHMMSS"
// without an extension); an existing file is never replaced.
//
// The kept names of a file sort in the order they were kept (byte order,
// as `LC_ALL=C ls` sorts them): a new one sorts after every kept name of the
// same file and tag already in the folder (those whose part after the
// name's dot, or after the tag, begins "YYYYMMDD-HHMMSS"). When the name of
// the file's time does not (a second file kept within the same second, a
// clock or a local time that went back), the file takes the newest kept
// name's time part with "_0001" after it, or with its own "_NNNN" suffix
// counted on, "_0002" to "_9999" ("_9999" gets "_0001" after it):
// "name.20250619-101502.ext", then "name.20250619-101502_0001.ext", then
// "name.20250619-101502_0002.ext". ('_' sorts after '.' and after the "-N"
// of the names given before this rule; zero-padded numbers sort as
// numbers.) The folder is read to find the newest kept name: -1 with errno
// when it cannot be.
//
// A file that cannot be read is kept all the same. Nothing is done for a missing path, an empty file,
// a file of zero bytes only (what a writer that died before its first byte
// leaves: no reader finds a line in it) or a path that is not a regular file
// (a device, a pipe). 1 with the new path in *keptAs; 0 when nothing was to
// be kept; -1 with errno when the file could not be renamed (EEXIST when
// the name was taken after it was chosen).
int Q9MapFileKeep(const char* path, std::string* keptAs, const Q9MapFileBeforeKeep& before = nullptr);

// Keeps the file as Q9MapFileKeep does, under a name with the tag before
// its time: "name.<tag>.YYYYMMDD-HHMMSS.ext", sorting after every name kept
// under that tag as Q9MapFileKeep's do ("_0001", ... after the newest's
// time). The same results; -1 with EINVAL for an empty tag or one holding
// '/'.
int Q9MapFileKeepAside(const char* path, const char* tag, std::string* keptAs,
                       const Q9MapFileBeforeKeep& before = nullptr);

// Keeps a copy of the first bytes of the regular file at path, under the
// name Q9MapFileKeep would give the file now (its time, or the newest kept
// name's with a suffix after it), with the file's modification time and
// permissions;
// the file itself is left as it is. The copy is written whole under
// "<path>.start" and then renamed, so the kept name never holds a part of
// it (a copy cut short by the death of the process stays under
// "<path>.start", which the next copy empties; so does a whole copy whose
// name before was told, when the rename then fails). 1 with the new path in
// *keptAs; -1 with errno (EIO when the file holds fewer bytes), nothing
// kept.
int Q9MapFileKeepStart(const char* path, uint64_t bytes, std::string* keptAs,
                       const Q9MapFileBeforeKeep& before = nullptr);

// The bytes a stream of Q9MapFileOpen has written to its file: its end, the
// length of the file once closed. For any other stream, ftello's answer;
// -1 with errno when there is none.
int64_t Q9MapFileWritten(FILE* stream);

// The bytes of the file at path before its tail of zero bytes (what
// Q9MapFileReadText reads, found by the same backward scan); -1 with errno
// when it cannot be read.
int64_t Q9MapFileTextLength(const char* path);

// Writes the bytes to a stream of Q9MapFileOpen that holds nothing buffered
// of its own, as a write and flush of them through the stream would, without
// the stream's buffer: one copy into the mapping (or the write() calls of a
// file no longer mapped), under the stream's lock. 1 when they were written
// whole. 0, with nothing written, for any other stream and for one with
// output still buffered. -1 with errno when they could not be written
// whole: nothing of them stays in the file, which ends after the bytes
// written before them. -2 with errno when a part of them was written and
// could not be taken back: the file holds it after the bytes written
// before, and the stream writes nothing more (every later write gives -2,
// with the same errno; its flushes fail). *at, when given, for a stream of
// Q9MapFileOpen: the file's end before the bytes, where they begin (what
// Q9MapFileTakeBack needs), at no cost beyond the write.
int Q9MapFileWrite(FILE* stream, const char* data, size_t size, int64_t* at = nullptr);

// Takes back the last whole write of a stream of Q9MapFileOpen, which began
// at at (as Q9MapFileWrite told): the file ends at at again, exactly as if
// the bytes had never been written, and the next write begins there; the
// file's time is that of the whole write before them, to the nanosecond.
// The bytes are taken back as those of a write that failed are: zeroed in
// the chunk mapped now, overwritten with zeros in a chunk reserved before
// it, cut off (or overwritten) where they were written with write(). 1 when
// they were taken back, and when at is the end already (a write that failed
// left nothing). 0, with nothing done, for any other stream. -1 with EINVAL,
// nothing done, when the bytes from at are not the last whole write (a
// write followed it, or output of the stream is buffered after it). -2
// with errno when a part of them could not be taken back: it stays, and
// the stream writes nothing more, as after a write that left a part.
int Q9MapFileTakeBack(FILE* stream, int64_t at);

// The whole text of the file open on fd: its bytes from its start up to its
// last byte that is not zero (a tail of zero bytes is the end of the file),
// read on to the new end of a file that grows while it is read. A read that
// fails is never taken for the end: true with the bytes in *text; false
// with errno and *text emptied when a read fails, when the file holds fewer
// bytes than the end found (EIO) or when the text does not fit in memory
// (ENOMEM). The descriptor stays open.
bool Q9MapFileReadText(int fd, std::string* text);

// ---- Test support ------------------------------------------------------------

// The next n reservations or mappings of a chunk fail, as on a full disk
// (ENOSPC). The calls on the file themselves (the reservation, the mapping,
// write(), the cut) fail where a test's fault of Q9FileFaultForTest says
// (platform/q9sys/Q9File.h).
void Q9MapFileFailForTest(int n);
// The chunk of the files opened from now on, a multiple of the page size;
// 0 restores the default.
void Q9MapFileChunkForTest(size_t bytes);
