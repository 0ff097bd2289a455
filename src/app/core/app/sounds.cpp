/*
 * Builds the function that plays sounds and routes events to the application's play_sound hook. An
 * event's sound must be on, its path non-empty and the hook set before anything plays. The choice
 * of player is made once, when the function is built; the real output is opened only at the first
 * sound.
 */
#include "app/core/app/sounds.hpp"

#include <cstdlib>
#include <memory>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "base/log.hpp"
#include "platform/sound.hpp"

namespace tov::app {
namespace {

PlaySoundFn lazy_player(platform::SoundOutput output) {
  // Copies of a std::function copy what it captures, so the player sits behind a shared pointer:
  // all copies use the one player, whichever is called first.
  auto player = std::make_shared<std::unique_ptr<platform::SoundPlayer>>();
  return [player, output = std::move(output)](const std::filesystem::path& file) {
    // A player refused its thread plays nothing now; the next sound asks
    // again, since the system may have threads to give by then.
    if (!*player) {
      auto made = platform::SoundPlayer::create(output);
      if (!made) {
        log::logger("tolvane::sound")
            ->warn("sound: {} not played: {}", file.string(), made.error().message());
        return;
      }
      *player = std::move(*made);
    }
    (*player)->play(file);
  };
}

} // namespace

PlaySoundFn program_sound_player() {
  if (const char* record = std::getenv("TOV_TEST_SOUNDS"); record && *record)
    return lazy_player(platform::recording_output(record));
  if (offscreen_on())
    return [](const std::filesystem::path& file) {
      log::logger("tolvane::sound")->info("sound: {} not played in an off-screen run", file.string());
    };
  return lazy_player(platform::canberra_output());
}

void play_sound_file(const App& app, const std::filesystem::path& file) {
  if (!file.empty() && app.hooks.play_sound)
    app.hooks.play_sound(file);
}

void play_event_sound(const App& app, SoundEvent event) {
  // The event's number is the index: queue_started reads sounds[2], so reordering either side
  // would play the wrong sound.
  const auto& sound = app.settings.sounds[static_cast<std::size_t>(event)];
  if (sound.on)
    play_sound_file(app, sound.path);
}

} // namespace tov::app
