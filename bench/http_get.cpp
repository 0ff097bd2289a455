// Downloads a 1 GiB sparse file from a private nginx on 127.0.0.1 through the
// HTTP client, over 1, 8 and 32 connections (ranged GETs), and prints the
// throughput and the CPU time the process spent, beside curl fetching the
// same file on one connection.
//
//   bench_http_get [size in MiB]
//
// BENCH_RECV and BENCH_LIMIT (KiB) override the client's read size and the
// body bytes it holds for a slow reader, for tuning.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/runtime.hpp"
#include "engine/http/http.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tov;
using Clock = std::chrono::steady_clock;

// Measures wall time and CPU time of one download split over several connections. Each call of run
// builds a client on the shared multi handle, spawns one read_range per connection and joins them
// all before it reads the clocks again. The CPU figure is user plus system time over all threads
// of this process, so nginx's share is not in it, and run_curl takes its child's usage from wait4
// instead. The runtime must exist before the multi handle and is stopped after that handle is
// released.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads [start, end) and counts the bytes.
Task<std::uint64_t> read_range(http::Client client, url::Url address, std::uint64_t start,
                               std::uint64_t end) {
  http::Request request(std::move(address));
  // Both ends of an HTTP byte range are inclusive, hence the minus one: [0, 100) asks for
  // bytes=0-99. The end must be greater than the start.
  request.headers.append("Range", fmt::format("bytes={}-{}", start, end - 1));
  auto response = co_await client.send(std::move(request), CancelToken());
  // A failed request counts as 0 bytes, so the total falls short and the run is marked INCOMPLETE.
  if (!response) {
    std::fprintf(stderr, "request failed: %s\n", response.error().message().c_str());
    co_return 0;
  }
  std::uint64_t got = 0;
  for (;;) {
    // The result has two layers: an error, or an optional that is empty at the end of the body.
    // Bytes read before an error are still returned.
    auto piece = co_await response->next_chunk(CancelToken());
    if (!piece) {
      std::fprintf(stderr, "body failed: %s\n", piece.error().message().c_str());
      co_return got;
    }
    if (!*piece)
      co_return got;
    got += (*piece)->size();
  }
}

void run(Runtime& runtime, const std::shared_ptr<http::CurlMulti>& multi, const url::Url& address,
         std::uint64_t size, unsigned connections, bool report = true) {
  http::ClientSettings settings;
  settings.user_agent = "tolvane-bench";
  // Both overrides are in KiB and shifted to bytes, so 64 becomes 65,536. They must be applied
  // before the settings are moved into the client.
  if (const char* v = std::getenv("BENCH_RECV"))
    settings.receive_buffer = std::strtoull(v, nullptr, 10) << 10;
  if (const char* v = std::getenv("BENCH_LIMIT"))
    settings.body_buffer_limit = std::strtoull(v, nullptr, 10) << 10;
  auto client = http::Client::create(std::move(settings), multi);
  if (!client) {
    std::fprintf(stderr, "client: %s\n", client.error().message().c_str());
    return;
  }
  double cpu_before = cpu_seconds();
  auto started = Clock::now();
  std::vector<JoinHandle<std::uint64_t>> readers;
  for (unsigned i = 0; i < connections; ++i) {
    // Multiplying before dividing makes neighbouring ranges meet with no gap or overlap, and the
    // last one ends exactly at size: 10 bytes over 3 connections give [0, 3), [3, 6) and [6, 10).
    std::uint64_t start = size * i / connections;
    std::uint64_t end = size * (i + 1) / connections;
    readers.push_back(runtime.spawn(read_range(*client, address, start, end)));
  }
  std::uint64_t total = 0;
  // Joining every reader keeps both clocks running until the slowest range is done.
  for (auto& reader : readers)
    total += reader.join().value_or(0);
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  double cpu = cpu_seconds() - cpu_before;
  if (!report)
    return;
  std::printf("%u connection%s: %llu bytes in %.2f s = %.0f MB/s, CPU %.2f s (%.0f%% of one core)%s\n",
              connections, connections == 1 ? "" : "s", static_cast<unsigned long long>(total), wall,
              total / wall / 1e6, cpu, 100 * cpu / wall, total == size ? "" : "  INCOMPLETE");
}

// The same file through curl on one connection, discarding the body; its
// CPU time from the child's resource usage.
void run_curl(const std::string& address, std::uint64_t size) {
  std::vector<std::string> args{"curl", "-sf", "-o", "/dev/null", address};
  // These pointers lead into the strings of args, which must stay alive and unchanged until the
  // spawn; the list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto started = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "curl did not start\n");
    return;
  }
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and gives the usage of that child alone. The wall time includes starting
  // the process.
  if (::wait4(pid, &status, 0, &usage) != pid)
    return;
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // With -f curl exits nonzero on an HTTP error status. The byte count printed is the expected
  // size, not a measured one.
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("curl, 1 connection: %llu bytes in %.2f s = %.0f MB/s, CPU %.2f s (%.0f%% of one core)%s\n",
              static_cast<unsigned long long>(size), wall, size / wall / 1e6, cpu, 100 * cpu / wall,
              ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv) {
  std::uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024) << 20;
  tov::test::TempDir folder;
  tov::test::Nginx nginx(folder.path(), R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    }
  )",
                         4);
  {
    // ftruncate sets the length without writing data; the holes read back as zeros, so the disk
    // has little part in the timing.
    int fd = ::open((nginx.root() / "big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      std::fprintf(stderr, "cannot make the sparse file\n");
      return 1;
    }
    ::close(fd);
  }
  if (!nginx.start()) {
    std::fprintf(stderr, "nginx did not start:\n%s\n", nginx.error_log().c_str());
    return 1;
  }
  auto runtime = Runtime::create();
  if (!runtime)
    return 1;
  auto multi = http::CurlMulti::create(**runtime);
  if (!multi)
    return 1;
  auto address = url::Url::parse(fmt::format("http://127.0.0.1:{}/big.bin", nginx.port()));
  std::printf("GET of %llu MiB from nginx on 127.0.0.1, %zu task threads\n",
              static_cast<unsigned long long>(size >> 20), (*runtime)->task_threads());
  // An untimed pass first: the first connections pay for nginx's and the
  // allocator's warm-up.
  run(**runtime, *multi, *address, std::min<std::uint64_t>(size, 128 << 20), 2, false);
  for (unsigned connections : {1u, 8u, 32u})
    run(**runtime, *multi, *address, size, connections);
  run_curl(address->serialize(), size);
  // The handle was created on this runtime, so it is let go before the runtime stops.
  multi->reset();
  (*runtime)->stop();
  return 0;
}
