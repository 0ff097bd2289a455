/*
 * Builds helper command lines, starts the helpers and turns their end into either captured output
 * or a RunError. A run goes from a Command through spawn(), which has the one starter thread
 * create the process and hands its stderr to a detached reader. run_capture() drains stdout on a
 * further thread while it polls try_wait() against a deadline, and failure_message() picks the
 * reported sentence out of the shared StderrLog. Building a yt-dlp command can itself run yt-dlp
 * once, to learn its version before runtime arguments are added.
 */
#include "tools/proc.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "base/errno_text.hpp"
#include "base/text_case.hpp"
#include "base/thread.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "tools/cookies.hpp"
#include "tools/line_reader.hpp"
#include "tools/netsetup.hpp"

extern char** environ;

namespace tov::tools::proc {
namespace {

using namespace std::chrono_literals;

// NOTE: a parent-death signal fires when the thread that started the child
// ends, not the process. Runs start helpers from short-lived threads, so every
// start happens on this one thread that lives as long as the program.
class Spawner {
public:
  // The starter thread is detached and loops over this object's mutex and queue for good, so the
  // object has to outlive static destruction.
  static Spawner& instance() {
    static Spawner* spawner = new Spawner(); // never destroyed: helpers may start until exit
    return *spawner;
  }
  // Fails with the system's reason when the starter thread cannot be made;
  // the next run asks again.
  template <class F> auto run(F work) -> Result<decltype(work())> {
    using R = decltype(work());
    // The result and the flag live on the caller's stack and the job refers to them. That holds
    // because run() does not return before the job has set the flag. A job must not call run()
    // itself: the only thread that could serve it would be waiting for it.
    std::optional<R> result;
    bool finished = false;
    std::unique_lock lock(mutex_);
    if (!running_) {
      // Started with the mutex held; loop() blocks on that mutex until the wait below lets it go,
      // by which time the job is queued.
      auto thread = tov::start_thread({}, [this] { loop(); });
      if (!thread)
        return std::unexpected(thread.error());
      thread->detach();
      running_ = true;
    }
    queue_.push_back([&] {
      result.emplace(work());
      // The work has run without the lock. Setting the flag under it means the waiting caller
      // cannot miss the wake-up between testing the flag and falling asleep. Several callers may
      // wait on the same condition, hence notify_all and a flag per call.
      std::lock_guard inner(mutex_);
      finished = true;
      done_.notify_all();
    });
    wake_.notify_one();
    done_.wait(lock, [&] { return finished; });
    return std::move(*result);
  }

private:
  Spawner() = default;
  void loop() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        // Taken out of the queue before it runs, so that the lock is free during the work: other
        // callers can queue meanwhile, and the job can lock the mutex to report its end.
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
};

bool is_warning_line(std::string_view line) {
  return line.size() > 7 && line.starts_with("WARNING:");
}

// Files a line under two different rules: warnings keep the first 50, lines keep the last 20.
// After 60 warnings the first list holds numbers 1 to 50 and the second 41 to 60. An early cookie
// warning thus survives a long run that pushes it out of the recent lines. The two mutexes are
// taken one after the other, never nested.
void add_line(StderrLog& log, std::string line) {
  if (is_warning_line(line)) {
    std::string text(text::trim(std::string_view(line).substr(8)));
    std::lock_guard lock(log.warnings_mutex);
    if (log.warnings.size() < k_kept_warnings)
      log.warnings.push_back(std::move(text));
  }
  std::lock_guard lock(log.lines_mutex);
  if (log.lines.size() >= k_kept_lines)
    log.lines.pop_front();
  log.lines.push_back(std::move(line));
}

void read_stderr(UniqueFd fd, std::shared_ptr<StderrLog> log, std::vector<std::string> secrets) {
  // A line of more than 64 KiB is no message of the helper's: it is dropped.
  read_lines(fd.get(), 65536, LongLine::skip, [&](std::string_view raw) {
    std::string line(raw);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!utf8::is_valid(line))
      return false;
    // Masking comes before storing, so whoever reads the log, failure_message() included, sees
    // only the masked text.
    add_line(*log, mask_secrets(std::move(line), secrets));
    return true;
  });
  fd = UniqueFd();
  // Set last: failure_message() takes this flag to mean that no further line will come.
  log->done = true;
}

// Copies this program's environment and applies the command's changes to the copy, leaving the
// program's own untouched. A later change to the same name replaces the earlier one.
std::vector<std::string> environment_for(const Command& command) {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry)
    out.emplace_back(*entry);
  for (const auto& [name, value] : command.env) {
    std::erase_if(out, [&](const std::string& e) {
      // The '=' must stand right after the name, so a change to PATH does not drop a variable such
      // as PATH_EXTRA.
      return e.size() > name.size() && e[name.size()] == '=' && e.starts_with(name);
    });
    if (value)
      out.push_back(name + "=" + *value);
  }
  return out;
}

