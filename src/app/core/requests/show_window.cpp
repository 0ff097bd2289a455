/*
 * Turns the text of a show request into a command, a window for the window layer, or a deliberate
 * crash. The text is split once into a name and a detail, and the crash test is handled before
 * anything else. Any other name is tried first against the commands and then against the window
 * layer's table, and one name may match both. The combined result tells the caller whether the
 * name was taken up; handle_envelope answers "unknown-window" when it was not.
 */
#include "app/core/requests/show_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include <pthread.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/health/crash_link.hpp"
#include "app/model/category_lookup.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::app {
namespace {

// Does nothing unless the environment variable is exactly "1"; unset, "0" or "true" all return
// before the log line. A kind that matches no branch is logged and otherwise ignored.
void run_crash_test(std::string_view kind) {
  const char* allowed = std::getenv("TOV_CRASH_TEST");
  if (!allowed || std::string_view(allowed) != "1")
    return;
  log::logger("tolvane::crash")->warn("crash test: {}", kind);
  if (kind == "spin") {
    // Keeps the calling thread busy for 12 seconds and then returns normally, whereas "freeze"
    // below blocks for good.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < until) {
    }
  } else if (kind == "freeze") {
    // A normal mutex locked twice by one thread never returns: the hang the
    // watch is tested with.
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_lock(&mutex);
  } else if (kind == "panic") {
    crash_link::panic("crash test: a panic on purpose");
  } else if (kind == "throw") {
    throw std::runtime_error("crash test: an exception nobody catches");
  } else if (kind == "crash") {
    std::raise(SIGSEGV);
  } else if (kind == "abort") {
    std::abort();
  }
}

// The names that run a command, as the menus would.
struct CommandName {
  std::string_view name;
  UiCommand command;
  // Run on the first download, as a click on its row would; nothing on an
  // empty list.
  bool on_first = false;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. An alias is simply another row with the same command. The search stops at the first equal
// name, so a second row with the same name would never run.
const std::vector<CommandName>& command_names() {
  static const std::vector<CommandName> names{
      {"find", command::Find{}},
      {"about", command::About{}},
      {"language", command::ChooseLanguage{}},
      {"shortcuts", command::Shortcuts{}},
      // The window's own name, and the older spelling.
      {"add-url", command::AddUrl{}},
      {"addurl", command::AddUrl{}},
      {"batch", command::Batch{false}},
      {"grabber", command::LinkGrabber{}},
      {"updates", command::CheckUpdates{}},
      {"scheduler", command::Scheduler{}},
      {"new-queue", command::NewQueue{}},
      {"queue-name", command::NewQueue{}},
      {"category-edit", command::AddCategory{}},
      {"add-torrent", command::AddMagnet{}},
      {"video-page", command::VideoPage{}},
      {"speedlimit", command::LimiterSettings{}},
      {"speed-settings", command::LimiterSettings{}},
      {"options", command::Options{}},
      {"move-rename", command::MoveRename{}},
      {"tell-friend", command::TellFriend{}},
      {"torrent-settings", command::TorrentSettings{}},
      {"delete", command::Remove{}, true},
      {"confirm-delete", command::Remove{}, true},
      {"properties", command::Properties{}, true},
      {"checksum", command::VerifyChecksum{}, true},
      {"add-trackers", command::TorrentAddTrackers{}, true},
  };
  return names;
}

// "category", "category-delete" (or the window's own name,
// "delete-category") and "category-remove" with a category's key.
bool run_category_name(App& app, const ShowRequest& request) {
  // Any name other than the four handled here returns false, so the caller can go on looking.
  const bool props = request.name == "category";
  const bool remove = request.name == "category-remove";
  if (!props && !remove && request.name != "category-delete" && request.name != "delete-category")
    return false;
  for (const model::Category category : model::all_categories()) {
    // Keys match without regard to ASCII case, but the whole detail must be equal.
    if (!text::ascii_iequals(model::category_key(category), request.detail))
      continue;
    if (props) {
      run_command(app, command::CategoryProps{category});
    } else {
      run_command(app, command::DeleteCategory{category});
      // The command has to run first, because the lookup is for the question it leaves pending in
      // app.asks. Only "category-remove" sets the flag; the two delete spellings leave the
      // question as the command made it, and with none pending nothing is changed.
      if (auto* asked = pending<DeleteCategoryRequest>(app.asks); asked && remove)
        asked->remove_downloads = true;
    }
    break;
  }
  // True even if no category has that key: the result says that the name is known, not that
  // something was opened.
  return true;
}

// Runs the command `request` names; gives whether it named one.
bool run_named_command(App& app, const ShowRequest& request) {
  // Names are compared exactly, including case. A match returns true even when an on_first command
  // is passed over because the list is empty, so "delete" with no downloads is not reported as an
  // unknown name.
  for (const CommandName& entry : command_names()) {
    if (entry.name != request.name)
      continue;
    if (!entry.on_first)
      run_command(app, entry.command);
    else if (!app.items.empty())
      run_command(app, entry.command, true, app.items.front().id);
    return true;
  }
  if (request.name == "progress") {
    // The last download's; the window selects the tab the detail names.
    if (!app.items.empty())
      add_status_window(app, app.items.back().id);
    return true;
  }
  if (request.name == "theme") {
    run_command(app, command::Theme{request.detail});
    return true;
  }
  if (request.name == "tray") {
    show_main_window(app);
    return true;
  }
  if (request.name == "rss") {
    // Only the exact detail "rules" gives true; an empty or different detail still runs the
    // command, with false.
    run_command(app, command::RssFeeds{request.detail == "rules"});
    return true;
  }
  if (request.name == "needs-7zip") {
    // The notice about a sample archive (or the one the detail names); its
    // answers only close it.
    app.extraction_queue.seven_zip_prompt =
        request.detail.empty() ? std::string("holiday.7z") : utf8::sanitized(request.detail);
    app.extraction_queue.seven_zip_asked = true;
    return true;
  }
  return run_category_name(app, request);
}

} // namespace

