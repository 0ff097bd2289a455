#include "app/options/sound_play.hpp"

#include "base/log.hpp"

namespace tov::options {

void play_page_sound(const std::string& path) {
  // NOTE: the asynchronous player is built beside the scheduler; until it is
  // merged, Play only says what it would play.
  log::logger("tolvane::app")->info("options: play {}", path);
}

} // namespace tov::options
