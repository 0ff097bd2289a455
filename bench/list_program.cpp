// The running program with a large list: `tolvane --headless` started on a
// data folder holding 100,000 downloads (time until it is up and its channel
// answers, resident memory), `tolvane-cli status` against it (wall time of
// each run, the median of five), and the stop that saves the list.
//
//   bench_list_program [count]   (default 100,000)
//
// The data folder is made where TMPDIR says.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/store/list_file.hpp"
#include "app/store/write.hpp"
#include "list_items.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tov;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The resident memory of a process, from /proc.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:"))
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

bool write_list(const fs::path& data, std::size_t count) {
  std::vector<model::Item> items = bench::make_archives(count);
  const std::vector<model::Queue> queues;
  settings::Settings settings = settings::defaults();
  settings.automation_api = true;
  const std::optional<model::Layout> none;
  const fs::path path = data / store::k_list_file_name;
  auto bytes = store::serialize_list(path, {count + 1, items, none, none, settings, queues});
  if (!bytes || !store::write_list_file(path, *bytes)) {
    std::fprintf(stderr, "the list could not be written\n");
    return false;
  }
  std::printf("downloads: %zu, list file %zu bytes\n", count, bytes->size());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
  const fs::path bin = TOV_BIN_DIR;
  test::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  if (!write_list(data, count))
    return 1;
  const std::vector<std::pair<std::string, std::string>> env{{"TOV_REMOTE", "off"},
                                                             {"TOV_DATA_DIR", data.string()}};

  const auto started = Clock::now();
  auto running = test::start_program({(bin / "tolvane").string(), "--headless", "--data", data.string()},
                                     test::with_env(env));
  // The first line comes after the first logic step, the channel open.
  if (!test::wait_until([&] { return running.out_so_far().find('\n') != std::string::npos; }, 60s)) {
    std::fprintf(stderr, "the program did not start: %s\n", running.err_so_far().c_str());
    return 1;
  }
  std::printf("start until up: %.0f ms, resident %ld KiB\n", ms_since(started), resident_kib(running.pid()));

  std::vector<double> times;
  std::size_t answer_size = 0;
  for (int round = 0; round < 5; ++round) {
    const auto asked = Clock::now();
    auto status = test::run_program({(bin / "tolvane-cli").string(), "status"}, test::with_env(env), 60s);
    times.push_back(ms_since(asked));
    if (status.code != 0) {
      std::fprintf(stderr, "status failed (%d): %s\n", status.code, status.err.c_str());
      return 1;
    }
    answer_size = status.out.size();
  }
  std::ranges::sort(times);
  std::printf("status: median %.0f ms (%.0f to %.0f), %zu bytes, resident after %ld KiB\n", times[2],
              times.front(), times.back(), answer_size, resident_kib(running.pid()));

  const auto stopping = Clock::now();
  ::kill(running.pid(), SIGTERM);
  auto ended = running.wait_for(60s);
  std::printf("stop, saving the list: %.0f ms, %s\n", ms_since(stopping),
              ended && ended->code == 0 ? "clean" : "FAILED");
  return ended && ended->code == 0 ? 0 : 1;
}
