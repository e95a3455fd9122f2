// Writes an enhanced metafile of LINES straight lines (a zigzag over a
// square picture of 1000 pixels at 96 per inch): 16 bytes a line, the kind
// of file that costs a metafile reader time and memory by its number of
// records, not its size. With POINTS, each of the LINES records is a
// polyline of that many points instead: few records that take the reader
// long to convert.
//
//   make_line_emf OUTPUT.emf LINES [POINTS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Put(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.emf LINES [POINTS]\n", argv[0]);
    return 2;
  }
  const long lines = std::strtol(argv[2], nullptr, 10);
  const long points = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (lines < 1 || lines > 100000000 || points < 0 || points > 100000) return 2;
  constexpr uint32_t kSide = 1000;                // pixels of the reference device
  constexpr uint32_t kSideMm = 265;               // the same in millimetres (96 per inch)
  constexpr uint32_t kFrame = kSideMm * 100 - 1;  // 0.01 mm, inclusive
  std::vector<uint8_t> out;
  // Header record: type, size, bounds (pixels), frame (0.01 mm), signature,
  // version, file size, record count, handles + reserved, description
  // (none), palette entries, device size in pixels and in millimetres.
  for (uint32_t v : {1u, 88u, 0u, 0u, kSide - 1, kSide - 1, 0u, 0u, kFrame, kFrame, 0x464D4520u, 0x10000u, 0u,
                     0u, 1u, 0u, 0u, 0u, kSide, kSide, kSideMm, kSideMm})
    Put(out, v);
  Put(out, 27), Put(out, 16), Put(out, 0), Put(out, 0);  // EMR_MOVETOEX
  for (long i = 0; i < lines; ++i) {
    if (points > 0) {
      // EMR_POLYLINE16: bounds, count, then 16-bit points.
      Put(out, 87), Put(out, static_cast<uint32_t>(28 + 4 * points));
      Put(out, 0), Put(out, 0), Put(out, kSide - 1), Put(out, kSide - 1), Put(out, static_cast<uint32_t>(points));
      for (long p = 0; p < points; ++p)
        Put(out, static_cast<uint32_t>((p * 7 + i) % kSide) | static_cast<uint32_t>((p * 13 + i) % kSide) << 16);
      continue;
    }
    // EMR_LINETO: across the picture and a little down each time.
    Put(out, 54), Put(out, 16);
    Put(out, i % 2 ? 0 : kSide - 1);
    Put(out, static_cast<uint32_t>(i % kSide));
  }
  Put(out, 14), Put(out, 20), Put(out, 0), Put(out, 16), Put(out, 20);  // EMR_EOF
  const uint32_t size = static_cast<uint32_t>(out.size()), records = static_cast<uint32_t>(lines + 3);
  for (int i = 0; i < 4; ++i) {
    out[48 + i] = static_cast<uint8_t>(size >> (8 * i));
    out[52 + i] = static_cast<uint8_t>(records >> (8 * i));
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
