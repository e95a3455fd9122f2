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

}  // namespace zefa::platform
