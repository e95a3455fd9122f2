// Byte-level snapshots for what the writer never produces: crafted headers,
// page links and records, laid out as the file format stores them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace zefa::testing {

// The printer settings a header carries (version 2000 on).
struct SnapshotSettings {
  uint8_t Orientation = 1;
  uint16_t Bin = 0;
  uint8_t Collate = 0, Duplex = 0;
  uint16_t Copies = 1, Paper = 1, PaperWidth = 0, PaperLength = 0;
  std::string OutputFile;
};

struct SnapshotBuilder {
  using Settings = SnapshotSettings;

  std::string b;
  void Byte(uint8_t v) { b.push_back(static_cast<char>(v)); }
  void Word(uint16_t v) { Byte(v & 0xFF), Byte(v >> 8); }
  void Int(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(u >> (8 * i)));
  }
  void Float(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Int(static_cast<int32_t>(u));
  }
  void Str(const std::string& s) {
    Byte(static_cast<uint8_t>(s.size()));
    b += s;
  }
  void Header(uint16_t total, const Settings& s = Settings(), float width = 8.5f, float height = 11.0f) {
    Byte('Z');
    Word(2017);
    Str("Crafted");
    Word(total), Word(1), Word(total);
    for (float f : {width, height, 0.0f, 0.0f, 0.0f, 0.0f}) Float(f);
    Byte(s.Orientation);
    Word(s.Bin);
    Byte(s.Collate), Byte(s.Duplex);
    Word(s.Copies), Word(s.Paper), Word(s.PaperWidth), Word(s.PaperLength);
    Str(s.OutputFile);
  }
  // Returns the page record's position.
  int32_t Page(uint16_t no, int32_t prev = 0, int32_t next = 0, float width = 8.5f, float height = 11.0f) {
    const int32_t at = static_cast<int32_t>(b.size());
    Byte(80);
    Int(prev), Int(next);
    Word(no);
    Float(width), Float(height);
    return at;
  }
  void PatchInt(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void LeftText(float x, float y, const std::string& s) { Byte(24), Float(y), Str(s), Float(x); }
  // Pages 1..n, each with "page <n>" at one inch, linked both ways.
  void Pages(uint16_t n) {
    int32_t prev = 0;
    for (uint16_t p = 1; p <= n; ++p) {
      const int32_t at = Page(p, prev, 0);
      if (prev) PatchInt(static_cast<size_t>(prev) + 5, at);
      LeftText(1, 1, "page " + std::to_string(p));
      Byte(82);
      prev = at;
    }
  }
};

}  // namespace zefa::testing
