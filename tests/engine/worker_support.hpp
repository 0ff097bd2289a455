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

#include "engine/download/http_source.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"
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
  shared->plan() = planner::new_planner(size, min_split);
  auto part = download::part_path(target);
  auto fd = platform::open_part(platform::FileCalls::system(), part, platform::Create::new_only).value();
  auto file = std::make_shared<download::PartFileHandle>(std::move(fd), part);
  auto context = std::make_shared<download::TransferContext>(std::move(settings), std::move(file),
                                                             std::move(shared), job_token.child(), size,
                                                             download::FinalRequest{{}, url, nullptr, 0});
  if (client)
    context->source = std::make_shared<download::HttpSource>(std::move(*client), nullptr, std::nullopt);
  else
    context->source = std::make_shared<SourceOfNothing>();
  return context;
}

inline state::ResumeState state_for(const std::filesystem::path& target, const std::string& address,
                                    std::uint64_t size) {
  state::ResumeState state = first_state(target, size);
  state.url = url::Url::parse(address).value();
  state.final_url = state.url;
  return state;
}

} // namespace tov::test
