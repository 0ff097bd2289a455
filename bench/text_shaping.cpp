// Laying out one line of text: shaped every time (uncached) beside the layout
// cache's hit (cached), for Latin, Arabic, Hebrew and a mixed line. The cached
// figure is what a frame pays per line it draws again.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <benchmark/benchmark.h>

#include "app/text/layout_cache.hpp"

namespace {

using namespace tov::text;

struct Line {
  const char* name;
  std::string_view text;
  Direction paragraph;
};
constexpr Line k_lines[] = {
    {"latin", "Downloading ubuntu-24.04-desktop-amd64.iso, 3 of 5 parts", Direction::ltr},
    {"arabic", "جارٍ تنزيل الملف، الجزء الثالث من خمسة أجزاء", Direction::rtl},
    {"hebrew", "מוריד את הקובץ, חלק שלישי מתוך חמישה חלקים", Direction::rtl},
    {"mixed", "Download 3 فایل از ubuntu-24.04.iso با سرعت 12 MB/s", Direction::rtl},
};

// Members are built in order of declaration: faces must come before shaper, which is constructed
// from it. Without a font chain there is nothing to measure, so the constructor prints the error
// and ends the program.
struct Fonts {
  FaceCache faces;
  Shaper shaper{faces};
  FontChain chain;
  Fonts() {
    const std::string_view languages[] = {"ar", "fa", "he"};
    auto made = make_chain(faces, "DejaVu Sans", languages);
    if (!made) {
      std::fprintf(stderr, "text_shaping: %s\n", std::string(error_text(made.error())).c_str());
      std::exit(1);
    }
    chain = std::move(*made);
  }
};

// Made on the first call, which both benchmarks place before their timed loop, so setting up the
// fonts is not measured.
Fonts& fonts() {
  static Fonts f;
  return f;
}

void BM_Uncached(benchmark::State& state, Line line) {
  Fonts& f = fonts();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.shaper.shape_line(f.chain, 16, line.paragraph, line.text));
}

void BM_Cached(benchmark::State& state, Line line) {
  Fonts& f = fonts();
  LayoutCache cache;
  (void)cache.get(f.shaper, f.chain, 16, line.paragraph, line.text);
  // Read after the call above has gone through the new cache, so that first shaping is not
  // counted. A change by the end of the loop means a lookup missed, and the run is reported as an
  // error.
  const std::size_t shaped = f.shaper.shaped_runs();
  for (auto _ : state)
    benchmark::DoNotOptimize(cache.get(f.shaper, f.chain, 16, line.paragraph, line.text));
  if (f.shaper.shaped_runs() != shaped)
    state.SkipWithError("a cached line was shaped again");
}

// Runs during static initialisation, before main, so the four lines have become eight benchmarks,
// such as Uncached/latin and Cached/latin, when the run starts.
const bool registered = [] {
  for (const Line& line : k_lines) {
    benchmark::RegisterBenchmark((std::string("Uncached/") + line.name).c_str(), BM_Uncached, line);
    benchmark::RegisterBenchmark((std::string("Cached/") + line.name).c_str(), BM_Cached, line);
  }
  return true;
}();

} // namespace

BENCHMARK_MAIN();
