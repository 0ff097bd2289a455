/*
 * Plays sound files one after another on a thread of their own. play puts a path in a queue and
 * wakes run, which hands each path to the output the player was created with: one plays through
 * libcanberra, the other writes the path to a record file. An output answers with nothing on
 * success or with a text saying what failed, which run logs before going on to the next file. The
 * mutex guards the queue alone.
 */
#include "platform/sound.hpp"

#include <canberra.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "base/log.hpp"
#include "platform/lazy_library.hpp"

#define TOV_CANBERRA(name) TOV_LAZY_CALL(::tov::platform::canberra_library(), name)

namespace tov::platform {
namespace {

struct ContextDeleter {
  void operator()(ca_context* context) const { TOV_CANBERRA(ca_context_destroy)(context); }
};
using Context = std::unique_ptr<ca_context, ContextDeleter>;

std::string canberra_error(int code) {
  return TOV_CANBERRA(ca_strerror)(code);
}

std::optional<std::string> open_context(Context& context) {
  if (!canberra_library().available())
    return canberra_library().unavailable_text();
  ca_context* made = nullptr;
  if (int code = TOV_CANBERRA(ca_context_create)(&made); code < 0)
    return "no sound context: " + canberra_error(code);
  // Owned from here on, so a failed open below destroys the context. The caller's pointer is set
  // only after a successful open, and a failure leaves it empty for the next sound to try again.
  Context owned(made);
  TOV_CANBERRA(ca_context_change_props)
  (made, CA_PROP_APPLICATION_NAME, "Tolvane", CA_PROP_APPLICATION_ID, "tolvane", nullptr);
  if (int code = TOV_CANBERRA(ca_context_open)(made); code < 0)
    return "no sound output: " + canberra_error(code);
  context = std::move(owned);
  return std::nullopt;
}

} // namespace

SoundOutput canberra_output() {
  // Shared, so that copies of the returned function use one context; it is opened on the first
  // sound, not here.
  auto context = std::make_shared<Context>();
  return [context](const std::filesystem::path& file) -> std::optional<std::string> {
    if (!*context)
      if (auto failed = open_context(*context))
        return failed;
    // The file alone: with no event id there is nothing to fall back on.
    int code = TOV_CANBERRA(ca_context_play)(context->get(), 0, CA_PROP_MEDIA_FILENAME, file.c_str(),
                                             CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (code < 0)
      return canberra_error(code);
    return std::nullopt;
  };
}

SoundOutput recording_output(std::filesystem::path record) {
  return [record = std::move(record)](const std::filesystem::path& file) -> std::optional<std::string> {
    // One write per line with O_APPEND: programs sharing the record keep
    // their lines whole.
    int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
      return std::string("the sound record can't be opened: ") + std::strerror(errno);
    std::string line = file.string() + "\n";
    ssize_t wrote = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A short write counts as a failure too, not only -1.
    if (wrote != static_cast<ssize_t>(line.size()))
      return "the sound record can't be written";
    return std::nullopt;
  };
}

Result<std::unique_ptr<SoundPlayer>> SoundPlayer::create(SoundOutput output) {
  std::unique_ptr<SoundPlayer> player(new SoundPlayer(std::move(output)));
  // The thread gets a bare pointer, which stays good when the unique_ptr is moved, since the
  // player itself does not move. It may run before thread_ is set below; run never touches that
  // member.
  auto thread = start_stoppable_thread({.name = "tov-sound", .stack_bytes = k_default_stack},
                                       [raw = player.get()](std::stop_token stop) { raw->run(stop); });
  if (!thread)
    return std::unexpected(
        Error(fmt::format("the sound player could not start: {}", thread.error().message())));
  player->thread_ = std::move(*thread);
  return player;
}

SoundPlayer::~SoundPlayer() {
  thread_.request_stop();
  wanted_.notify_all();
}

void SoundPlayer::play(std::filesystem::path file) {
  {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
  }
  wanted_.notify_one();
}

void SoundPlayer::run(std::stop_token stop) {
  auto log = log::logger("tolvane::sound");
  while (true) {
    std::filesystem::path file;
    {
      std::unique_lock lock(mutex_);
      // False only when a stop was requested and the queue is empty, so files queued before the
      // stop still reach the output.
      if (!wanted_.wait(lock, stop, [this] { return !files_.empty(); }))
        return;
      file = std::move(files_.front());
      files_.pop_front();
    }
    // Called with the mutex released, so a slow output does not hold up play.
    if (auto failed = output_(file))
      log->warn("sound: {} can't be played ({})", file.string(), *failed);
    else
      log->info("sound: playing {}", file.string());
  }
}

} // namespace tov::platform
