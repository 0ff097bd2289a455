/*
 * Gathers the opening bytes of an answer's body chunk by chunk, and tells from the announced
 * length alone when a page exceeds that limit.
 */
#include "engine/download/site_page.hpp"

#include "engine/download/http_failure.hpp"

namespace tov::download {

Task<std::expected<std::string, EngineError>> read_page(http::Response& answer, CancelToken cancel) {
  std::string page;
  while (page.size() < k_page_limit) {
    auto piece = co_await answer.next_chunk(cancel);
    // Tested before the piece itself, so a read that fails because of a stop still comes back as
    // Cancelled.
    if (cancel.stopped())
      co_return std::unexpected(EngineError::Cancelled{});
    if (!piece)
      co_return std::unexpected(classify_http_error(piece.error()));
    if (!*piece)
      break;
    const auto& bytes = **piece;
    // Cuts the last piece to fit: with 262,000 bytes held, at most 144 more are taken.
    std::size_t take = std::min(bytes.size(), k_page_limit - page.size());
    page.append(reinterpret_cast<const char*>(bytes.data()), take);
  }
  co_return page;
}

bool page_too_long(const http::Response& answer) {
  auto exact = answer.size_hint().exact();
  return exact && *exact > k_page_limit;
}

} // namespace tov::download
