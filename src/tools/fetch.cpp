/*
 * Small requests run through make_client and get_bytes, which hold whole bodies in memory.
 * fetch_signed_list builds on them and hands a list on only after its signature has passed;
 * list_names_release can then tie that list to a release tag, and asset_url turns a file name into
 * an address. download_checked stands apart: it runs a job of the download engine instead of using
 * that client, polls it to its end and maps the outcome to success or an InstallError.
 */
#include "tools/fetch.hpp"

#include <cctype>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/wait.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/download.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "engine/net/net_client.hpp"
#include "platform/small_file.hpp"
#include "tools/client_config.hpp"

namespace tov::tools {
namespace fs = std::filesystem;

namespace {

constexpr auto k_poll_interval = std::chrono::milliseconds(150);

// The cast matters: a negative char, as in UTF-8 text, is undefined input for std::isalnum.
// digit() does the same for std::isdigit.
bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Tries each place where the word occurs until one has a boundary on both sides. The search
// resumes one character further, so a rejected place does not hide a later good one. A dot belongs
// to the word only when a digit lies beyond it; a hyphen or a slash is a boundary.
bool stands_alone(std::string_view text, std::string_view word) {
  if (word.empty())
    return false;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    // "2024.08.06" is no word of "12024.08.06" or "2024.08.061", nor of
    // "2024.08.06.1", but is one of "yt-dlp-2024.08.06.tar.gz".
    const bool open =
        at == 0 || (!word_char(text[at - 1]) && !(text[at - 1] == '.' && at >= 2 && digit(text[at - 2])));
    const bool close =
        end == text.size() ||
        (!word_char(text[end]) && !(text[end] == '.' && end + 1 < text.size() && digit(text[end + 1])));
    if (open && close)
      return true;
  }
  return false;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

} // namespace

std::expected<http::Client, InstallError> make_client(const download::EngineSettings& settings,
                                                      std::string_view address) {
  // Checked first, because the context is dereferenced below for both the resolver options and the
  // multi handle.
  if (!settings.context)
    return std::unexpected(InstallError::http("no engine context for the program's own requests"));
  auto built =
      net::client_builder_for(settings.dns, settings.adapter, address, settings.context->resolver_options());
  if (!built)
    return std::unexpected(InstallError::adapter_failure(built.error()));
  http::ClientSettings client = std::move(*built);
  client.user_agent = std::string(k_own_user_agent);
  for (const auto& root : settings.extra_roots) {
    http::Bytes der(root.size());
    std::memcpy(der.data(), root.data(), root.size());
    client.added_roots.push_back(std::move(der));
  }
  auto made = http::Client::create(std::move(client), settings.context->multi());
  if (!made)
    return std::unexpected(InstallError::http_failure(made.error()));
  return std::move(*made);
}

Task<std::expected<std::string, InstallError>> get_bytes(const http::Client& client, std::string address,
                                                         std::uint64_t limit) {
  auto parsed = url::Url::parse(address);
  if (!parsed)
    co_return std::unexpected(InstallError::bad_release(fmt::format("address {}", address)));
  http::Request request(std::move(*parsed));
  // Local and never stopped, so a caller cannot cancel the request through it. The same token
  // covers the headers and the body.
  CancelToken token;
  auto sent = co_await client.send(std::move(request), token);
  if (!sent)
    co_return std::unexpected(InstallError::http_failure(sent.error()));
  http::Response response = std::move(*sent);
  // Only 200 to 299 passes. A 304 or a 404 that arrives here becomes an error before its body is
  // read.
  if (response.status() < 200 || response.status() > 299)
    co_return std::unexpected(InstallError::http(fmt::format(
        "the server answered {}", download::status_text(static_cast<std::uint16_t>(response.status())))));
  auto body = co_await response.bytes(token, limit);
  if (!body)
    co_return std::unexpected(InstallError::http_failure(body.error()));
  co_return std::string(reinterpret_cast<const char*>(body->data()), body->size());
}

Task<std::expected<std::string, InstallError>> fetch_signed_list(const http::Client& client,
                                                                 std::string list_url,
                                                                 std::string signature_url,
                                                                 SignatureCheck check) {
  auto list = co_await get_bytes(client, std::move(list_url));
  if (!list)
    co_return std::unexpected(list.error());
  auto signature = co_await get_bytes(client, std::move(signature_url));
  if (!signature)
    co_return std::unexpected(signature.error());
  // The check must see the bytes as they arrived. Replacing invalid UTF-8 first could change them
  // and make a good signature fail, so sanitizing comes after it.
  if (!check(*list, *signature))
    co_return std::unexpected(InstallError::bad_signature());
  co_return utf8::sanitized(*list);
}

std::expected<std::string, InstallError> asset_url(const std::vector<Asset>& assets, std::string_view name) {
  for (const Asset& asset : assets)
    if (asset.name == name)
      return asset.browser_download_url;
  return std::unexpected(InstallError::missing(std::string(name)));
}

bool list_names_release(std::string_view list, std::string_view tag) {
  if (stands_alone(list, tag))
    return true;
  // Covers a tag "v1.4.0" whose list only says "tool-1.4.0.zip". The full tag is tried first,
  // since in "v1.4.0" the "v" is a word character and the bare number would not stand alone there.
  // A tag of nothing but "v" ends up empty, which never matches.
  while (tag.starts_with('v'))
    tag.remove_prefix(1);
  return stands_alone(list, tag);
}

Task<std::expected<void, InstallError>>
download_checked(download::EngineSettings settings, std::string address, fs::path target, Sha256 expected,
                 std::shared_ptr<DownloadProgress> progress, CancelToken stop) {
  auto parsed = url::Url::parse(address);
  if (!parsed)
    co_return std::unexpected(InstallError::bad_release(parsed.error().message()));
  if (!settings.context)
    co_return std::unexpected(InstallError::download("no engine context for the download"));
  const download::EngineContextRef context = settings.context;
  // Replaces any checksum the caller's settings carried. It is set before the job is made, so a
  // resumed and a fresh job both get it.
  settings.checksum =
      verify::Hash{verify::HashAlgo::sha256, std::vector<std::uint8_t>(expected.begin(), expected.end())};

  const fs::path state_file = state::state_path(target);
  std::optional<download::JobHandle> job;
  // A stored state counts only if it belongs to the same address, compared in serialized form. If
  // it is absent, belongs to another address or cannot be resumed, job stays empty and a fresh
  // download starts below.
  if (auto stored = state::read_resume_state(state_file);
      stored && stored->url.serialize() == parsed->serialize()) {
    auto resumed = download::resume_job(context, state_file, {}, settings);
    if (resumed)
      job = std::move(*resumed);
  }
  if (!job)
    job = download::start_to_file(context, *parsed, target, settings);

  // Publishes progress once per round, also for the final snapshot, because the stores come before
  // the test that leaves the loop. An unknown size is published as 0.
  for (;;) {
    auto snapshot = download::job_snapshot(*job->shared);
    if (progress) {
      progress->downloaded.store(snapshot->downloaded, std::memory_order_relaxed);
      progress->size.store(snapshot->size.value_or(0), std::memory_order_relaxed);
    }
    if (snapshot->status >= download::k_complete)
      break;
    // Stopping does not leave the loop: it asks the job to end, and polling goes on until the job
    // reports a final status. The sleep gets a fresh token, so it does not depend on the caller's
    // stop.
    if (stop.stopped())
      job->cancel.stop();
    (void)co_await sleep(k_poll_interval, CancelToken{});
  }
  const download::JobOutcome outcome = co_await download::wait_job(std::move(*job));
  bool mismatch = false;
  if (outcome) {
    // Hashes the finished file itself, so success rests on the bytes at the target as well as on
    // the engine's own check.
    auto digest = sha256_file(target);
    if (!digest)
      co_return std::unexpected(InstallError::io(digest.error().message()));
    mismatch = *digest != expected;
  } else if (outcome.error().is<download::EngineError::ChecksumMismatch>()) {
    mismatch = true;
  } else {
    // Other failures, a stop among them, leave the part file and the resume state alone, so that a
    // later call can continue from them.
    co_return std::unexpected(InstallError::download(outcome.error().message()));
  }
  // Both ways of finding a mismatch meet here. The resume state has to go along with the data, or
  // the next attempt could pick up the same wrong bytes.
  if (mismatch) {
    remove_quietly(target);
    remove_quietly(naming::part_path(target));
    remove_quietly(state_file);
    co_return std::unexpected(InstallError::bad_checksum());
  }
  co_return std::expected<void, InstallError>{};
}

} // namespace tov::tools
