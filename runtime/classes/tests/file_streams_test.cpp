// The buffered read-only file stream reads what the file holds at every
// position, whatever mix of small and large reads and seeks leads there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

struct TempFile {
  std::string path = (fs::temp_directory_path() / ("zf_streams_" + std::to_string(getpid()))).string();
  ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

TEST(BufferedFileStream, ReadsAndSeeksAsTheWholeFileInMemory) {
  TempFile file;
  std::vector<uint8_t> bytes(300000);
  std::mt19937 rng(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  TOwned<TMemoryStream> whole(Create<TMemoryStream>());
  whole->LoadFromFile(file.path);
  TOwned<TBufferedFileStream> s(Create<TBufferedFileStream>(file.path, 4096));
  ASSERT_EQ(s->Size(), whole->Size());
  // Reads below, at and above the buffer's size; seeks inside the buffer,
  // back before it, past the end and from every origin.
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 4);
    if (op == 0) {
      const int64_t to = static_cast<int64_t>(rng() % (bytes.size() + 100));
      ASSERT_EQ(s->Seek(to, soBeginning), whole->Seek(to, soBeginning));
    } else if (op == 1) {
      const int64_t by = static_cast<int64_t>(rng() % 9000) - 4500;
      if (whole->Position() + by < 0) continue;
      ASSERT_EQ(s->Seek(by, soCurrent), whole->Seek(by, soCurrent));
    } else if (op == 2) {
      const int64_t back = static_cast<int64_t>(rng() % 5000);
      ASSERT_EQ(s->Seek(-back, soEnd), whole->Seek(-back, soEnd));
    } else {
      const int64_t n = static_cast<int64_t>(rng() % 3 == 0 ? rng() % 20000 : rng() % 64);
      std::vector<uint8_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      ASSERT_EQ(s->Read(a.data(), n), whole->Read(b.data(), n)) << "step " << step;
      ASSERT_EQ(a, b) << "step " << step;
    }
    ASSERT_EQ(s->Position(), whole->Position()) << "step " << step;
  }
  // A position before the start is refused and the stream stays where it was.
  const int64_t here = s->Position();
  EXPECT_EQ(s->Seek(-1, soBeginning), -1);
  EXPECT_EQ(s->Position(), here);
  // Read only.
  uint8_t b = 0;
  EXPECT_THROW(s->WriteBuffer(&b, 1), EWriteError);
  EXPECT_THROW(s->SetSize(0), EStreamError);
}

TEST(BufferedFileStream, OpensOnlyRegularFiles) {
  try {
    TBufferedFileStream s(fs::temp_directory_path().string());
    ADD_FAILURE() << "a folder opened";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
  EXPECT_THROW(TBufferedFileStream("/dev/zero"), EFOpenError);
}

// Bytes cut off by SetSize never come back: growing the stream again, with
// SetSize or by writing past its end, gives zeros, whether it is held in
// memory (a budget below and above the size that takes huge pages; the last
// write near the start, or far enough to move the bytes out of the stream's
// first buffer) or in its file.
TEST(SpillStream, BytesCutOffReadAsZerosWhenTheStreamGrowsAgain) {
  for (const int64_t budget : {int64_t{0}, int64_t{5000}, int64_t{200000}, int64_t{4} << 20}) {
    for (const int64_t far : {int64_t{80}, int64_t{100000}}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << ", last byte at " << far);
      TOwned<TSpillStream> s(Create<TSpillStream>(budget));
      const std::vector<uint8_t> ones(100, 0xAA);
      s->WriteBuffer(ones.data(), 100);
      s->SetSize(10);
      s->SetSize(50);
      s->Seek(far, soBeginning);
      const uint8_t last = 0x55;
      s->WriteBuffer(&last, 1);
      std::vector<uint8_t> expected(static_cast<size_t>(far + 1), 0);
      std::fill_n(expected.begin(), 10, 0xAA);
      expected.back() = 0x55;
      std::vector<uint8_t> all(expected.size());
      s->SetPosition(0);
      s->ReadBuffer(all.data(), far + 1);
      EXPECT_EQ(all, expected);
      EXPECT_EQ(s->Spilled(), budget < far + 1);
    }
  }
}