struct Pipe {
  UniqueFd read, write;
};
std::optional<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of other helpers started at the same time. An inherited
  // write end would hold the pipe open and its reader would not see the end. The copies dup2 makes
  // for the child's own output and error do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct Started {
  pid_t pid = -1;
  int error = 0;
};

// Runs on the starter thread. The answer is either a pid, or -1 with the system's error number;
// the caller turns the number into text.
Started start_process(const Command& command, int out_fd, int err_fd) {
  static const bool has_setpriv = ::access("/usr/bin/setpriv", X_OK) == 0;
  std::vector<std::string> argv_text;
  if (has_setpriv) {
    // The helper gets SIGKILL when this program dies, however it dies.
    argv_text = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
  }
  argv_text.push_back(command.program.string());
  argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_text = environment_for(command);
  // These arrays point into the strings of argv_text and env_text. Both vectors must be complete
  // before the first pointer is taken, since a growing vector moves its strings, and must stay
  // alive until posix_spawn returns.
  std::vector<char*> argv, envp;
  for (auto& a : argv_text)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  // setpriv would start a missing program and fail later with its own
  // words; the start error must say what is wrong.
  if (::access(command.program.c_str(), X_OK) != 0)
    return {-1, errno};

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  ::posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // Its own process group, so that a stop reaches everything it started.
  ::posix_spawnattr_setpgroup(&attr, 0);
  // Signals ignored by this program would stay ignored in the child across exec, and so would a
  // blocked mask. Resetting both gives the helper ordinary behaviour, such as ending on SIGPIPE
  // when its reader is gone.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGQUIT);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, so the code is passed on as it
  // is. setpriv replaces itself with the helper, so the pid stays that of the group leader in
  // either case.
  int code = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (code != 0)
    return {-1, code};
  return {pid, 0};
}

// Repeated prefixes go too when they follow directly on each other: "ERROR:ERROR: no video"
// becomes "no video".
std::string strip_error_prefixes(std::string_view line) {
  while (line.starts_with("ERROR:"))
    line.remove_prefix(6);
  return std::string(text::trim(line));
}

// The error_code overload makes a missing or unreadable path count as no file instead of throwing.
bool is_regular(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string RunError::message() const {
  switch (kind) {
  case Kind::Adapter:
    return detail;
  case Kind::BadArgument:
    return "an argument contains a line break or NUL";
  case Kind::Start:
    return fmt::format("could not start {}: {}", program, detail);
  case Kind::TimedOut:
    return fmt::format("{} took too long and was stopped", program);
  case Kind::Failed:
    return fmt::format("{} failed: {}", program, detail);
  }
  return detail;
}

std::string mask_secrets(std::string line, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty text is found at position 0 of any line, so the loop below would never end.
    if (secret.empty())
      continue;
    for (std::size_t at; (at = line.find(secret)) != std::string::npos;)
      line.replace(at, secret.size(), "***");
  }
  return line;
}

