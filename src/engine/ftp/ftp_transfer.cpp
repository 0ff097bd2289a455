#include "engine/ftp/ftp_transfer.hpp"

#include "base/co_try.hpp"
#include "base/wait.hpp"
#include "engine/ftp/ftp_control.hpp"
#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::ftp {

namespace {

using download::EngineError;
using download::NetKind;

EngineError transfer_wait_error(const WaitError& error) {
  if (error.kind() == WaitErrorKind::timed_out)
    return EngineError::Net{NetKind::timeout, {}};
  return EngineError::Cancelled{};
}

std::optional<std::uint64_t> expected_length(std::optional<std::uint64_t> size, std::uint64_t start) {
  if (!size)
    return std::nullopt;
  return *size > start ? *size - start : 0;
}

} // namespace

FtpTransfer::FtpTransfer(std::unique_ptr<Session> session, std::unique_ptr<DataStream> data,
                         std::shared_ptr<FtpTarget> target, std::optional<std::uint64_t> expected)
    : session_(std::move(session)), data_(std::move(data)), target_(std::move(target)), expected_(expected) {}

FtpTransfer::~FtpTransfer() = default;

Task<std::expected<std::optional<download::Bytes>, EngineError>> FtpTransfer::next_chunk(CancelToken token) {
  if (!data_)
    co_return std::nullopt;
  if (token.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  static_assert(k_read_buffer >= download::k_segment_room);
  buffer_.resize(k_read_buffer);
  DataStream* data = data_.get();
  std::span<char> into(reinterpret_cast<char*>(buffer_.data()), buffer_.size());
  // While the data flows, what has arrived is taken at once: the time-out
  // and its timer are only for a wait.
  std::optional<ClientResult<std::size_t>> got = data->read_ready(into);
  if (!got) {
    auto close = [data] { data->close(); };
    auto outcome = co_await with_timeout(data->read_some(into), target_->reply_timeout, token, close);
    if (!outcome)
      co_return std::unexpected(transfer_wait_error(outcome.error()));
    got = std::move(*outcome);
  }
  if (!*got)
    co_return std::unexpected(engine_error(got->error(), NetKind::lost));
  if (**got == 0) {
    // The server closed the data connection: whether that was the end of
    // the file or a transfer broken off (426 after half of it) only the
    // closing reply tells.
    data_.reset();
    CO_TRY(co_await closing_reply(token, false));
    co_return std::nullopt;
  }
  // The read buffer is the piece itself, with room for a whole segment
  // buffer: a worker whose buffer is empty takes it over, and no copy of it
  // stays here between reads.
  buffer_.resize(**got);
  received_ += **got;
  co_return std::optional<download::Bytes>(std::exchange(buffer_, download::Bytes{}));
}

Task<std::expected<void, EngineError>> FtpTransfer::closing_reply(CancelToken token, bool cut_by_us) {
  if (!session_ || !session_->transfer_pending())
    co_return std::unexpected(EngineError::Net{NetKind::lost, {}});
  Session* session = session_.get();
  auto abort = [session] { session->abort(); };
  auto reply = co_await with_timeout(session->finish_transfer(), target_->reply_timeout, token, abort);
  std::optional<EngineError> failed;
  if (!reply)
    failed = transfer_wait_error(reply.error());
  else if (!*reply)
    failed = engine_error(reply->error(), NetKind::lost);
  else if (const int kind = (*reply)->code / 100; kind != 2 && !(cut_by_us && kind == 4))
    failed = reply_error(**reply);
  if (failed) {
    session_.reset();
    co_return std::unexpected(std::move(*failed));
  }
  return_connection(*target_, std::move(session_));
  pooled_ = true;
  co_return std::expected<void, EngineError>{};
}

Task<bool> FtpTransfer::end_transfer(CancelToken token) {
  const bool cut_by_us = data_ != nullptr;
  if (data_) {
    if (expected_ && received_ + k_drain_most < *expected_) // far from the end
      data_->close();
    else
      co_await data_->close_draining(k_drain_limit);
    data_.reset();
  }
  // Closed by us before the end, the transfer's reply is a refusal (426) by
  // right: the session has answered for the transfer and serves the next.
  if (session_ && session_->transfer_pending())
    (void)co_await closing_reply(std::move(token), cut_by_us);
  co_return pooled_;
}

Task<void> FtpTransfer::finish(CancelToken token) {
  (void)co_await end_transfer(std::move(token));
}

Task<std::expected<std::unique_ptr<DataStream>, EngineError>> open_retr(Session& session, std::string path,
                                                                        std::uint64_t offset) {
  session.set_restart(offset);
  auto stream = co_await session.retr(std::move(path));
  if (!stream)
    co_return std::unexpected(engine_error(stream.error(), NetKind::lost));
  co_return std::move(*stream);
}

Task<std::expected<std::unique_ptr<DataStream>, EngineError>>
start_transfer(Session& session, std::string path, std::uint64_t offset, std::chrono::nanoseconds timeout,
               CancelToken cancel) {
  Session* raw = &session;
  auto abort = [raw] { raw->abort(); };
  auto outcome = co_await with_timeout(open_retr(session, std::move(path), offset), timeout, cancel, abort);
  if (!outcome)
    co_return std::unexpected(transfer_wait_error(outcome.error()));
  co_return std::move(*outcome);
}

namespace {

// start_transfer after the check that the server's file is still the one
// the download holds: the server may have replaced it since the session
// before, and a transfer of another version would mix two files in one.
Task<std::expected<std::unique_ptr<DataStream>, EngineError>>
start_known_transfer(Session& session, const FtpTarget& target, std::uint64_t offset, CancelToken cancel) {
  CO_TRY(co_await check_known_file(session, target.reply_timeout, target, cancel));
  co_return co_await start_transfer(session, target.path, offset, target.reply_timeout, cancel);
}

} // namespace

Task<std::expected<std::unique_ptr<FtpTransfer>, EngineError>> open_segment(std::optional<std::uint64_t> size,
                                                                            std::shared_ptr<FtpTarget> target,
                                                                            std::uint64_t start,
                                                                            CancelToken cancel) {
  if (cancel.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  if (start == 0) {
    if (auto first = target->first_transfer.take())
      co_return std::move(first);
  }
  const auto expected = expected_length(size, start);
  if (auto pooled = take_connection(*target)) {
    auto stream = co_await start_known_transfer(*pooled, *target, start, cancel);
    if (stream)
      co_return std::make_unique<FtpTransfer>(std::move(pooled), std::move(*stream), target, expected);
    const auto* reply = stream.error().get_if<EngineError::FtpReply>();
    if ((reply && reply->code >= 500) || stream.error().is<EngineError::Cancelled>() ||
        stream.error().is<EngineError::FileChanged>())
      co_return std::unexpected(std::move(stream).error());
    // Anything else may be the pooled session's own fault: a new one decides.
  }
  CO_TRY_ASSIGN(auto session, co_await open_control_connection(target, cancel));
  CO_TRY_ASSIGN(auto stream, co_await start_known_transfer(*session, *target, start, cancel));
  co_return std::make_unique<FtpTransfer>(std::move(session), std::move(stream), target, expected);
}

} // namespace tov::ftp
