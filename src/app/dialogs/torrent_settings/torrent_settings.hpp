#pragma once
// "Torrent settings" ("torrent-settings"): sharing after a torrent finishes
// and its stop rules, the desktop's handling of magnet links and .torrent
// files, the session's network choices, the upload limit and the block
// list. Edited in a working form; OK writes them, applies the sharing rules
// to the session again when they changed and marks the list changed.
//
// Threads: the UI thread, inside the main window's frame.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/torrent_settings/model.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_torrent_settings_name = "torrent-settings";
inline const ImVec2 k_torrent_settings_size{470, 492};

struct TorrentSettingsAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel } kind = Kind::none;
  torrentdlg::TorrentSettingsResult result{};
  bool is_none() const { return kind == Kind::none; }
  static TorrentSettingsAnswer closed(const TorrentSettingsAnswer&) { return {.kind = Kind::cancel}; }
};

// TorrentSettings opens it from the settings; an open window keeps its
// form and is raised.
bool open_torrent_settings(app::App& app, Openers& openers, const app::UiCommand& command);

TorrentSettingsAnswer torrent_settings_ui(torrentdlg::TorrentSettingsForm& form, float width, float x,
                                          float y);

// Writes a confirmed result and carries out what it changed.
void apply_torrent_settings(app::App& app, const torrentdlg::TorrentSettingsResult& result);

void show_torrent_settings(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
