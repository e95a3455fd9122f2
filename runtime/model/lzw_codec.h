// The block codec of the project files: LZW with variable code width.
//
// Stream layout: codes of 9 up to MaxBits bits, packed most significant bit
// first, the last byte completed with zero bits. With 8-bit symbols codes
// 0-255 are the bytes, 256 clears the dictionary, 257 ends the stream and new
// strings take codes from 258 up. Both sides widen one code apart (the
// encoder when it assigns the code equal to the capacity, the decoder when it
// assigns capacity - 1), so the code width changes exactly where the other
// side expects it; at MaxBits the encoder clears after assigning the last
// code of the table.
//
// Each call keeps its own tables, so calls may run on several threads.
#pragma once
#include <cstdint>
#include <functional>

namespace zefa {

// Places up to Count bytes in Buffer and answers how many (0 at the end).
using TLZWReadProc = std::function<int32_t(uint8_t* Buffer, int32_t Count)>;
// Takes Count bytes.
using TLZWWriteProc = std::function<void(const uint8_t* Buffer, int32_t Count)>;

// Input is asked for 1024 bytes at a time; output is handed over in pieces
// of at most 1024 bytes.
constexpr int32_t kLZWPieceSize = 1024;

// Decompression stops with an error once its output would pass this.
constexpr int64_t kLZWDefaultMaxOutput = int64_t{256} << 20;

// SymbolBits 1..8, MaxBits from the start width (SymbolBits + 1, at least 3)
// to 13; the project files use 8 and 13. An input byte that does not fit in
// SymbolBits bits raises EZefaException.
void Compress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc);

// Raises EZefaException for a damaged stream: a first code after a clear that
// is not a symbol, a code beyond the next one to be assigned, a stream that
// runs out before its end code, output beyond MaxOutput, and the fixed
// "Hash Table overflow." when the table would take its last code.
void Decompress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc,
                int64_t MaxOutput = kLZWDefaultMaxOutput);

}  // namespace zefa
