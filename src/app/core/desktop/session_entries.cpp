/*
 * Writes, reads and removes the desktop entries that start the program at login and make it the
 * handler of magnet links and torrent files, with the icon they share. connect_desktop_entries
 * puts set_autostart and register_torrent_association behind App hooks that run them on workers.
 * Both take their file name from run_value_name, so a run without a name has no entry paths and
 * changes nothing. When an entry is switched off it is removed before the icon is considered,
 * because the icon stays while either entry exists.
 */
#include "app/core/desktop/session_entries.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/desktop_entry.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/save.hpp"
#include "platform/folders.hpp"
#include "platform/run_command.hpp"
#include "platform/small_file.hpp"
#include "tools/install_kind.hpp"

#include "icon_assets.hpp"

namespace tov::app {
namespace fs = std::filesystem;
namespace {

// Used both as arguments to xdg-mime and as the keys to look for in mimeapps.list. The MimeType
// line in application_text spells out the same two types and must change with them.
constexpr std::string_view k_types[] = {"x-scheme-handler/magnet", "application/x-bittorrent"};
// 1,048,576 bytes, the limit passed for each file read here, mimeapps.list included.
constexpr std::uint64_t k_entry_most = 1 << 20;

using Done = EntryDone;

auto logger() {
  return log::logger("tolvane::desktop");
}

// The run name in lower case plus ".desktop". None when the run has no name, which in turn leaves
// both entry paths empty.
std::optional<std::string> entry_file_name() {
  auto name = run_value_name();
  if (!name)
    return std::nullopt;
  return text::ascii_lower(*name) + ".desktop";
}

// The reason for a failed read is dropped, so callers treat an unreadable file like a missing one.
std::optional<std::string> read_entry(const fs::path& path) {
  auto text = platform::read_small_file(path, k_entry_most);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

Done write_entry(const fs::path& path, const std::string& text) {
  std::error_code ec;
  // The result is not checked here: if the folder could not be made, the save that follows fails
  // and reports it.
  fs::create_directories(path.parent_path(), ec);
  if (auto saved = i18n::save_atomic(path, text); !saved)
    return std::unexpected(fmt::format("{} not written: {}", path.string(), saved.error().message()));
  return {};
}

void remove_entry(const fs::path& path) {
  std::error_code ec;
  // remove also returns false when there was no file, but leaves ec clear then, so switching off
  // something already off logs nothing.
  if (!fs::remove(path, ec) && ec)
    logger()->warn("{} not removed: {}", path.string(), ec.message());
}

// Whether the entry's Exec value starts `program`.
bool starts_program(std::string_view text, const fs::path& program) {
  auto exec = desktop_entry::value_of(text, "Exec");
  if (!exec)
    return false;
  auto arguments = desktop_entry::exec_arguments(*exec);
  // Only the first argument is compared, after the Exec quoting is undone; the arguments behind it
  // may differ.
  return arguments && !arguments->empty() && fs::path(arguments->front()) == program;
}

// An entry of the program's with its own comment, arguments and lines; none
// for a program path a desktop entry cannot hold.
std::expected<std::string, std::string> entry_text(const fs::path& program, std::string_view comment,
                                                   std::string_view arguments, std::string_view extra) {
  // Quotes the path for the Exec line. The error text uses a sanitized path because the raw bytes
  // are what was refused.
  auto exec = desktop_entry::exec_argument(program.native());
  if (!exec)
    return std::unexpected(fmt::format("{}: the path is not UTF-8 text, which desktop entries cannot hold",
                                       utf8::sanitized(program.native())));
  // extra is appended as it is, so it must bring whole lines with their own line ends.
  return fmt::format("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Kestrun Download Manager\n"
                     "Comment={}\n"
                     "Exec={} {}\n"
                     "Icon=tolvane\n"
                     "Terminal=false\n"
                     "{}",
                     comment, *exec, arguments, extra);
}

std::expected<std::string, std::string> autostart_text(const fs::path& program) {
  // "/startup" is the argument startup_entry_needs_rewrite looks for. If the two differed,
  // read_autostart would write the entry again on each repairing read.
  return entry_text(program, "Starts in the notification area", "/startup",
                    "X-GNOME-Autostart-enabled=true\n");
}

std::expected<std::string, std::string> application_text(const fs::path& program) {
  // The desktop puts the one link or file to open in place of %u. NoDisplay keeps this entry out
  // of the menus while it still serves as a handler.
  return entry_text(program, "Opens magnet links and torrent files", "%u",
                    "NoDisplay=true\nMimeType=x-scheme-handler/magnet;application/x-bittorrent;\n");
}

// The default list of one line, without `entry`; none when the line keeps
// nothing.
std::optional<std::string> line_without(std::string_view key, std::string_view list, std::string_view entry) {
  // With entry "b.desktop", the list "a.desktop; b.desktop;c.desktop" becomes
  // "a.desktop;c.desktop;". Empty items and spaces around names are dropped, and each kept name
  // gets its own semicolon.
  std::string kept;
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    const std::string_view one = text::trim_ascii(list.substr(0, end));
    // The last item may lack a semicolon; the list is then set empty so that the loop ends.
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

// Runs "xdg-mime default", then the entry and both types. A failure is logged and not returned, so
// the caller goes on to install the icon.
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
  // Written by the caller without the lock, so a switch in the window does not wait for a worker
  // that is busy with files.
  std::atomic<bool> on{false};
  std::mutex applying;
};

// The returned function captures workers by reference, so they must outlive it. Each call makes
// its own Wish, so the autostart and association switches do not wait for each other.
std::function<void(bool)> on_workers(Workers& workers, EntryDone (*apply)(bool)) {
  auto wish = std::make_shared<Wish>();
  return [&workers, wish, apply](bool on) {
    wish->on.store(on);
    auto started = workers.start([wish, apply] {
      const std::scoped_lock lock(wish->applying);
      // The wish is read after the lock is taken, not when the work was queued. After a quick on
      // and then off, whichever worker runs last reads off, so the files end up matching the
      // latest wish even if the workers run out of order.
      if (auto done = apply(wish->on.load()); !done)
        logger()->warn("desktop entry: {}", done.error());
    });
    if (!started)
      logger()->warn("no worker for a desktop entry: {}", started.error().message());
  };
}

// The program's icon as it is built in.
std::optional<std::string> own_icon() {
  const auto files = icons::assets();
  const auto file = std::ranges::find(files, std::string_view("app/tov-48.png"), &embed::File::path);
  if (file == files.end())
    return std::nullopt;
  // The string is used as a byte buffer; the explicit size keeps zero bytes in the image from
  // cutting it short.
  return std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
}

// The icon the entries name, in the user's icon theme; a file already
// there (an icon of the user's own, or this program's) is left as it is.
Done install_icon() {
  auto path = icon_path();
  if (!path)
    return std::unexpected(std::string("no home folder for the icon"));
  auto icon = own_icon();
  if (!icon)
    return std::unexpected(std::string("the program's icon is not built in"));
  std::error_code ec;
  if (fs::exists(*path, ec))
    return {};
  return write_entry(*path, *icon);
}

// Takes the icon away once neither entry names it, when it is still the
// one this program wrote.
void remove_icon_when_unused() {
  auto path = icon_path();
  auto autostart = autostart_entry_path();
  auto application = application_entry_path();
  std::error_code ec;
  // Looks at the files on disk, so callers must remove their own entry first. With one entry left,
  // the icon it names stays.
  if (!path || (autostart && fs::exists(*autostart, ec)) || (application && fs::exists(*application, ec)))
    return;
  // Compared byte for byte with the built-in icon, so an icon the user has replaced is kept. An
  // unreadable file compares unequal and is kept too.
  if (auto icon = own_icon(); icon && read_entry(*path) == *icon)
    remove_entry(*path);
}

} // namespace

void connect_desktop_entries(App& app) {
  app.hooks.set_autostart = on_workers(app.workers, set_autostart);
  app.hooks.register_torrent_association = on_workers(app.workers, register_torrent_association);
}

std::optional<std::string> run_value_name() {
  constexpr std::string_view k_name = "Tolvane";
  // Offscreen runs must name themselves through the variable, and only with the test prefix.
  // Without it they get no name, so they cannot overwrite or remove the user's real entries.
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

std::optional<fs::path> entry_program() {
  // An AppImage runs from a temporary mount that is gone once it exits, so an entry must name the
  // AppImage file and not the executable inside it.
  if (auto appimage = tools::appimage_file())
    return appimage;
  return platform::executable_path();
}

std::optional<fs::path> icon_path() {
  auto data = platform::user_data_home();
  if (!data)
    return std::nullopt;
  // The file name without its ending must match the Icon line in entry_text, and the size folder
  // must match the 48 pixel image own_icon picks.
  return *data / "icons" / "hicolor" / "48x48" / "apps" / "tolvane.png";
}

EntryDone set_autostart(bool on) {
  auto path = autostart_entry_path();
  if (!path)
    return {};
  // Switching off comes before the program's path is looked up, so it works even when that path
  // cannot be read.
  if (!on) {
    remove_entry(*path);
    remove_icon_when_unused();
    return {};
  }
  auto program = entry_program();
  if (!program)
    return std::unexpected(std::string("the program's own path cannot be read"));
  const auto text = autostart_text(*program);
  if (!text)
    return std::unexpected(text.error());
  if (auto written = write_entry(*path, *text); !written)
    return written;
  // An icon failure is returned as the result although the entry is already written and stays in
  // place.
  return install_icon();
}

bool startup_entry_needs_rewrite(std::string_view exec_value, const fs::path& program) {
  auto arguments = desktop_entry::exec_arguments(exec_value);
  // An entry that starts another program, or whose Exec cannot be parsed, is not this program's to
  // rewrite. For program "/opt/t", the value "/opt/t" gives true, "/opt/t /STARTUP" gives false
  // and "/opt/u" gives false.
  if (!arguments || arguments->empty() || fs::path(arguments->front()) != program)
    return false;
  for (std::size_t i = 1; i < arguments->size(); ++i)
    if (text::ascii_iequals((*arguments)[i], "/startup"))
      return false;
  return true;
}

// Answers whether the program will start at login, and with may_repair also writes an entry again
// that lacks the startup argument. A failed repair is logged and the answer stays true, since the
// old entry is still there.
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
  auto program = entry_program();
  auto exec = desktop_entry::value_of(*text, "Exec");
  if (may_repair && program && exec && startup_entry_needs_rewrite(*exec, *program)) {
    if (auto done = set_autostart(true); done)
      logger()->info("startup entry written again, to start in the notification area");
    else
      logger()->warn("startup entry: {}", done.error());
  }
  return true;
}

// Copies the text line by line and drops entry from the defaults of the two handled types.
// "x-scheme-handler/magnet=b.desktop;a.desktop;" without "b.desktop" keeps "a.desktop;", and a
// line left with no names disappears.
std::string without_default(std::string_view mimeapps_text, std::string_view entry) {
  std::string out;
  bool in_defaults = false;
  while (!mimeapps_text.empty()) {
    const std::size_t end = mimeapps_text.find('\n');
    const std::string_view raw = mimeapps_text.substr(0, end);
    mimeapps_text = end == std::string_view::npos ? std::string_view{} : mimeapps_text.substr(end + 1);
    const std::string_view line = text::trim_ascii(raw);
    // Each group header switches the flag, so the same keys in other groups, such as added
    // associations, pass through untouched.
    if (line.starts_with('['))
      in_defaults = line == "[Default Applications]";
    const std::size_t equals = line.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? line : text::trim_ascii(line.substr(0, equals));
    const bool ours = std::ranges::find(k_types, key) != std::end(k_types);
    if (in_defaults && equals != std::string_view::npos && ours) {
      if (auto kept = line_without(key, line.substr(equals + 1), entry))
        out += *kept + '\n';
      continue;
    }
    // The raw line is copied, not the trimmed one, so comments and spacing survive. A last line
    // without a line end stays without one, which lets the caller detect a change by comparing the
    // texts.
    out.append(raw);
    if (end != std::string_view::npos)
      out += '\n';
  }
  return out;
}

EntryDone register_torrent_association(bool on) {
  auto path = application_entry_path();
  auto program = entry_program();
  auto config = platform::user_config_home();
  if (!path)
    return {};
  // Needed in both directions: switching on writes this path into the entry, and switching off
  // compares the entry with it.
  if (!program)
    return std::unexpected(std::string("the program's own path cannot be read"));
  const std::string entry = path->filename().string();
  if (on) {
    const auto text = application_text(*program);
    if (!text)
      return std::unexpected(text.error());
    if (auto written = write_entry(*path, *text); !written)
      return written;
    // The entry file must exist before it is made the default, since xdg-mime refers to it by file
    // name.
    set_defaults(entry);
    return install_icon();
  }
  // An entry that starts some other program, such as another installation under the same file
  // name, is left in place.
  if (auto text = read_entry(*path); text && starts_program(*text, *program))
    remove_entry(*path);
  remove_icon_when_unused();
  if (!config)
    return {};
  const fs::path defaults = *config / "mimeapps.list";
  if (auto text = read_entry(defaults)) {
    std::string changed = without_default(*text, entry);
    // Written only when something changed, so a list that needs no edit is not replaced.
    if (changed != *text)
      return write_entry(defaults, changed);
  }
  return {};
}

} // namespace tov::app
