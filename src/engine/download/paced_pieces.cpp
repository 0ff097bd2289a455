/*
 * Hands out a body's chunks in slices sized afresh at each call: next keeps one chunk in held_ and
 * asks the body for another only once at_ has reached its end.
 */
#include "engine/download/paced_pieces.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace tov::download {

namespace {

// A piece need not be smaller than this even at the lowest limit: the
// limiter's floor of 1 KB/s then passes one a second.
constexpr std::size_t k_smallest_piece = 1024;

} // namespace

std::size_t paced_piece_size(std::uint64_t own, std::uint64_t shared) {
  std::uint64_t rate = 0;
  for (std::uint64_t limit : {own, shared})
    if (limit != 0)
      rate = rate == 0 ? limit : std::min(rate, limit);
  if (rate == 0)
    return std::numeric_limits<std::size_t>::max();
  // Limits of 16384 and 8192 give 8192 / 4 = 2048; a lone limit of 2000 gives 500, raised to 1024.
  return static_cast<std::size_t>(std::max<std::uint64_t>(rate / 4, k_smallest_piece));
}

Task<std::expected<std::optional<Bytes>, EngineError>> PacedPieces::next(BodySource& body,
                                                                         CancelToken token) {
  // Also holds after a chunk was moved out whole: held_ is then empty and at_ still 0.
  if (at_ >= held_.size()) {
    auto piece = co_await body.next_chunk(token);
    if (!piece || !*piece)
      co_return std::move(piece);
    held_ = std::move(**piece);
    at_ = 0;
  }
  const std::size_t most = paced_piece_size(own_.rate(), shared_ ? shared_->rate() : 0);
  // Once at_ is past 0, moving held_ out whole would repeat bytes already given.
  if (at_ == 0 && held_.size() <= most) {
    co_return std::optional<Bytes>(std::exchange(held_, Bytes{}));
  }
  // With most at 2048, a 5000-byte chunk goes out as 2048, 2048 and 904.
  const std::size_t n = std::min(most, held_.size() - at_);
  Bytes cut;
  cut.reserve(n);
  append_bytes(cut, std::span<const std::uint8_t>(held_).subspan(at_, n));
  at_ += n;
  co_return std::optional<Bytes>(std::move(cut));
}

} // namespace tov::download
