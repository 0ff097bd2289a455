#include "app/shell/show_names.hpp"

#include <array>
#include <charconv>
#include <ranges>

#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/core/schedule/download_limit.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/extension/extension.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/gallery/gallery.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/dialogs/helpers/helpers_window.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/host/input_glue.hpp"
#include "app/model/category_folder.hpp"
#include "app/options/theme_file.hpp"
#include "app/options/window.hpp"
#include "base/utf8.hpp"

namespace tov::show_names {
namespace {

// Where the list's context menu opens for "menu" and for "context".
const ImVec2 k_menu_at{240, 150};
const ImVec2 k_context_at{360, 220};

// The main menu bar's five menus.
constexpr std::size_t k_main_menus = 5;

// The download alone selected and its context menu open, as a right click
// on its row leaves them.
void open_download_menu(app::App& app, main_window::MainWindow& state, std::uint64_t id, ImVec2 at) {
  app.selection.ids = {id};
  app.selection.anchor = id;
  app.selection.focus = id;
  main_window::ListViewState& list = state.list_view;
  list.menu = main_window::ListMenu{.serial = ++list.menu_serial, .on_row = true, .id = id, .at = at};
}

void show_menu(app::App& app, main_window::MainWindow& state, std::string_view detail) {
  const MenuShow shown = menu_show(detail, !app.items.empty());
  if (shown.kind == MenuShow::Kind::download_menu) {
    open_download_menu(app, state, app.items.front().id, k_menu_at);
    if (shown.torrent)
      state.list_view.menu->open_submenu = "Torrent";
    return;
  }
  if (shown.index >= k_main_menus)
    return;
  state.menu.keyboard_menu = shown.index;
  // The main menus' own labels of the three submenus.
  if (shown.submenu == "theme")
    state.menu.open_submenu = "Theme";
  else if (shown.submenu == "draw")
    state.menu.open_submenu = "Draw with";
  else if (shown.submenu == "size")
    state.menu.open_submenu = "&Interface size";
}

void show_context(app::App& app, main_window::MainWindow& state, std::string_view detail) {
  if (detail == "all") {
    app::run_command(app, app::command::SelectAll{});
    const auto in_view = state.list_view.rows.ids();
    if (in_view.empty())
      return;
    const std::uint64_t first = in_view.front();
    main_window::ListViewState& list = state.list_view;
    // The selection stays whole: the menu is the first row's, as a right
    // click on a selected row opens it.
    list.menu =
        main_window::ListMenu{.serial = ++list.menu_serial, .on_row = true, .id = first, .at = k_context_at};
    return;
  }
  if (app.items.empty())
    return;
  auto archives =
      app.items | std::views::reverse | std::views::filter([](const model::Item& item) {
        return item.status == model::DownloadStatus::complete && extractq::is_archive(item.file_name);
      });
  const model::Item& chosen = archives.empty() ? app.items.back() : *archives.begin();
  open_download_menu(app, state, chosen.id, k_context_at);
}

void show_zoom(app::App& app, std::string_view detail) {
  // The interface zoom from outside is for test runs alone.
  if (!app::offscreen_on())
    return;
  if (auto zoom = main_window::parse_zoom_override(detail))
    app.interface_zoom = *zoom;
}

std::filesystem::path general_folder(const app::App& app) {
  return model::category_folder(model::Category{model::CategoryKind::general}, app.downloads_dir,
                                app.settings.category_dirs);
}

void show_existing_files(app::App& app, dialogs::DialogStates& states) {
  states.open(dialogs::k_existing_files_window.name, dialogs::sample_existing_files(general_folder(app)));
}

// "Duplicate download link" about the first download whose address reads,
// as adding that address again asks.
void show_duplicate_question(app::App& app, dialogs::DialogStates& states) {
  for (const model::Item& item : app.items)
    if (auto address = url::Url::parse(item.url)) {
      dialogs::ask_duplicate(app, states, dialogs::PendingAdd{std::move(*address)}, item.id);
      return;
    }
}

// The grabber the command opened, given sample links to look at when it
// holds none of its own.
void show_sample_links(dialogs::DialogStates& states) {
  auto* grabber = states.find<dialogs::grabber::GrabberState>(dialogs::k_grabber_name);
  if (grabber && grabber->rows.empty())
    dialogs::grabber::sample_links(*grabber);
}

// The samples of the questions a download, an archive, a folder or a
// finished queue brings: each opens about a sample subject unless its
// window already asks about a real one. Only what the user chooses in the
// window is done (a queue started, a folder made, the sample file added);
// the archive question names no download, so it extracts nothing, and the
// countdown's end only closes it: the machine is never turned off.
void show_sample_queue_pick(const app::App& app, dialogs::DialogStates& states) {
  if (states.is_open(dialogs::k_queue_pick_name))
    return;
  app::QueueChoice choice;
  for (const model::Queue& queue : app.queues)
    choice.names.push_back(queue.name);
  dialogs::open_queue_pick(states, std::move(choice));
}

void show_sample_archive_password(app::App& app, std::string_view detail) {
  app::ExtractionQueue& queue = app.extraction_queue;
  if (queue.password_job)
    return;
  app::ExtractionJob job;
  job.archive = general_folder(app) / (detail.empty() ? std::string("holiday.7z") : utf8::sanitized(detail));
  queue.password_prompt = {.text = {}, .wrong = false, .prepared = false, .asked = true};
  queue.password_job = std::move(job);
}

void show_sample_limit_notice(app::App& app) {
  if (app::has_ask(app, app::AskKind::limit_notice))
    return;
  const auto resume_at = std::chrono::system_clock::now() + std::chrono::hours(app.settings.limits_hours);
  (void)app::file_ask(app, app::limit_notice(app, resume_at));
}

void show_sample_turn_off(app::App& app, std::string_view detail) {
  if (app.scheduler.power_action)
    return;
  const model::PowerAction action = detail == "sleep"       ? model::PowerAction::sleep
                                    : detail == "hibernate" ? model::PowerAction::hibernate
                                                            : model::PowerAction::shut_down;
  app.scheduler.power_action = scheduler::PendingPowerAction{.deadline = app.scheduler.hooks.monotonic() +
                                                                         scheduler::k_power_countdown,
                                                             .force = false,
                                                             .action = action,
                                                             .sample = true};
}

} // namespace

MenuShow menu_show(std::string_view detail, bool has_download) {
  const bool digit_first = !detail.empty() && detail.front() >= '0' && detail.front() <= '9';
  if (has_download && !digit_first)
    return {.kind = MenuShow::Kind::download_menu, .index = 0, .submenu = {}, .torrent = detail == "torrent"};
  MenuShow shown;
  const std::size_t colon = detail.find(':');
  const std::string_view number = detail.substr(0, colon);
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  shown.index = error == std::errc() && end == number.data() + number.size() ? index : 0;
  if (colon != std::string_view::npos) {
    const std::string_view word = detail.substr(colon + 1);
    if (word == "theme" || word == "draw" || word == "size")
      shown.submenu = std::string(word);
  }
  return shown;
}

namespace {

// The drop target's menu 28 points right of and below its window's corner
// (off-screen test runs, while the window is shown).
void show_drop_target_menu(const app::App& app, drop_targets::DropTargets& drops) {
  if (app::offscreen_on() && app.drop_target_position)
    drops.open_menu(28, 28);
}

} // namespace

void carry_out(app::App& app, ShownWindows& shown, dialogs::DialogStates& states,
               main_window::MainWindow& main_state, viewport::NativeWindow* main,
               drop_targets::DropTargets* drops) {
  for (const app::ShowRequest& request : std::exchange(shown.pending, {})) {
    const std::string_view name = request.name;
    if (name == "menu")
      show_menu(app, main_state, request.detail);
    else if (name == "context")
      show_context(app, main_state, request.detail);
    else if (name == "zoom")
      show_zoom(app, request.detail);
    else if (name == "minimized" && main)
      viewport::Viewport::minimise(*main);
    else if (name == "existing-files")
      show_existing_files(app, states);
    else if (name == "duplicate")
      show_duplicate_question(app, states);
    else if (name == "extension" || name == "safari-steps")
      dialogs::open_extension_window(states, dialogs::extension_offer(app), name == "safari-steps");
    else if (name == "progress")
      dialogs::show_progress_tab(app, states, request.detail);
    else if (name == "grabber")
      show_sample_links(states);
    else if (dialogs::video::show_video_sample(app, states, request))
      ;
    else if (name == "gallery" || name == "gallery-page")
      dialogs::gallery::open_gallery_window(states, app::sample_gallery_window(app));
    else if (name == "helpers")
      dialogs::open_helper_programs(states);
    else if (name == "queue-pick")
      show_sample_queue_pick(app, states);
    else if (name == "archive-password")
      show_sample_archive_password(app, request.detail);
    else if (name == "limit-notice")
      show_sample_limit_notice(app);
    else if (name == "create-folder")
      dialogs::open_sample_create_folder(states, general_folder(app));
    else if (name == "file-info")
      dialogs::open_sample_file_info(app, states);
    else if (name == "turn-off")
      show_sample_turn_off(app, request.detail);
    else if (name == "theme-add")
      options::load_theme_file(app, request.detail);
    else if (name == "drop-target-menu" && drops)
      show_drop_target_menu(app, *drops);
    else if (auto* shown_options = states.find<options::OptionsState>(options::k_options_name);
             shown_options && name == "options")
      options::show_options_page(*shown_options, request.detail);
  }
}

} // namespace tov::show_names
