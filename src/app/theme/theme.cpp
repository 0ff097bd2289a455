/*
 * Holds the theme in effect for the whole process and hands out references to it. install_theme
 * publishes a record under a lock and then raises a generation counter; current compares that
 * counter with a cache of its own thread and takes the lock only when the two differ. Dark mode is
 * a separate atomic flag, combined with the theme at the moment a palette or toolkit style is
 * asked for.
 */
#include "app/theme/theme.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <imgui.h>

#include "app/theme/builtin.hpp"
#include "app/theme/context_scope.hpp"
#include "app/theme/imgui_style.hpp"
#include "app/theme/themefile.hpp"
#include "platform/appearance.hpp"

namespace tov::theme {
namespace {

// `theme` is never null, as it starts at the classic theme. The records are held by pointer, so
// growing the vector does not move a Theme that callers refer to.
struct InEffect {
  std::shared_mutex lock;
  const Theme* theme = &classic_theme();
  // Records kept by installs, never freed (references to them are handed out).
  std::vector<std::unique_ptr<const Theme>> installed;
};

InEffect& in_effect() {
  static InEffect* state = new InEffect;
  return *state;
}

std::atomic<std::uint64_t> g_generation{0};
std::atomic<bool> g_dark_mode{false};

// The null pointer marks an unused cache; the generation alone could not, since the global counter
// also starts at 0.
struct ThreadCache {
  std::uint64_t generation = 0;
  const Theme* theme = nullptr;
};
thread_local ThreadCache t_cache;

} // namespace

const Theme& current() {
  // Must be read before the pointer. If an install raises 4 to 5 in between, the new theme is
  // cached under 4 and merely looked up again; in reverse order an old theme could be cached under
  // 5 and stay.
  const std::uint64_t generation = g_generation.load();
  if (t_cache.theme && t_cache.generation == generation)
    return *t_cache.theme;
  InEffect& state = in_effect();
  const Theme* theme = nullptr;
  {
    std::shared_lock lock(state.lock);
    theme = state.theme;
  }
  t_cache = {generation, theme};
  return *theme;
}

void install_theme(Theme theme) {
  InEffect& state = in_effect();
  const Theme* record = nullptr;
  for (const Theme* builtin : builtin_themes())
    if (*builtin == theme) {
      record = builtin;
      break;
    }
  {
    // Search and insertion share one exclusive lock, so equal themes installed at once add one
    // record. Switching A, B, A keeps two.
    std::unique_lock lock(state.lock);
    if (!record)
      for (const auto& kept : state.installed)
        if (*kept == theme) {
          record = kept.get();
          break;
        }
    if (!record)
      record = state.installed.emplace_back(std::make_unique<const Theme>(std::move(theme))).get();
    state.theme = record;
  }
  // Raised after the pointer is set, so a thread that sees the new number also finds the new
  // theme.
  g_generation.fetch_add(1);
}

std::size_t installed_theme_count() {
  InEffect& state = in_effect();
  std::shared_lock lock(state.lock);
  return state.installed.size();
}

bool dark_mode() {
  return g_dark_mode.load();
}

void set_dark_mode(bool on) {
  g_dark_mode.store(on);
}

bool refresh_system_dark(platform::Appearance& desktop, bool dark_mode_support, bool always_dark) {
  // The desktop is asked only when its answer can matter, as either setting alone decides the
  // result.
  return refresh_system_dark(always_dark || !dark_mode_support ? std::nullopt : desktop.color_scheme(),
                             dark_mode_support, always_dark);
}

bool refresh_system_dark(std::optional<platform::ColorScheme> desktop, bool dark_mode_support,
                         bool always_dark) {
  const bool dark = always_dark || (dark_mode_support && desktop == platform::ColorScheme::prefer_dark);
  // exchange returns the previous value, so this is true only when the flag really flipped.
  return g_dark_mode.exchange(dark) != dark;
}

const Palette& palette_in_effect() {
  const Theme& theme = current();
  return dark_mode() ? theme.dark : theme.light;
}

bool is_oressa() {
  return current().id == "oressa";
}

bool is_oressa_family() {
  const Theme& theme = current();
  return theme.id == "oressa" || theme.id == "kestrun";
}

void apply_to_toolkit(ImGuiContext& context) {
  ContextScope scope(&context);
  // GetStyle returns the current context's style, so the scope has to be open first. The whole
  // style is replaced, including values set elsewhere.
  ImGui::GetStyle() = imgui_style(current(), dark_mode());
}

WindowTheme::WindowTheme() = default;
WindowTheme::~WindowTheme() = default;
WindowTheme::WindowTheme(WindowTheme&&) noexcept = default;
WindowTheme& WindowTheme::operator=(WindowTheme&&) noexcept = default;

// `wake` is left empty for the caller to fill, and `desktop` is not owned.
ThemeSources theme_sources(const std::optional<std::filesystem::path>& data_dir,
                           platform::Appearance* desktop, themefile::IconFolderReader read_icons) {
  ThemeSources sources;
  sources.themes_folder = themefile::themes_dir(data_dir);
  sources.pywal_path = themefile::pywal_colors_path(themefile::PywalEnv::from_environment());
  sources.desktop = desktop;
  sources.overrides = NativeOverrides::from_environment();
  sources.read_icons = read_icons;
  return sources;
}

} // namespace tov::theme
