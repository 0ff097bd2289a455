#pragma once
// The RSS window ("rss"): the Feeds and Download rules pages over the RSS
// store, and Close. The body edits a working copy of the store that the
// host takes back after the frame, with the one action the frame left:
// save the store, fetch feeds, or hand an article's torrent on. Close,
// Escape and the window's close box save the store once more.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/rss/store.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/rss/model.hpp"
#include "app/dialogs/rss/pages.hpp"

namespace tov::rssdlg {

inline constexpr std::string_view k_rss_name = "rss";
inline constexpr std::string_view k_rss_folder_picker = "rss-folder";

// What one frame of the window leaves for its host.
struct RssFrame {
  std::optional<RssAction> action;
  RulesPageAsks asks;
};

} // namespace tov::rssdlg

namespace tov::rss {

// One frame of the body; dismissed closes the window.
dialogs::DialogAnswer rss_window_ui(float width, rssdlg::RssWindowState& state, rssdlg::RssFrame& frame,
                                    Store& store, const std::set<std::uint64_t>& fetching, bool picking,
                                    float x, float y);

} // namespace tov::rss

namespace tov::dialogs {

// RssFeeds opens it on its rules tab when the command says so; while it is
// open the command changes nothing but raises it.
bool open_rss(app::App& app, Openers& openers, const app::UiCommand& command);

// Carries out a frame's action on the application.
void carry_out_rss(app::App& app, const rssdlg::RssAction& action);

void show_rss(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
