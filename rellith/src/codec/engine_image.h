#pragma once
// The engine's own headed image format: a 36-byte text header
// ("]!!)" depth "b" T|U "(" then width, height, left, top, right, bottom and
// subsample as 4-digit decimals) followed by a plain or coded body. Coded
// bodies are a nibble delta code at depth 8 and run lengths at depth 1.
#include <cstddef>
#include <cstdint>

#include "codec/bytes.h"

namespace rellith::codec {

inline constexpr std::size_t kEngineHeaderSize = 36;

struct EngineImageInfo {
    bool coded = true;
    int width = 0;
    int height = 0;
    int depth = 8;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int subsample = 1;
};

// Coded body of width x height pixels (no header). Fails on a size outside
// 1..2048, a pixel count other than width x height, a depth other than 1
// or 8, or a depth-1 image whose first run is a single light pixel (which
// the run-length code cannot tell from its dark-first marker).
bool packEngineImage(ByteView pixels, int width, int height, int depth, int threshold,
                     ByteBuffer& out);

// Decodes a coded body from byte start; true only when exactly
// width x height pixels result.
bool unpackEngineImage(ByteView data, std::size_t start, int width, int height, int depth,
                       ByteBuffer& out);

// Header and body. The window numbers must fit their 4-digit fields
// (-999..9999).
bool buildEngineImage(ByteView pixels, bool coded, int width, int height, int depth, int threshold,
                      int left, int top, int right, int bottom, int subsample, ByteBuffer& out);

// Decodes a headed image, or a coded body without a header using the
// width, height and depth already in info. On success info holds what the
// header said.
bool parseEngineImage(ByteView data, ByteBuffer& pixels, EngineImageInfo& info);

// "%04d%04d" of width and height in front of a coded depth-8 body.
bool packEngineImageSized(ByteView pixels, int width, int height, ByteBuffer& out);

}  // namespace rellith::codec
