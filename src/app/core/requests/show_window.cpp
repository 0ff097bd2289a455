#include "app/core/requests/show_window.hpp"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <pthread.h>

#include "app/core/app/app.hpp"
#include "app/core/health/crash_link.hpp"
#include "app/core/video/video_windows.hpp"
#include "base/log.hpp"

namespace tov::app {
namespace {

void run_crash_test(std::string_view kind) {
  const char* allowed = std::getenv("TOV_CRASH_TEST");
  if (!allowed || std::string_view(allowed) != "1")
    return;
  log::logger("tolvane::crash")->warn("crash test: {}", kind);
  if (kind == "spin") {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < until) {
    }
  } else if (kind == "freeze") {
    // A normal mutex locked twice by one thread never returns: the hang the
    // watch is tested with.
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_lock(&mutex);
  } else if (kind == "panic") {
    crash_link::panic("crash test: a panic on purpose");
  } else if (kind == "throw") {
    throw std::runtime_error("crash test: an exception nobody catches");
  } else if (kind == "crash") {
    std::raise(SIGSEGV);
  } else if (kind == "abort") {
    std::abort();
  }
}

} // namespace

ShowRequest split_show(std::string_view show) {
  auto colon = show.find(':');
  if (colon == std::string_view::npos)
    return {std::string(show), {}};
  return {std::string(show.substr(0, colon)), std::string(show.substr(colon + 1))};
}

int options_page(std::string_view detail) {
  static constexpr std::array<std::pair<std::string_view, int>, 12> pages{{{"types", 1},
                                                                           {"saveto", 2},
                                                                           {"downloads", 3},
                                                                           {"connection", 4},
                                                                           {"proxy", 5},
                                                                           {"logins", 6},
                                                                           {"accounts", 7},
                                                                           {"sounds", 8},
                                                                           {"regional", 9},
                                                                           {"archives", 10},
                                                                           {"remote", 11},
                                                                           {"pair", 11}}};
  for (auto [name, page] : pages)
    if (name == detail)
      return page;
  return 0;
}

void show_window_hook(App& app, std::string_view show) {
  ShowRequest request = split_show(show);
  if (request.name == "crash-test") {
    run_crash_test(request.detail);
    return;
  }
  // The windows' states live here; the window, when there is one, draws them.
  show_media_window(app, request);
  if (app.show_window_hook)
    app.show_window_hook(std::move(request));
}

} // namespace tov::app
