// The running program under many requests: 10,000 adds sent over the
// automation channel to `tolvane --headless` (adds per second, each one
// answered by the channel and then carried out by the logic step), and the
// logic step's time per pass with 10,000 downloads in the list.
//
//   bench_app_channel [path to tolvane]   (default: bin/tolvane beside it)

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/core/app/logic_step.hpp"
#include "ipc/client.hpp"
#include "ipc/datadir.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tov;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Times two separate paths: a child program fed over its channel, and the logic step run in this
// process on a list built by hand. The child goes first: channel_adds waits for its first output
// line, sends the adds one after another, then stops it with SIGTERM and checks how it ended. Both
// halves take their list length from k_adds. The exit code of the benchmark comes from the channel
// half alone.
constexpr int k_adds = 10'000;
constexpr int k_passes = 200;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int channel_adds(const fs::path& program, const fs::path& data) {
  auto running = test::start_program({program.string(), "--headless", "--data", data.string()},
                                     test::with_env({{"TOV_REMOTE", "off"}}));
  // hand_over is given no address, so this process must be pointed at the child's data folder
  // before the first add.
  ipc::data_dir_override.set(data);
  if (!test::wait_until([&] { return running.out_so_far().find('\n') != std::string::npos; }, 20s)) {
    std::fprintf(stderr, "the program did not start: %s\n", running.err_so_far().c_str());
    return 1;
  }
  auto start = Clock::now();
  int refused = 0;
  for (int i = 0; i < k_adds; ++i) {
    ipc::Envelope add;
    add.url = fmt::format("http://127.0.0.1:9/bench/{}.bin", i);
    add.later = true;
    // One add is sent at a time, so the rate includes the wait for each answer. A failed add is
    // counted, not retried, and makes the benchmark return 1.
    if (!ipc::hand_over(add))
      ++refused;
  }
  double sent = seconds_since(start);
  std::printf("channel adds: %d in %.2f s, %.0f adds/s (%d refused)\n", k_adds, sent, k_adds / sent, refused);
  ::kill(running.pid(), SIGTERM);
  auto ended = running.wait_for(60s);
  std::printf("stop with %d items: %s\n", k_adds, ended && ended->code == 0 ? "clean" : "FAILED");
  return refused == 0 && ended && ended->code == 0 ? 0 : 1;
}

void logic_step_passes() {
  app::AppStart start;
  for (std::uint64_t id = 1; id <= k_adds; ++id) {
    model::Item item;
    item.id = id;
    item.url = fmt::format("http://127.0.0.1:9/bench/{}.bin", id);
    item.file_name = fmt::format("{}.bin", id);
    item.dest = fs::path("/tmp/bench") / item.file_name;
    start.list.items.push_back(std::move(item));
  }
  // The ids above run from 1 to 10,000, so 10,001 is the first free one.
  start.list.next_id = k_adds + 1;
  auto app = app::app_new(std::move(start)).value();
  auto begun = Clock::now();
  for (int i = 0; i < k_passes; ++i)
    app::app_logic_step(*app);
  // Seconds become microseconds per pass: 0.5 s over 200 passes prints 2500.0. Teardown comes
  // after this reading and is not timed.
  double per_pass = seconds_since(begun) * 1e6 / k_passes;
  std::printf("logic step with %d items: %.1f us per pass (%d passes)\n", k_adds, per_pass, k_passes);
  app::app_teardown(std::move(app));
}

} // namespace

int main(int argc, char** argv) {
  fs::path program = argc > 1 ? fs::path(argv[1]) : fs::path(argv[0]).parent_path() / "tolvane";
  test::TempDir dir;
  int failed = channel_adds(program, dir.path() / "data");
  logic_step_passes();
  return failed;
}
