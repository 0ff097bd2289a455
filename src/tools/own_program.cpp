/*
 * Runs a program with its version flag, decides from the printed text whether it is the expected
 * helper, and records it only then. check_own_program drives the steps: ask_version collects the
 * child's output, version_from_answer reduces it to one checked word, and the programs file is
 * written last, so a program refused for its answer changes nothing. probe_helper_versions wraps
 * this for a background thread and hands over the result through a slot guarded by a mutex.
 */
#include "tools/own_program.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/time_left.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

extern char** environ;

namespace tov::tools {
namespace fs = std::filesystem;

namespace {

constexpr auto k_version_limit = std::chrono::seconds(20);
// Version answers are one line; a program that talks on is not one.
constexpr std::size_t k_output_limit = 1 << 20;

// Accepts 1 to 64 characters, the first a letter or digit, the rest those or "._-+~": "2024.03.10"
// passes, "usage: tool" fails on the colon.
bool version_text(std::string_view version) {
  if (version.empty() || version.size() > 64 || !std::isalnum(static_cast<unsigned char>(version.front())))
    return false;
  for (char c : version)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("._-+~").find(c) == std::string_view::npos)
      return false;
  return true;
}

} // namespace

std::optional<std::string> version_from_answer(Helper helper, std::string_view output) {
  const std::string text = utf8::sanitized(output);
  std::string_view line;
  // For "\n1.2\n" the first pass finds an empty line and moves start to 1, the second stops at
  // "1.2". Text of blank lines runs out with line still empty.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    line = text::trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (!line.empty())
      break;
  }
  if (line.empty())
    return std::nullopt;
  if (helper == Helper::ffmpeg) {
    constexpr std::string_view lead = "ffmpeg version ";
    if (line.size() <= 14 || !line.starts_with(lead))
      return std::nullopt;
    line.remove_prefix(lead.size());
    line = text::trim(line);
    std::size_t end = 0;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
      ++end;
    line = line.substr(0, end);
  }
  if (!version_text(line))
    return std::nullopt;
  return std::string(line);
}

std::optional<std::string> ask_version(const fs::path& program, Helper helper,
                                       std::chrono::milliseconds limit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string path = program.native();
  const std::string flag = helper == Helper::ffmpeg ? "-version" : "--version";
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(flag.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  // The parent gives up its write end too; while it stayed open, read would not report end of file
  // after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string output;
  // One deadline covers the whole exchange, so a program printing in small pieces does not gain
  // time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool in_time = true;
  for (;;) {
    const int left = milliseconds_left(deadline);
    if (left == 0) {
      in_time = false;
      break;
    }
    pollfd wait{out[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, left);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      in_time = ready == 0 ? false : in_time;
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    // Output past the limit is still read, then dropped, because a full pipe would block the
    // child. The check precedes the append, so the text can pass the limit by less than one
    // buffer.
    if (output.size() < k_output_limit)
      output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // The kill comes before the wait, which would otherwise last as long as the overdue program.
  if (!in_time)
    ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return output;
}

std::expected<Installed, InstallError> check_own_program(const fs::path& tools, const fs::path& program,
                                                         Helper helper) {
  const std::string name(folder_name(helper));
  const auto output = ask_version(program, helper, k_version_limit);
  const auto version = output ? version_from_answer(helper, *output) : std::nullopt;
  if (!version)
    return std::unexpected(InstallError::not_the_program(name));
  if (helper == Helper::gallery_dl && gallery::is_too_old(*version))
    return std::unexpected(InstallError::too_old(name, *version, "1.20.0"));
  // The existing records are read first so that replacing one entry keeps those of the other
  // helpers.
  Programs programs = read_programs_file(tools);
  const Installed record{*version, program};
  programs.entry(helper) = record;
  if (auto written = write_programs_file(tools, programs); !written)
    return std::unexpected(written.error());
  return record;
}

void probe_helper_versions(ProbeRequest request) {
  auto checked = check_own_program(request.tools, request.program, request.helper);
  std::optional<std::string> refusal;
  if (!checked)
    refusal = request.sentence ? request.sentence(checked.error()) : checked.error().message();
  {
    // An empty refusal still fills the outer optional, which tells an accepted program from a
    // check still running. wake follows the unlock, so the woken side can take the mutex at once.
    std::lock_guard lock(request.slot->mutex);
    request.slot->answer = std::move(refusal);
  }
  if (request.wake)
    request.wake();
}

} // namespace tov::tools
