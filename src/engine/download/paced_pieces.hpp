#pragma once
// A body's pieces cut to what a speed limit lets pass in a moment. A piece
// may hold what libcurl gathered while its reader waited (up to 192 KiB):
// taken from a 16 KB/s limiter whole, it would pass 12 s later in one lump,
// so the bytes done (and every rate shown from them) would stand still and
// then jump. Cut to a quarter of a second's worth, the bytes are counted as
// the limit lets them through.
//
// Threads: one reader per instance.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/body_source.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/limiter.hpp"

namespace tov::download {

// The most bytes one piece may carry under limits of `own` and `shared`
// bytes a second (0: none); no bound when neither limits.
std::size_t paced_piece_size(std::uint64_t own, std::uint64_t shared);

class PacedPieces {
public:
  // The limiters are read at every piece: a limit changed meanwhile changes
  // the next cut. `shared` may be null.
  PacedPieces(const limiter::Limiter& own, const limiter::Limiter* shared) : own_(own), shared_(shared) {}

  // The next piece of `body`: the rest of the one it gave last, or its next
  // one, cut to the limits; none at its end.
  Task<std::expected<std::optional<Bytes>, EngineError>> next(BodySource& body, CancelToken token);

private:
  const limiter::Limiter& own_;
  const limiter::Limiter* shared_;
  Bytes held_;
  std::size_t at_ = 0; // the first byte of held_ not handed out
};

} // namespace tov::download
