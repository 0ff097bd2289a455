#pragma once
// Sound files played without waiting: a player owns one thread
// ("tov-sound") that hands each file to the sound output in turn, so the
// caller (the UI thread) never waits for a sound server or a disk. The
// output is libcanberra's, given only the file (`media.filename`) and no
// event id, so a file that cannot be played plays nothing: no default
// sound stands in for it.
//
// Threads: play() on any thread; the output runs on the player's thread
// alone.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/thread.hpp"
#include <stop_token>

namespace tov::platform {

// Plays one file: none when it started, else why it can't be played.
using SoundOutput = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// libcanberra's output, its context opened on first use (and again after a
// failed opening) and kept while the output lives, since closing it cuts
// the sounds still playing.
SoundOutput canberra_output();

// An output that plays nothing and appends each file's path as a line to
// `record` (tests, which never use the machine's speakers).
SoundOutput recording_output(std::filesystem::path record);

class SoundPlayer {
public:
  // Fails with the system's reason when it refuses the player's thread.
  static Result<std::unique_ptr<SoundPlayer>> create(SoundOutput output);
  ~SoundPlayer(); // the files not yet handed to the output are dropped
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Returns at once; the file is played on the player's thread, and a file
  // that can't be played is logged there.
  void play(std::filesystem::path file);

private:
  explicit SoundPlayer(SoundOutput output) : output_(std::move(output)) {}
  void run(std::stop_token stop);

  SoundOutput output_;
  std::mutex mutex_;
  std::condition_variable_any wanted_;
  std::deque<std::filesystem::path> files_;
  StoppableThread thread_; // last: started once the fields above exist
};

} // namespace tov::platform
