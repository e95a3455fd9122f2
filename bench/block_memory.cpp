// Peak memory of reading one compressed block of a project file, as the
// project reader does for each component: a few hundred kilobytes of packed
// zeros that unpack to 64 MiB, to just under the 256 MiB cap, and to 1 GiB
// (a decompression bomb, refused at the cap). Each size runs in a child
// process of its own, so that its peak resident size is its own; the figure
// to watch is the peak above the child's start, which should stay near the
// unpacked size (at most the cap), not half again over it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/process_memory.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/lzw_codec.h"
#include "runtime/model/stream_helper.h"
#include "runtime/units.h"

namespace {

using namespace zefa;
using bench::PeakKiB;

// The block as it stands in a project file: method 2, the packed length,
// the packed bytes of Unpacked zeros (made on the fly, never held whole).
void WriteBlock(TMemoryStream& File, int64_t Unpacked) {
  auto packed = MakeOwned<TMemoryStream>();
  int64_t left = Unpacked;
  Compress(
      8, 13,
      [&](uint8_t* buf, int32_t count) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, left));
        std::memset(buf, 0, static_cast<size_t>(n));
        left -= n;
        return n;
      },
      [&](const uint8_t* buf, int32_t count) { packed->WriteBuffer(buf, count); });
  const uint8_t method = 2;
  File.WriteBuffer(&method, 1);
  const auto length = static_cast<uint32_t>(packed->Size());
  const uint8_t le[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  File.WriteBuffer(le, 4);
  File.WriteBuffer(packed->Memory(), packed->Size());
  File.SetPosition(0);
}

void Measure(int64_t Unpacked) {
  auto file = MakeOwned<TMemoryStream>();
  WriteBlock(*file, Unpacked);
  const long before = PeakKiB();
  const char* outcome = "read";
  int64_t held = 0;
  {
    TStreamHelper helper(file.get());
    try {
      helper.StartReadBlock();
      held = helper.Stream()->Size();
      helper.FinishReadBlock();
    } catch (const Exception&) {
      outcome = "refused at the cap";
    }
  }
  const long after = PeakKiB();
  std::printf("%8.0f MiB unpacked  %7.1f KiB packed  %-18s  peak %7.1f MiB  (+%6.1f MiB over the start, %6.1f MiB held)\n",
              static_cast<double>(Unpacked) / (1 << 20), static_cast<double>(file->Size()) / 1024, outcome,
              static_cast<double>(after) / 1024, static_cast<double>(after - before) / 1024,
              static_cast<double>(held) / (1 << 20));
}

}  // namespace

int main() {
  std::printf("Block read, cap %lld MiB\n", static_cast<long long>(zefa::kLZWDefaultMaxOutput >> 20));
  for (const int64_t size : {int64_t{64} << 20, zefa::kLZWDefaultMaxOutput - (int64_t{1} << 20), int64_t{1} << 30}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      zefa::InitializeUnits();
      Measure(size);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%lld bytes: the measuring process failed\n", static_cast<long long>(size));
      return 1;
    }
  }
  return 0;
}
