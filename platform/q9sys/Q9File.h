// The platform's calls on files: each retried while a signal interrupts it,
// with the error of the system call left in errno when it fails. The
// journal's files (the mapped writer's, the kept journals, a replay's
// marker) are opened, read, written, reserved, mapped, cut, renamed and
// removed through them.
//
// A test can make any of them fail, or end the process, where the system
// call would be made (Q9FileFaultForTest); without that, each is the system
// call and its retry alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// open(2); -1 with errno.
int Q9FileOpen(const char* path, int flags, mode_t mode = 0);

// close(2); -1 with errno (the descriptor is closed all the same).
int Q9FileClose(int fd);

// read(2), or pread(2) at the offset when it is not negative: the bytes
// read, 0 at the end of the file, -1 with errno.
ssize_t Q9FileRead(int fd, void* buffer, size_t size, int64_t offset = -1);

// Writes the whole buffer with write(2) at the file's offset, or with
// pwrite(2) at offset when it is not negative, again after a short write;
// false with errno (EIO when a write wrote nothing). *written, when given:
// the bytes written, also by a write that failed after a part.
bool Q9FileWrite(int fd, const void* data, size_t size, int64_t offset = -1, size_t* written = nullptr);

// posix_fallocate(3): the length bytes from offset reserved on the disk,
// the file made that long when it was shorter; -1 with errno.
int Q9FileAllocate(int fd, int64_t offset, int64_t length);

// mmap(2) of length bytes of the file from offset (a multiple of the page
// size), shared, for reading and writing; null with errno.
void* Q9FileMap(int fd, size_t length, int64_t offset);

// ftruncate(2); -1 with errno.
int Q9FileCut(int fd, uint64_t length);

// The whole file at path, at most limit bytes: 1 with its bytes in *text; 0
// when there is no such file; -1 with errno (EFBIG when it holds more than
// limit bytes).
int Q9FileReadSmall(const char* path, size_t limit, std::string* text);

// Makes the file at path anew (emptied when it exists) holding the text,
// in one write; false with errno, the file removed.
bool Q9FileCreate(const char* path, const std::string& text);

// Appends the text to the file at path, which must exist, in one write;
// false with errno.
bool Q9FileAppend(const char* path, const std::string& text);

// Whether a file of that name exists (a link counts as it stands): 1, 0
// when there is none, -1 with errno when it cannot be told.
int Q9FileExists(const char* path);

// unlink(2); -1 with errno.
int Q9FileRemove(const char* path);

// Cuts the file at path to its first length bytes (to none: empties it);
// -1 with errno.
int Q9FileTruncate(const char* path, uint64_t length);

// Renames the file, never replacing one that exists (on a file system
// that cannot refuse to replace, the new name is looked at first); -1 with
// errno, EEXIST when the new name is taken.
int Q9FileRename(const char* from, const char* to);

// futimens(2): the file's access and modification times (null: now); -1
// with errno.
int Q9FileSetTimes(int fd, const struct timespec* times);

// fchmod(2); -1 with errno.
int Q9FileSetMode(int fd, mode_t mode);

// ---- Test support ------------------------------------------------------------

// Called before each call above makes its system call (done false), with
// the call's name ("open", "close", "read", "write", "allocate", "map",
// "exists", "remove", "truncate" (Q9FileTruncate and Q9FileCut), "rename",
// "settimes", "setmode") and the file's path (for a
// call on a descriptor, the path the descriptor's file has now; for
// "rename", the old name): 0 lets the system call be made, anything else is
// the errno it fails with instead. Called again once the system call was
// made (done true; the answer is not used). The fault may also end the
// process at either point, as a death before or right after that call.
// Null (the default) makes every call without asking. One fault for the
// process, set while no call is made.
typedef int (*Q9FileFault)(const char* call, const char* path, bool done);
void Q9FileFaultForTest(Q9FileFault fault);
// The fault set, or null: for the file calls another layer makes its own
// way (the database's, through SQLite), which ask it as the calls above
// do, with the same names ("write", "truncate", and "sync" for fsync(2)).
Q9FileFault Q9FileFaultOfTest();
