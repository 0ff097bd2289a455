#include "app/core/desktop/session_entries.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/desktop_entry.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "base/log.hpp"
#include "i18n/save.hpp"
#include "platform/folders.hpp"
#include "platform/run_command.hpp"
#include "platform/small_file.hpp"

namespace tov::app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view k_types[] = {"x-scheme-handler/magnet", "application/x-bittorrent"};
constexpr std::uint64_t k_entry_most = 1 << 20;

auto logger() { return log::logger("tolvane::desktop"); }

std::optional<std::string> entry_file_name() {
  auto name = run_value_name();
  if (!name)
    return std::nullopt;
  return text::ascii_lower(*name) + ".desktop";
}

std::optional<std::string> read_entry(const fs::path& path) {
  auto text = platform::read_small_file(path, k_entry_most);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

void write_entry(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (auto saved = i18n::save_atomic(path, text); !saved)
    logger()->warn("{} not written: {}", path.string(), saved.error().message());
}

void remove_entry(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec)
    logger()->warn("{} not removed: {}", path.string(), ec.message());
}

// Whether the entry's Exec value starts `program`.
bool starts_program(std::string_view text, const fs::path& program) {
  auto exec = desktop_entry::value_of(text, "Exec");
  if (!exec)
    return false;
  auto arguments = desktop_entry::exec_arguments(*exec);
  return arguments && !arguments->empty() && fs::path(arguments->front()) == program;
}

// An entry of the program's with its own comment, arguments and lines.
std::string entry_text(const fs::path& program, std::string_view comment, std::string_view arguments,
                       std::string_view extra) {
  return fmt::format("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Kestrun Download Manager\n"
                     "Comment={}\n"
                     "Exec={} {}\n"
                     "Icon=tolvane\n"
                     "Terminal=false\n"
                     "{}",
                     comment, desktop_entry::exec_argument(program.string()), arguments, extra);
}

std::string autostart_text(const fs::path& program) {
  return entry_text(program, "Starts in the notification area", "/startup", "X-GNOME-Autostart-enabled=true\n");
}

std::string application_text(const fs::path& program) {
  return entry_text(program, "Opens magnet links and torrent files", "%u",
                    "NoDisplay=true\nMimeType=x-scheme-handler/magnet;application/x-bittorrent;\n");
}

// The default list of one line, without `entry`; none when the line keeps
// nothing.
std::optional<std::string> line_without(std::string_view key, std::string_view list, std::string_view entry) {
  std::string kept;
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    const std::string_view one = text::trim_ascii(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (one.empty() || one == entry)
      continue;
    kept += one;
    kept += ';';
  }
  if (kept.empty())
    return std::nullopt;
  return fmt::format("{}={}", key, kept);
}

void set_defaults(const std::string& entry) {
  std::vector<std::string> args = {"default", entry};
  args.insert(args.end(), std::begin(k_types), std::end(k_types));
  auto run = platform::run_and_wait("xdg-mime", args);
  if (!run)
    logger()->warn("xdg-mime could not start: {}", run.error().message());
  else if (run->exit_code != 0)
    logger()->warn("xdg-mime default failed ({}): {}", run->exit_code, run->err);
}

// The latest wish of one kind, applied by whichever worker gets the lock.
struct Wish {
  std::atomic<bool> on{false};
  std::mutex applying;
};

std::function<void(bool)> on_workers(Workers& workers, void (*apply)(bool)) {
  auto wish = std::make_shared<Wish>();
  return [&workers, wish, apply](bool on) {
    wish->on.store(on);
    auto started = workers.start([wish, apply] {
      const std::scoped_lock lock(wish->applying);
      apply(wish->on.load());
    });
    if (!started)
      logger()->warn("no worker for a desktop entry: {}", started.error().message());
  };
}

} // namespace

void connect_desktop_entries(App& app) {
  app.hooks.set_autostart = on_workers(app.workers, set_autostart);
  app.hooks.register_torrent_association = on_workers(app.workers, register_torrent_association);
}

