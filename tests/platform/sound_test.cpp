// The sound player: the caller never waits for the output, files play in
// the order given on the player's own thread, and the recording output used
// by tests keeps each path as a line. libcanberra is asked only for a file
// that does not exist, which plays nothing wherever the test runs.

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/sound.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(SoundPlayer, PlayReturnsBeforeTheOutputAndKeepsTheOrder) {
  auto held = std::make_shared<tov::test::Latch>();
  auto done = std::make_shared<tov::test::Count>();
  std::mutex mutex;
  std::vector<std::string> played;
  std::vector<std::string> threads;
  {
    auto made = SoundPlayer::create([&](const std::filesystem::path& file) -> std::optional<std::string> {
      held->wait();
      char name[16] = {};
      ::pthread_getname_np(::pthread_self(), name, sizeof name);
      {
        std::lock_guard lock(mutex);
        played.push_back(file.string());
        threads.emplace_back(name);
      }
      done->add();
      // A file the output refuses is only logged; the next one still plays.
      if (file == "b.wav")
        return "refused";
      return std::nullopt;
    });
    ASSERT_TRUE(made) << made.error().message();
    SoundPlayer& player = **made;
    // The output is stuck on its first file, yet every call comes back.
    player.play("a.wav");
    player.play("b.wav");
    player.play("c.wav");
    EXPECT_EQ(done->value(), 0u);
    held->release();
    ASSERT_TRUE(done->wait_for(3));
  }
  EXPECT_EQ(played, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(threads, (std::vector<std::string>(3, "tov-sound")));
}

TEST(SoundPlayer, TheRecordingOutputKeepsOneLinePerFile) {
  tov::test::TempDir dir;
  auto record = dir.path() / "played";
  auto first = recording_output(record);
  auto second = recording_output(record);
  EXPECT_FALSE(first("/sounds/done.wav"));
  EXPECT_FALSE(second("/sounds/a b.wav"));
  EXPECT_EQ(lines_of(record), (std::vector<std::string>{"/sounds/done.wav", "/sounds/a b.wav"}));
  auto nowhere = recording_output(dir.path() / "missing" / "played");
  auto failed = nowhere("/sounds/done.wav");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("can't be opened"), std::string::npos) << *failed;
}

TEST(SoundPlayer, AFileThatCannotBePlayedPlaysNothingAndSaysWhy) {
  tov::test::TempDir dir;
  auto output = canberra_output();
  // Without a sound device the context is refused; with one, the missing
  // file is, and no default sound stands in for it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto failed = output(dir.path() / "no such sound.wav");
    ASSERT_TRUE(failed) << "attempt " << attempt;
    EXPECT_FALSE(failed->empty());
  }
}

} // namespace
} // namespace tov::platform
