/*
 * Puts a chosen theme into effect and keeps it in step with the desktop and pywal's file.
 * choose_theme obtains the complete theme first, and only then replaces the watch, the choice and
 * the installed theme. refresh collects finished worker answers, and when a check is due it starts
 * new reads and reloads the theme if the watched file's stamp has moved. Workers hand their
 * results back through slots and do not touch RefreshState. The choice, the last accent reading
 * and the watch are shared by the whole process, each behind its own lock.
 */
#include "app/theme/select.hpp"

#include <mutex>

#include "app/theme/theme.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "base/utf8.hpp"
#include "platform/appearance.hpp"

namespace tov::theme {
namespace {

constexpr auto k_refresh_interval = std::chrono::seconds(2);

// Each taken alone, never one inside another.
struct ChoiceState {
  std::mutex lock;
  std::string id;
};
struct AccentState {
  std::mutex lock;
  // Empty until the native theme is first built. It survives a switch to another theme, so that
  // last_native can use it on the way back.
  std::optional<SystemAccent> reading;
};
struct WatchState {
  std::mutex lock;
  // Empty while the theme in effect does not rest on pywal's file.
  std::optional<themefile::PywalWatch> watch;
};

// This and the two accessors below allocate once and never free, so the state stays usable while
// other statics are being destroyed at exit.
ChoiceState& choice_state() {
  static ChoiceState* s = new ChoiceState;
  return *s;
}
AccentState& accent_state() {
  static AccentState* s = new AccentState;
  return *s;
}
WatchState& watch_state() {
  static WatchState* s = new WatchState;
  return *s;
}

void set_watch(std::optional<themefile::PywalWatch> watch) {
  std::lock_guard lock(watch_state().lock);
  watch_state().watch = std::move(watch);
}

void set_choice(std::string_view id) {
  std::lock_guard lock(choice_state().lock);
  choice_state().id = std::string(id);
}

// A desktop not asked: no accent, no contrast, no scheme.
struct NoAnswer final : platform::Appearance {
  std::optional<platform::ColorScheme> color_scheme() override { return std::nullopt; }
  std::optional<platform::AccentColor> accent_color() override { return std::nullopt; }
  std::optional<bool> high_contrast() override { return std::nullopt; }
};

// The native theme from the desktop's last reading, without asking it; with
// none yet, from the environment's overrides alone.
Theme last_native(const ThemeSources& sources) {
  std::lock_guard lock(accent_state().lock);
  if (!accent_state().reading) {
    NoAnswer none;
    // Stored like a real answer, so that refresh can compare the worker's first reading with it
    // and install again only if they differ.
    accent_state().reading = read_system_accent(none, sources.overrides);
  }
  return native_theme(*accent_state().reading);
}

Theme read_native(const ThemeSources& sources) {
  SystemAccent reading;
  // The desktop is asked before the lock is taken, so a slow answer holds up this caller but
  // nobody waiting for the lock.
  if (sources.desktop)
    reading = read_system_accent(*sources.desktop, sources.overrides);
  {
    std::lock_guard lock(accent_state().lock);
    accent_state().reading = reading;
  }
  return native_theme(reading);
}

auto logger() {
  return log::logger("tolvane::theme");
}

} // namespace

std::expected<std::vector<std::string>, std::string>
choose_theme(std::string_view id, const ThemeSources& sources, AskDesktop ask) {
  if (id.empty() || id == "classic" || id == "native") {
    // Only "native" with AskDesktop::now waits for the desktop on the calling thread.
    Theme theme = id != "native"           ? classic_theme()
                  : ask == AskDesktop::now ? read_native(sources)
                                           : last_native(sources);
    // A watch left over from a pywal theme would make refresh reload on changes to a file this
    // theme does not use.
    set_watch(std::nullopt);
    // The id is stored as given, so theme_choice can return an empty string while the classic
    // theme is in effect.
    set_choice(id);
    install_theme(std::move(theme));
    return std::vector<std::string>{};
  }
  auto loaded = load_theme_by_id(id, sources);
  if (!loaded) {
    logger()->warn("theme {}: {}; the theme in effect kept", id, loaded.error().text);
    return std::unexpected(std::move(loaded.error().text));
  }
  for (const std::string& warning : loaded->warnings)
    logger()->warn("theme {}: {}", id, warning);
  // Nothing shared has been changed up to here, which is why the error return above can leave
  // everything as it was.
  set_watch(std::move(loaded->pywal));
  set_choice(id);
  install_theme(std::move(loaded->theme));
  return std::move(loaded->warnings);
}

// Takes choose_theme's default, so "native" asks the desktop at once. An error and a single
// warning look alike in the result; callers that must tell them apart need choose_theme.
std::vector<std::string> select_theme(std::string_view id, const ThemeSources& sources) {
  auto chosen = choose_theme(id, sources);
  if (!chosen)
    return {std::move(chosen.error())};
  return std::move(*chosen);
}

std::expected<themefile::LoadedTheme, themefile::LoadError> load_theme_by_id(std::string_view id,
                                                                             const ThemeSources& sources) {
  namespace fs = std::filesystem;
  const fs::path path(id);
  std::error_code ec;
  // The error_code form does not throw: a path that cannot be examined is simply treated as an id.
  // A relative id is looked up from the working directory first, so a file of that name there wins
  // over the themes folder.
  if (fs::is_regular_file(path, ec)) {
    auto file_id = themefile::theme_file_id(path);
    if (!file_id)
      return std::unexpected(themefile::LoadError{themefile::LoadErrorKind::not_a_theme_file,
                                                  path.string() + ": not a .toml or .json file"});
    // A bare file name has an empty parent path, so "ocean.toml" is loaded from ".".
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return themefile::load_theme(folder, *file_id, sources.pywal_path, sources.read_icons);
  }
  return themefile::load_theme(sources.themes_folder.value_or(fs::path()), id, sources.pywal_path,
                               sources.read_icons);
}

std::string theme_id_from_env(std::string_view settings_id, const std::optional<std::string>& env_theme) {
  if (env_theme && !env_theme->empty() && utf8::is_valid(*env_theme))
    return *env_theme;
  return std::string(settings_id);
}

std::string theme_choice() {
  std::lock_guard lock(choice_state().lock);
  // The copy is made before the lock is released, so callers never hold a reference into the
  // guarded state.
  return choice_state().id;
}

std::optional<themefile::PywalWatch> pywal_watch() {
  std::lock_guard lock(watch_state().lock);
  return watch_state().watch;
}

namespace {

// With no check made yet, one is due at once. The comparison is strict: exactly two seconds after
// the last check is still too early.
bool refresh_due(const RefreshState& state, std::chrono::steady_clock::time_point now) {
  return !state.last_check || now - *state.last_check > k_refresh_interval;
}

// The list a worker finished, taken into the menu. The frame reads the menu
// from `entries` itself, so this asks for no redraw.
void take_listing(RefreshState& state) {
  if (!state.listing)
    return;
  // While there is no answer the slot stays in place, which marks the worker as running and keeps
  // refresh from starting another.
  if (auto listed = state.listing->take()) {
    state.entries = std::move(*listed);
    state.listing.reset();
  }
}

// Call only while state.listing is empty. Returns false when no thread could be started, and
// state.listing then stays empty.
bool start_listing(RefreshState& state, const ThemeSources& sources) {
  // The last worker has answered: this join does not wait.
  state.lister.join();
  app::ResultSlot<std::vector<themefile::ThemeEntry>> slot;
  // The paths and the wake function are copied, so the worker does not depend on `sources` staying
  // alive. The result is stored before the wake, so the frame it causes finds the list ready.
  auto lister = tov::start_thread(
      {}, [slot, folder = sources.themes_folder, pywal = sources.pywal_path, wake = sources.wake] {
        slot.store(themefile::list_themes(folder, pywal));
        if (wake)
          wake();
      });
  if (!lister) {
    logger()->warn("themes: no thread to read the themes folder ({}); asked again at the next check",
                   lister.error().message());
    return false;
  }
  state.listing = slot;
  state.lister = std::move(*lister);
  return true;
}

// The desktop's answer a worker has read, once it is there.
std::optional<DesktopAnswer> take_desktop(RefreshState& state) {
  if (!state.desktop_reading)
    return std::nullopt;
  auto answer = state.desktop_reading->take();
  if (answer)
    state.desktop_reading.reset();
  return answer;
}

// One question to the desktop at a time, on a worker: a portal that is slow
// to answer holds that worker up, never the frame.
void start_desktop_read(RefreshState& state, const ThemeSources& sources) {
  if (!sources.desktop || state.desktop_reading)
    return;
  // The last worker has answered: this join does not wait.
  state.desktop_reader.join();
  app::ResultSlot<DesktopAnswer> slot;
  // The desktop is captured as a plain pointer and must outlive this worker. Whether the native
  // theme is in effect is settled here, on the calling thread, before the worker starts.
  auto reader = tov::start_thread({}, [slot, desktop = sources.desktop, overrides = sources.overrides,
                                       native = current().id == "native", wake = sources.wake] {
    DesktopAnswer answer;
    answer.scheme = desktop->color_scheme();
    if (native)
      answer.accent = read_system_accent(*desktop, overrides);
    slot.store(std::move(answer));
    if (wake)
      wake();
  });
  if (!reader) {
    logger()->warn("themes: no thread to ask the desktop ({}); asked again at the next check",
                   reader.error().message());
    return;
  }
  state.desktop_reading = slot;
  state.desktop_reader = std::move(*reader);
}

} // namespace

RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now) {
  take_listing(state);
  // An answer from the desktop is let through before the interval is up, so a dark-mode or accent
  // change shows without waiting for the next check.
  if (!refresh_due(state, now) && !(state.desktop_reading && state.desktop_reading->answered()))
    return {};
  std::optional<std::filesystem::file_time_type> mtime;
  std::error_code ec;
  // The time stays empty without a folder or when it cannot be read. A folder that appears or
  // vanishes therefore also counts as a change against the stored value.
  if (sources.themes_folder)
    if (auto time = std::filesystem::last_write_time(*sources.themes_folder, ec); !ec)
      mtime = time;
  return refresh(state, sources, now, mtime);
}

RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now,
                       const std::optional<std::filesystem::file_time_type>& dir_mtime) {
  RefreshOutcome out;
  // Needed for callers that pass the folder time themselves. After the other overload has taken
  // the list, this does nothing.
  take_listing(state);
  const std::optional<DesktopAnswer> answer = take_desktop(state);
  const bool due = refresh_due(state, now);
  if (!due && !answer)
    return out;
  if (answer) {
    // The scheme can be empty even in a real answer, so desktop_heard records separately that one
    // has arrived.
    state.desktop_scheme = answer->scheme;
    state.desktop_heard = true;
  }
  // Dark mode from the settings and the desktop's last answer; before its
  // first answer only "always dark" is known.
  if (sources.desktop && (state.desktop_heard || state.always_dark))
    out.changed = refresh_system_dark(state.desktop_scheme, state.dark_mode_support, state.always_dark);
  // The theme is checked again because another may have been chosen while the worker was asking.
  if (current().id == "native" && answer && answer->accent) {
    bool differs = false;
    {
      std::lock_guard lock(accent_state().lock);
      // Comparing first keeps an unchanged accent, which is read again at each check, from
      // installing the theme and redrawing every time.
      differs = !accent_state().reading || !accent_state().reading->same_as(*answer->accent);
      if (differs)
        accent_state().reading = *answer->accent;
    }
    if (differs) {
      install_theme(native_theme(*answer->accent));
      out.changed = out.theme_installed = true;
    }
  }
  if (!due)
    return out;
  // Set before the work below, so a thread that fails to start is tried again after the interval
  // and not on the next frame.
  state.last_check = now;
  out.checked = true;

  std::error_code ec;
  const bool pywal_present = sources.pywal_path && std::filesystem::is_regular_file(*sources.pywal_path, ec);
  if (state.entries.empty())
    state.entries = themefile::list_themes(std::nullopt, std::nullopt); // the built-ins: no file is read
  // While a read runs, a change is left for the check after its answer.
  if (!state.listing &&
      (!state.list_started || dir_mtime != state.themes_dir_mtime || pywal_present != state.pywal_present)) {
    // The values are recorded only once a worker has started, so a failed start is retried. They
    // were taken before the read, so a later change differs from them and brings another read.
    if (start_listing(state, sources)) {
      state.list_started = true;
      state.themes_dir_mtime = dir_mtime;
      state.pywal_present = pywal_present;
    }
  }
  start_desktop_read(state, sources);
  // The native theme has no watch, as choose_theme cleared it.
  if (current().id == "native")
    return out;

  // The new stamp is copied out so that the lock is free during the reload: set_watch below takes
  // the same non-recursive mutex and would deadlock if it were still held.
  std::optional<themefile::FileStamp> stamp;
  {
    std::lock_guard lock(watch_state().lock);
    if (auto& watch = watch_state().watch) {
      auto now_stamp = themefile::file_stamp(watch->path);
      if (!(now_stamp == watch->stamp))
        stamp = now_stamp;
    }
  }
  if (!stamp)
    return out;
  const std::string id = theme_choice();
  auto loaded = load_theme_by_id(id, sources);
  if (loaded) {
    logger()->info("theme {}: pywal's colours changed, read again", id);
    set_watch(std::move(loaded->pywal));
    install_theme(std::move(loaded->theme));
    out.changed = out.theme_installed = true;
  } else {
    logger()->warn("theme {}: {}; the theme kept until pywal's file is written again", id,
                   loaded.error().text);
    std::lock_guard lock(watch_state().lock);
    // Taking over the stamp of the file that failed stops it from being loaded and warned about at
    // each check; only another change to the file triggers a new try.
    if (watch_state().watch)
      watch_state().watch->stamp = *stamp;
  }
  return out;
}

} // namespace tov::theme
