#include "runtime/classes/streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file_io.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"

namespace zefa {

int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t total = Count;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(Count, 61440)));
  while (Count > 0) {
    const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return total;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || pos_ >= Size()) return 0;
  const int64_t n = std::min(Count, Size() - pos_);
  std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || pos_ < 0) return 0;
  const int64_t end = pos_ + Count;
  const auto* from = static_cast<const uint8_t*>(Buffer);
  // Bytes beyond the end are appended, not zeroed by a resize first and then
  // copied over (a stream written front to back only ever appends).
  if (pos_ > Size()) data_.resize(static_cast<size_t>(pos_));
  const int64_t over = std::min(Count, Size() - pos_);
  if (over > 0) std::memcpy(data_.data() + pos_, from, static_cast<size_t>(over));
  if (over < Count) data_.insert(data_.end(), from + over, from + Count);
  pos_ = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: pos_ = Offset; break;
    case soCurrent: pos_ += Offset; break;
    case soEnd: pos_ = Size() + Offset; break;
  }
  if (pos_ < 0) pos_ = 0;
  return pos_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  data_.resize(static_cast<size_t>(NewSize));
  if (pos_ > NewSize) pos_ = NewSize;
}

void TMemoryStream::Clear() {
  // The memory goes back too: a cleared stream of a long job holds nothing.
  std::vector<uint8_t>().swap(data_);
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t n = Stream.Size();
  SetSize(n);
  if (n) Stream.ReadBuffer(data_.data(), n);
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  if (!data_.empty()) Stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName, int64_t MaxSize) {
  TFileStream f(FileName, fmOpenRead);
  const auto tooLarge = [&](int64_t size) {
    return EFOpenError("Cannot open file \"" + FileName + "\". The file is too large (" + std::to_string(size) +
                       " bytes; at most " + std::to_string(MaxSize) + " bytes are read whole)");
  };
  const int64_t size = f.Size();
  if (size > MaxSize) throw tooLarge(size);
  // The reported size only reserves; the bytes read decide, so a file that
  // grows meanwhile is still held to the limit.
  // A file that keeps its size is read up to one byte past it: one call for
  // its bytes and one that finds the end, without filling a larger buffer
  // first. One that grew meanwhile goes on in chunks that grow with what was
  // read, at most 1 MiB each.
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(std::max<int64_t>(size, 0)) + 1);
  constexpr int64_t kChunk = 1 << 20;
  for (;;) {
    const int64_t have = static_cast<int64_t>(data.size());
    const int64_t step = have <= size ? size - have + 1 : std::clamp<int64_t>(have, 4096, kChunk);
    const int64_t want = std::min<int64_t>(step, MaxSize + 1 - have);
    const size_t at = data.size();
    data.resize(at + static_cast<size_t>(want));
    const int64_t n = f.Read(data.data() + at, want);
    data.resize(at + static_cast<size_t>(n));
    if (static_cast<int64_t>(data.size()) > MaxSize) throw tooLarge(static_cast<int64_t>(data.size()));
    if (n == 0) break;
  }
  data_ = std::move(data);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName) {
  if (Mode == fmCreate) {
    fd_ = platform::FileOpen(FileName, platform::OpenMode::Create);
    if (fd_ < 0)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + platform::LastErrorText());
    return;
  }
  const auto mode = (Mode & 3) == fmOpenRead ? platform::OpenMode::Read : platform::OpenMode::ReadWrite;
  std::string reason;
  fd_ = platform::FileOpen(FileName, mode, &reason);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
}

TFileStream::TFileStream(int Fd, const std::string& FileName) : fd_(Fd), fileName_(FileName) {}

TFileStream::~TFileStream() { platform::FileClose(fd_); }

namespace {

[[noreturn]] void RaiseReadError(const std::string& FileName) {
  throw EReadError("Cannot read file \"" + FileName + "\". " + platform::LastErrorText());
}

}  // namespace

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t n = platform::FileRead(fd_, Buffer, Count);
  if (n < 0) RaiseReadError(fileName_);
  return n;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t n = platform::FileWrite(fd_, Buffer, Count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  return platform::FileSeek(fd_, Offset, static_cast<int>(Origin));
}

void TFileStream::SetSize(int64_t NewSize) {
  if (!platform::FileTruncate(fd_, NewSize)) throw EStreamError("Stream write error");
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

bool TFileStream::Flush() { return platform::FileFlush(fd_); }

}  // namespace zefa

