#pragma once
// What every helper install and the program's own update download share:
// the HTTP client of the program's own requests, whole bodies, a checksum
// list with its signature, a release's asset addresses, and the download of
// one program file through the download engine, checked against its
// expected SHA-256.
//
// Threads: the tasks run on the runtime of the engine context in the
// settings; DownloadProgress may be read from any thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/http/http.hpp"
#include "tools/install_error.hpp"
#include "tools/release.hpp"

namespace tov::tools {

// Published by a checked download every 150 ms: bytes so far and the size
// (0 until the server told it).
struct DownloadProgress {
  std::atomic<std::uint64_t> downloaded{0};
  std::atomic<std::uint64_t> size{0};
};

// Signed bytes and a detached signature: whether the publisher signed them.
using SignatureCheck = std::function<bool(std::string_view signed_bytes, std::string_view signature)>;

// The client for the program's own requests to `address` (the first one of
// an install): the settings' DNS and adapter, the program's user agent. The
// settings must carry the engine context.
std::expected<http::Client, InstallError> make_client(const download::EngineSettings& settings,
                                                      std::string_view address);

// The whole body of a successful answer (at most `limit` bytes).
Task<std::expected<std::string, InstallError>> get_bytes(const http::Client& client, std::string address,
                                                         std::uint64_t limit = 16 << 20);

// The list, once its signature checks; invalid UTF-8 replaced.
Task<std::expected<std::string, InstallError>> fetch_signed_list(const http::Client& client,
                                                                 std::string list_url,
                                                                 std::string signature_url,
                                                                 SignatureCheck check);

// The address of the first asset of exactly that name, or Missing.
std::expected<std::string, InstallError> asset_url(const std::vector<Asset>& assets, std::string_view name);

// Whether the signed list names the release it came with: the tag stands in
// it as a word of its own (between characters that are not letters, digits,
// "." or "-"). A list replayed from an older release does not.
bool list_names_release(std::string_view list, std::string_view tag);

// Downloads `address` to `target` through the engine (resuming a download
// that an earlier attempt at the same address left) and checks its SHA-256.
// A mismatch removes the file, its part file and its resume state. Stopping
// `stop` stops the download (within 150 ms; its resume state stays).
Task<std::expected<void, InstallError>> download_checked(download::EngineSettings settings,
                                                         std::string address, std::filesystem::path target,
                                                         Sha256 expected,
                                                         std::shared_ptr<DownloadProgress> progress,
                                                         CancelToken stop = {});

} // namespace tov::tools
