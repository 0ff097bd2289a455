#pragma once
// The program's sounds: the hook the finished-work pass, the scheduler and
// the options window's Sounds page play files through.
//
// Threads: the application object's owner; playing returns at once.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tov::app {

struct App;

using PlaySoundFn = std::function<void(const std::filesystem::path&)>;

// What the program plays sounds with: with TOV_TEST_SOUNDS naming a file,
// each path is appended to that file instead (tests); else nothing in
// off-screen test runs; else libcanberra on a thread of its own, started
// with the first sound (a sound the system gives no thread for is logged
// and not played).
PlaySoundFn program_sound_player();

// Plays a sound file without waiting; an empty path plays nothing.
void play_sound_file(const App& app, const std::filesystem::path& file);

// The events of the settings' four sounds, in their order there.
enum class SoundEvent : std::uint8_t { download_complete, download_failed, queue_started, queue_finished };

// The event's sound file when its sound is on and a file is set.
void play_event_sound(const App& app, SoundEvent event);

} // namespace tov::app
