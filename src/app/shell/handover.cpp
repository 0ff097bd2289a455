#include "app/shell/handover.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "ipc/client.hpp"
#include "ipc/datadir.hpp"
#include "platform/folders.hpp"

namespace tov::handover {
namespace {

using namespace std::chrono_literals;

constexpr auto k_updater_wait = 20s;
constexpr auto k_updater_step = 200ms;
constexpr auto k_second_wait = 10s;
constexpr auto k_second_step = 100ms;

std::string switch_name(std::string_view arg) {
  while (!arg.empty() && (arg.front() == '/' || arg.front() == '-'))
    arg.remove_prefix(1);
  return text::ascii_lower(arg);
}

bool starts_with_ci(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text::ascii_iequals(text.substr(0, start.size()), start);
}
bool ends_with_ci(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text::ascii_iequals(text.substr(text.size() - end.size()), end);
}

// Applies one switch; false when `name` is none.
bool apply_switch(std::string_view name, ipc::Envelope& request,
                  const std::function<std::optional<std::string>()>& next) {
  if (name == "exit")
    request.exit = true;
  else if (name == "show") {
    auto value = next();
    request.show = value ? std::optional(text::ascii_lower(*value)) : std::nullopt;
  } else if (name == "startup")
    request.startup = true;
  else if (name == "a")
    request.later = true;
  else if (name == "d")
    request.url = next();
  else if (name == "f")
    request.name = next();
  else if (name == "p")
    request.dir = next();
  else if (name == "n")
    request.silent = true;
  else if (name == "s")
    request.start_queue = true;
  else if (name != "h" && name != "q")
    return false;
  return true;
}

std::optional<std::string> unusable_folder(const Hooks& hooks) {
  return hooks.unusable ? hooks.unusable() : std::nullopt;
}

using Decision = std::variant<Running, EndStart, FolderUnusable, NotTaken>;

// A program answered (it took the request, or said why not): none while
// nothing did.
std::optional<Decision> answered(const std::expected<void, ipc::ChannelError>& handed) {
  if (handed)
    return EndStart{};
  if (handed.error().kind() == ipc::ChannelErrorKind::not_running)
    return std::nullopt;
  return NotTaken{fmt::format("the running program did not take the request: {}", handed.error().detail())};
}

// Keeps handing over until a program answers or the wait has passed.
Decision wait_as_second(const ipc::Envelope& request, const Hooks& hooks) {
  const auto started = hooks.now();
  while (true) {
    if (auto decision = answered(hooks.hand_over(request)))
      return std::move(*decision);
    if (hooks.now() - started >= k_second_wait)
      return NotTaken{fmt::format("another start holds the data folder, and its program did not answer "
                                  "within {} s",
                                  std::chrono::duration_cast<std::chrono::seconds>(k_second_wait).count())};
    hooks.sleep(k_second_step);
  }
}

// A .torrent file as the desktop hands it over (a path, or a file:// address
// when it opens the file through the program's entry), as the full path the
// running program needs: it was named relative to this start's folder.
std::string torrent_file_argument(const std::string& arg) {
  if (starts_with_ci(arg, "file://")) {
    std::string_view rest = std::string_view(arg).substr(7);
    // "file://localhost/..." and "file:///..." name this machine's files.
    if (starts_with_ci(rest, "localhost/"))
      rest.remove_prefix(9);
    if (rest.starts_with('/'))
      return url::percent_decode(rest);
    return arg;
  }
  if (arg.starts_with('/') || arg.find("://") != std::string::npos)
    return arg;
  return platform::absolute_path(arg).string();
}

} // namespace

std::optional<ipc::Envelope> start_request(std::span<const std::string> args) {
  ipc::Envelope request;
  bool any = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size())
        return std::nullopt;
      return args[++i];
    };
    const std::string& arg = args[i];
    if (apply_switch(switch_name(arg), request, next)) {
      any = true;
    } else if (starts_with_ci(arg, "magnet:")) {
      request.url = arg;
      any = true;
    } else if (ends_with_ci(arg, ".torrent")) {
      request.url = torrent_file_argument(arg);
      any = true;
    }
  }
  if (!any)
    return std::nullopt;
  // A folder typed here means one under the folder it was typed in, not under
  // the running program's: the program takes full paths only.
  if (request.dir && !request.dir->empty() && !request.dir->starts_with('/'))
    request.dir = platform::absolute_path(*request.dir).string();
  return request;
}

bool is_updater_start(std::span<const std::string> args) {
  return std::ranges::any_of(args,
                             [](const std::string& arg) { return text::ascii_iequals(arg, "/updated"); });
}

Hooks real_hooks() {
  // The last refusal of the lock, for the question after it.
  auto refused = std::make_shared<std::optional<ipc::LockRefused>>();
  return Hooks{
      .hand_over = [](const ipc::Envelope& request) { return ipc::hand_over(request); },
      .take_lock = [refused]() -> std::optional<platform::UniqueFd> {
        auto lock = ipc::take_instance_lock(ipc::data_dir());
        if (lock)
          return std::move(*lock);
        *refused = std::move(lock.error());
        return std::nullopt;
      },
      .unusable = [refused]() -> std::optional<std::string> {
        if (!*refused || (*refused)->held)
          return std::nullopt;
        return (*refused)->cause.message();
      },
      .sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
      .now = [] { return std::chrono::steady_clock::now(); },
  };
}

Decision decide(std::span<const std::string> args, const Hooks& hooks) {
  auto request = start_request(args);
  const ipc::Envelope offered = request.value_or(ipc::Envelope{});
  if (is_updater_start(args)) {
    // The program being replaced is ending: wait for its lock, never hand
    // over to it.
    const auto started = hooks.now();
    while (true) {
      if (auto lock = hooks.take_lock())
        return Running{std::move(*lock), std::move(request)};
      if (auto why = unusable_folder(hooks))
        return FolderUnusable{std::move(*why)};
      if (hooks.now() - started > k_updater_wait)
        break;
      hooks.sleep(k_updater_step);
    }
  } else {
    if (auto decision = answered(hooks.hand_over(offered)))
      return std::move(*decision);
    // Nothing runs that could be asked to exit, and this start starts nothing.
    if (request && request->exit)
      return EndStart{};
    if (auto lock = hooks.take_lock())
      return Running{std::move(*lock), std::move(request)};
    // A folder no instance can use is not another instance's.
    if (auto why = unusable_folder(hooks))
      return FolderUnusable{std::move(*why)};
  }
  return wait_as_second(offered, hooks);
}

} // namespace tov::handover
