// The remote control under load: `tolvane --headless` listening on
// 127.0.0.1, 200 connections that never pair (one host that opens and
// holds connections, opening a new one whenever the server closes one) and
// 50 paired phones, each from an address of its own, polling the list as
// fast as they are answered for 30 s. Prints the phones' requests per second
// and latency percentiles and the program's memory; fails when a paired
// request failed or the memory grew without bound.
//
//   bench_remote_load [path to tolvane]   (default: bin/tolvane beside it)
//
// A sanitized build holds freed memory in AddressSanitizer's quarantine:
// run it with ASAN_OPTIONS=quarantine_size_mb=1 for the memory figures.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ipc/client.hpp"
#include "support/https_client.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tov;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace asio = boost::asio;
using asio::ip::tcp;

constexpr int k_strangers = 200;
constexpr int k_phones = 50;
constexpr auto k_run = 30s;
// The program's resident memory may grow by this much under the load.
constexpr long k_memory_growth_kib = 64 * 1024;

// Reads the VmRSS line of the kernel's status text: for "VmRSS:   51200 kB" the text after the
// six-character label goes to stol, which skips the blanks and stops before the unit, giving
// 51200. A process that has gone, or a file that cannot be read, gives 0, which the max in run()
// then ignores.
long resident_kib(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

// One connection that never pairs: connected from 127.0.0.2, it sends
// nothing and waits for the server to close it, then comes back.
class Stranger {
public:
  // Keeps references to io, stop and opened, so all three must outlive the object. The pending
  // handlers capture this, so it must neither move nor die while io runs.
  Stranger(asio::io_context& io, tcp::endpoint server, std::atomic<bool>& stop, std::atomic<long>& opened)
      : io_(io), server_(server), stop_(stop), opened_(opened), socket_(io), retry_(io) {}
  // One round: connect, count it, wait in a read until the connection ends, then go through
  // again(), which leads back here after a pause. Each handler starts the next operation, so once
  // stop_ is set and this returns early, nothing is left pending for this object and io.run() can
  // end.
  void start() {
    if (stop_)
      return;
    socket_ = tcp::socket(io_);
    boost::system::error_code ec;
    socket_.open(tcp::v4(), ec);
    socket_.bind({asio::ip::make_address("127.0.0.2"), 0}, ec);
    socket_.async_connect(server_, [this](boost::system::error_code error) {
      if (error)
        return again();
      ++opened_;
      // The read is there just to learn of the close: its error and byte count are ignored, and a
      // completion with data ends the connection too.
      socket_.async_read_some(asio::buffer(&byte_, 1),
                              [this](boost::system::error_code, std::size_t) { again(); });
    });
  }
  // Must run on the thread that runs io, after stop_ is set. Closing the socket completes a
  // pending connect or read with an error, which leads through again() to a start() that returns
  // at once; cancelling the timer gives its handler an error, so no new round starts.
  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    retry_.cancel();
  }

private:
  void again() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    // The pause keeps a refused or instantly closed connection from turning into a busy loop on
    // the one io thread.
    retry_.expires_after(10ms);
    retry_.async_wait([this](boost::system::error_code ec) {
      if (!ec)
        start();
    });
  }

  asio::io_context& io_;
  tcp::endpoint server_;
  std::atomic<bool>& stop_;
  std::atomic<long>& opened_;
  tcp::socket socket_;
  asio::steady_timer retry_;
  char byte_ = 0;
};

struct PhoneResult {
  std::vector<double> latencies_ms;
  long failed = 0;
  std::string first_failure;
};

