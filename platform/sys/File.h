#pragma once
// Files and named pipes with Windows' file calls: 32-bit handles, the open dispositions, share modes, 64-bit
// positions handed over in two words, and the Windows error numbers in the thread's last error.
//
// Names go through ToNativePath (WinPath.h), so drive paths such as "c:\temp\x.m2v" and the pipe names
// "\\.\pipe\NAME" that records and settings hold name Linux files and FIFOs. Every call that fails sets the last
// error; calls that can return an all-ones value on success (seek, size) set it to 0 when they succeed, so that a
// caller can tell a position whose low word is all ones from a failure. Any thread may use any handle; one handle
// is meant for one thread at a time.
//
// Differences from Windows, deliberate:
// - Reads and writes are synchronous. FILE_FLAG_OVERLAPPED is accepted and has no effect.
// - Share modes are checked exactly between the handles of this process. Between processes only "not shared at
//   all" (share 0) is enforced, through an advisory lock that other processes' CreateFileA honour.
// - A pipe is opened as a client only: any disposition acts as OPEN_EXISTING, and a handle either reads or
//   writes. A FIFO carries one direction, so a client that asks to read and write (the client end of a duplex
//   pipe) gets the direction towards the server, which reads: it writes, and its reads fail.

#include <cstdint>

namespace qv::sys {

using FileHandle = uint32_t;
constexpr FileHandle kInvalidHandleValue = 0xFFFFFFFF;
/// What SetFilePointer and GetFileSize return on failure (and, with last error 0, for a valid low word).
constexpr uint32_t kInvalidSetFilePointer = 0xFFFFFFFF;
constexpr uint32_t kInvalidFileSize = 0xFFFFFFFF;

// Access
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t GENERIC_ALL = 0x10000000;
constexpr uint32_t FILE_READ_DATA = 0x1;
constexpr uint32_t FILE_WRITE_DATA = 0x2;
/// Without FILE_WRITE_DATA (or a generic write right) every write goes to the end of the file, whatever the
/// position, so that several writers never overwrite each other.
constexpr uint32_t FILE_APPEND_DATA = 0x4;
// Share
constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t FILE_SHARE_DELETE = 0x4;
// Disposition
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
// Flags and attributes
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_FLAG_OVERLAPPED = 0x40000000;
// Seek methods
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

/// Opens or creates a file or opens a named pipe. Returns kInvalidHandleValue on failure with the last error:
/// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND (missing file / folder), ERROR_FILE_EXISTS (CREATE_NEW),
/// ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED (also for a folder), ERROR_INVALID_NAME (a name that maps to no
/// file), ERROR_INVALID_PARAMETER (bad disposition). CREATE_ALWAYS and OPEN_ALWAYS leave ERROR_ALREADY_EXISTS
/// when the file was there, 0 otherwise. A pipe with nobody reading fails at once with ERROR_PIPE_BUSY: its name
/// exists but no instance waits for a client; a pipe name that does not exist gives ERROR_FILE_NOT_FOUND.
[[nodiscard]] FileHandle CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                                     uint32_t flags);

/// Reads up to `count` bytes; fewer only at the end of the file (a pipe: as much as is there, at least one byte).
/// At the end of a file it succeeds with 0 bytes; a pipe whose writer went away fails with ERROR_BROKEN_PIPE.
[[nodiscard]] bool ReadFile(FileHandle h, void* buf, uint32_t count, uint32_t* done);
/// Writes all `count` bytes or fails (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_NO_DATA for a pipe whose reader
/// went away); *done counts the bytes written either way. Never raises SIGPIPE.
[[nodiscard]] bool WriteFile(FileHandle h, const void* buf, uint32_t count, uint32_t* done);

/// Moves the position. Without `distHigh` the distance is the signed 32-bit `distLow`; with it, the 64-bit value
/// (*distHigh:distLow), and *distHigh receives the high word of the new position. Returns the low word, or
/// kInvalidSetFilePointer with the last error set (ERROR_NEGATIVE_SEEK before the start).
uint32_t SetFilePointer(FileHandle h, int32_t distLow, int32_t* distHigh, uint32_t method);
[[nodiscard]] bool SetFilePointerEx(FileHandle h, int64_t dist, int64_t* newPos, uint32_t method);
/// Returns the low word of the size and puts the high word in *high (when given); kInvalidFileSize on failure.
/// A pipe has size 0; seeking it fails with ERROR_INVALID_PARAMETER.
uint32_t GetFileSize(FileHandle h, uint32_t* high);
[[nodiscard]] bool GetFileSizeEx(FileHandle h, int64_t* size);

[[nodiscard]] bool FlushFileBuffers(FileHandle h);
/// Cuts or extends the file at the current position (extending makes a sparse file).
[[nodiscard]] bool SetEndOfFile(FileHandle h);
/// ERROR_INVALID_HANDLE for a handle that is not open.
bool CloseHandle(FileHandle h);

/// ERROR_SHARING_VIOLATION while a handle of this process holds the file without FILE_SHARE_DELETE.
[[nodiscard]] bool DeleteFileA(const char* name);

/// The existence test of a directory search: true when a file or folder of that name exists (last error 0).
/// False with ERROR_FILE_NOT_FOUND when it does not, ERROR_PATH_NOT_FOUND when its folder does not exist, or
/// another number when the search itself failed. The number is also stored in *lastError when given.
[[nodiscard]] bool FileExists(const char* name, uint32_t* lastError);

/// Space on the file system holding `dir` (a folder, a file or a drive such as "c:"; null: the current folder).
/// Each output may be null.
[[nodiscard]] bool GetDiskFreeSpaceExA(const char* dir, uint64_t* freeToCaller, uint64_t* total,
                                       uint64_t* totalFree);

/// Creates the FIFO behind a pipe name ("\\.\pipe\NAME"), for the reading side. True when it exists afterwards
/// (also when it was already there); ERROR_INVALID_NAME for a name that is not a valid pipe name.
[[nodiscard]] bool CreateNamedPipeFifo(const char* name);

}  // namespace qv::sys
