#pragma once
// The browser extension window: one row per web browser found, each with a
// button to its store page (or to the help page, or to the Safari steps),
// the state of the browser integration, and a way to stop being asked; and
// the Safari steps window it opens. The window re-reads what changes while
// it is open (a browser connecting, the host being registered) once a
// second and when a registration ends.
//
// Threads: the UI thread, inside the dialog's frame.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/extension/model.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/util/info_answer.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_extension_name = "extension";
inline constexpr std::string_view k_safari_steps_name = "safari-steps";

struct ExtensionBannerState {
  std::vector<info::BannerBrowser> browsers;
  std::vector<std::string> connected;
  std::chrono::steady_clock::time_point refreshed_at{};
  std::uint64_t host_generation = 0;
  bool seen = false;
  bool hosts_registered = false;
  bool safari_steps_open = false;
  // The data folder, found once at opening: its extension-seen file is read
  // again at each refresh.
  std::optional<std::filesystem::path> data_dir;
};

// The window's content height without the banner's extra: 204 + 34 a row.
float extension_content_height(const ExtensionBannerState& state);
DialogWindowSpec extension_window(const ExtensionBannerState& state);
DialogWindowSpec safari_steps_window();

// A fresh state with the browsers found and the integration read now.
ExtensionBannerState extension_offer(const app::App& app);
// The program's own offer, considered once a run when the language and the
// helper programs questions are settled: it opens the window unless the user
// said "Don't ask again", the browser integration is off, the copy is
// portable or an extension has already reported in. TOV_TEST_NO_OFFERS keeps
// it closed, so that tests meet only the windows they open.
void offer_extension_once(app::App& app, DialogStates& states);
// Opens the window (a state already open is kept); with `safari`, on its
// Safari steps.
void open_extension_window(DialogStates& states, ExtensionBannerState first, bool safari);

struct ExtensionAnswer {
  enum class Kind : std::uint8_t { none, never_ask, close };
  Kind kind = Kind::none;
  std::optional<std::string> open; // a page to open; the window stays
  // The row's browser program, which opens the page when there is one.
  std::optional<std::filesystem::path> program;
  bool safari_steps = false; // "How to Add" was clicked
  bool is_none() const { return kind == Kind::none && !open && !safari_steps; }
  bool closes() const { return kind != Kind::none; }
  static ExtensionAnswer closed(const ExtensionAnswer&) {
    return {Kind::close, std::nullopt, std::nullopt, false};
  }
};

// The bodies, their box's top-left corner at (x, y). `wake` asks the program
// for a frame; "Set it up" hands it to the registration, which calls it from
// its own thread when it ends.
ExtensionAnswer browser_extension_ui(const ExtensionBannerState& state, float width, float x, float y,
                                     const std::function<void()>& wake);
info::InfoAnswer safari_steps_ui(float width, float x, float y);

// Draws the window while open (and the Safari steps window inside it);
// "Don't ask again" stores the setting.
void show_extension(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
