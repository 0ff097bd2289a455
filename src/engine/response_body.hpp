#pragma once
// An HTTP answer's body as the single-stream writer reads it.
//
// Threads: owned by the one task that writes the stream.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>

#include "engine/http.hpp"
#include "engine/writer.hpp"

namespace tov::download {

class ResponseBody final : public BodySource {
public:
  explicit ResponseBody(std::shared_ptr<http::Response> answer) : answer_(std::move(answer)) {}

  // The client's failures become engine errors (a stop: Cancelled).
  Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) override;
  std::optional<std::uint64_t> expected_size() const override;

private:
  std::shared_ptr<http::Response> answer_;
};

} // namespace tov::download
