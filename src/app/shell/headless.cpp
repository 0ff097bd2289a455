/*
 * Runs the program without a window, from checking its folders to saving the list at the end.
 * run() prepares the data folder, takes the instance lock, loads the list, lays options over its
 * settings, and then repeats the logic step on the calling thread until something asks it to stop.
 * Other threads and the signal handler reach that loop through a shared WakeChannel, which cuts
 * its wait short. Startup failures are told on standard error, and shutdown goes in a fixed order:
 * downloads, list, command channel, signals, runtime.
 */
#include "app/shell/headless.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include <boost/asio/signal_set.hpp>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/app/teardown.hpp"
#include "app/core/health/unlisted_downloads.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/store/leftovers.hpp"
#include "app/store/load_note.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/version.hpp"
#include "base/white_space.hpp"
#include "crash/logging.hpp"
#include "ipc/datadir.hpp"
#include "ipc/queue.hpp"
#include "ipc/server.hpp"
#include "platform/dirs.hpp"

namespace tov::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Begins with a line break because callers append it directly to the error message.
constexpr std::string_view k_permission_hint = "\nIt belongs to another user: make it before the first "
                                               "start, owned by the user TOV runs as (`mkdir`, then "
                                               "`chown` it or give Docker that user with `--user`).";

void print_err(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}
// Flushed at once: standard output is usually buffered in blocks when it is a pipe or a file, and
// the banner would otherwise stay unseen while the program runs.
void print_out(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// The hint for a folder refused for lack of permission: only where it (or
// the nearest folder above it that exists) is another user's.
std::string_view hint_for(const std::error_code& error, const fs::path& folder) {
  if (error != std::errc::permission_denied)
    return {};
  struct stat st {};
  // Climbs to the nearest folder that exists. For /srv/a/b with only /srv present, the first two
  // stat calls fail and the owner of /srv decides.
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (::stat(at.c_str(), &st) == 0)
      return st.st_uid != ::geteuid() ? k_permission_hint : std::string_view{};
    // The parent of "/" is "/" itself, so without this the loop would not end if even the root
    // could not be read.
    if (at == at.parent_path())
      break;
  }
  return k_permission_hint;
}

// The loop's wait: woken by any thread, or the delay passes.
class WakeChannel {
public:
  void notify() {
    {
      // The flag is set under the mutex so that a waiter between testing it and falling asleep
      // cannot miss the wake. It also stays set when nobody waits, and the next wait then returns
      // at once.
      std::lock_guard lock(mutex_);
      pending_ = true;
    }
    changed_.notify_all();
  }
  void wait_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, delay, [&] { return pending_; });
    // Cleared while the lock is still held. Several notifications before this point count as one
    // wake.
    pending_ = false;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
};

// Gives none when the folder can be used, else the error. It creates the folder if needed, then
// writes and removes a real file, which also catches cases that permission bits do not show, such
// as a read-only mount.
std::optional<std::error_code> probe_downloads(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return ec;
  fs::path probe = folder / fmt::format(".tov-write-test-{}", ::getpid());
  {
    // The inner scope closes the file before it is removed.
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out)
      return std::error_code(errno ? errno : EACCES, std::generic_category());
  }
  // remove() gives false without an error when the file is already gone; that case is reported as
  // an I/O error.
  if (!fs::remove(probe, ec) || ec)
    return ec ? ec : std::make_error_code(std::errc::io_error);
  return std::nullopt;
}

} // namespace

// The command line goes before the environment, and the first occurrence of the flag decides. A
// blank value there gives none without asking the variable, while a flag that is the last
// argument, with no value after it, does fall back to the variable.
std::optional<std::string> option(std::span<const std::string> args, std::string_view name,
                                  std::string_view variable) {
  std::string flag = "--" + std::string(name);
  auto blank = [](std::string_view value) { return text::trim(value).empty(); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == flag) {
      if (i + 1 == args.size())
        break;
      return blank(args[i + 1]) ? std::nullopt : std::optional<std::string>(args[i + 1]);
    }
    // The "=" must follow the flag directly: "--port=8080" gives "8080", while "--portable" is not
    // taken for "--port".
    if (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] == '=') {
      std::string value = arg.substr(flag.size() + 1);
      return blank(value) ? std::nullopt : std::optional<std::string>(value);
    }
  }
  const char* env = std::getenv(std::string(variable).c_str());
  // Bytes that are no text name nothing: as if the variable were unset.
  if (!env || !utf8::is_valid(env) || blank(env))
    return std::nullopt;
  return std::string(env);
}

