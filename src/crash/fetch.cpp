/*
 * Downloads one address into a string with a blocking libcurl transfer. fetch_bytes sets up the
 * handle and runs it; during the run libcurl calls collect with the pieces of the body and, if the
 * request has a progress function, on_progress.
 */
#include "crash/fetch.hpp"

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

namespace tov::crash {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes a count other than the one it passed as a write error and stops the transfer.
  return size * count;
}

int on_progress(void* hook, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<const FetchRequest*>(hook);
  // libcurl reports a total of 0 while the size is unknown, which becomes none here. Returning
  // anything but 0 below would abort the transfer.
  progress.progress(static_cast<std::uint64_t>(done),
                    total > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
  return 0;
}

} // namespace

Result<std::string> fetch_bytes(const FetchRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl)
    return std::unexpected(Error("the download could not start"));
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    auto line = fmt::format("{}: {}", name, value);
    // The append returns the list's head, which replaces the released pointer. libcurl does not
    // copy the list, so it must live until the transfer ends.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, request.address.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  // Without this the page of a 404 answer would come back as a successful body.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (request.progress) {
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &request);
    // Progress calls are off by default, so setting the function alone would do nothing.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  }
  if (CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK)
    return std::unexpected(
        Error(fmt::format("{}: {}", request.address, error[0] ? error : curl_easy_strerror(code))));
  return body;
}

} // namespace tov::crash
