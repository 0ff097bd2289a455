// Translation in the frame path: a text looked up along a two-language
// chain, a plural text, and numbers in a locale's format. Besides the
// times it prints the heap allocations per lookup, which must be zero.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "i18n/i18n.hpp"
#include "i18n/number.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

// Kept out of line: inlined, the compiler would see free() given what it
// takes for a new-expression's memory and warn of a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace tov;

// A catalog the size of a shipped one: about 1,700 rows, most in pt, some
// only in pt-br, so that lookups walk the chain.
const i18n::TranslationState& table() {
  static const i18n::TranslationState state = [] {
    std::string pt;
    std::string br;
    for (int i = 0; i < 1700; ++i) {
      pt += "\tSource text number " + std::to_string(i) + "\tTexto de origem " + std::to_string(i) + "\n";
      if (i % 10 == 0)
        br += "\tSource text number " + std::to_string(i) + "\tTexto (BR) " + std::to_string(i) + "\n";
    }
    pt += "@plural\t{n} file|{n} files\t{n} ficheiro|{n} ficheiros\n";
    std::vector<i18n::LanguageSource> sources;
    sources.push_back({"pt-br", nullptr, "", br});
    sources.push_back({"pt", nullptr, "", pt});
    return i18n::TranslationState(std::move(sources));
  }();
  return state;
}

// Heap allocations and catalog hash lookups per iteration since `before`
// (allocations) and `probes_before` (this thread's catalog probes), and the
// lookups per language of a chain `chain` languages long (at most 2 allowed).
void report_allocations(benchmark::State& state, std::uint64_t before, std::uint64_t probes_before = 0,
                        std::size_t chain = 0) {
  const double runs = static_cast<double>(state.iterations());
  const double probes = static_cast<double>(i18n::catalog_probes() - probes_before) / runs;
  state.counters["allocs_per_lookup"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / runs);
  state.counters["hash_lookups"] = benchmark::Counter(probes);
  if (chain > 0) {
    state.counters["chain_languages"] = benchmark::Counter(static_cast<double>(chain));
    state.counters["lookups_per_language"] = benchmark::Counter(probes / static_cast<double>(chain));
  }
}

std::size_t chain_length(std::size_t index) {
  return table().entry(index)->fallback_chain().size();
}

void BM_LookupFallsBackAlongTheChain(benchmark::State& state) {
  const auto& t = table();
  const std::size_t br = i18n::find_language(t, "pt-br").index;
  const i18n::CatalogKey keys[] = {{"menu", "Source text number 1234"}, {"", "Source text number 1234"}};
  (void)i18n::catalog_lookup(t, br, keys); // loads the catalogs
  const std::uint64_t before = allocations.load();
  const std::uint64_t probes = i18n::catalog_probes();
  for (auto _ : state)
    benchmark::DoNotOptimize(i18n::catalog_lookup(t, br, keys));
  report_allocations(state, before, probes, chain_length(br));
}
BENCHMARK(BM_LookupFallsBackAlongTheChain);

void BM_LookupMissesToEnglish(benchmark::State& state) {
  const auto& t = table();
  const std::size_t br = i18n::find_language(t, "pt-br").index;
  const i18n::CatalogKey keys[] = {{"", "A text no catalog has"}};
  (void)i18n::catalog_lookup(t, br, keys);
  const std::uint64_t before = allocations.load();
  const std::uint64_t probes = i18n::catalog_probes();
  for (auto _ : state)
    benchmark::DoNotOptimize(i18n::catalog_lookup(t, br, keys));
  report_allocations(state, before, probes, chain_length(br));
}
BENCHMARK(BM_LookupMissesToEnglish);

void BM_TrInEnglish(benchmark::State& state) {
  i18n::set_language("en");
  (void)i18n::tr("Open folder");
  const std::uint64_t before = allocations.load();
  const std::uint64_t probes = i18n::catalog_probes();
  for (auto _ : state)
    benchmark::DoNotOptimize(i18n::tr("Open folder"));
  report_allocations(state, before, probes);
}
BENCHMARK(BM_TrInEnglish);

void BM_PluralTemplate(benchmark::State& state) {
  const auto& t = table();
  const std::size_t br = i18n::find_language(t, "pt-br").index;
  std::uint64_t n = 0;
  (void)i18n::plural_template(t, br, 1, "{n} file", "{n} files");
  const std::uint64_t before = allocations.load();
  const std::uint64_t probes = i18n::catalog_probes();
  for (auto _ : state)
    benchmark::DoNotOptimize(i18n::plural_template(t, br, ++n % 1000, "{n} file", "{n} files"));
  report_allocations(state, before, probes, chain_length(br));
}
BENCHMARK(BM_PluralTemplate);

void BM_TrPlural(benchmark::State& state) {
  i18n::set_language("en");
  std::uint64_t n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(i18n::tr_plural(++n, "{n} file", "{n} files"));
}
BENCHMARK(BM_TrPlural);

void BM_FormatInteger(benchmark::State& state) {
  const auto format = i18n::NumberFormat::build("de-DE");
  std::uint64_t n = 1234567;
  for (auto _ : state)
    benchmark::DoNotOptimize(format->format_integer(++n));
}
BENCHMARK(BM_FormatInteger);

void BM_FormatDecimal(benchmark::State& state) {
  const auto format = i18n::NumberFormat::build("fa-IR");
  double v = 1234.5;
  for (auto _ : state)
    benchmark::DoNotOptimize(format->format_decimal(v += 0.25, 2));
}
BENCHMARK(BM_FormatDecimal);

} // namespace

BENCHMARK_MAIN();
