#include "runtime/classes/streams.h"

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "runtime/classes/exceptions.h"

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
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, Buffer, static_cast<size_t>(Count));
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
  data_.clear();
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

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  LoadFromStream(f);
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
  fd_ = platform::FileOpen(FileName, mode);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + platform::LastErrorText());
}

TFileStream::TFileStream(int Fd, const std::string& FileName) : fd_(Fd), fileName_(FileName) {}

TFileStream::~TFileStream() { platform::FileClose(fd_); }

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t n = platform::FileRead(fd_, Buffer, Count);
  return n < 0 ? 0 : n;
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
