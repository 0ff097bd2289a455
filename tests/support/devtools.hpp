#pragma once
// Headless Chromium driven over its DevTools protocol, for tests of web
// pages: a private profile in the test's folder, one page, commands sent
// and answered over a WebSocket (Boost.Beast), and every console error,
// uncaught exception and Content-Security-Policy violation the page reports
// kept for the test to look at. Every wait is bounded.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include "support/latch.hpp"
#include "support/program.hpp"

namespace tov::test {

inline constexpr const char* k_chromium = "/usr/bin/chromium";

// The flag that makes Chromium accept the certificate in `der` (and no
// other that fails its checks): the base64 SHA-256 of its public key.
inline std::string spki_pin_flag(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &bytes, long(der.size())), X509_free);
  if (!cert)
    return {};
  unsigned char* key = nullptr;
  int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &key);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key, std::size_t(length), digest, &size, EVP_sha256(), nullptr);
  OPENSSL_free(key);
  std::string base64(4 * ((size + 2) / 3) + 1, '\0');
  base64.resize(
      std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, int(size))));
  return "--ignore-certificate-errors-spki-list=" + base64;
}

class Browser {
public:
  // Starts Chromium with `flags` besides the test's own; nothing when it
  // does not come up (`why` says why).
  static std::unique_ptr<Browser> start(const std::filesystem::path& profile, std::vector<std::string> flags,
                                        std::string& why) {
    std::filesystem::create_directories(profile);
    std::vector<std::string> argv{k_chromium,
                                  "--headless=new",
                                  "--user-data-dir=" + profile.string(),
                                  "--remote-debugging-address=127.0.0.1",
                                  "--remote-debugging-port=0",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-gpu",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--window-size=420,860"};
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0)
      argv.push_back("--no-sandbox");
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back("about:blank");
    ProgramOptions options;
    options.own_process_group = true;
    auto browser = std::unique_ptr<Browser>(new Browser(start_program(argv, options)));
    // Chromium names its port in this file once it listens.
    const auto port_file = profile / "DevToolsActivePort";
    std::uint16_t port = 0;
    wait_until(
        [&] {
          std::ifstream in(port_file);
          unsigned value = 0;
          if (in >> value && value > 0 && value < 65536)
            port = static_cast<std::uint16_t>(value);
          return port != 0;
        },
        std::chrono::seconds(20));
    if (port == 0) {
      why = "chromium did not open its DevTools port: " + browser->program_.err_so_far();
      return nullptr;
    }
    auto page = browser->page_socket(port);
    if (!page) {
      why = "no page target: " + browser->program_.err_so_far();
      return nullptr;
    }
    browser->connect(port, *page);
    browser->call("Runtime.enable");
    browser->call("Log.enable");
    browser->call("Page.enable");
    // The page itself cannot see this script, and no policy of the page
    // stops it: it turns every violation into a console error.
    browser->call("Page.addScriptToEvaluateOnNewDocument",
                  {{"source", "document.addEventListener('securitypolicyviolation', (e) => console.error("
                              "'CSP violation: ' + e.violatedDirective + ' ' + e.blockedURI));"}});
    return browser;
  }

  ~Browser() { program_.signal_group(SIGKILL); }

  // Sends one command and waits for its answer (the result, or the error
  // object under "error").
  nlohmann::json call(const std::string& method, nlohmann::json params = nlohmann::json::object()) {
    const int id = ++last_id_;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    socket_->write(boost::asio::buffer(message.dump()));
    for (;;) {
      auto received = read();
      if (received.contains("id") && received["id"] == id)
        return received.contains("error") ? nlohmann::json{{"error", received["error"]}}
                                          : received.value("result", nlohmann::json::object());
      on_event(received);
    }
  }

  // The value of a JavaScript expression (promises awaited), or the text of
  // what it threw.
  nlohmann::json evaluate(const std::string& expression) {
    auto answer = call("Runtime.evaluate",
                       {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    if (answer.contains("exceptionDetails"))
      return {{"thrown", answer["exceptionDetails"].dump()}};
    return answer.contains("result") ? answer["result"].value("value", nlohmann::json()) : answer;
  }

  // Waits, bounded, until the expression is true in the page.
  bool wait_for(const std::string& expression, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return wait_until([&] { return evaluate(expression) == true; }, limit);
  }

  void navigate(const std::string& url) { call("Page.navigate", {{"url", url}}); }

  // The page as a PNG file.
  void screenshot(const std::filesystem::path& file) {
    auto answer = call("Page.captureScreenshot", {{"format", "png"}});
    std::string data = answer.value("data", "");
    std::string bytes(data.size() / 4 * 3 + 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (n < 0)
      return;
    // EVP_DecodeBlock counts the padding as bytes.
    std::size_t padding = data.ends_with("==") ? 2 : data.ends_with("=") ? 1 : 0;
    bytes.resize(static_cast<std::size_t>(n) - padding);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // What the page reported as errors so far.
  const std::vector<std::string>& errors() const { return errors_; }
  void forget_errors() { errors_.clear(); }

private:
  using WebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

  explicit Browser(RunningProgram program) : program_(std::move(program)) {}

  std::optional<std::string> page_socket(std::uint16_t port) {
    std::optional<std::string> found;
    wait_until(
        [&] {
          try {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket socket(io);
            socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
            namespace http = boost::beast::http;
            http::request<http::empty_body> request{http::verb::get, "/json/list", 11};
            request.set(http::field::host, "127.0.0.1");
            http::write(socket, request);
            boost::beast::flat_buffer buffer;
            http::response<http::string_body> answer;
            http::read(socket, buffer, answer);
            for (const auto& target : nlohmann::json::parse(answer.body()))
              if (target.value("type", "") == "page")
                found = target.value("webSocketDebuggerUrl", "");
          } catch (const std::exception&) {
          }
          return found.has_value();
        },
        std::chrono::seconds(10));
    return found;
  }

  void connect(std::uint16_t port, const std::string& url) {
    socket_ = std::make_unique<WebSocket>(io_);
    socket_->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    auto path = url.substr(url.find('/', url.find("//") + 2));
    socket_->handshake("127.0.0.1:" + std::to_string(port), path);
    socket_->text(true);
  }

  nlohmann::json read() {
    // Bounded: a browser that stops talking fails the test, never hangs it.
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    std::thread watchdog;
    bool done = false;
    std::mutex mutex;
    std::condition_variable changed;
    watchdog = std::thread([&] {
      std::unique_lock lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
        boost::system::error_code ignored;
        socket_->next_layer().shutdown(boost::asio::socket_base::shutdown_both, ignored);
      }
    });
    socket_->read(buffer, ec);
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    changed.notify_all();
    watchdog.join();
    if (ec)
      throw std::runtime_error("the browser stopped answering: " + ec.message());
    return nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()));
  }

  void on_event(const nlohmann::json& event) {
    const std::string method = event.value("method", "");
    const auto& params = event.contains("params") ? event["params"] : nlohmann::json::object();
    if (method == "Runtime.consoleAPICalled" &&
        (params.value("type", "") == "error" || params.value("type", "") == "assert")) {
      std::string text;
      for (const auto& arg : params.value("args", nlohmann::json::array()))
        text += arg.contains("value") ? arg["value"].dump() : arg.value("description", "?");
      errors_.push_back("console: " + text);
    } else if (method == "Runtime.exceptionThrown") {
      errors_.push_back("exception: " + params.dump());
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
      errors_.push_back("log: " + params["entry"].value("text", ""));
    } else if (method == "Page.javascriptDialogOpening") {
      // A confirm() the test clicked its way to: answered as a user would.
      nlohmann::json accept{
          {"id", ++last_id_}, {"method", "Page.handleJavaScriptDialog"}, {"params", {{"accept", true}}}};
      socket_->write(boost::asio::buffer(accept.dump()));
    }
  }

  RunningProgram program_;
  boost::asio::io_context io_;
  std::unique_ptr<WebSocket> socket_;
  int last_id_ = 0;
  std::vector<std::string> errors_;
};

} // namespace tov::test
