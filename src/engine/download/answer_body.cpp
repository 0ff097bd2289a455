#include "engine/download/answer_body.hpp"

#include <cstdint>

#include "engine/download/http_failure.hpp"

namespace tov::download {

Task<std::expected<std::optional<Bytes>, EngineError>> AnswerBody::next_chunk(CancelToken token) {
  auto piece = co_await answer_->next_chunk(token);
  if (token.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  if (!piece)
    co_return std::unexpected(classify_http_error(piece.error()));
  if (!*piece)
    co_return std::optional<Bytes>{};
  http::Bytes& got = **piece;
  // Handed on as it came when it has room enough for a worker to keep
  // gathering in it (the transfer's pieces have), else copied into that room.
  if (got.capacity() >= k_segment_room)
    co_return std::optional<Bytes>(std::move(got));
  co_return std::optional<Bytes>(piece_with_room(got));
}

std::optional<std::uint64_t> AnswerBody::expected_size() const {
  return answer_->size_hint().exact();
}

Task<void> AnswerBody::finish(CancelToken token) {
  (void)co_await answer_->read_to_end(token);
}

} // namespace tov::download