namespace zefa {

TBufferedFileStream::TBufferedFileStream(const std::string& FileName, int64_t BufferSize)
    : fileName_(FileName), buf_(static_cast<size_t>(std::max<int64_t>(BufferSize, 512))) {
  std::string reason;
  fd_ = platform::FileOpen(FileName, platform::OpenMode::Read, &reason);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
}

TBufferedFileStream::~TBufferedFileStream() { platform::FileClose(fd_); }

// Reads at the stream position straight from the descriptor.
int64_t TBufferedFileStream::ReadAt(void* Buffer, int64_t Count) {
  const int64_t at = bufStart_ + bufPos_;
  if (fdPos_ != at && platform::FileSeek(fd_, at, 0) != at) RaiseReadError(fileName_);
  fdPos_ = at;
  const int64_t n = platform::FileRead(fd_, Buffer, Count);
  if (n < 0) RaiseReadError(fileName_);
  fdPos_ += n;
  return n;
}

int64_t TBufferedFileStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    if (bufPos_ < bufLen_) {
      const int64_t n = std::min(Count - done, bufLen_ - bufPos_);
      std::memcpy(out + done, buf_.data() + bufPos_, static_cast<size_t>(n));
      bufPos_ += n;
      done += n;
      continue;
    }
    bufStart_ += bufPos_;
    bufPos_ = bufLen_ = 0;
    const int64_t left = Count - done;
    if (left >= static_cast<int64_t>(buf_.size())) {
      // A large read goes straight into the caller's memory.
      const int64_t n = ReadAt(out + done, left);
      bufStart_ += n;
      done += n;
      if (n < left) break;
    } else {
      bufLen_ = ReadAt(buf_.data(), static_cast<int64_t>(buf_.size()));
      if (bufLen_ == 0) break;
    }
  }
  return done;
}

int64_t TBufferedFileStream::Write(const void*, int64_t) { return 0; }

int64_t TBufferedFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t here = bufStart_ + bufPos_;
  int64_t to = Offset;
  if (Origin == soCurrent) to = here + Offset;
  else if (Origin == soEnd) to = Size() + Offset;
  if (to < 0) return -1;  // as the descriptor answers: the position stays
  if (to >= bufStart_ && to <= bufStart_ + bufLen_) {
    bufPos_ = to - bufStart_;
  } else {
    bufStart_ = to;
    bufPos_ = bufLen_ = 0;
  }
  return to;
}

void TBufferedFileStream::SetSize(int64_t) { throw EStreamError("Stream write error"); }

int64_t TBufferedFileStream::Size() { return platform::FileSize(fd_); }

// ---- TSpillStream ----------------------------------------------------------------

namespace {
constexpr int64_t kSpillBuffer = 256 * 1024;
// The room of a spill stream's first buffer: at first, and at most.
constexpr int64_t kFirstStart = 4 * 1024;
constexpr int64_t kFirstRoom = 16 * 1024;

// Writes Count bytes at the descriptor's offset; how many the file took
// (fewer when it refused the rest).
int64_t WriteWhole(int Fd, const uint8_t* Bytes, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = platform::FileWrite(Fd, Bytes + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}
}  // namespace

TSpillStream::TSpillStream(int64_t Budget) : budget_(std::max<int64_t>(Budget, 0)) {}

TSpillStream::~TSpillStream() {
  if (fd_ < 0) return;
  platform::FileClose(fd_);
  platform::DeleteFile(path_);
}

void TSpillStream::Spill() {
  std::string path;
  const int fd = platform::MakeTempFile("PK", "", path);
  if (fd < 0) throw EFCreateError("Cannot create a temporary file. " + platform::LastErrorText());
  TScopeGuard dropFile([fd, &path] {
    platform::FileClose(fd);
    platform::DeleteFile(path);
  });
  if (WriteWhole(fd, Memory(), size_) < size_) throw EWriteError("Stream write error");
  dropFile.Dismiss();
  fd_ = fd;
  fileAt_ = size_;
  path_ = path;
  memory_.Release();
  first_.reset();
  firstRoom_ = 0;
  bufLen_ = 0;
  pend_.reserve(kSpillBuffer);
}

// Past the first buffer, room for the whole budget at once: growing by
// doubling would hold the old and the new copy together just before the
// spill. Untouched room costs no memory. Only the bytes held are moved: what
// lies past the end is zero-filled or written over before it is read.
bool TSpillStream::MakeRoom(int64_t End) {
  if (memory_.Data() || End <= firstRoom_) return true;
  const int64_t most = std::min(budget_, kFirstRoom);
  if (End <= most) {
    // The first buffer grows by doubling from a page: its heap takes what
    // the stream holds, not the most it may hold.
    int64_t room = std::max(firstRoom_ * 2, kFirstStart);
    while (room < End) room *= 2;
    room = std::min(room, most);
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(room)]);
    if (!grown) return false;
    if (size_ > 0) std::memcpy(grown.get(), first_.get(), static_cast<size_t>(size_));
    first_ = std::move(grown);
    firstRoom_ = room;
    return true;
  }
  if (!memory_.Reserve(static_cast<size_t>(budget_))) return false;
  if (size_ > 0) std::memcpy(memory_.Data(), first_.get(), static_cast<size_t>(size_));
  first_.reset();
  firstRoom_ = 0;
  return true;
}

// The descriptor's offset is kept in fileAt_ (-1: not known), so that reads
// and writes going on where the last one ended take no seek each.
bool TSpillStream::FileSeekTo(int64_t At) {
  if (fileAt_ == At) return true;
  fileAt_ = platform::FileSeek(fd_, At, 0) == At ? At : -1;
  return fileAt_ == At;
}

