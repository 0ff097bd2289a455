#include "engine/doh_curl.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tov::dns {

namespace {

// A DNS message never exceeds this.
constexpr std::size_t k_max_answer = 65535;

struct Transfer {
  const DohRequest* request = nullptr;
  const std::atomic<bool>* stop = nullptr;
  Bytes body;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (transfer->body.size() + bytes > k_max_answer) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.insert(transfer->body.end(), data, data + bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop->load() ? 1 : 0;
}

int on_socket(void* user, curl_socket_t fd, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN)
    return CURL_SOCKOPT_OK;
  const DohRequest& request = *static_cast<Transfer*>(user)->request;
  return request.binding->tie(fd, request.address.address()) ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
}

// Trusts the added roots besides the system's.
CURLcode on_ssl_context(CURL*, void* ssl_context, void* user) {
  const DohRequest& request = *static_cast<Transfer*>(user)->request;
  if (!request.tls)
    return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  for (const Certificate& der : request.tls->added_roots()) {
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (certificate == nullptr)
      return CURLE_SSL_CERTPROBLEM;
    X509_STORE_add_cert(store, certificate); // a root already there is fine
    X509_free(certificate);
  }
  return CURLE_OK;
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::expected<Bytes, std::string> post_blocking(const DohRequest& request, const std::atomic<bool>& stop) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  if (auto allowed = request.binding->bind_for(request.address.address()); !allowed)
    return std::unexpected(allowed.error().text);
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy)
    return std::unexpected(std::string("libcurl could not be set up"));

  const bool host_is_ip = parse_ip(request.host).has_value();
  const bool host_is_v6 = host_is_ip && request.host.find(':') != std::string::npos;
  std::string authority = host_is_v6 ? "[" + request.host + "]" : request.host;
  std::string url = fmt::format("https://{}:{}{}", authority, request.address.port(), request.path);
  const auto& ip = request.address.address();
  std::string pinned = fmt::format("{}:{}:{}", request.host, request.address.port(),
                                   ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string());
  std::unique_ptr<curl_slist, ListFree> resolve;
  if (!host_is_ip)
    resolve.reset(curl_slist_append(nullptr, pinned.c_str()));
  std::unique_ptr<curl_slist, ListFree> headers(
      curl_slist_append(nullptr, "Content-Type: application/dns-message"));
  headers.reset(curl_slist_append(headers.release(), "Accept: application/dns-message"));

  Transfer transfer;
  transfer.request = &request;
  transfer.stop = &stop;
  char error_text[CURL_ERROR_SIZE] = {};
  long timeout_ms = static_cast<long>(request.timeout.count());

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PROXY, ""); // DNS never goes through a proxy
  if (resolve)
    curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, on_socket);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.message.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.message.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(handle);
  if (stop.load())
    return std::unexpected(std::string("cancelled"));
  if (transfer.too_large)
    return std::unexpected(std::string("the server sent an answer too large for DNS"));
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (error_text[0] != '\0')
      text += fmt::format(": {}", error_text);
    return std::unexpected(text);
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200)
    return std::unexpected(fmt::format("the server answered HTTP {}", status));
  char* type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
  if (type == nullptr || !starts_with_ignoring_case(type, "application/dns-message"))
    return std::unexpected(std::string("the server answered with something other than a DNS message"));
  return std::move(transfer.body);
}

class CurlDohClient final : public DohClient {
public:
  Task<std::expected<Bytes, std::string>> post(DohRequest request, CancelToken token) const override {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto raise = [stop] { stop->store(true); };
    Registration registration = token.on_stop(std::move(raise));
    // The job owns what it reads: after a stop it finishes without us.
    auto job = [request = std::move(request), stop] { return post_blocking(request, *stop); };
    auto answer = co_await run_blocking(std::move(job), token);
    if (!answer)
      co_return std::unexpected(std::string("cancelled"));
    co_return std::move(*answer);
  }
};

} // namespace

std::shared_ptr<const DohClient> curl_doh_client() {
  static const std::shared_ptr<const DohClient> client = std::make_shared<CurlDohClient>();
  return client;
}

} // namespace tov::dns
