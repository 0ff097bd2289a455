#pragma once
// What the connection worker and range reader tests share: a transfer
// context over a fresh part file for a real HTTP client, the content a test
// server serves, and a scripted answer to ranged requests for the recording
// server.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/part_file.hpp"
#include "engine/planner.hpp"
#include "engine/runner.hpp"
#include "engine/state.hpp"
#include "platform/files.hpp"
#include "support/recording_server.hpp"
#include "transfer_support.hpp"

namespace tov::test {

inline std::string content_text(std::uint64_t size) {
  auto bytes = content(0, size);
  return std::string(bytes.begin(), bytes.end());
}

// A context for a download of `size` bytes from `address` into `target`'s
// part file, its planner cut no finer than `min_split`.
inline std::shared_ptr<download::TransferContext>
worker_context(const std::filesystem::path& target, const std::string& address, std::uint64_t size,
               std::optional<http::Client> client, CancelToken job_token, std::uint64_t min_split = 12'288) {
  auto settings = download::default_settings();
  settings.save_check_interval = std::chrono::milliseconds(50);
  settings.retry_base = std::chrono::milliseconds(1);
  auto url = url::Url::parse(address).value();
  auto shared = std::make_shared<download::JobShared>(url);
  shared->planner = planner::new_planner(size, min_split);
  auto part = download::part_path(target);
  auto fd = platform::open_part(platform::FileCalls::system(), part, platform::Create::new_only).value();
  auto file = std::make_shared<download::PartFileHandle>(std::move(fd), part);
  auto context = std::make_shared<download::TransferContext>(std::move(settings), std::move(file),
                                                             std::move(shared), job_token.child(), size,
                                                             download::FinalRequest{{}, url, nullptr, 0});
  context->client = std::move(client);
  return context;
}

inline state::ResumeState state_for(const std::filesystem::path& target, const std::string& address,
                                    std::uint64_t size) {
  auto url = url::Url::parse(address).value();
  return state::ResumeState{.url = url,
                            .final_url = url,
                            .dest = target,
                            .size = size,
                            .validators = {},
                            .segments = {},
                            .content_type = std::nullopt,
                            .checksum = std::nullopt};
}

// The range a request asks for ("Range: bytes=A-B"), the end clamped to the
// content; none without one.
inline std::optional<std::pair<std::uint64_t, std::uint64_t>> asked_range(const std::string& request,
                                                                          std::uint64_t size) {
  auto at = request.find("\r\nRange: bytes=");
  if (at == std::string::npos)
    return std::nullopt;
  at += 15;
  std::uint64_t first = 0;
  std::uint64_t last = size - 1;
  auto dash = request.find('-', at);
  std::from_chars(request.data() + at, request.data() + dash, first);
  auto line_end = request.find("\r\n", dash);
  if (line_end > dash + 1)
    std::from_chars(request.data() + dash + 1, request.data() + line_end, last);
  return std::pair{first, std::min(last, size - 1)};
}

// Answers a ranged request with 206 and those bytes of `body` (the whole
// body with 200 without a Range); `headers` go along; `late` shifts the
// range the answer claims and sends. Bytes go in pieces of `piece`.
inline void answer_range(RecordingServer::Exchange& exchange, const std::string& body,
                         const std::string& headers = {}, std::uint64_t late = 0,
                         std::size_t piece = 1 << 20) {
  const std::uint64_t size = body.size();
  auto range = asked_range(exchange.request, size);
  std::string head;
  std::string_view part = body;
  if (range) {
    const std::uint64_t first = range->first + late;
    part = std::string_view(body).substr(first, range->second - first + 1);
    head = fmt::format("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes {}-{}/{}\r\n", first,
                       range->second, size);
  } else {
    head = "HTTP/1.1 200 OK\r\n";
  }
  head += fmt::format("Content-Length: {}\r\n{}\r\n", part.size(), headers);
  if (!exchange.send(head))
    return;
  while (!part.empty()) {
    auto n = std::min(piece, part.size());
    if (!exchange.send(part.substr(0, n)))
      return;
    part.remove_prefix(n);
    if (!part.empty() && piece < (1u << 20))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

} // namespace tov::test