int64_t TSpillStream::FileReadAt(int64_t At, void* Buffer, int64_t Count) {
  if (!FileSeekTo(At)) RaiseReadError(path_);
  const int64_t n = platform::FileRead(fd_, Buffer, Count);
  fileAt_ = n < 0 ? -1 : At + n;
  if (n < 0) RaiseReadError(path_);
  return n;
}

// Writes in pieces of a page or two, as the snapshot writer makes them,
// cost the kernel several times what the same bytes cost in large ones:
// they wait in pend_ until it is full or the file is read or cut.
bool TSpillStream::WritePending() {
  if (pend_.empty()) return true;
  const auto count = static_cast<int64_t>(pend_.size());
  if (!FileSeekTo(pendAt_)) return false;
  const int64_t done = WriteWhole(fd_, pend_.data(), count);
  fileAt_ = done < count ? -1 : pendAt_ + done;
  // Bytes the file did not take stay waiting: the stream is not whole, and
  // every later write, read or size change says so again.
  if (done < count) return false;
  pend_.clear();
  return true;
}

int64_t TSpillStream::Read(void* Buffer, int64_t Count) {
  Count = std::min(Count, size_ - pos_);
  if (Count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  if (fd_ < 0) {
    std::memcpy(out, Memory() + pos_, static_cast<size_t>(Count));
    pos_ += Count;
    return Count;
  }
  if (!WritePending()) throw EWriteError("Stream write error");
  int64_t done = 0;
  while (done < Count) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      const int64_t n = std::min(Count - done, bufStart_ + bufLen_ - pos_);
      std::memcpy(out + done, buf_.data() + (pos_ - bufStart_), static_cast<size_t>(n));
      pos_ += n;
      done += n;
      continue;
    }
    // A read as large as the window, or one that takes the rest of the
    // stream, goes straight to the caller.
    if (Count - done >= kSpillBuffer || pos_ + (Count - done) == size_) {
      const int64_t n = FileReadAt(pos_, out + done, Count - done);
      if (n == 0) break;
      pos_ += n;
      done += n;
      continue;
    }
    // The window is made on the first short read: a reader that reads in
    // blocks of its own never needs it.
    if (buf_.empty()) buf_.resize(kSpillBuffer);
    bufStart_ = pos_;
    bufLen_ = FileReadAt(pos_, buf_.data(), kSpillBuffer);
    if (bufLen_ == 0) break;
  }
  return done;
}

int64_t TSpillStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (fd_ < 0 && pos_ + Count > budget_) Spill();
  if (fd_ < 0) {
    // Memory that cannot be had sends the bytes to the file from here on.
    if (!MakeRoom(pos_ + Count)) {
      Spill();
      return Write(Buffer, Count);
    }
    // Only a gap left by a seek past the end is zero-filled (the room may
    // hold bytes cut off by SetSize); the bytes written are copied in as
    // they are, not cleared first.
    if (pos_ > size_) std::memset(Memory() + size_, 0, static_cast<size_t>(pos_ - size_));
    std::memcpy(Memory() + pos_, Buffer, static_cast<size_t>(Count));
  } else {
    // What the read window holds may be written over.
    bufLen_ = 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    const int64_t pendEnd = pendAt_ + static_cast<int64_t>(pend_.size());
    if (!pend_.empty() && pos_ >= pendAt_ && pos_ + Count <= pendEnd) {
      // Over bytes still waiting (a link patched a little way back).
      std::memcpy(pend_.data() + (pos_ - pendAt_), in, static_cast<size_t>(Count));
    } else if (!pend_.empty() && pos_ == pendEnd && static_cast<int64_t>(pend_.size()) + Count <= kSpillBuffer) {
      pend_.insert(pend_.end(), in, in + Count);
    } else {
      if (!WritePending()) return 0;
      if (Count >= kSpillBuffer) {
        if (!FileSeekTo(pos_)) return 0;
        const int64_t done = WriteWhole(fd_, in, Count);
        fileAt_ = done < Count ? -1 : pos_ + done;
        Count = done;
      } else {
        pendAt_ = pos_;
        pend_.assign(in, in + Count);
      }
    }
  }
  pos_ += Count;
  size_ = std::max(size_, pos_);
  return Count;
}

int64_t TSpillStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t to = Offset;
  if (Origin == soCurrent) to = pos_ + Offset;
  else if (Origin == soEnd) to = size_ + Offset;
  if (to < 0) return -1;
  pos_ = to;
  return pos_;
}

void TSpillStream::SetSize(int64_t NewSize) {
  NewSize = std::max<int64_t>(NewSize, 0);
  if (fd_ < 0 && NewSize > budget_) Spill();
  if (fd_ < 0) {
    if (NewSize > size_) {
      if (!MakeRoom(NewSize)) {
        Spill();
        return SetSize(NewSize);
      }
      std::memset(Memory() + size_, 0, static_cast<size_t>(NewSize - size_));
    }
  } else {
    if (!WritePending() || !platform::FileTruncate(fd_, NewSize)) throw EStreamError("Stream write error");
    bufLen_ = 0;
  }
  size_ = NewSize;
  if (pos_ > size_) pos_ = size_;
}

}  // namespace zefa
