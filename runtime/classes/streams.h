// Streams of bytes: the abstract stream, memory and file streams.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/large_block.h"
#include "runtime/classes/object.h"

namespace zefa {

// The most a file may hold to be read whole into memory (a project, a
// module). Far above any real project: a file beyond it is refused instead
// of exhausting memory.
constexpr int64_t kMaxLoadFileSize = int64_t{1} << 30;

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Reads up to Count bytes; returns how many were read.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size();

  // Exactly Count bytes or EReadError "Stream read error" / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position (0: all of Source from its start).
  int64_t CopyFrom(TStream& Source, int64_t Count);

  template <class T>
  T ReadValue() {
    T v{};
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <class T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof v);
  }
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  // Empties the stream and frees its memory.
  void Clear();
  // Room for Capacity bytes in all without growing again; size and content
  // stay as they are.
  void Reserve(int64_t Capacity) {
    if (Capacity > 0) data_.reserve(static_cast<size_t>(Capacity));
  }
  const uint8_t* Memory() const { return data_.data(); }
  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);
  // Only a regular file (after following links) of at most MaxSize bytes;
  // anything else raises EFOpenError naming the file and why.
  void LoadFromFile(const std::string& FileName, int64_t MaxSize = kMaxLoadFileSize);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

enum TFileMode : uint16_t { fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002, fmCreate = 0xFFFF };

class TFileStream : public TStream {
 public:
  // EFOpenError "Cannot open file "%s". <reason>" or EFCreateError. For
  // reading or updating only a regular file opens (after following links):
  // a folder, a device or a FIFO is refused with what it is as the reason.
  // A failed read raises EReadError naming the file.
  TFileStream(const std::string& FileName, uint16_t Mode);
  // Takes over an open descriptor (a temporary file just made).
  TFileStream(int Fd, const std::string& FileName);
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const { return fileName_; }
  bool Flush();

 private:
  int fd_ = -1;
  std::string fileName_;
};

// A read-only file stream that reads through a buffer of its own: many
// small reads and short seeks back cost no system call each, so a large
// file is read in bounded memory at about the speed of reading it whole.
// Opens as TFileStream does for reading (the same errors); Write writes
// nothing and SetSize raises EStreamError.
class TBufferedFileStream : public TStream {
 public:
  explicit TBufferedFileStream(const std::string& FileName, int64_t BufferSize = 65536);
  ~TBufferedFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override;
  const std::string& FileName() const { return fileName_; }

 private:
  int64_t ReadAt(void* Buffer, int64_t Count);
  int fd_ = -1;
  std::string fileName_;
  std::vector<uint8_t> buf_;
  int64_t bufStart_ = 0;  // file offset of buf_[0]
  int64_t bufLen_ = 0;    // valid bytes in buf_
  int64_t bufPos_ = 0;    // the stream position is bufStart_ + bufPos_
  int64_t fdPos_ = 0;     // where the descriptor stands
};

// A stream held in memory up to a budget: when a write would take it past
// the budget, its bytes move to a temporary file (made and named as the
// snapshot writer's temporary files are) and it goes on there, reading the
// file through a buffer and writing it in pieces of a quarter megabyte
// (a write the file refuses fails then, or the next read or size change).
// The file is deleted when the stream is freed, however that comes about.
class TSpillStream : public TStream {
 public:
  explicit TSpillStream(int64_t Budget);
  ~TSpillStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return size_; }

  bool Spilled() const { return fd_ >= 0; }
  // The temporary file's name once spilled.
  const std::string& FileName() const { return path_; }

 private:
  void Spill();
  // Writes what waits in pend_ to the file; false when the file refused it.
  bool WritePending();
  int64_t FileReadAt(int64_t At, void* Buffer, int64_t Count);
  bool FileSeekTo(int64_t At);

  // Memory for the bytes up to End, those held so far moved along; false
  // when it cannot be had.
  bool MakeRoom(int64_t End);
  uint8_t* Memory() const { return memory_.Data() ? memory_.Data() : first_.get(); }

  int64_t budget_;
  // The first bytes are held in a buffer of the heap (growing up to 16 KiB);
  // the budget's room is mapped only once they outgrow it. A short stream
  // (the snapshot of a report of a page or two) so costs no mapping of its
  // own and commits no huge page.
  std::unique_ptr<uint8_t[]> first_;
  int64_t firstRoom_ = 0;
  platform::LargeBlock memory_;  // the budget's room, while not spilled
  int fd_ = -1;
  std::string path_;
  int64_t fileAt_ = -1;  // the descriptor's offset; -1 when not known
  int64_t pos_ = 0, size_ = 0;
  std::vector<uint8_t> buf_;  // a window of the file for reading
  int64_t bufStart_ = 0, bufLen_ = 0;
  std::vector<uint8_t> pend_;  // written, not yet in the file: from pendAt_ on
  int64_t pendAt_ = 0;
};

}  // namespace zefa
