/*
 * Adapts an HTTP answer to BodySource, copying each piece into Bytes and turning the client's
 * failures into engine errors.
 */
#include "engine/response_body.hpp"

#include "engine/http_failure.hpp"

namespace tov::download {

Task<std::expected<std::optional<Bytes>, EngineError>> ResponseBody::next_chunk(CancelToken token) {
  auto piece = co_await answer_->next_chunk(token);
  if (!piece)
    co_return std::unexpected(classify_http_error(piece.error()));
  // An empty optional inside a success marks the end of the body, as distinct from an error.
  if (!*piece)
    co_return std::optional<Bytes>{};
  const auto* first = reinterpret_cast<const std::uint8_t*>((*piece)->data());
  co_return std::optional<Bytes>(Bytes(first, first + (*piece)->size()));
}

std::optional<std::uint64_t> ResponseBody::expected_size() const {
  return answer_->size_hint().exact();
}

} // namespace tov::download
