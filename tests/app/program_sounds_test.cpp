// The program's own sound hook: under TOV_TEST_SOUNDS every sound the
// program plays lands in that file (and never on the speakers), and only
// events whose sound is on with a file set play.

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/app/sounds.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

class ProgramSounds : public test::AppTest {
protected:
  std::vector<std::string> played() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  std::filesystem::path record_ = dir_ / "played";
};

TEST_F(ProgramSounds, EventsWithTheirSoundOnLandInTheRecord) {
  const tov::test::EnvGuard record("TOV_TEST_SOUNDS", record_.string());
  auto app = make();
  app->settings.sounds = {settings::SoundEntry{true, "/s/complete.wav"},
                          settings::SoundEntry{false, "/s/failed.wav"}, settings::SoundEntry{true, ""},
                          settings::SoundEntry{true, "/s/finished.wav"}};
  play_event_sound(*app, SoundEvent::download_complete);
  play_event_sound(*app, SoundEvent::download_failed);
  play_event_sound(*app, SoundEvent::queue_started);
  play_event_sound(*app, SoundEvent::queue_finished);
  play_sound_file(*app, "");
  EXPECT_TRUE(tov::test::wait_until([&] { return played().size() >= 2; }));
  EXPECT_EQ(played(), (std::vector<std::string>{"/s/complete.wav", "/s/finished.wav"}));
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
