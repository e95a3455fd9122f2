/*
 * Swaps a file's content in one step by way of a temporary in the same folder. The FileReplacement
 * constructor resolves links, checks the target, clears out stale temporaries and creates its own;
 * the caller then writes to the descriptor, and Commit flushes and renames. ReplaceFileContent
 * runs that whole sequence for a block of memory. An open descriptor and a non-empty temporary
 * name mark what is still to be cleaned up, and each is reset as soon as it is given up.
 */
#include "platform/file_replace.h"

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zefa::platform {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::string ErrText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Removes the temporaries that earlier replacements of any file in folder
// left behind when their process was killed mid-save: ".NAME.PID.XXXXXX"
// (the six characters mkostemp chose), regular files of this user whose
// process is gone. A process that still runs (or runs under a pid we cannot
// signal) keeps its file; nothing of another pattern is touched.
bool IsTempSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = getpid();
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // "." NAME "." PID "." XXXXXX, NAME not empty.
    if (name.size() < 1 + 1 + 1 + 1 + 1 + 6 || name[0] != '.') continue;
    // The name is taken apart from its end, so NAME may hold dots itself. In ".a.5.Ab12Cd" (11
    // characters) the last dot is at 4, the dot before the pid at 2, and the pid is 5.
    const size_t lastDot = name.size() - 7;
    if (name[lastDot] != '.') continue;
    bool suffix = true;
    for (size_t i = lastDot + 1; i < name.size(); ++i) suffix = suffix && IsTempSuffixChar(name[i]);
    if (!suffix) continue;
    const size_t pidDot = name.rfind('.', lastDot - 1);
    // A pid dot before position 2 would mean an empty NAME; the pid itself must have 1 to 10
    // characters.
    if (pidDot == std::string::npos || pidDot < 2 || lastDot - pidDot - 1 > 10 || lastDot == pidDot + 1) continue;
    const std::string digits = name.substr(pidDot + 1, lastDot - pidDot - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid <= 0 || pid == self) continue;
    // Signal 0 delivers nothing and just asks whether the process exists. ESRCH alone proves it
    // gone; EPERM means it runs under another user.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string full = (folder == "/" ? std::string() : folder) + "/" + name;
    struct stat st {};
    // lstat looks at the entry itself, so a link with a matching name is skipped and not judged by
    // its target.
    if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    unlink(full.c_str());
  }
  closedir(dir);
}

}  // namespace

std::string ReplaceTarget(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  // A dangling link: follow its text as far as it goes.
  std::string p = path;
  // The limit ends a ring of links. The loop normally stops when readlink fails, because p is no
  // link or does not exist.
  for (int i = 0; i < 40; ++i) {
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    std::string link(buf, static_cast<size_t>(n));
    // A relative link counts from the folder of the link: "/a/link" holding "new.txt" leads to
    // "/a/new.txt".
    if (link.empty() || link[0] != '/') {
      const size_t slash = p.rfind('/');
      link = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
    p = link;
  }
  return p;
}

bool FileIsReadOnly(const std::string& path) {
  struct stat st {};
  // A missing file is not read only, so a new one may be created there.
  if (stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & kWriteBits) == 0;
}

FileReplacement::FileReplacement(const std::string& path, unsigned newFileMode) {
  if (path.empty()) {
    error_ = "No file name";
    return;
  }
  target_ = ReplaceTarget(path);
  struct stat st {};
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error_ = "Not a regular file: " + target_;
      return;
    }
    if ((st.st_mode & kWriteBits) == 0) {
      error_ = "The file is read only: " + target_;
      return;
    }
    mode_ = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) {
      error_ = ErrText(target_);
      return;
    }
    // The umask can be read only by setting it, so it is put back at once. A newFileMode of 0644
    // under a umask of 027 gives 0640.
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = static_cast<mode_t>(newFileMode & 07777) & ~mask;
  }
  const size_t slash = target_.rfind('/');
  // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a". The temporary must share the target's
  // folder because rename does not work across file systems.
  folder_ = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  RemoveStaleTemporaries(folder_);
  temp_ = (folder_ == "/" ? std::string() : folder_) + "/." + base + "." + std::to_string(getpid()) + ".XXXXXX";
  // mkostemp replaces the XXXXXX inside temp_, which from here on holds the real name.
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = ErrText("Cannot create a file in " + folder_);
    temp_.clear();
  }
}

// After Commit, successful or not, both members are reset and nothing is left to do here.
FileReplacement::~FileReplacement() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

// The duplicate shares its file position with Fd(), so writes through either one continue where
// the other stopped.
int FileReplacement::DuplicateFd() const { return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

std::string FileReplacement::Commit() {
  if (fd_ < 0) return error_.empty() ? "The file was already written" : error_;
  // The text is built first, since close and unlink may change the errno it reports.
  auto fail = [&](const std::string& what) {
    const std::string text = ErrText(what);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
    temp_.clear();
    return text;
  };
  // mkostemp made the file with mode 0600, so the content stays private to its owner until it is
  // complete.
  if (fchmod(fd_, mode_) != 0) return fail("Cannot set the mode of " + temp_);
  // Flushed before the rename; otherwise a crash could leave the new name on content that had not
  // reached the disk.
  if (fsync(fd_) != 0) return fail("Cannot flush " + temp_);
  const int fd = fd_;
  // Cleared before the close, so that neither fail nor the destructor closes the same number
  // again.
  fd_ = -1;
  if (close(fd) != 0) return fail("Cannot close " + temp_);
  if (rename(temp_.c_str(), target_.c_str()) != 0) return fail("Cannot replace " + target_);
  // The temporary name is gone after the rename, and clearing it keeps the destructor from
  // unlinking that path.
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const int dfd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a failure to flush the folder is not reported.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

std::string ReplaceFileContent(const std::string& path, const void* data, int64_t size, unsigned newFileMode) {
  if (path.empty()) return "No file name";
  if (size < 0) return "Invalid size";
  FileReplacement replacement(path, newFileMode);
  if (!replacement.Error().empty()) return replacement.Error();
  const auto* p = static_cast<const uint8_t*>(data);
  int64_t left = size;
  // A write may take fewer bytes than asked, so the rest is offered again. Size 0 skips the loop
  // and commits an empty file.
  while (left > 0) {
    const ssize_t n = write(replacement.Fd(), p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Returning without Commit leaves it to the destructor to remove the temporary; the target
      // keeps its old content.
      return ErrText("Cannot write " + replacement.TemporaryName());
    }
    p += n;
    left -= n;
  }
  return replacement.Commit();
}

}  // namespace zefa::platform
