/*
 * Wraps the POSIX calls on descriptors, paths and temporary files so that callers see plain
 * results: a descriptor, a byte count, a flag or a text. FileOpen yields the descriptor that the
 * read, write, seek and size functions take, and FileClose ends its use. Interrupted opens, reads
 * and writes are repeated here. Causes of failure travel in errno, so LastErrorText has to be
 * called before anything else overwrites it.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zefa::platform {

namespace {

// What a name that is not a regular file is, in words.
const char* KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "Is a pipe (FIFO), not a file";
  if (S_ISSOCK(mode)) return "Is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a file";
  return "Is not a regular file";
}

}  // namespace

int FileOpen(const std::string& path, OpenMode mode, std::string* reason) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY | O_NONBLOCK; break;
    case OpenMode::ReadWrite: flags |= O_RDWR | O_NONBLOCK; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  // A signal may interrupt the open before it is done; that is no failure, so it is tried again.
  // The 0666 matters for Create alone and is narrowed by the umask.
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The lstat below may overwrite errno, so the cause is kept and put back before returning.
    const int err = errno;
    if (reason) {
      struct stat st {};
      // A link whose target is gone says ENOENT like a missing name would.
      if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        *reason = "The link points to a file that does not exist";
      else
        *reason = std::strerror(err);
    }
    errno = err;
    return -1;
  }
  if (mode == OpenMode::Create) return fd;
  // Opened without blocking so that a FIFO is seen for what it is rather
  // than waited on; a regular file reads the same either way.
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    if (reason) *reason = std::strerror(err);
  } else if (!S_ISREG(st.st_mode)) {
    // A folder gets this far in Read mode; opening one for writing already fails in open itself,
    // with the same EISDIR.
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (reason) *reason = KindText(st.st_mode);
  }
  if (err) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = err;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Repeats short reads until count bytes are there. With 100 wanted and 60 left in the file, the
// first read gives 60, the next 0, and 60 is returned. An error after some bytes also returns the
// bytes so far; -1 means that nothing was read.
int64_t FileRead(int fd, void* buf, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < count) {
    const ssize_t n = ::read(fd, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// A result below count means that an error stopped the writing part way, so callers must compare
// the two and not just test for -1.
int64_t FileWrite(int fd, const void* buf, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? done : -1;
    }
    done += n;
  }
  return done;
}

int64_t FileSeek(int fd, int64_t offset, int origin) {
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::lseek(fd, offset, whence);
}

bool FileTruncate(int fd, int64_t size) { return ::ftruncate(fd, size) == 0; }
bool FileFlush(int fd) { return ::fsync(fd) == 0; }
// A negative descriptor is ignored, so the result of a failed FileOpen may be passed in.
void FileClose(int fd) {
  if (fd >= 0) ::close(fd);
}
std::string LastErrorText() { return std::strerror(errno); }

// Links are followed: a link to a file counts, while a folder or a link without a target does not.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Given a symbolic link, this removes the link and leaves its target alone.
bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// An empty TMPDIR counts as unset. Trailing slashes go, so "/var/tmp//" gives "/var/tmp", but a
// lone "/" stays.
std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

int MakeTempFile(const std::string& prefix, const std::string& suffix, std::string& path) {
  return MakeTempFileIn(TempDirectory(), prefix, suffix, path);
}

int MakeTempFileIn(const std::string& folder, const std::string& prefix, const std::string& suffix,
                   std::string& path) {
  // The name stays inside the folder.
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  std::string dir = folder.empty() ? std::string(".") : folder;
  if (dir.back() != '/') dir += '/';
  std::string templ = dir + prefix + "XXXXXX" + suffix;
  // mkostemps writes the chosen characters over the XXXXXX in place, so it needs a writable,
  // terminated copy. The suffix length tells it where they end: 4 for ".tmp".
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // Close-on-exec from the start: no child started meanwhile inherits it.
  const int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return -1;
  path.assign(buf.data());
  return fd;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // The buffer doubles from 4096 bytes while the path does not fit; at 1 MiB, or on another
    // error, the answer is empty.
    if (errno != ERANGE || buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace zefa::platform
