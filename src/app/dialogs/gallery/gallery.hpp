#pragma once
// The gallery window ("Download a gallery"): a gallery page's address that
// gallery-dl is asked about in the background, the folder and the most files
// to fetch, then one gallery download at once or for later. Installs
// gallery-dl when it is missing; its Helpers window is "gallery-helpers".
// One window at most, named "gallery-page".
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/core/video/gallerydlg.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/helpers/helpers_window.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs::gallery {

inline constexpr std::string_view k_gallery_name = "gallery-page";
inline constexpr std::string_view k_gallery_title = "Download a gallery";
inline const ImVec2 k_gallery_size{500, 214};
inline constexpr std::string_view k_gallery_helpers_name = "gallery-helpers";
inline constexpr std::string_view k_folder_picker = "gallery-folder";

struct GalleryWindow {
  gallerydlg::GalleryDialog dialog;
  // The look for gallery-dl, on a thread of its own (the system's program
  // is asked its version): the tools folder and the program found.
  struct Found {
    std::optional<std::filesystem::path> tools;
    std::optional<tools::Installed> installed;
  };
  std::optional<app::ResultSlot<Found>> find_slot{};
  std::optional<HelpersWindow> helpers_window{};
  std::optional<CreateFolderPrompt> folder_question{};
};

struct GalleryAnswer {
  enum class Kind : std::uint8_t { none, start, close };
  Kind kind = Kind::none;
  bool install = false;
  bool browse = false;
  bool open_helpers = false;

  bool is_none() const { return kind == Kind::none; }
  static GalleryAnswer closed(const GalleryAnswer&) { return {.kind = Kind::close}; }
};

// Opens the window for `dialog`, replacing an open one.
void open_gallery_window(DialogStates& states, gallerydlg::GalleryDialog dialog);

// The body at (x, y); `picking`: its folder picker is open.
GalleryAnswer gallery_dialog_ui(gallerydlg::GalleryDialog& state, bool picking, float width, float x,
                                float y);

// Takes the check's and the install's answers, starts a due check, draws the
// window and its Helpers window, and adds the gallery when it starts.
void show_gallery(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs::gallery