// The source's pid becomes -1, which turns its destructor into a no-op. Without that, dropping the
// moved-from object would kill the helper its new owner is still using.
ToolChild::ToolChild(ToolChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_(other.exit_), out_(std::move(other.out_)),
      log_(std::move(other.log_)), program_(std::move(other.program_)) {}

ToolChild& ToolChild::operator=(ToolChild&& other) noexcept {
  if (this != &other) {
    // A helper still held here is killed and reaped before the new one takes its place. The
    // self-assignment test above keeps an object from killing its own helper this way.
    release();
    pid_ = std::exchange(other.pid_, -1);
    exit_ = other.exit_;
    out_ = std::move(other.out_);
    log_ = std::move(other.log_);
    program_ = std::move(other.program_);
  }
  return *this;
}

ToolChild::~ToolChild() {
  release();
}

void ToolChild::release() {
  if (pid_ > 0)
    kill();
  pid_ = -1;
}

namespace {

int exit_code_of(const siginfo_t& info) {
  // Follows the shell's convention: a normal exit with 3 gives 3, an end by SIGKILL (9) gives 137.
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

} // namespace

Result<std::optional<int>> ToolChild::try_wait() {
  // The code is kept after the first answer, so later calls neither wait for nor signal a pid that
  // has been reaped.
  if (exit_)
    return exit_;
  if (pid_ <= 0)
    return std::unexpected(Error("the process is gone"));
  // NOTE: the helper is looked at without being reaped first. While its
  // zombie is there its group id cannot be handed out again, so the group
  // (ffmpeg under yt-dlp, say) can be ended safely before the reaping.
  siginfo_t info{};
  int got;
  do
    got = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  while (got < 0 && errno == EINTR);
  if (got < 0)
    return std::unexpected(Error::from_errno("waitid"));
  // With WNOHANG, waitid also succeeds when nothing has ended; the zeroed info then still has pid
  // 0, which means the helper is running.
  if (info.si_pid == 0)
    return std::optional<int>();
  ::kill(-pid_, SIGKILL);
  exit_ = exit_code_of(info);
  int status = 0;
  // Now the zombie is really reaped. The exit code was already taken from the first look, so this
  // status is not used.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_;
}

void ToolChild::kill() {
  if (pid_ <= 0 || exit_)
    return; // a reaped helper's group was ended when it was reaped
  ::kill(-pid_, SIGKILL);
  siginfo_t info{};
  int got;
  do
    got = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
  while (got < 0 && errno == EINTR);
  // Without WNOHANG the call above blocks until the killed leader is gone, and reaps it. If the
  // wait fails, the code is taken to be that of the signal just sent, 137. Either way exit_ is
  // set, so a second kill() does nothing.
  exit_ = got == 0 ? exit_code_of(info) : 128 + SIGKILL;
}

std::expected<std::string, RunError> check_argument(std::string_view text) {
  // The explicit length of 3 is what brings NUL into the set; built from the bare literal, the
  // view would stop in front of it.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return std::unexpected(RunError::bad_argument());
  return std::string(text);
}

Command python_command(const std::filesystem::path& program) {
  Command command;
  command.program = program;
  command.set_env("PYTHONIOENCODING", "utf-8");
  return command;
}

void append_args(Command& command, const std::vector<std::string>& args) {
  command.args.insert(command.args.end(), args.begin(), args.end());
}

std::expected<Command, RunError> ytdlp_command(const std::filesystem::path& ytdlp,
                                               const std::vector<std::string>& extra,
                                               std::string_view address) {
  Command command = python_command(ytdlp);
  auto network = network_setup(command, Helper::ytdlp, address);
  if (!network)
    return std::unexpected(network.error());
  if (auto added = cookie_args(command, extra); !added)
    return std::unexpected(added.error());
  // Checked before the JavaScript runtime question, which may run yt-dlp:
  // a refused address starts no process.
  auto checked = check_argument(address);
  if (!checked)
    return std::unexpected(checked.error());
  append_args(command, {"--ignore-config", "--no-exec", "--no-update"});
  append_args(command, js_runtime_args_for(ytdlp));
  append_args(command, {"--encoding", "utf-8"});
  append_args(command, *network);
  // Ends the options, so an address that begins with a dash is still read as an address.
  command.args.emplace_back("--");
  command.args.push_back(std::move(*checked));
  return command;
}

std::expected<Command, RunError> command(const Installed& gallery_dl, const std::vector<std::string>& extra,
                                         std::string_view address) {
  Command command = python_command(gallery_dl.exe);
  auto network = network_setup(command, Helper::gallery_dl, address);
  if (!network)
    return std::unexpected(network.error());
  // The caller's arguments are checked one by one and stand before the fixed ones; the first
  // refused argument ends the build.
  for (const std::string& arg : extra) {
    auto checked = check_argument(arg);
    if (!checked)
      return std::unexpected(checked.error());
    command.args.push_back(std::move(*checked));
  }
  command.args.emplace_back("--ignore-config");
  if (supports_no_input(gallery_dl.version).no_input)
    command.args.emplace_back("--no-input");
  append_args(command, *network);
  command.args.emplace_back("--");
  auto checked = check_argument(address);
  if (!checked)
    return std::unexpected(checked.error());
  command.args.push_back(std::move(*checked));
  return command;
}

std::optional<std::filesystem::path> find_program(const std::vector<std::filesystem::path>& folders,
                                                  std::string_view name) {
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / std::string(name);
    if (is_regular(candidate))
      return candidate;
  }
  return std::nullopt;
}

// The order of preference is deno, node from the folders, node from the home folder's nvm
// versions, then bun. An empty answer has two meanings the caller cannot tell apart: deno was
// found and needs no argument, or there is no runtime at all.
std::vector<std::string> js_runtime_args_in(const std::vector<std::filesystem::path>& folders,
                                            const std::optional<std::filesystem::path>& home) {
  if (find_program(folders, "deno"))
    return {};
  if (auto node = find_program(folders, "node"))
    return {"--js-runtimes", fmt::format("{}:{}", "node", node->string())};
  if (home) {
    std::vector<std::filesystem::path> nvm;
    std::error_code error;
    // A missing nvm folder sets the error and the loop does not run, leaving nothing to search.
    for (std::filesystem::directory_iterator it(*home / ".nvm/versions/node", error), end;
         !error && it != end; it.increment(error))
      nvm.push_back(it->path() / "bin");
    std::sort(nvm.begin(), nvm.end(), std::greater<>());
    if (auto node = find_program(nvm, "node"))
      return {"--js-runtimes", fmt::format("{}:{}", "node", node->string())};
  }
  if (auto bun = find_program(folders, "bun"))
    return {"--js-runtimes", fmt::format("{}:{}", "bun", bun->string())};
  return {};
}

// The answers below are kept for the process's whole life and never
// destroyed: helper runs on detached threads may still ask while the program
// ends.
const std::vector<std::string>& js_runtime_args() {
  static const std::vector<std::string>& args = *new std::vector<std::string>([] {
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("PATH")) {
      std::string_view rest(path);
      while (true) {
        std::size_t colon = rest.find(':');
        std::string_view entry = rest.substr(0, colon);
        // An empty PATH entry would become a search relative to the current folder, so it is
        // skipped.
        if (!entry.empty())
          folders.emplace_back(std::string(entry));
        if (colon == std::string_view::npos)
          break;
        rest.remove_prefix(colon + 1);
      }
    }
    const char* home = std::getenv("HOME");
    return js_runtime_args_in(folders, home ? std::optional<std::filesystem::path>(home) : std::nullopt);
  }());
  return args;
}

