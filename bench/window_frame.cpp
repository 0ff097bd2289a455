// Figures of the native windows, on a private X server with Mesa's software
// renderer: the CPU time of one frame with two windows open (the main window
// and a dialog, each with its own context), and how often the idle program's
// UI thread wakes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <time.h>

#include "app/ui/viewport.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Voluntary context switches of a process's main thread: each is one wait
// that ended, so their rate is the idle program's wake rate.
long wakes_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:"))
      return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

void frame_cost() {
  auto viewport = tov::viewport::Viewport::create();
  if (!viewport) {
    std::printf("no display: %s\n", std::string(tov::viewport::error_text(viewport.error())).c_str());
    return;
  }
  auto main = (*viewport)->open({.title = "bench main", .width = 930, .height = 470});
  auto dialog = (*viewport)->open({.title = "bench dialog",
                                   .width = 360,
                                   .height = 150,
                                   .role = tov::viewport::WindowRole::dialog,
                                   .owner = main ? *main : nullptr});
  if (!main || !dialog)
    return;
  auto draw = [](tov::viewport::NativeWindow&) {
    ImGui::Begin("body");
    for (int i = 0; i < 20; ++i)
      ImGui::Text("line %d of a window's text", i);
    ImGui::End();
  };
  constexpr int k_frames = 200;
  for (int i = 0; i < 10; ++i) // warm the driver's caches
    for (auto* window : {*main, *dialog}) {
      (*viewport)->frame(*window, draw);
      (*viewport)->present(*window);
    }
  const double cpu_start = cpu_seconds();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < k_frames; ++i) {
    (*viewport)->poll();
    for (auto* window : {*main, *dialog}) {
      (*viewport)->frame(*window, draw);
      (*viewport)->present(*window);
    }
  }
  const double cpu = (cpu_seconds() - cpu_start) / k_frames;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() / k_frames;
  std::printf("frame with two windows: %.3f ms CPU, %.3f ms wall (llvmpipe, %d frames)\n", cpu * 1e3,
              wall * 1e3, k_frames);
}

void idle_wakes(const std::string& display) {
  tov::test::TempDir dir;
  const auto program = std::filesystem::path(TOV_BIN_DIR) / "tolvane";
  auto running = tov::test::start_program(
      {program.string()}, tov::test::with_env({{"DISPLAY", display},
                                               {"TOV_DATA_DIR", (dir.path() / "data").string()},
                                               {"LIBGL_ALWAYS_SOFTWARE", "1"}}));
  // Start-up and the first frames are not idle.
  std::this_thread::sleep_for(3s);
  const long before = wakes_of(running.pid());
  constexpr auto k_window = 10s;
  std::this_thread::sleep_for(k_window);
  const long after = wakes_of(running.pid());
  if (before < 0 || after < 0) {
    std::printf("idle program: could not read its wakes\n");
    return;
  }
  std::printf("idle program: %.1f wakes per second of its UI thread (over %lld s)\n",
              double(after - before) / double(k_window.count()), static_cast<long long>(k_window.count()));
}

} // namespace

int main() {
  tov::test::Xvfb xvfb;
  if (!xvfb.display()) {
    std::printf("Xvfb did not start\n");
    return 1;
  }
  ::setenv("DISPLAY", xvfb.display()->c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  frame_cost();
  idle_wakes(*xvfb.display());
  return 0;
}
