// Extraction speed beside the usual programs: makes a zip (7-Zip, deflate)
// and a tar.gz (GNU tar) of about 1 GiB of mixed data, then times our
// extractor and `unzip` / `tar` on each, printing wall times and ratios.
//
//   bench_extract_bench [MiB] [folder]     (default 1024 MiB in $TMPDIR)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "extract/extract.hpp"
#include "platform/run_command.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Packs one generated folder into two archives with outside tools, then unpacks each archive
// twice, first in this process and then through a child command. The timer returns the elapsed
// seconds and passes success back through ok, so a failed extraction ends the program instead of
// being printed as a time. Both archives must exist before their source is removed. Each output
// folder is deleted outside the timed call, which keeps the clean-up out of the figures.
double seconds(const std::function<bool()>& work, bool& ok) {
  auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(const std::string& program, const std::vector<std::string>& args) {
  auto outcome = tov::platform::run_and_wait(program, args);
  // There are two kinds of failure: no outcome at all, explained by the error's message, or a
  // nonzero exit code, explained by what the program wrote to its error output.
  if (!outcome || outcome->exit_code != 0) {
    fmt::print(stderr, "{} failed: {}\n", program, outcome ? outcome->err : outcome.error().message());
    return false;
  }
  return true;
}

// Half random (incompressible), half text-like, in 16 MiB files.
void make_source(const fs::path& folder, std::uint64_t mib) {
  fs::create_directories(folder / "data");
  // The fixed seed gives the same bytes on every run, so timings of different runs can be
  // compared.
  std::mt19937_64 random(42);
  std::string block(1 << 20, '\0');
  // The file count rounds up: 40 MiB gives three files, the last one holding 8 MiB.
  for (std::uint64_t file = 0; file * 16 < mib; ++file) {
    FILE* out = std::fopen((folder / "data" / fmt::format("part{:03}.bin", file)).c_str(), "wb");
    for (std::uint64_t m = 0; m < 16 && file * 16 + m < mib; ++m) {
      // Even MiB are refilled with random words, odd ones with the 44-byte sentence, its starting
      // point shifted by m.
      if (m % 2 == 0)
        for (std::size_t i = 0; i < block.size(); i += 8) {
          auto word = random();
          std::memcpy(block.data() + i, &word, 8);
        }
      else
        for (std::size_t i = 0; i < block.size(); ++i)
          block[i] = "the quick brown fox jumps over the lazy dog\n"[(i + m) % 44];
      std::fwrite(block.data(), 1, block.size(), out);
    }
    std::fclose(out);
  }
}

bool ours(const fs::path& archive, const fs::path& out) {
  tov::extract::ExtractOptions options;
  options.destination = out;
  options.size_limit = UINT64_MAX;
  options.subfolder = 2;
  auto result = tov::extract::extract_archive(archive, options);
  if (!result)
    fmt::print(stderr, "extract failed: {}\n", result.error().message_text());
  return result.has_value();
}

} // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  // The optional lets either constructor be chosen at run time while the folder object still lives
  // until main returns.
  std::optional<tov::test::TempDir> temp;
  if (argc > 2)
    temp.emplace(fs::path(argv[2]));
  else
    temp.emplace();
  auto dir = temp->path();
  fmt::print("making {} MiB of data and its archives in {}\n", mib, dir.string());
  make_source(dir / "src", mib);
  if (!run("7zz",
           {"a", "-bso0", "-bsp0", "-tzip", "-mx1", (dir / "a.zip").string(), (dir / "src/data").string()}) ||
      !run("tar", {"-czf", (dir / "a.tar.gz").string(), "-C", (dir / "src").string(), "data"}))
    return 1;
  fs::remove_all(dir / "src");

  struct Row {
    const char* archive;
    const char* other;
    std::function<bool(const fs::path&)> theirs;
  } rows[] = {
      {"a.zip", "unzip",
       [&](const fs::path& out) {
         return run("unzip", {"-q", (dir / "a.zip").string(), "-d", out.string()});
       }},
      {"a.tar.gz", "tar",
       [&](const fs::path& out) {
         // tar -C needs a folder that exists, while unzip -d makes its own, so this small cost is
         // counted in tar's time.
         fs::create_directories(out);
         return run("tar", {"-xzf", (dir / "a.tar.gz").string(), "-C", out.string()});
       }},
  };
  fmt::print("{:<10} {:>10} {:>10} {:>8}\n", "archive", "tolvane s", "other s", "ratio");
  for (const auto& row : rows) {
    bool ok_ours = false, ok_theirs = false;
    double a = seconds([&] { return ours(dir / row.archive, dir / "ours"); }, ok_ours);
    fs::remove_all(dir / "ours");
    double b = seconds([&] { return row.theirs(dir / "theirs"); }, ok_theirs);
    fs::remove_all(dir / "theirs");
    if (!ok_ours || !ok_theirs)
      return 1;
    // The ratio is our time over the other's: 6 s beside 4 s prints 1.50, and below 1 ours is
    // faster.
    fmt::print("{:<10} {:>10.2f} {:>10.2f} {:>8.2f}  ({} beside {})\n", row.archive, a, b, a / b, "tolvane",
               row.other);
  }
  return 0;
}