// Bytes written in pieces read back whole while the stream grows from its
// first small buffer into its budget's room (and, past the budget, into its
// file): nothing is lost where the bytes move.
TEST(SpillStream, BytesWrittenInPiecesReadBackWholeAsTheStreamGrows) {
  for (const int64_t budget : {int64_t{5000}, int64_t{200000}, int64_t{4} << 20}) {
    SCOPED_TRACE(budget);
    TOwned<TSpillStream> s(Create<TSpillStream>(budget));
    std::vector<uint8_t> expected;
    for (int piece = 0; piece < 150; ++piece) {
      std::vector<uint8_t> bytes(1000 + piece % 7);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + piece);
      s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> all(expected.size());
    s->SetPosition(0);
    s->ReadBuffer(all.data(), static_cast<int64_t>(all.size()));
    EXPECT_EQ(all, expected);
    EXPECT_EQ(s->Spilled(), budget < static_cast<int64_t>(expected.size()));
  }
}

// A temporary file that fills up (a 64 KiB tmpfs as the temporary folder;
// mounting needs root, as CI has) fails the stream: a write, or the read
// that comes before the bytes waiting for the file have gone. Nothing reads
// back as if it had been written.
TEST(SpillStream, ATemporaryFileThatFillsUpFailsTheStream) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path dir = fs::temp_directory_path() / ("zf_spill_full_" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + dir.string() + "' 2>/dev/null").c_str()) != 0) {
    fs::remove(dir);
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.c_str(), 1);
  struct Restore {
    const std::string& saved;
    bool had;
    const fs::path& dir;
    ~Restore() {
      if (had) setenv("TMPDIR", saved.c_str(), 1);
      else unsetenv("TMPDIR");
      if (std::system(("umount '" + dir.string() + "'").c_str()) != 0) {
      }
      std::error_code ec;
      fs::remove(dir, ec);
    }
  } restore{saved, old != nullptr, dir};

  for (const int64_t piece : {int64_t{1000}, int64_t{300000}}) {
    SCOPED_TRACE(piece);
    TOwned<TSpillStream> s(Create<TSpillStream>(4096));
    const std::vector<uint8_t> bytes(static_cast<size_t>(piece), 0x5A);
    bool failed = false;
    try {
      for (int64_t written = 0; written < 400000; written += piece) s->WriteBuffer(bytes.data(), piece);
      std::vector<uint8_t> all(static_cast<size_t>(s->Size()));
      s->SetPosition(0);
      s->ReadBuffer(all.data(), s->Size());
    } catch (const EStreamError&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
  }
}

// Writes, overwrites, reads and size changes in any order, before and after
// the stream has moved to its file, give what a memory stream gives.
TEST(SpillStream, MixedReadsAndWritesAcrossTheSpillMatchMemory) {
  std::mt19937 rng(11);
  for (const int64_t budget : {int64_t{0}, int64_t{5000}, int64_t{200000}}) {
    TOwned<TSpillStream> s(Create<TSpillStream>(budget));
    TOwned<TMemoryStream> m(Create<TMemoryStream>());
    for (int step = 0; step < 4000; ++step) {
      const int op = static_cast<int>(rng() % 6);
      if (op <= 1) {
        // Mostly appends, sometimes over bytes already written.
        const int64_t n = static_cast<int64_t>(rng() % 3 == 0 ? rng() % 70000 : rng() % 300);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(s->Write(bytes.data(), n), m->Write(bytes.data(), n)) << "step " << step;
      } else if (op == 2) {
        const int64_t to = static_cast<int64_t>(rng() % static_cast<uint64_t>(m->Size() + 1));
        ASSERT_EQ(s->Seek(to, soBeginning), m->Seek(to, soBeginning));
      } else if (op == 3) {
        ASSERT_EQ(s->Seek(0, soEnd), m->Seek(0, soEnd));
      } else if (op == 4) {
        const int64_t n = static_cast<int64_t>(rng() % 3 == 0 ? rng() % 90000 : rng() % 100);
        std::vector<uint8_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        ASSERT_EQ(s->Read(a.data(), n), m->Read(b.data(), n)) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step;
      } else if (rng() % 8 == 0) {
        const int64_t size = static_cast<int64_t>(rng() % static_cast<uint64_t>(m->Size() + 1));
        s->SetSize(size);
        m->SetSize(size);
      }
      ASSERT_EQ(s->Position(), m->Position()) << "step " << step;
      ASSERT_EQ(s->Size(), m->Size()) << "step " << step;
    }
    std::vector<uint8_t> all(static_cast<size_t>(m->Size()));
    s->SetPosition(0);
    s->ReadBuffer(all.data(), m->Size());
    EXPECT_EQ(all, m->Bytes()) << "budget " << budget;
    if (budget <= 5000) {
      EXPECT_TRUE(s->Spilled()) << "budget " << budget;
    }
  }
}