std::vector<std::string> js_runtime_args_for(const std::filesystem::path& ytdlp) {
  const std::vector<std::string>& args = js_runtime_args();
  // With nothing to pass on, yt-dlp's version does not matter and no process is started to ask for
  // it.
  if (args.empty())
    return {};
  static std::mutex& mutex = *new std::mutex;
  static std::map<std::filesystem::path, bool>& understood = *new std::map<std::filesystem::path, bool>;
  // Held while yt-dlp is asked, which may take around 20 seconds. Runs that ask at the same time
  // wait and then find the kept answer instead of each starting a process.
  std::lock_guard lock(mutex);
  auto found = understood.find(ytdlp);
  if (found == understood.end()) {
    Command ask = python_command(ytdlp);
    ask.args = {"--version"};
    auto out = run_capture(ask, "yt-dlp", 20);
    auto version = out ? version_triple(*out) : std::nullopt;
    // Only an answer is kept: a check that failed or said nothing readable
    // is asked again at the next run.
    if (!version)
      return {};
    found = understood.emplace(ytdlp, *version >= VersionTriple{2025, 11, 12}).first;
  }
  return found->second ? args : std::vector<std::string>{};
}

std::expected<ToolChild, RunError> spawn(const Command& command, std::string_view program_name) {
  auto out = make_pipe();
  auto err = make_pipe();
  if (!out || !err)
    return std::unexpected(RunError::start(std::string(program_name), errno_text(errno)));
  auto starting =
      Spawner::instance().run([&] { return start_process(command, out->write.get(), err->write.get()); });
  // The child has its own copies by now. As long as this program held a write end, the readers
  // would not see the end of the pipes, even after the helper had exited.
  out->write = UniqueFd();
  err->write = UniqueFd();
  if (!starting)
    return std::unexpected(RunError::start(std::string(program_name), starting.error().message()));
  const Started& started = *starting;
  // Two failures are told apart: above, the starter thread could not be made; here, it ran but the
  // process did not start.
  if (started.pid < 0)
    return std::unexpected(RunError::start(std::string(program_name), errno_text(started.error)));
  auto log = std::make_shared<StderrLog>();
  // The pipes' readers are workers: unnamed, with the workers' stack.
  if (auto reader =
          tov::start_thread({}, [fd = std::move(err->read), log, secrets = command.secrets]() mutable {
            read_stderr(std::move(fd), log, std::move(secrets));
          }))
    reader->detach();
  else
    log->done = true;
  return ToolChild(started.pid, std::move(out->read), std::move(log), std::string(program_name));
}

