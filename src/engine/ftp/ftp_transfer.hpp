#pragma once
// One download transfer on a logged-in session: the restart offset, the data
// connection in the session's mode, RETR, and the file's bytes as the
// engine's body source. open_segment is what the engine's FTP path and its
// connection workers call: a pooled session when one is fresh, else a new
// one.
//
// Threads: one task per transfer; different workers start transfers on
// different sessions at the same time. No lock is held across a wait.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/body_source.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_target.hpp"

namespace tov::ftp {

// A transfer's data is read in pieces of at most this many bytes: large
// enough that a fast stream costs few trips through the worker per byte,
// small enough that eight sessions' buffers and pieces stay a few MiB (at
// 512 KiB eight sessions held about 6 MiB more).
inline constexpr std::size_t k_read_buffer = 131'072;
// How long a closing transfer reads and drops what is still coming...
inline constexpr std::chrono::seconds k_drain_limit{1};
// ...when no more than this is left of the file. The drain lets the server
// finish the transfer, so that its session can serve the next one; a
// transfer stopped further from the end would only throw the rest of the
// file away at full speed for that second (eight sessions on a local vsftpd
// spent the last 0.8 s of 1 GiB on it, and 10% more traffic): it is cut, the
// server answers the cut (426), and the session serves the next segment.
inline constexpr std::uint64_t k_drain_most = 1'048'576;

// The bytes of one RETR as the engine reads them, with the session that owes
// its end-of-transfer reply.
class FtpTransfer final : public download::BodySource {
public:
  FtpTransfer(std::unique_ptr<Session> session, std::unique_ptr<DataStream> data,
              std::shared_ptr<FtpTarget> target, std::optional<std::uint64_t> expected);
  ~FtpTransfer() override;

  // Each read waits at most the target's reply time-out (Timeout after it).
  // When the server ends the data, its closing reply is read at once: any
  // reply but 2xx (426 after part of the file) is this transfer's error,
  // whether the size is known or not.
  Task<std::expected<std::optional<download::Bytes>, download::EngineError>>
  next_chunk(CancelToken token) override;
  std::optional<std::uint64_t> expected_size() const override { return expected_; }

  // Ends the transfer: the data connection is closed (when the rest of the
  // file is known to be small or not known at all, what still comes is read
  // and dropped for at most a second) and the end-of-transfer reply is
  // read within the reply time-out, unless the end of the data already
  // read it. A session whose reply confirms the transfer, or tells of the
  // cut we made, goes back to the pool (true); any other is closed.
  Task<bool> end_transfer(CancelToken token);
  // end_transfer for the connection worker, whichever way it goes.
  Task<void> finish(CancelToken token) override;
  // A data stream closed with its reply is finished wherever the reader stopped.
  bool finishes_early() const override { return true; }

private:
  // Reads the transfer's closing reply; a confirmed transfer's session goes
  // back to the pool, and so does one whose transfer we cut short and the
  // server answered with its 4xx (vsftpd and pyftpdlib say 426, and their
  // sessions then take the next command); any other is closed.
  Task<std::expected<void, download::EngineError>> closing_reply(CancelToken token, bool cut_by_us);

  std::unique_ptr<Session> session_;
  std::unique_ptr<DataStream> data_;
  std::shared_ptr<FtpTarget> target_;
  std::optional<std::uint64_t> expected_;
  std::uint64_t received_ = 0;
  // The piece being read; handed on whole.
  download::Bytes buffer_;
  bool pooled_ = false;
};

// REST (for an offset other than 0) and RETR of `path` on the session, with
// the data connection prepared as its mode says; no time limit of its own.
Task<std::expected<std::unique_ptr<DataStream>, download::EngineError>>
open_retr(Session& session, std::string path, std::uint64_t offset);

// open_retr within `timeout` (Timeout with an empty cause after it; the
// session is then broken).
Task<std::expected<std::unique_ptr<DataStream>, download::EngineError>>
start_transfer(Session& session, std::string path, std::uint64_t offset, std::chrono::nanoseconds timeout,
               CancelToken cancel);

// A transfer of the target's file from `start`: the job's first transfer when
// it waits for offset 0, else on the most recent fresh pooled session, else
// on a new one. A pooled session whose start fails with a reply of 500 or
// above ends there with that reply; any other failure on it is tried once
// more on a new session. The expected length is size - start when the size
// is known.
Task<std::expected<std::unique_ptr<FtpTransfer>, download::EngineError>>
open_segment(std::optional<std::uint64_t> size, std::shared_ptr<FtpTarget> target, std::uint64_t start,
             CancelToken cancel);

} // namespace tov::ftp
