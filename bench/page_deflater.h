#pragma once
// A compression hook for the PDF renderer as a host should write one: one
// zlib stream set up once and reset for each page, its buffers kept. The
// bytes are those compress2 gives at the same level; compress2 would set up
// and free the stream's quarter of a megabyte on every page.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/classes/streams.h"

namespace zefa::bench {

class PageDeflater {
 public:
  explicit PageDeflater(int Level = 6) {
    if (deflateInit(&z_, Level) != Z_OK) throw std::runtime_error("deflateInit failed");
  }
  ~PageDeflater() { deflateEnd(&z_); }
  PageDeflater(const PageDeflater&) = delete;
  PageDeflater& operator=(const PageDeflater&) = delete;

  void operator()(TStream* In, TStream* Out, std::string&) {
    in_.resize(static_cast<size_t>(In->Size() - In->Position()));
    if (!in_.empty()) In->ReadBuffer(in_.data(), static_cast<int64_t>(in_.size()));
    deflateReset(&z_);
    out_.resize(deflateBound(&z_, static_cast<uLong>(in_.size())));
    z_.next_in = in_.data();
    z_.avail_in = static_cast<uInt>(in_.size());
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    Out->WriteBuffer(out_.data(), static_cast<int64_t>(z_.total_out));
  }

 private:
  z_stream z_{};
  std::vector<uint8_t> in_, out_;
};

// The hook as a copyable function object sharing one deflater.
inline auto DeflateHook(int Level = 6) {
  auto d = std::make_shared<PageDeflater>(Level);
  return [d](TStream* In, TStream* Out, std::string& Method) { (*d)(In, Out, Method); };
}

}  // namespace zefa::bench