// Accepts 1 to 65535, with white space around it and one leading "+". "65536" overflows the 16-bit
// type, "80a" leaves a character unread, and "0" is refused by name; all three give none.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  text = text::trim(text);
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port == 0)
    return std::nullopt;
  return port;
}

int run(std::vector<std::string> args) {
  // Set before data_dir() is asked, so that the lookup below can take the override into account.
  if (auto data = option(args, "data", "TOV_DATA_DIR"))
    ipc::data_dir_override.set(fs::path(*data));
  auto data_dir = ipc::data_dir();
  if (!data_dir) {
    print_err("No data folder: give one with --data <folder>.\n");
    return 1;
  }
  if (auto made = platform::create_private_dirs(*data_dir); !made) {
    std::error_code ec(made.error().code(), std::generic_category());
    print_err(fmt::format("The data folder {} can't be used: {}{}\n", data_dir->string(),
                          ec.value() ? ec.message() : made.error().message(), hint_for(ec, *data_dir)));
    return 1;
  }
  // Needs the folder to exist, so it comes after the creation above. The lock lives in this local
  // until run() returns, and so covers the final save too.
  auto lock = ipc::take_instance_lock(data_dir);
  if (!lock && lock.error().held) {
    print_err(fmt::format("Another Kestrun Download Manager uses the data folder {}.\n", data_dir->string()));
    return 1;
  }
  if (!lock) {
    std::error_code ec(lock.error().cause.code(), std::generic_category());
    print_err(fmt::format("The data folder {} can't be used: {}{}\n", data_dir->string(),
                          lock.error().cause.message(), hint_for(ec, *data_dir)));
    return 1;
  }
  // Logging starts only once the lock is held; the refusals above go to standard error alone.
  crash::init_logging(*data_dir, "tov");
  auto log = log::logger("tolvane::headless");
  log->info("Kestrun Download Manager {} ({}) starting without a window", version::k_number,
            version::k_commit);

  auto queue = ipc::make_automation_queue();
  // Shared, because the wake function is copied to the channel server, the signal handler and the
  // application; each copy keeps the channel alive.
  auto wake_channel = std::make_shared<WakeChannel>();
  std::function<void()> wake = [wake_channel] { wake_channel->notify(); };
  auto channel = ipc::ChannelServer::start(*data_dir, queue.sender, wake);
  if (!channel)
    print_err(fmt::format("The command channel could not open: {}\n", channel.error().message()));

  auto runtime = Runtime::create();
  if (!runtime) {
    print_err(fmt::format("Error: the runtime could not start: {}\n", runtime.error().message()));
    std::abort();
  }
  // Under the instance lock: no other instance can be saving now.
  store::remove_stale_temp_files(*data_dir);
  store::NotedList loaded = store::load_list_noting();
  for (const store::LoadNote& note : loaded.notes)
    print_err(store::note_text(note, store::Language::english) + "\n");
  store::DownloadList list = std::move(loaded.list);
  // A reference into `list`, which is moved away when the application's start is built: every
  // change to the settings must come before that.
  auto& settings = list.settings;
  // No crash monitor, no crash hooks and no word of the last run's crash
  // here: crash reports are the window's, and its next start tells of one.
  if (const char* remote = std::getenv("TOV_REMOTE"))
    settings.remote_on = text::ascii_lower(remote) != "off";
  else
    settings.remote_on = true;
  // An unusable port ends the start instead of falling back to the stored one: "--port 70000"
  // prints the message and gives 1. The runtime already exists here, so this and later early
  // returns stop it first.
  if (auto port = option(args, "port", "TOV_REMOTE_PORT")) {
    auto parsed = parse_port(*port);
    if (!parsed) {
      print_err(fmt::format("Not a port: {}\n", *port));
      (*runtime)->stop();
      return 1;
    }
    settings.remote_port = *parsed;
  }
  if (auto listen = option(args, "listen", "TOV_REMOTE_LISTEN"))
    settings.remote_listen = std::string(text::trim(*listen));
  settings.language_asked = true;
  // Without a window neither the new-download window nor "Download
  // complete" shows (window_choices.hpp); the settings keep them for the
  // next window start.
  // Untrimmed: the configuration trims each name.
  if (auto hosts = option(args, "hosts", "TOV_REMOTE_HOSTS"))
    app::remote_hosts_override.set(*hosts);
  // Probed now, so that a bad folder fails before the engine is created; applied further down,
  // once the application exists.
  std::optional<fs::path> downloads;
  if (auto folder = option(args, "downloads", "TOV_DOWNLOADS")) {
    downloads = fs::path(*folder);
    if (auto failed = probe_downloads(*downloads)) {
      print_err(fmt::format("The downloads folder {} can't be used: {}{}\n", *folder, failed->message(),
                            hint_for(*failed, *downloads)));
      (*runtime)->stop();
      return 1;
    }
  }

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto signals = std::make_shared<boost::asio::signal_set>((*runtime)->io_context(), SIGINT, SIGTERM, SIGHUP);
  // The handler only sets the flag and wakes the loop; stopping and saving stay on the loop's
  // thread.
  signals->async_wait([stop, wake](const boost::system::error_code&, int) {
    stop->store(true);
    wake();
  });

  auto engine = download::EngineContext::create(**runtime, app::engine_parts());
  if (!engine) {
    print_err(fmt::format("Error: the engine could not start: {}\n", engine.error().message()));
    (*runtime)->stop();
    return 1;
  }
  auto start = app::program_start(std::move(*engine), std::move(list), wake, std::move(queue.receiver));
  auto made = app::app_new(std::move(start));
  if (!made) {
    print_err(fmt::format("Error: {}\n", made.error().message()));
    (*runtime)->stop();
    return 1;
  }
  auto app = std::move(*made);
  app->headless = true;
  if (downloads)
    app->downloads_dir = *downloads;
  if (auto unlisted = app::unlisted_downloads_notice(*app))
    print_err(*unlisted + "\n");

  bool first = true;
  std::optional<std::string> told_save_error;
  std::size_t told_backup_notes = 0;
  while (true) {
    // Each pass does the work first and tests for stopping afterwards, so at least one step runs
    // even if a signal came during startup.
    auto step = app::app_logic_step(*app);
    // A list that cannot be saved is said at once, where this mode speaks.
    if (app->last_save_error != told_save_error) {
      // Remembering the last error prints it once, not on every pass. A successful save that
      // clears it lets the same error be told again later.
      told_save_error = app->last_save_error;
      if (told_save_error)
        print_err(fmt::format("The download list could not be saved: {}. Changes are kept while the program "
                              "runs.\n",
                              *told_save_error));
    }
    for (; told_backup_notes < app->backup_notes.size(); ++told_backup_notes)
      print_err(app->backup_notes[told_backup_notes] + "\n");
    // No window asks the user: every question is answered as its caller
    // meant it, every notice is logged (asks.hpp).
    (void)app::answer_all_without_window(*app);
    // True on the first pass only, so the banner follows the first logic step.
    if (std::exchange(first, false))
      print_out(app::remote_banner(*app));
    if (stop->load() || app->exit_requested || app->close_requested)
      break;
    // The step's own delay, kept between 100 ms and 1 s: 20 ms becomes 100, 5 s becomes 1000. A
    // wake ends the wait early.
    wake_channel->wait_for(
        std::clamp(step.next_pass, std::chrono::milliseconds(100), std::chrono::milliseconds(1000)));
  }

  log->info("stopping");
  // Stop the running downloads so their state is saved, then the list.
  app::stop_all(*app);
  // Takes over the application, so `app` must not be used below; only the result of the save
  // remains.
  auto saved = app::app_teardown_saving(std::move(app));
  if (saved) {
    log->info("stopping: the list is saved");
    print_out("Stopping: the list is saved.\n");
  } else {
    print_err(fmt::format("Stopping: the list was not saved: {}\n", saved.error()));
  }
  // The server ends its threads; its senders' requests now answer "gone".
  if (channel)
    channel->reset();
  boost::system::error_code ignored;
  // Cancelling completes a handler still waiting, which sets the flag and wakes a channel nobody
  // waits on any more. Its captures are shared pointers, so they are still valid then.
  signals->cancel(ignored);
  // Before the runtime: the signal set belongs to its I/O context.
  signals.reset();
  (*runtime)->stop();
  // A list that could not be saved makes the exit code 1, so whoever started the process can tell.
  return saved ? 0 : 1;
}

} // namespace tov::headless
