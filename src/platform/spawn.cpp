#include "platform/spawn.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// What execvp does with a bare name: the first executable file of that name
// in PATH's folders, an empty entry meaning the current folder.
std::optional<fs::path> search_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr)
    return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    fs::path candidate = folder.empty() ? fs::path(name) : fs::path(folder) / name;
    if (platform::is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// The child being waited for, for the signal handler below; 0 while there
// is none. The launcher runs on one thread, so the handler never races the
// code that sets it.
std::atomic<pid_t> g_child{0};
// Signals that came before the child existed, passed on once it does.
std::atomic<bool> g_early_int{false};
std::atomic<bool> g_early_quit{false};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A Ctrl+C typed at the terminal reaches the whole foreground group, the
// child as well, and comes from the kernel (si_code > 0): the child has it
// already. One sent by a program (kill, sigqueue) may name this process
// alone; the child must see it too, or a `kill -INT` of the launcher would
// change nothing.
void pass_on(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  if (info != nullptr && info->si_code <= 0) {
    const pid_t child = g_child.load();
    if (child == 0)
      (signal == SIGINT ? g_early_int : g_early_quit).store(true);
    else if (info->si_pid != child)
      ::kill(child, signal);
  }
  errno = saved;
}

// SIGINT and SIGQUIT taken over for this object's life: the launcher itself
// survives them and the child decides. A signal this process was started
// with ignored stays ignored, and the child inherits that.
class InterruptsPassedOn {
public:
  InterruptsPassedOn() {
    take_over(SIGINT, old_int_);
    take_over(SIGQUIT, old_quit_);
  }
  InterruptsPassedOn(const InterruptsPassedOn&) = delete;
  InterruptsPassedOn& operator=(const InterruptsPassedOn&) = delete;
  ~InterruptsPassedOn() {
    g_child.store(0);
    g_early_int.store(false);
    g_early_quit.store(false);
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }

  // From now on signals go to `child`; those that came before go now.
  void child_started(pid_t child) {
    g_child.store(child);
    if (g_early_int.exchange(false))
      ::kill(child, SIGINT);
    if (g_early_quit.exchange(false))
      ::kill(child, SIGQUIT);
  }
  // Before the child is reaped, so that no signal goes to a process that
  // takes its id later.
  void child_ended() { g_child.store(0); }

private:
  static void take_over(int signal, struct sigaction& old) {
    ::sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN)
      return;
    struct sigaction action {};
    action.sa_sigaction = pass_on;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }

  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

} // namespace

std::optional<fs::path> own_program_as_called(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0')
    return std::nullopt;
  std::string_view name(argv0);
  std::optional<fs::path> called =
      name.find('/') != std::string_view::npos ? std::optional(fs::path(name)) : search_path(name);
  if (!called || !same_file(*called, "/proc/self/exe"))
    return std::nullopt;
  return called;
}

Result<fs::path> own_program_resolved() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::unexpected(Error::from_errno(ec.value(), "readlink"));
  return path;
}

bool is_regular_file(const fs::path& path) noexcept {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<int> run_in_foreground(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Taken over before the child exists, so that no Ctrl+C can fall between
  // its start and this process's protection. The child starts with the
  // system's defaults for both (a handler does not survive exec), or with
  // them ignored where this process was started so.
  InterruptsPassedOn interrupts;

  pid_t child = 0;
  if (int code = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ))
    return std::unexpected(Error::from_errno(code, "posix_spawn"));
  interrupts.child_started(child);

  // Waited for without reaping first, so that the handler stops sending to
  // the child's id before the system may give that id to another process.
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("waitid"));
  interrupts.child_ended();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("waitpid"));
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

} // namespace tov::platform
