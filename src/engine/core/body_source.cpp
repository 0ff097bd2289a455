/*
 * Copies received pieces into roomy buffers and gives BodySource its default ending, which reads
 * the rest of the body and drops it.
 */
#include "engine/core/body_source.hpp"

#include <algorithm>

namespace tov::download {

Bytes piece_with_room(std::span<const std::uint8_t> bytes) {
  Bytes piece;
  piece.reserve(std::max(bytes.size(), k_segment_room));
  append_bytes(piece, bytes);
  return piece;
}

Task<void> BodySource::finish(CancelToken token) {
  for (;;) {
    auto piece = co_await next_chunk(token);
    if (!piece || !*piece || token.stopped())
      co_return;
  }
}

} // namespace tov::download
