// The download list file with 100,000 downloads: serialising, writing with
// backups, and loading back (parse and repairs). Prints wall times and the
// process's peak memory.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "app/store/list_file.hpp"
#include "app/store/load.hpp"
#include "app/store/write.hpp"

namespace {

using namespace tov;
using Clock = std::chrono::steady_clock;

// CPU time of the process: on a busy machine wall time says little.
double cpu_ms() {
  return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
  char pattern[] = "/tmp/tov-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr)
    return 1;
  const std::filesystem::path dir = pattern;
  // A data folder of its own: a portable copy, so the keychain is never asked.
  ::setenv("TOV_DATA_DIR", pattern, 1);
  const auto path = dir / "downloads.json";

  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& item = items[i];
    item.id = i + 1;
    item.url = "https://downloads.example.com/files/archive-" + std::to_string(i) + ".zip";
    item.file_name = "archive-" + std::to_string(i) + ".zip";
    item.dest = "/home/user/Downloads/" + item.file_name;
    item.size = 1'000'000 + i;
    item.downloaded = i % 3 == 0 ? *item.size : 0;
    item.status = i % 3 == 0 ? model::DownloadStatus::complete : model::DownloadStatus::stopped;
    item.added = "Mar 05 14:03:09 2026";
  }
  const settings::Settings settings = settings::defaults();
  const std::vector<model::Queue> queues;
  const std::optional<model::Layout> none;
  std::printf("downloads: %zu, peak after building: %ld KiB\n", count, peak_kib());

  auto start = Clock::now();
  double cpu = cpu_ms();
  auto bytes = store::serialize_list(path, {count + 1, items, none, none, settings, queues});
  if (!bytes) {
    std::fprintf(stderr, "Error: %s\n", bytes.error().message().c_str());
    return 1;
  }
  std::printf("serialise: %.1f ms (CPU %.1f ms), %zu bytes\n", ms_since(start), cpu_ms() - cpu,
              bytes->size());

  for (int round = 0; round < 2; ++round) { // the second one also makes the backups
    start = Clock::now();
    cpu = cpu_ms();
    if (auto written = store::write_list_file(path, *bytes); !written) {
      std::fprintf(stderr, "Error: %s\n", written.error().message().c_str());
      return 1;
    }
    std::printf("write%s: %.1f ms (CPU %.1f ms)\n", round ? " with backups" : "", ms_since(start),
                cpu_ms() - cpu);
  }

  start = Clock::now();
  cpu = cpu_ms();
  store::DownloadList list = store::load_list_file(path, 0);
  std::printf("load: %.1f ms (CPU %.1f ms), %zu downloads\n", ms_since(start), cpu_ms() - cpu,
              list.items.size());
  std::printf("peak memory: %ld KiB\n", peak_kib());
  std::filesystem::remove_all(dir);
  return list.items.size() == count ? 0 : 1;
}
