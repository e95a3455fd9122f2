// Files through POSIX: the only place that opens, reads and writes them by
// descriptor. Errors are reported as -1 (errno kept), never thrown.
#pragma once
#include <cstdint>
#include <string>

namespace zefa::platform {

enum class OpenMode { Read, ReadWrite, Create /* truncate or create, read/write */ };

// Read and ReadWrite open only a regular file (after following links):
// anything else fails with errno EISDIR (a folder) or EINVAL, before a
// FIFO or a device could block or feed endless bytes. reason, when given,
// gets why in words on failure (the system's error text, or what the name is).
int FileOpen(const std::string& path, OpenMode mode, std::string* reason = nullptr);
// The size of an open file; -1 on failure.
int64_t FileSize(int fd);
int64_t FileRead(int fd, void* buf, int64_t count);
int64_t FileWrite(int fd, const void* buf, int64_t count);
// origin: 0 from start, 1 from current, 2 from end; returns the new position.
int64_t FileSeek(int fd, int64_t offset, int origin);
bool FileTruncate(int fd, int64_t size);
bool FileFlush(int fd);
void FileClose(int fd);
std::string LastErrorText();

bool FileExists(const std::string& path);
bool DeleteFile(const std::string& path);

// A new, unique temporary file (mkstemp, mode 0600) in the system's temporary
// folder ($TMPDIR, else /tmp) whose name starts with prefix and ends with
// suffix (neither may hold a '/'). Returns the open descriptor (closed on
// exec) and sets path; -1 on failure.
int MakeTempFile(const std::string& prefix, const std::string& suffix, std::string& path);
// The same in folder (empty: the current directory); path is folder, a "/"
// where needed, and the new name.
int MakeTempFileIn(const std::string& folder, const std::string& prefix, const std::string& suffix,
                   std::string& path);
std::string TempDirectory();
// The absolute path of the current directory; empty when it cannot be had.
std::string CurrentDirectory();

}  // namespace zefa::platform
