// A PNG stream seen as its chunks, for tests that damage a stream at a chosen place: big-endian
// fields, where each chunk lies, and a chunk's CRC made to match its bytes again.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stripband::testing {

inline uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void PutBe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

struct ChunkSpan {
  size_t start;  // the length field
  size_t end;    // one past the CRC
};

// The chunks after the signature, up to the first that would run past the end.
inline std::vector<ChunkSpan> Chunks(const std::vector<uint8_t>& png) {
  std::vector<ChunkSpan> chunks;
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at])) {
    if (Be32(&png[at]) > png.size() - at - 12) break;
    chunks.push_back({at, at + 12 + Be32(&png[at])});
  }
  return chunks;
}

// Where the chunk of `type` starts (its length field), counting from `occurrence` 0; 0 when
// there is none.
inline size_t FindChunk(const std::vector<uint8_t>& png, const char* type, int occurrence = 0) {
  for (const ChunkSpan& chunk : Chunks(png)) {
    if (std::memcmp(&png[chunk.start + 4], type, 4) == 0 && occurrence-- == 0) return chunk.start;
  }
  return 0;
}

// Rewrites the CRC of the chunk that starts at `chunk` to match its type and data.
inline void RepairCrc(std::vector<uint8_t>& png, size_t chunk) {
  uint32_t length = Be32(&png[chunk]);
  PutBe32(&png[chunk + 8 + length], static_cast<uint32_t>(crc32(0, &png[chunk + 4], length + 4)));
}

// Rewrites the CRC of the chunk whose type or data holds `position`, if any.
inline void RepairCrcAround(std::vector<uint8_t>& png, size_t position) {
  for (const ChunkSpan& chunk : Chunks(png)) {
    if (position >= chunk.start + 4 && position < chunk.end - 4) RepairCrc(png, chunk.start);
  }
}

}  // namespace stripband::testing