int run(const fs::path& program) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  const std::uint16_t port = test::free_port();
  auto running = test::start_program({program.string(), "--headless", "--data", data.string(), "--listen",
                                      "127.0.0.1", "--port", std::to_string(port)});
  if (!test::wait_until([&] { return running.out_so_far().find("listens at") != std::string::npos; }, 30s)) {
    std::fprintf(stderr, "the program did not listen: %s%s\n", running.out_so_far().c_str(),
                 running.err_so_far().c_str());
    return 1;
  }
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  const std::string host = fmt::format("127.0.0.1:{}", port);

  // Each phone pairs from its own address with a code of its own.
  std::vector<std::string> tokens;
  for (int i = 0; i < k_phones; ++i) {
    ipc::Envelope pair;
    pair.pair = true;
    auto answer = ipc::send_request(data / "ipc.json", pair);
    if (!answer) {
      std::fprintf(stderr, "no pairing code: %s\n", answer.error().message().c_str());
      return 1;
    }
    auto code = nlohmann::json::parse(*answer).at("code").get<std::string>();
    auto from = fmt::format("127.0.1.{}", i + 1);
    test::HttpsClient client(server, from.c_str());
    auto paired = client.send(test::http::verb::post, "/api/pair", host,
                              fmt::format(R"({{"code":"{}","name":"Phone {}"}})", code, i),
                              {{"content-type", "application/json"}});
    if (paired.result_int() != 200) {
      std::fprintf(stderr, "pairing failed: %s\n", paired.body().c_str());
      return 1;
    }
    tokens.push_back(nlohmann::json::parse(paired.body()).at("token").get<std::string>());
  }
  // Measured after the pairings, so the growth is counted from a program that already knows its
  // phones.
  const long memory_before = resident_kib(running.pid());

  std::atomic<bool> stop{false};
  std::atomic<long> opened{0};
  asio::io_context io;
  // Pointers keep each Stranger at a fixed address while the vector grows. Declared after io, stop
  // and opened, they are destroyed before them.
  std::vector<std::unique_ptr<Stranger>> strangers;
  for (int i = 0; i < k_strangers; ++i) {
    strangers.push_back(std::make_unique<Stranger>(io, server, stop, opened));
    strangers.back()->start();
  }
  std::thread stranger_thread([&] { io.run(); });

  // Sized in full before the threads start: each thread holds a reference to its own element,
  // which a growing vector would invalidate.
  std::vector<PhoneResult> results(k_phones);
  std::vector<std::thread> phones;
  const auto until = Clock::now() + k_run;
  for (int i = 0; i < k_phones; ++i)
    phones.emplace_back([&, i] {
      auto from = fmt::format("127.0.1.{}", i + 1);
      auto& result = results[std::size_t(i)];
      std::unique_ptr<test::HttpsClient> client;
      while (Clock::now() < until) {
        // Taken before the client is made, so a request that has to connect first carries that
        // cost in its latency.
        auto started = Clock::now();
        try {
          if (!client)
            client = std::make_unique<test::HttpsClient>(server, from.c_str());
          auto answer = client->send(test::http::verb::get, "/api/list", host, {},
                                     {{"authorization", "Bearer " + tokens[std::size_t(i)]}});
          if (answer.result_int() != 200) {
            if (result.failed++ == 0)
              result.first_failure = fmt::format("{} {}", answer.result_int(), answer.body());
          }
          if (!answer.keep_alive())
            client.reset();
        } catch (const std::exception& error) {
          // After an exception the connection is dropped and the next round makes a new one; the
          // failed attempt's time still enters the latencies.
          if (result.failed++ == 0)
            result.first_failure = error.what();
          client.reset();
        }
        result.latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      }
    });
  long memory_peak = memory_before;
  while (Clock::now() < until) {
    memory_peak = std::max(memory_peak, resident_kib(running.pid()));
    std::this_thread::sleep_for(500ms);
  }
  for (auto& phone : phones)
    phone.join();
  stop = true;
  // Posted rather than called here because an asio socket or timer must not be used from two
  // threads at once, and the stranger thread is still running their handlers.
  asio::post(io, [&] {
    for (auto& stranger : strangers)
      stranger->close();
  });
  stranger_thread.join();
  const long memory_after = resident_kib(running.pid());

  std::vector<double> all;
  long failed = 0;
  std::string first_failure;
  for (auto& result : results) {
    all.insert(all.end(), result.latencies_ms.begin(), result.latencies_ms.end());
    failed += result.failed;
    if (first_failure.empty())
      first_failure = result.first_failure;
  }
  std::sort(all.begin(), all.end());
  // Needs all to be sorted. The index is rounded down: with 4 latencies, p 0.5 gives 0.5 * 3 =
  // 1.5, so element 1, the second smallest. With no latencies it gives 0 rather than reading past
  // the end.
  auto percentile = [&](double p) {
    return all.empty() ? 0.0 : all[std::size_t(p * double(all.size() - 1))];
  };
  const double seconds = std::chrono::duration<double>(k_run).count();
  std::printf("paired phones: %d, strangers: %d (%ld connections opened by them)\n", k_phones, k_strangers,
              opened.load());
  std::printf("list requests: %zu in %.0f s, %.0f requests/s, %ld failed%s%s\n", all.size(), seconds,
              double(all.size()) / seconds, failed, failed ? ": " : "", first_failure.c_str());
  std::printf("latency ms: p50 %.1f  p90 %.1f  p99 %.1f  max %.1f\n", percentile(0.5), percentile(0.9),
              percentile(0.99), all.empty() ? 0.0 : all.back());
  std::printf("program memory KiB: %ld before, %ld peak, %ld after\n", memory_before, memory_peak,
              memory_after);

  ::kill(running.pid(), SIGTERM);
  auto ended = running.wait_for(30s);
  // Judged on the peak, not the final figure: from 40000 KiB before the load, a peak of 105536
  // still passes and 105537 fails.
  const bool bounded = memory_peak - memory_before <= k_memory_growth_kib;
  if (!bounded)
    std::printf("memory grew by more than %ld KiB\n", k_memory_growth_kib);
  // Success also needs the program to end within 30 s of SIGTERM with exit code 0.
  return failed == 0 && bounded && ended && ended->code == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  fs::path program = argc > 1 ? fs::path(argv[1]) : fs::path(TOV_BIN_DIR) / "tolvane";
  return run(program);
}
