/*
 * Carries out the commands of the user interface. run_command works out which downloads are meant,
 * then offers the command first to the download handler, then to the handler for settings and
 * view, and passes whatever neither recognises to a window. The handlers change the App directly
 * or push requests onto app.window_requests, which is how work that needs a window leaves this
 * code. Many changes to settings, queues and columns also set app.list_dirty, and a new branch
 * that alters such state has to do the same.
 */
#include "app/core/app/commands.hpp"

#include "app/core/actions/find.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/core/actions/address_list.hpp"
#include "app/core/actions/confirm.hpp"
#include "app/core/actions/find.hpp"
#include "app/core/actions/move_rename.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/selected.hpp"
#include "app/core/actions/selection.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/columns.hpp"
#include "app/core/app/zoom.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/health/crash_link.hpp"
#include "app/core/health/renderer_records.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/task.hpp"
#include "app/settings/display_order.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "ipc/datadir.hpp"
#include "ipc/envelope.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"

namespace tov::app {
namespace {

using Ids = std::vector<std::uint64_t>;

// An installed hook takes the place of the detached launch; the path is handed over to whichever
// of the two runs.
void open_path(App& app, std::string path) {
  if (app.hooks.open_path)
    app.hooks.open_path(std::move(path));
  else
    launch::open_path_detached(std::move(path));
}

void raise(App& app, std::string_view name) {
  (void)app.window_requests.push(RaiseWindow{std::string(name)});
}

// A push that returns false means the request was not taken. That is logged with the command's
// text, so a command given where no window exists still leaves a trace.
void to_window(App& app, const UiCommand& command, std::optional<std::uint64_t> download = std::nullopt) {
  if (!app.window_requests.push(CommandWindow{command, download}))
    log::logger("tolvane::app")->info("{}: no window to open here", text_form(command));
}

void to_window_on(App& app, const UiCommand& command, std::uint64_t id) {
  to_window(app, command, id);
}

// Only downloads with a running task are stopped and noted in user_paused; an unknown id or an
// idle download is passed over without being noted.
void stop_ids(App& app, const Ids& ids) {
  for (auto id : ids) {
    auto* item = app.find(id);
    if (!item || !item->runtime.task)
      continue;
    model::task_stop(*item->runtime.task);
    // The search keeps each id in user_paused once, however often the same download is stopped.
    if (std::ranges::find(app.user_paused, id) == app.user_paused.end())
      app.user_paused.push_back(id);
  }
}

// Opens the download's progress window, or shows the open one again.
void open_status_window(App& app, std::uint64_t id) {
  if (app.find(id))
    (void)app.window_requests.push(ProgressWindow{id, true});
}

void resume(App& app, const Ids& ids) {
  for (auto id : ids) {
    const auto* item = app.find(id);
    // A download that already has a task is running, and starting it again would give it a second
    // one.
    if (!item || item->runtime.task)
      continue;
    // Finished downloads are left alone except galleries, which may be started again. An item
    // whose status says downloading is skipped too, even though it has no task.
    bool startable = item->status != model::DownloadStatus::downloading &&
                     (item->status != model::DownloadStatus::complete || item->gallery);
    if (!startable)
      continue;
    // Its progress window opens only when it starts: a download the limit
    // holds back waits in the list without one.
    start_download(app, id, OpenStatus::yes);
  }
}

void add_to_queue(App& app, const Ids& ids, std::uint64_t index) {
  // An index past the last queue changes nothing, and the list is not marked dirty either.
  if (index >= app.queues.size())
    return;
  bool sync = app.queues[index].sync;
  for (auto id : ids) {
    const auto* item = app.find(id);
    // Finished downloads only go into synchronization queues.
    if (item && item->status == model::DownloadStatus::complete && !sync)
      continue;
    // The download leaves the other queues before it joins the target, so adding it here moves it
    // rather than listing it twice.
    for (std::size_t q = 0; q < app.queues.size(); ++q)
      if (q != index)
        std::erase(app.queues[q].items, id);
    auto& target = app.queues[index].items;
    // A download already in the target keeps its place; it is not moved to the end.
    if (std::ranges::find(target, id) == target.end())
      target.push_back(id);
  }
  app.list_dirty = true;
}

void remove_from_queues(App& app, const Ids& ids) {
  for (auto& queue : app.queues)
    for (auto id : ids)
      std::erase(queue.items, id);
  app.list_dirty = true;
}

// The columns of the list in use: the workspace's while the downloads
// workspace is in effect, else the classic list's.
model::Layout& columns(App& app) {
  // Each layout is optional and made from the defaults at its first use. The caller gets a
  // reference to the stored layout itself, so edits through it last without being written back.
  auto& layout = app.workspace ? app.workspace_columns : app.columns;
  if (!layout)
    layout = list::capture_layout(list::default_state(app.workspace));
  return *layout;
}

void toggle_column(App& app, std::uint64_t column) {
  if (column >= model::k_list_columns)
    return;
  auto& visible = columns(app).visible;
  // A layout saved with fewer flags is first extended, the new ones counting as shown. With 9
  // flags and column 10, the vector grows to the full count and the toggle then hides column 10.
  if (visible.size() <= column)
    visible.resize(model::k_list_columns, true);
  visible[column] = !visible[column];
  app.list_dirty = true;
}

void browse(App& app, model::Category category) {
  auto folder = model::category_folder(category, app.downloads_dir, app.settings.category_dirs);
  std::error_code ignored;
  // An error while creating the folder is dropped on purpose: the attempt to open it follows in
  // either case.
  std::filesystem::create_directories(folder, ignored);
  open_folder_told(app, folder);
}

// The setting comes by reference and must be a field of the app's own settings, since the flip
// happens in place.
void flip(App& app, bool& setting) {
  setting = !setting;
  app.list_dirty = true;
}

void set_limiter(App& app, bool on) {
  // Stored before the limits are applied, because apply_speed_limits receives only the app and no
  // separate on or off value.
  app.settings.speed_limit_on = on;
  apply_speed_limits(app);
  app.list_dirty = true;
}

void set_language(App& app, std::optional<std::string_view> code) {
  log::logger("tolvane::app")->info("language set to {}", code ? *code : std::string_view("the system's"));
  // No code stands for the system's language and is stored as an empty optional, not as an empty
  // string.
  app.settings.language = code ? std::optional<std::string>(*code) : std::nullopt;
  // A choice made by any route counts as the answer, so ask_language_at_first_start stays quiet
  // from now on.
  app.settings.language_asked = true;
  i18n::set_language(code);
  app.list_dirty = true;
}

void draw_with(App& app, settings::RendererKind kind) {
  // Indexed by the value of RendererKind, so the names must keep the order of that enumeration; a
  // kind added there without a name here makes at() throw.
  static constexpr std::array k_names{"OpenGl", "Direct3D", "Vulkan", "Metal"};
  log::logger("tolvane::app")
      ->info("draw with {} from the next start", k_names.at(static_cast<std::size_t>(kind)));
  app.settings.renderer = kind;
  app.list_dirty = true;
  // Chosen again: what failed before is forgotten, and the next start is
  // watched for its first frame again.
  if (kind == settings::RendererKind::direct3d)
    renderer::forget_failure(ipc::data_dir());
}

void verify_checksum(App& app, std::uint64_t id) {
  if (app.find(id))
    to_window_on(app, command::VerifyChecksum{}, id);
}

// The torrent's magnet link from its kept .torrent file; without one, the
// address it was added from.
void copy_magnet(App& app, std::uint64_t id) {
  const auto* item = app.find(id);
  if (!item || !item->torrent)
    return;
  // Stays empty when there is no torrent context, the hash is empty or the kept file cannot be
  // read; the copy below then falls back to the item's address.
  std::optional<std::string> link;
  if (const auto* context = torrent_context(app); context && !item->torrent->hash.empty())
    if (auto bytes = torrent::read_torrent_file(torrents::kept_torrent_file(*context, item->torrent->hash)))
      link = torrent::magnet_from_torrent(*bytes);
  if (!app::copy_text(link ? *link : item->url))
    log::logger("tolvane::app")->warn("copy magnet link: the clipboard took nothing");
}

// The themes folder of the data folder, made when missing.
void open_themes_folder(App& app) {
  const auto data = ipc::data_dir();
  // Without a data folder there is no place for themes, and the command ends quietly.
  if (!data)
    return;
  const std::filesystem::path folder = *data / "themes";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  open_folder_told(app, folder);
}

void refresh_address(App& app, std::uint64_t id) {
  // The page the download came from is opened first when its request recorded a referer. The
  // properties window is asked for in either case, so a download without one still gets it.
  if (const auto* item = app.find(id); item && item->runtime.request && item->runtime.request->referer)
    open_path(app, *item->runtime.request->referer);
  open_properties(app, id);
}

// Commands on the downloads: the targets, or the single target.
bool run_download_command(App& app, const UiCommand& command, const Ids& targets,
                          std::optional<std::uint64_t> single) {
  // Returns true for a command that belongs here, even when it had nothing to act on; false lets
  // run_command try the next handler. The long list under the test for a missing single target
  // serves this: Properties with three downloads selected is claimed and does nothing, instead of
  // travelling on to a window without a download. A new command for one download has to be added
  // to that list as well as to the branches below it.
  if (command.is<command::Stop>())
    stop_ids(app, targets);
  else if (command.is<command::StopAll>()) {
    // Ignores the selection and gathers the ids of the whole list; stop_ids then skips those
    // without a task.
    Ids all;
    for (const auto& item : app.items)
      all.push_back(item.id);
    stop_ids(app, all);
  } else if (command.is<command::Resume>())
    resume(app, targets);
  else if (command.is<command::Remove>())
    request_removal(app, targets, WithFiles::no);
  else if (command.is<command::RemoveWithFiles>())
    request_removal(app, targets, WithFiles::yes);
  else if (command.is<command::DeleteCompleted>())
    remove_completed(app);
  else if (command.is<command::MoveRename>()) {
    // Two or more targets are moved together, while one download gets the dialog. With neither,
    // the command is still counted as handled.
    if (targets.size() >= 2)
      move_or_rename(app, targets);
    else if (single)
      move_rename_dialog(app, *single);
  } else if (command.is<command::Extract>()) {
    // The hook is optional, and ids that are no longer in the list are passed over.
    for (auto id : targets)
      if (app.find(id) && app.hooks.queue_finished_archive)
        app.hooks.queue_finished_archive(app, id, true);
  } else if (const auto* queue = command.get<command::AddToQueue>())
    add_to_queue(app, targets, queue->value);
  else if (command.is<command::RemoveFromQueue>())
    remove_from_queues(app, targets);
  else if (!single) {
    // The rest act on one download and need one.
    return command.is<command::Redownload>() || command.is<command::Open>() ||
           command.is<command::OpenFolder>() || command.is<command::Properties>() ||
           command.is<command::RefreshAddress>() || command.is<command::VerifyChecksum>() ||
           command.is<command::TorrentInOrder>() || command.is<command::TorrentEndsFirst>() ||
           command.is<command::TorrentRecheck>() || command.is<command::TorrentReannounce>() ||
           command.is<command::TorrentAddTrackers>() || command.is<command::TorrentFiles>() ||
           command.is<command::OpenWith>() || command.is<command::TorrentCopyMagnet>();
  } else if (command.is<command::Redownload>())
    request_redownload(app, *single);
  else if (command.is<command::Open>())
    open_download(app, *single);
  else if (command.is<command::OpenWith>()) {
    // The window's own chooser where there is a window; else the portal's.
    if (const auto* item = app.find(*single); item && app.window_requests.window())
      to_window_on(app, command, *single);
    else if (item)
      open_with_told(app, item->dest);
  } else if (command.is<command::TorrentCopyMagnet>())
    copy_magnet(app, *single);
  else if (command.is<command::OpenFolder>()) {
    // The file shown selected in its folder, as "Download complete" shows it.
    if (const auto* item = app.find(*single))
      reveal_told(app, item->dest);
  } else if (command.is<command::Properties>())
    open_properties(app, *single);
  else if (command.is<command::RefreshAddress>())
    refresh_address(app, *single);
  else if (command.is<command::VerifyChecksum>())
    verify_checksum(app, *single);
  else if (command.is<command::TorrentInOrder>())
    toggle_torrent_order(app, *single, true);
  else if (command.is<command::TorrentEndsFirst>())
    toggle_torrent_order(app, *single, false);
  else if (command.is<command::TorrentRecheck>())
    resume_torrent_item(app, *single, torrents::action::Recheck{});
  else if (command.is<command::TorrentReannounce>())
    resume_torrent_item(app, *single, torrents::action::Reannounce{});
  else if (command.is<command::TorrentAddTrackers>() || command.is<command::TorrentFiles>()) {
    // Only a torrent download has trackers and files to choose.
    if (const auto* item = app.find(*single); item && item->torrent)
      to_window_on(app, command, *single);
  } else
    return false;
  // Also reached by branches whose download was not found, so run_command does not forward those
  // commands to a window.
  return true;
}

// Settings, view and list layout.
bool run_state_command(App& app, const UiCommand& command) {
  // Follows the same contract as the download handler: true once the command is recognised,
  // whether or not it changed anything. A false result makes run_command send the command to a
  // window, so a forgotten branch shows up there and not as an error here.
  auto& s = app.settings;
  if (const auto* page = command.get<command::HelpPage>())
    help::open_link(app.hooks, help::help_page_address(page->value, i18n::current_language_code()));
  else if (command.is<command::Support>())
    help::open_link(app.hooks, std::string(help::k_sponsor_page));
  else if (command.is<command::About>())
    to_window(app, command);
  else if (command.is<command::Exit>()) {
    // Set before the window is asked, so the request to exit stands even when no window takes the
    // command.
    app.exit_requested = true;
    to_window(app, command); // closes the window whose frame ran it
  } else if (const auto* start = command.get<command::StartQueue>()) {
    // The index comes with the command and may no longer match a queue; then nothing is started,
    // but the command is still handled.
    if (start->value < app.queues.size())
      start_queue(app, start->value);
  } else if (const auto* stop = command.get<command::StopQueue>()) {
    // The same range check as for starting: an index without a queue is ignored.
    if (stop->value < app.queues.size())
      stop_queue(app, stop->value);
  } else if (const auto* del = command.get<command::DeleteQueue>())
    request_delete_queue(app, del->value);
  else if (const auto* category = command.get<command::DeleteCategory>())
    request_delete_category(app, category->value);
  else if (const auto* folder = command.get<command::Browse>())
    browse(app, folder->value);
  else if (const auto* view = command.get<command::ShowView>())
    s.view = view->value;
  else if (command.is<command::ShowAll>())
    s.view = settings::DownloadsView::all();
  else if (command.is<command::ToggleCategories>())
    app.categories_panel_shown = !app.categories_panel_shown;
  else if (command.is<command::ToggleDownloadsWorkspace>()) {
    // The main window swaps to the layout the setting now asks for at its
    // next frame.
    flip(app, s.kestrun_workspace);
  } else if (command.is<command::ToggleDropTarget>())
    flip(app, s.drop_target);
  else if (command.is<command::ShowMain>())
    show_main_window(app);
  else if (const auto* open = command.get<command::DoubleClickOpen>()) {
    s.double_click_open = open->value;
    app.list_dirty = true;
  } else if (command.is<command::ToggleDarkMode>()) {
    flip(app, s.dark_mode_support); // the windows' next frame checks the look at once
  } else if (command.is<command::ToggleAlwaysDark>()) {
    flip(app, s.always_dark);
  } else if (const auto* theme = command.get<command::Theme>()) {
    // The look is the windows': they select the theme, and only one that
    // loads becomes the settings' choice (keep_theme).
    if (!app.window_requests.push(ThemeRequest{theme->value}))
      log::logger("tolvane::app")
          ->info("{}: no window to show a theme in; nothing changed", text_form(command));
  } else if (const auto* renderer = command.get<command::DrawWith>())
    draw_with(app, renderer->value);
  else if (const auto* size = command.get<command::InterfaceSize>()) {
    // The size is a percentage and the zoom a factor: a size snapped to 125 gives 1.25.
    app.interface_zoom = static_cast<float>(nearest_interface_size(size->value)) / 100.0F;
    if (app.wake)
      app.wake(); // every window takes the size before its next frame
  } else if (const auto* language = command.get<command::Language>()) {
    // The language is switched before the window hears of it, so the window refreshes its texts
    // with the new one already in effect.
    set_language(app, language->value);
    to_window(app, command); // fonts and tray texts
  } else if (command.is<command::ChooseLanguage>()) {
    if (!app.window_requests.push(LanguageWindow{}))
      log::logger("tolvane::app")->info("{}: no window to open here", text_form(command));
  } else if (command.is<command::LimiterOn>())
    set_limiter(app, true);
  else if (command.is<command::LimiterOff>())
    set_limiter(app, false);
  else if (const auto* column = command.get<command::ToggleColumn>())
    toggle_column(app, column->value);
  else if (const auto* arrange = command.get<command::Arrange>()) {
    // The flag true means ascending. An empty value clears the sort, which gives the order of
    // addition.
    columns(app).sort =
        arrange->value ? std::optional<model::ListSort>({*arrange->value, true}) : std::nullopt;
    app.list_dirty = true;
  } else if (command.is<command::SelectAll>())
    selection::apply(app.selection, selection::action::SelectAll{}, ids_in_view(app));
  else if (command.is<command::ResetColumns>()) {
    // Order, widths and visibility as they first were; the sort stays.
    auto& layout = columns(app);
    // Copied out first, because layout refers to the stored layout and the next assignment
    // replaces it whole. The default state is unsorted, so without this copy the reset would also
    // lose the sort.
    const auto sort = layout.sort;
    layout = list::capture_layout(list::default_state(app.workspace));
    layout.sort = sort;
    app.list_dirty = true;
  } else if (command.is<command::Find>()) {
    (void)app.window_requests.push(FindWindow{{app.last_find.value_or(list::FindQuery{}), false}});
  } else if (command.is<command::FindNext>()) {
    // Repeats the last search over the downloads in view. Before any search there is nothing to
    // repeat, so the Find window opens instead.
    if (app.last_find)
      list::find_next(app, *app.last_find, ids_in_view);
    else
      (void)app.window_requests.push(FindWindow{{}});
  } else if (command.is<command::LinkGrabber>()) {
    // The grabber is opened with nothing in it before the request to raise its window is pushed.
    open_link_grabber(app, {}, {});
    raise(app, "grabber");
  } else if (const auto* out = command.get<command::Export>())
    start_export_picker(app, out->ef2);
  else if (const auto* in = command.get<command::Import>())
    start_import_picker(app, in->ef2);
  else if (command.is<command::TorrentSettings>())
    to_window(app, command); // an open window keeps the form it is editing
  else if (command.is<command::AddMagnet>())
    add_magnet_or_torrent(app, std::nullopt);
  else if (command.is<command::OpenTorrentFile>())
    start_picker(app, "app-torrent-file",
                 open_file_request(std::string(i18n::tr("Open torrent file")),
                                   {{std::string(i18n::tr("Torrent files")), {"torrent"}}}));
  else if (command.is<command::OpenThemesFolder>())
    open_themes_folder(app);
  else if (command.is<command::AddThemeFile>())
    to_window(app, command); // the picker starts where pywal's colours are, which the themes know
  else if (command.is<command::ReportProblem>()) {
    // With a hook, the report's address goes through a copy of it held by the lambda, which turns
    // the view into a string of its own for the hook. Without one, the overload that takes no
    // opener is used.
    auto started =
        app.hooks.open_path
            ? crash_link::report_problem_now(
                  [open = app.hooks.open_path](std::string_view address) { open(std::string(address)); })
            : crash_link::report_problem_now();
    // A report that could not be started is only logged; the command counts as handled all the
    // same.
    if (!started)
      log::logger("tolvane::app")->warn("report a problem: {}", started.error().message());
  } else if (command.is<command::VideoPage>()) {
    to_window(app, command);
  } else if (command.is<command::Nothing>() || command.is<command::ClearFilters>())
    ; // the filters are the list's own: the window that ran it clears them
  else
    return false;
  // Reached by every recognised command, including those an index check or an unset hook left
  // without effect.
  return true;
}

} // namespace

// Only stores the choice and marks the list dirty; selecting and loading the theme has been done
// by the windows before.
void keep_theme(App& app, std::string id) {
  app.settings.theme = std::move(id);
  app.list_dirty = true;
}

// Uses the snapping of the zoom code, so a size chosen by command lands on the same steps.
std::uint16_t nearest_interface_size(std::uint16_t percent) {
  return main_window::snap_percent(percent);
}

void open_download(App& app, std::uint64_t id) {
  const auto* item = app.find(id);
  if (!item)
    return;
  // A finished download opens its file; any other status shows the progress window, since the file
  // is not complete yet.
  if (item->status == model::DownloadStatus::complete)
    (void)open_file_told(app, item->dest);
  else
    open_status_window(app, id);
}

// An id that is no longer in the list is dropped here, before any window is asked.
void open_properties(App& app, std::uint64_t id) {
  if (app.find(id))
    to_window_on(app, command::Properties{}, id);
}

void ask_language_at_first_start(App& app) {
  // The flag is not set here but in set_language, so the question can return until a language has
  // been chosen.
  if (!app.settings.language_asked)
    (void)app.window_requests.push(LanguageWindow{.first_start = true});
}

void run_command(App& app, const UiCommand& command, bool use_clicked, std::uint64_t clicked_id) {
  log::logger("tolvane::app")->info("command {}", text_form(command));
  // Two views of what the command is meant for: targets serves commands that take several
  // downloads, single those that need exactly one. A clicked download is the single one whatever
  // is selected; otherwise the selection must hold exactly one id. With 4 and 7 selected and no
  // click, single stays empty, so Open does nothing while Stop works through targets.
  Ids targets = target_ids(app.selection, use_clicked, clicked_id);
  std::optional<std::uint64_t> single;
  if (use_clicked)
    single = clicked_id;
  else if (app.selection.ids.size() == 1)
    single = app.selection.ids.front();
  // The order matters: the second handler runs only when the first returned false, so a command
  // known to both would be carried out once, as a download command.
  if (run_download_command(app, command, targets, single) || run_state_command(app, command))
    return;
  // Windows of other subsystems: options, scheduler, dialogs, help, torrents,
  // feeds, the add-address window and the rest.
  to_window(app, command);
}

} // namespace tov::app
