#include "platform/spawn.hpp"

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

// SIGINT and SIGQUIT ignored for this object's life; the dispositions found
// before are kept so that the child can start with them.
class InterruptsIgnored {
public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
  ~InterruptsIgnored() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }

  // The signals the child must set back to their default: those this
  // process did not already ignore when it started. A handler does not
  // survive exec anyway, so only "ignored" is worth passing on.
  sigset_t to_reset() const {
    sigset_t set;
    sigemptyset(&set);
    if (old_int_.sa_handler != SIG_IGN)
      sigaddset(&set, SIGINT);
    if (old_quit_.sa_handler != SIG_IGN)
      sigaddset(&set, SIGQUIT);
    return set;
  }

private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

class SpawnAttributes {
public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_)
      ::posix_spawnattr_destroy(&attr_);
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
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

  // Ignored before the child exists, so that no Ctrl+C can fall between its
  // start and this process's protection.
  InterruptsIgnored ignored;
  SpawnAttributes attributes;
  if (!attributes.ok())
    return std::unexpected(Error::from_errno(ENOMEM, "posix_spawnattr_init"));
  sigset_t reset = ignored.to_reset();
  ::posix_spawnattr_setsigdefault(attributes.get(), &reset);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  if (int code = ::posix_spawn(&child, program.c_str(), nullptr, attributes.get(), argv.data(), environ))
    return std::unexpected(Error::from_errno(code, "posix_spawn"));

  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("waitpid"));
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

} // namespace tov::platform
