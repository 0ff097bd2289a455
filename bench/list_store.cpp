// The download list file with 100,000 downloads: serialising, writing with
// backups, and loading back (parse and repairs). Prints wall times and the
// process's peak memory.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "app/store/list_file.hpp"
#include "app/store/load.hpp"
#include "app/store/write.hpp"
#include "list_items.hpp"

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
  // Where TMPDIR says: on the disk the user's data folder would be on.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tov-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return 1;
  const std::filesystem::path dir = pattern;
  // A data folder of its own: a portable copy, so the keychain is never asked.
  ::setenv("TOV_DATA_DIR", pattern.c_str(), 1);
  const auto path = dir / "downloads.json";

  std::vector<model::Item> items = bench::make_archives(count);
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
  const double serialised = ms_since(start);
  std::printf("serialise: %.1f ms (CPU %.1f ms), %zu bytes\n", serialised, cpu_ms() - cpu,
              bytes->size());

  // The second write also makes the backups, of the file the first one
  // wrote, as the program's saves do; the third of a file it did not write
  // (changed since), which it reads and checks first.
  double with_backups = 0;
  for (const char* what : {"write", "write with backups", "write with backups of a changed file"}) {
    if (std::string_view(what).ends_with("changed file"))
      std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    start = Clock::now();
    cpu = cpu_ms();
    if (auto written = store::write_list_file(path, *bytes); !written) {
      std::fprintf(stderr, "Error: %s\n", written.error().message().c_str());
      return 1;
    }
    const double took = ms_since(start);
    std::printf("%s: %.1f ms (CPU %.1f ms)\n", what, took, cpu_ms() - cpu);
    if (std::string_view(what) == "write with backups") {
      with_backups = took;
      std::printf("peak after the save with backups: %ld KiB\n", peak_kib());
    }
  }
  std::printf("save with backups (serialise and write): %.1f ms\n", serialised + with_backups);
  std::printf("peak after saving: %ld KiB\n", peak_kib());

  // The program loads its list at start, holding no other copy of it.
  std::vector<model::Item>().swap(items);
  std::string().swap(*bytes);
  // A starting program has no freed list in its heap: the small blocks the
  // one above left are merged and handed back before the clock starts, not
  // by the load's first large request.
  ::malloc_trim(0);

  start = Clock::now();
  cpu = cpu_ms();
  store::DownloadList list = store::load_list_file(path, 0);
  std::printf("load: %.1f ms (CPU %.1f ms), %zu downloads\n", ms_since(start), cpu_ms() - cpu,
              list.items.size());
  std::printf("peak memory: %ld KiB\n", peak_kib());
  std::filesystem::remove_all(dir);
  return list.items.size() == count ? 0 : 1;
}