ShowRequest split_show(std::string_view show) {
  // Only the first colon splits, so later ones stay in the detail: "menu:2:theme" gives "menu" and
  // "2:theme". Both "options" and "options:" give an empty detail.
  auto colon = show.find(':');
  if (colon == std::string_view::npos)
    return {std::string(show), {}};
  return {std::string(show.substr(0, colon)), std::string(show.substr(colon + 1))};
}

int options_page(std::string_view detail) {
  // Two names may share a page, as "remote" and "pair" do. The match is exact, so "logins" gives 6
  // while "Logins" falls through to 0, the same as an empty detail.
  static constexpr std::array<std::pair<std::string_view, int>, 12> pages{{{"types", 1},
                                                                           {"saveto", 2},
                                                                           {"downloads", 3},
                                                                           {"connection", 4},
                                                                           {"proxy", 5},
                                                                           {"logins", 6},
                                                                           {"accounts", 7},
                                                                           {"sounds", 8},
                                                                           {"regional", 9},
                                                                           {"archives", 10},
                                                                           {"remote", 11},
                                                                           {"pair", 11}}};
  for (auto [name, page] : pages)
    if (name == detail)
      return page;
  return 0;
}

bool window_layer_name(std::string_view name) {
  // The names that run a command ("about", "language", "find", "delete"...)
  // are the table above's; a window one of them needs drawn by the window
  // layer itself joins this table.
  static constexpr std::array<std::string_view, 27> k_names{
      "menu",          "context",        "zoom",         "minimized",  "existing-files",   "extension",
      "safari-steps",  "progress",       "grabber",      "options",    "video-subs",       "video-adaptive",
      "video-helpers", "video-playlist", "gallery",      "helpers",    "drop-target-menu", "theme-add",
      "renderer-lost", "duplicate",      "gallery-page", "queue-pick", "archive-password", "limit-notice",
      "create-folder", "file-info",      "turn-off"};
  return std::ranges::find(k_names, name) != k_names.end();
}

bool show_by_name(App& app, std::string_view show) {
  ShowRequest request = split_show(show);
  if (request.name == "crash-test") {
    run_crash_test(request.detail);
    return true;
  }
  // Both steps run, with no early return after a command: "progress", "grabber" and "options" are
  // in both tables. For "options:logins" the Options command runs first, then the window layer is
  // handed the name with its detail "logins".
  const bool command = run_named_command(app, request);
  // The name is checked before the move because && evaluates its left side first. The request is
  // given away here, so nothing after this line may read it.
  const bool window =
      window_layer_name(request.name) && app.window_requests.push(NamedWindow{std::move(request)});
  return command || window;
}

} // namespace tov::app
