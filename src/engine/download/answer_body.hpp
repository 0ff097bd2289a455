#pragma once
// Private to engine/download: only its own files include this header.
// An HTTP answer read as a BodySource: what a connection worker and the
// single-stream writer read a download's bytes from.
//
// Threads: belongs to one task at a time, like the answer it wraps.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>

#include "engine/download/writer.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

class AnswerBody final : public BodySource {
public:
  explicit AnswerBody(std::shared_ptr<http::Response> answer) : answer_(std::move(answer)) {}

  // Client failures become classify_http_error's kinds; Cancelled when
  // `token` stops first.
  Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) override;
  // The exact length from the answer's size hint.
  std::optional<std::uint64_t> expected_size() const override;
  Task<void> finish(CancelToken token) override;
  // The transfer receives into its own buffer while the reader is away.
  bool fills_ahead() const override { return true; }

  const http::Response& answer() const { return *answer_; }

private:
  std::shared_ptr<http::Response> answer_;
};

} // namespace tov::download