std::expected<std::string, RunError> run_capture(const Command& command, std::string_view program_name,
                                                 unsigned limit_seconds) {
  auto child = spawn(command, program_name);
  if (!child)
    return std::unexpected(child.error());
  struct Output {
    std::mutex mutex;
    std::string bytes;
    bool done = false;
    std::condition_variable finished;
  };
  // Shared ownership because the reader is detached: on a timeout this function returns while the
  // reader may still be running and about to store its bytes.
  auto output = std::make_shared<Output>();
  // Reading has to go on while the helper runs. A pipe holds a limited amount, and a helper that
  // filled it would block and never exit.
  auto reader = tov::start_thread({}, [fd = child->take_stdout(), output]() mutable {
    std::string bytes;
    char buffer[8192];
    while (true) {
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    std::lock_guard lock(output->mutex);
    output->bytes = std::move(bytes);
    output->done = true;
    output->finished.notify_all();
  });
  if (!reader) {
    child->kill();
    return std::unexpected(RunError::start(std::string(program_name), reader.error().message()));
  }
  reader->detach();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  while (true) {
    // Asked before the deadline is looked at, so a helper that ended in the last pause is reported
    // by its result and not as timed out.
    auto state = child->try_wait();
    if (!state)
      return std::unexpected(RunError::start(std::string(program_name), state.error().message()));
    if (*state) {
      std::string bytes;
      {
        std::unique_lock lock(output->mutex);
        // The pipe may stay open in a grandchild; the group is ended below.
        if (!output->finished.wait_for(lock, 2s, [&] { return output->done; })) {
          lock.unlock();
          child->kill();
          lock.lock();
          output->finished.wait_for(lock, 2s, [&] { return output->done; });
        }
        bytes = output->bytes;
      }
      if (**state == 0)
        return bytes;
      return std::unexpected(failure_message(*child));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      child->kill();
      return std::unexpected(RunError::timed_out(std::string(program_name)));
    }
    std::this_thread::sleep_for(50ms);
  }
}

std::optional<std::string> cookie_hint(std::string_view line, std::string_view message) {
  std::string_view rest = line;
  while (rest.starts_with("ERROR:"))
    rest.remove_prefix(6);
  while (rest.starts_with("WARNING:"))
    rest.remove_prefix(8);
  std::string text(text::trim(rest));
  // Besides being about cookies, the text must not already be part of the message, or the sentence
  // would say the same thing twice.
  if (is_cookie_error(text) && text != message && message.find(text) == std::string_view::npos)
    return text;
  return std::nullopt;
}

RunError failure_message(const ToolChild& child) {
  const auto& log = child.log();
  // The helper may be reaped before its last stderr lines were read, so the reader gets up to 2
  // seconds to finish. After that the message is made from what has arrived.
  auto until = std::chrono::steady_clock::now() + 2s;
  while (!log->done && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  std::string message;
  std::optional<std::string> hint;
  {
    std::lock_guard lines_lock(log->lines_mutex);
    const std::string* main = nullptr;
    // Searched from the newest line back: the last ERROR line wins, and without one the last line
    // of any kind. The pointer leads into the log, so the lock is held until the text is copied.
    for (auto it = log->lines.rbegin(); it != log->lines.rend(); ++it)
      if (it->starts_with("ERROR:")) {
        main = &*it;
        break;
      }
    if (!main && !log->lines.empty())
      main = &log->lines.back();
    message = main ? strip_error_prefixes(*main) : "it stopped without saying why";
    {
      std::lock_guard warnings_lock(log->warnings_mutex);
      // Kept warnings are asked first for a hint, then the recent lines. The first match is added
      // in brackets, as in "login required (cookies are no longer valid)".
      for (const std::string& warning : log->warnings)
        if (is_cookie_error(warning) && warning != message && message.find(warning) == std::string::npos) {
          hint = warning;
          break;
        }
    }
    if (!hint)
      for (const std::string& line : log->lines)
        if ((hint = cookie_hint(line, message)))
          break;
  }
  if (hint)
    message = fmt::format("{} ({})", message, *hint);
  return RunError::failed(child.program(), std::move(message));
}

// Version 1.25.0 gives no_input false and user_agent_option true. A version that cannot be read
// counts as a new one, since both flags default to true.
InputFlags supports_no_input(std::string_view version) {
  auto triple = version_triple(version);
  if (!triple)
    return {};
  return {*triple >= VersionTriple{1, 27, 1}, *triple >= VersionTriple{1, 24, 0}};
}

} // namespace tov::tools::proc

namespace tov::tools {

std::optional<VersionTriple> version_triple(std::string_view text) {
  auto triple = parse_version_triple(text);
  if (!triple)
    return std::nullopt;
  auto [major, minor, patch] = *triple;
  return VersionTriple{major, minor, patch};
}

// Compares the numeric pieces from left to right: "1.28.0" is newer than "1.27.9" because 28
// exceeds 27 at the second piece. Numbers are compared, not text, so 10 ranks above 9.
bool version_newer(std::string_view latest, std::string_view installed) {
  auto numbers = [](std::string_view text) {
    std::vector<std::uint64_t> out;
    while (true) {
      std::size_t dot = text.find('.');
      std::string_view piece = text.substr(0, dot);
      std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
      std::uint64_t value = 0;
      if (!digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A digit string too large for 64 bits makes from_chars fail, and the piece is left out
        // like one that is no number.
        if (error == std::errc() && end == digits.data() + digits.size())
          out.push_back(value);
      }
      if (dot == std::string_view::npos)
        break;
      text.remove_prefix(dot + 1);
    }
    return out;
  };
  auto a = numbers(latest), b = numbers(installed);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i])
      return a[i] > b[i];
  // With the shared pieces equal, the longer version is newer: "2025.11.12.1" beats "2025.11.12".
  // Equal versions give false.
  return a.size() > b.size();
}

} // namespace tov::tools