std::optional<std::string> run_value_name() {
  constexpr std::string_view k_name = "Tolvane";
  if (!offscreen_on())
    return std::string(k_name);
  const char* value = std::getenv("TOV_TEST_RUN_VALUE");
  if (!value || !std::string_view(value).starts_with("TolvaneTest"))
    return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> autostart_entry_path() {
  auto name = entry_file_name();
  auto config = platform::user_config_home();
  if (!name || !config)
    return std::nullopt;
  return *config / "autostart" / *name;
}

std::optional<fs::path> application_entry_path() {
  auto name = entry_file_name();
  auto data = platform::user_data_home();
  if (!name || !data)
    return std::nullopt;
  return *data / "applications" / *name;
}

void set_autostart(bool on) {
  auto path = autostart_entry_path();
  if (!path)
    return;
  if (!on) {
    remove_entry(*path);
    return;
  }
  if (auto program = platform::executable_path())
    write_entry(*path, autostart_text(*program));
}

bool startup_entry_needs_rewrite(std::string_view exec_value, const fs::path& program) {
  auto arguments = desktop_entry::exec_arguments(exec_value);
  if (!arguments || arguments->empty() || fs::path(arguments->front()) != program)
    return false;
  for (std::size_t i = 1; i < arguments->size(); ++i)
    if (text::ascii_iequals((*arguments)[i], "/startup"))
      return false;
  return true;
}

bool read_autostart(bool may_repair) {
  auto path = autostart_entry_path();
  if (!path)
    return false;
  auto text = read_entry(*path);
  if (!text)
    return false;
  // A desktop that turned the entry off keeps it with Hidden=true.
  if (desktop_entry::value_of(*text, "Hidden") == "true")
    return false;
  auto program = platform::executable_path();
  auto exec = desktop_entry::value_of(*text, "Exec");
  if (may_repair && program && exec && startup_entry_needs_rewrite(*exec, *program)) {
    log::logger("tolvane::desktop")->info("startup entry written again, to start in the notification area");
    set_autostart(true);
  }
  return true;
}

std::string without_default(std::string_view mimeapps_text, std::string_view entry) {
  std::string out;
  bool in_defaults = false;
  while (!mimeapps_text.empty()) {
    const std::size_t end = mimeapps_text.find('\n');
    const std::string_view raw = mimeapps_text.substr(0, end);
    mimeapps_text = end == std::string_view::npos ? std::string_view{} : mimeapps_text.substr(end + 1);
    const std::string_view line = text::trim_ascii(raw);
    if (line.starts_with('['))
      in_defaults = line == "[Default Applications]";
    const std::size_t equals = line.find('=');
    const std::string_view key = equals == std::string_view::npos ? line : text::trim_ascii(line.substr(0, equals));
    const bool ours = std::ranges::find(k_types, key) != std::end(k_types);
    if (in_defaults && equals != std::string_view::npos && ours) {
      if (auto kept = line_without(key, line.substr(equals + 1), entry))
        out += *kept + '\n';
      continue;
    }
    out.append(raw);
    if (end != std::string_view::npos)
      out += '\n';
  }
  return out;
}

void register_torrent_association(bool on) {
  auto path = application_entry_path();
  auto program = platform::executable_path();
  auto config = platform::user_config_home();
  if (!path || !program)
    return;
  const std::string entry = path->filename().string();
  if (on) {
    write_entry(*path, application_text(*program));
    set_defaults(entry);
    return;
  }
  if (auto text = read_entry(*path); text && starts_program(*text, *program))
    remove_entry(*path);
  if (!config)
    return;
  const fs::path defaults = *config / "mimeapps.list";
  if (auto text = read_entry(defaults)) {
    std::string changed = without_default(*text, entry);
    if (changed != *text)
      write_entry(defaults, changed);
  }
}

} // namespace tov::app
