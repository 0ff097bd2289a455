#pragma once
// Where a stream's bytes come from, whatever carries them (an HTTP answer, an
// FTP data connection), and the buffers they arrive in.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::download {

using Bytes = ByteBuffer;

// A worker's buffer holds this much before it is written (jobs of few
// connections gather more: read_range.hpp). Each connection keeps at most
// three such pieces (one filling, one gathered, one being written; fewer
// where it writes a buffer before it takes the next piece: read_range.cpp):
// measured
// against 128 KiB buffers with 192 KiB pieces, 16 connections take 3.5 MiB
// less for about 2% more CPU; halving them again costs a fifth more CPU.
inline constexpr std::size_t k_segment_buffer = 98'304;
// The room a fresh buffer gets: a small piece that fills it needs no second
// allocation and copy, and a piece made with this room (or more) is taken
// over whole by a worker whose buffer is empty.
inline constexpr std::size_t k_segment_room = k_segment_buffer + 32'768;

// A received piece copied once, without zeroing the new buffer first, into
// that room (or its own size when larger): what a body source hands on.
Bytes piece_with_room(std::span<const std::uint8_t> bytes);

// Where a single stream's bytes come from: an HTTP answer or an FTP data
// stream, each behind its own adapter.
class BodySource {
public:
  virtual ~BodySource() = default;
  // The next piece; none at the end of the body; Cancelled when `token`
  // stops first.
  virtual Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) = 0;
  // The body's exact length when it is known.
  virtual std::optional<std::uint64_t> expected_size() const = 0;
  // Ends a transfer whose needed bytes have all arrived so that its
  // connection can serve the next one: by default the rest of the body is
  // read and dropped. Failures are of no interest here.
  virtual Task<void> finish(CancelToken token);
  // Whether the transfer is finished even when the reader stopped before the
  // end of what it asked for (a data stream that is closed with its reply,
  // unlike an HTTP answer whose unread rest would cost the connection).
  virtual bool finishes_early() const { return false; }
  // Whether the transfer goes on receiving into a buffer of its own while
  // the reader is away (an HTTP answer, up to its limit): a reader then
  // writes each buffer before it takes the next piece, so that a connection
  // holds one piece being written and one filling, not a third in between.
  // Otherwise (a data stream, read only when asked) the bytes wait in the
  // socket meanwhile.
  virtual bool fills_ahead() const { return false; }
};

} // namespace tov::download
