// The windows noted frame by frame for the crash monitor: what the end of a
// frame logs and what the last complete frame showed.

#include "app/host/window_notes.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/log.hpp"

namespace tov::app::window_notes {
namespace {

std::vector<std::string> frame_logs(std::initializer_list<std::string_view> shown) {
  auto logger = log::logger("tolvane::crash");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  const auto level = logger->level();
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  for (auto id : shown)
    note_window_shown(id);
  end_frame();
  logger->sinks().pop_back();
  logger->set_level(level);
  std::vector<std::string> lines;
  for (const auto& line : sink->last_formatted()) {
    auto text = line.substr(line.find("window "));
    lines.push_back(text.substr(0, text.find_last_not_of("\r\n") + 1));
  }
  return lines;
}

TEST(WindowNotes, EachWindowOpensAndClosesOnceAndRepeatsInAFrameAreOne) {
  // On a thread of its own: the sets belong to the thread that draws.
  std::thread([] {
    struct Frame {
      std::initializer_list<std::string_view> shown;
      std::vector<std::string> logged;
      std::vector<std::string> windows;
    };
    const Frame frames[] = {
        {{"main", "main", "about"}, {"window opened: about", "window opened: main"}, {"about", "main"}},
        {{"about", "main"}, {}, {"about", "main"}},
        {{"main", "progress12"}, {"window opened: progress12", "window closed: about"}, {"main", "progress12"}},
        {{}, {"window closed: main", "window closed: progress12"}, {}},
        {{}, {}, {}},
    };
    int n = 0;
    for (const auto& frame : frames) {
      EXPECT_EQ(frame_logs(frame.shown), frame.logged) << "frame " << n;
      const auto& shown = shown_windows();
      EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end()), frame.windows) << "frame " << n;
      ++n;
    }
  }).join();
}

} // namespace
} // namespace tov::app::window_notes
