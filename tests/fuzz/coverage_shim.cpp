// Coverage for libFuzzer from g++'s instrumentation.
//
// g++ instruments every edge with a call to __sanitizer_cov_trace_pc, which
// libFuzzer 14 no longer accepts, and has no inline 8-bit counters of its
// own. Each call here bumps one counter of an array libFuzzer does read,
// chosen by the calling site's address. Distinct sites may share a counter;
// 64 Ki counters keep that rare for one parser's code.
//
// This file is built without instrumentation or sanitizers: it runs on every
// edge of the program, and instrumenting it would call itself.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {

constexpr std::size_t k_counters = std::size_t{1} << 16;

std::uint8_t counters[k_counters];
// One (address, flags) pair per counter. libFuzzer counts its coverage
// ("cov:") through this table; a counter's index stands in for an address.
std::uintptr_t pc_table[2 * k_counters];

__attribute__((constructor)) void register_counters() {
  for (std::size_t i = 0; i < k_counters; ++i)
    pc_table[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + k_counters);
  __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * k_counters);
}

} // namespace

extern "C" void __sanitizer_cov_trace_pc() {
  auto site = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Fibonacci hashing: neighbouring sites land far apart.
  std::size_t index = static_cast<std::size_t>((site * 0x9E3779B97F4A7C15ull) >> 48);
  ++counters[index];
}

// g++ emits comparisons of floating-point values too; libFuzzer has no use
// for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
