// Replacing a document file without ever leaving it half written: the new
// bytes go to a fresh file in the same folder, are flushed to disk and then
// renamed over the old name. Errors come back as text, never thrown.
#pragma once
#include <cstdint>
#include <string>

namespace zefa::platform {

// True when the file exists and its mode grants no write permission to
// anyone. Deliberately not access(W_OK): that answers true for root.
bool FileIsReadOnly(const std::string& path);

// The file a write to path replaces: the final target of a chain of
// symbolic links (as far as it goes for a dangling one), else path.
std::string ReplaceTarget(const std::string& path);

// Writes size bytes as the new content of path. A symbolic link is followed
// and its final target replaced (the link stays a link); the old file's mode
// is kept, a new file gets newFileMode filtered by the umask. A target
// without write bits is refused. Returns an empty string on success, else
// the reason; on failure the old file is untouched and no temporary is left.
//
// The temporary is ".NAME.PID.XXXXXX" beside the target: a process killed
// mid-save leaves one, and the next replacement of any file in the same
// folder removes those of that pattern whose process no longer runs.
std::string ReplaceFileContent(const std::string& path, const void* data, int64_t size,
                               unsigned newFileMode = 0644);

// The same replacement for content written bit by bit (a rendered document):
// the constructor makes the temporary beside the target (O_EXCL, so a link
// or file planted under any name is never written through); the caller
// writes to Fd(); Commit flushes it and renames it over the target. A
// replacement not committed removes its temporary, so the target is either
// the old file or the whole new one.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path, unsigned newFileMode = 0644);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Empty when the temporary was made; else why not (Fd() is then -1).
  const std::string& Error() const { return error_; }
  int Fd() const { return fd_; }
  // A second descriptor of the temporary, for a writer that closes the one
  // it is given (-1 on failure).
  int DuplicateFd() const;
  const std::string& TemporaryName() const { return temp_; }
  // The file that Commit replaces (path, or the final target of its links).
  const std::string& Target() const { return target_; }
  // Empty on success, else the reason (the temporary is then removed).
  std::string Commit();

 private:
  std::string target_, folder_, temp_, error_;
  int fd_ = -1;
  unsigned mode_ = 0;
};

}  // namespace zefa::platform
