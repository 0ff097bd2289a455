#include "app/core/app/app.hpp"

#include "app/core/app/finished_work.hpp"

#include <algorithm>
#include <cstdlib>

#include <pthread.h>

#include "app/core/actions/add.hpp"
#include "app/core/app/finished_work.hpp"
#include "app/core/app/proxy_script.hpp"
#include "app/core/app/sounds.hpp"
#include "app/core/app/teardown.hpp"
#include "app/core/desktop/session_entries.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/rss/load.hpp"
#include "app/core/rss/service.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/model/ids.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "app/settings/net_config.hpp"
#include "app/store/list_file.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/datadir.hpp"
#include "ipc/error_answer.hpp"
#include "platform/folders.hpp"
#include "platform/inhibit.hpp"
#include "platform/user_dirs.hpp"
#include "tools/video_run.hpp"

namespace tov::app {
namespace {

// How long the end waits for the keyring after the last save.
constexpr std::chrono::seconds k_sign_ins_wait{3};

void choose_language(App& app) {
  auto& s = app.settings;
  // Without a stored choice the language the environment asks for is used
  // (English when it names none we have); the window started in window
  // mode asks for the choice (ask_language_at_first_start).
  i18n::set_language(s.language ? std::optional<std::string_view>(*s.language) : std::nullopt);
}

void repair_items(std::vector<model::Item>& items) {
  for (auto& item : items) {
    if (item.torrent)
      item.category = model::Category{model::CategoryKind::torrents};
    else if (item.category.is_custom() && !model::custom_category(item.category.id))
      item.category = model::Category{};
  }
}

bool category_listed(const model::Category& category) {
  auto categories = model::all_categories();
  return std::ranges::find(categories, category) != categories.end();
}

bool view_holds(const settings::DownloadsView& view, std::size_t queue_count) {
  using Kind = settings::DownloadsView::Kind;
  switch (view.kind) {
  case Kind::all:
    return true;
  case Kind::cat:
    return view.category && category_listed(*view.category);
  case Kind::unfinished:
  case Kind::finished:
    return !view.category || category_listed(*view.category);
  case Kind::queue:
    return view.queue < queue_count;
  }
  return false;
}

} // namespace

model::Item* App::find(std::uint64_t id) {
  auto it = std::ranges::find(items, id, &model::Item::id);
  return it == items.end() ? nullptr : &*it;
}

const model::Item* App::find(std::uint64_t id) const {
  auto it = std::ranges::find(items, id, &model::Item::id);
  return it == items.end() ? nullptr : &*it;
}

void App::set_queue_running(std::size_t index, bool running) {
  if (running_queues.size() <= index)
    running_queues.resize(index + 1, false);
  running_queues[index] = running;
}

std::filesystem::path default_downloads_dir() {
  if (auto folder = platform::downloads_folder())
    return *folder;
  // No home folder at all: the full path of where the program runs.
  return platform::current_folder();
}

App::App() : free_space(std::make_shared<FreeSpaceCache>()), queued_notices(std::make_shared<NoticeQueue>()) {
  speed_split.engine_limiter = std::make_shared<limiter::Limiter>();
  speed_split.torrent_limit_record = std::make_shared<TorrentLimitRecord>();
  adapter.watch = std::make_shared<AdapterWatch>();
  rss.results = std::make_shared<tov::rss::RssResults>();
}

Result<std::unique_ptr<App>> app_new(AppStart start) {
  auto app = std::make_unique<App>();
  app->engine = std::move(start.engine);
  app->wake = std::move(start.wake);
  app->pickers = app_pickers(*app);
  app->started_at = std::chrono::steady_clock::now();
  app->last_handoff = app->started_at;

  app->settings = std::move(start.list.settings);
  if (app->settings.limiter_on_startup)
    app->settings.speed_limit_on = true;
  choose_language(*app);
  fetch_proxy_script(*app);
  // The entry the desktop starts the program with is the truth; a portable
  // copy never rewrites it.
  app->settings.launch_on_startup = read_autostart(!ipc::portable_data_dir());

  // A hand-edited list may hold no queue at all: every later step may rely
  // on the main queue at index 0.
  app->queues = std::move(start.list.queues);
  model::ensure_builtin_queues(app->queues);
  for (auto& queue : app->queues)
    queue.start_pending = queue.schedule.start_on_startup;
  app->scheduler.last = app->scheduler.hooks.local();
  app->scheduler.keep_awake.system =
      start.keep_awake_system ? std::move(start.keep_awake_system) : platform::logind_keep_awake();
  app->scheduler.wake_plan.hooks.timer_maker = std::move(start.wake_timer);
  wake::wake_plan_start(app->scheduler.wake_plan);

  settings::publish_category_tables(app->settings);
  app->items = std::move(start.list.items);
  repair_items(app->items);
  app->next_id = model::next_id_above(app->items, start.list.next_id);
  app->columns = std::move(start.list.columns);
  app->workspace_columns = std::move(start.list.workspace_columns);
  app->downloads_dir = default_downloads_dir();
  if (app->settings.view && !view_holds(*app->settings.view, app->queues.size()))
    app->settings.view = settings::DownloadsView::all();

  app->hidden_in_tray = start.visibility == StartVisibility::hidden;
  if (app->hidden_in_tray) {
    app->session_wait.started = std::chrono::steady_clock::now();
    schedule_trims(app->memory_trim, *app->session_wait.started);
  }
  if (start.visibility == StartVisibility::minimized)
    log::logger("tolvane::app")->info("started with the session: minimized (a window can't be hidden here)");

  app->hooks.queue_finished_archive = extractq::queue_finished_archive;
  app->hooks.play_sound = program_sound_player();
  app->automation = std::move(start.automation);
  // The remote control keeps its files in the data folder: without one
  // (and without an engine to run it) there is none.
  if (app->engine)
    if (auto data = ipc::data_dir())
      if (auto started = start_remote(*app, *data / "remote"); !started)
        log::logger("tolvane::remote")->warn("{}", started.error().message());
  app->list_path = std::move(start.list_path);
  // One BitTorrent side per object, over the data folder's "torrents".
  (void)torrent_context(*app);
  // The room left for adds is counted from the bytes the writer writes, not
  // from the file as found (another program may have written it, or the
  // repairs grown it); a list that cannot be saved is told now, not found
  // at the next start.
  if (app->list_path && !store::is_unreadable(*app->list_path))
    if (auto bytes = list_bytes(*app); !bytes)
      report_save_outcome(*app, bytes.error());
  app->saver = std::make_shared<store::ListSaveSlot>(std::move(start.writer));
  // The thread shares the slot, so a saver left behind by teardown still
  // has it.
  auto saver = start_stoppable_thread({.name = "list saver", .stack_bytes = k_default_stack},
                                      [slot = app->saver](std::stop_token stop) { slot->run(stop); });
  if (!saver)
    return std::unexpected(Error(fmt::format("the list saver could not start: {}", saver.error().message())));
  app->saver_thread = std::move(*saver);
  rss::LoadedStore rss = rss::load_store_from(start.rss_path);
  app->rss.store = std::move(rss.store);
  app->rss.saver = std::make_unique<rss::StoreSaver>(std::move(start.rss_path), rss.may_write());
  return app;
}

AppStart program_start(download::EngineContextRef engine, store::DownloadList list,
                       std::function<void()> wake, ipc::QueueReceiver automation) {
  AppStart start;
  start.engine = std::move(engine);
  start.list = std::move(list);
  start.list_path = store::list_file_path();
  start.rss_path = rss::store_path();
  start.wake = std::move(wake);
  start.automation = std::move(automation);
  return start;
}

std::expected<std::string, std::string> list_bytes(const App& app) {
  if (!app.list_path)
    return std::unexpected("no data folder");
  store::ListView view{app.next_id, app.items, app.columns, app.workspace_columns, app.settings, app.queues};
  auto bytes = store::serialize_list(*app.list_path, view);
  if (!bytes)
    return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

void app_teardown(std::unique_ptr<App> app, std::chrono::milliseconds saver_wait) {
  (void)app_teardown_saving(std::move(app), saver_wait);
}

std::expected<void, std::string> app_teardown_saving(std::unique_ptr<App> app,
                                                     std::chrono::milliseconds saver_wait) {
  if (!app)
    return std::unexpected("no list");
  auto log = log::logger("tolvane::app");
  wake::wake_plan_shutdown(app->scheduler.wake_plan);
  wake::keep_awake_shutdown(app->scheduler.keep_awake);
  // Moves and checks end before the list is saved; a move that finished
  // meanwhile still reaches the list. A running extraction is told to stop
  // (within one block) and the waiting ones are dropped.
  if (app->extraction_queue.current)
    app->extraction_queue.current->cancel->store(true);
  app->extraction_queue.waiting.clear();
  // No phone reaches the list from here on.
  stop_remote(*app);
  // A file picker the user has not answered does not hold the exit: its
  // worker ends with the pickers, and its late answer is dropped.
  app->pickers = app::Pickers();
  app->workers.join_all();
  // Video downloads run on threads of their own that read the network
  // settings of the process: they end before those do.
  tools::video::wait_for_runs();
  poll_moves(*app);
  // The session saves every torrent's resume data as it stops.
  torrent_teardown(*app);
  // Results already posted still count (an article resolved is added);
  // nothing new is started.
  app->rss.cancel.stop();
  (void)app->rss.results->wait_settled(std::chrono::seconds(2));
  rss::handle_rss_results(*app, rss::unix_now());
  if (!app->rss.saver->flush(app->rss.store, saver_wait))
    log->warn("the RSS store was not saved within {}s",
              std::chrono::duration_cast<std::chrono::seconds>(saver_wait).count());
  // The tasks have stopped: held pause answers go out now.
  for (auto& held : app->held_answers)
    (void)std::move(held.reply).send(std::move(held.text));
  app->held_answers.clear();
  if (app->automation) {
    // Adds nobody answered yet become waiting items of the main queue, so
    // nothing handed over is lost; questions see their reply channel close.
    while (auto request = ipc::queue_try_recv(*app->automation)) {
      if (ipc::needs_answer(request->envelope) || !request->envelope.url ||
          (needs_automation_api(request->envelope) && !app->settings.automation_api))
        continue;
      ipc::Envelope envelope = std::move(request->envelope);
      envelope.later = true;
      envelope.queue.reset();
      AddSource source = channel_source(envelope);
      auto added = add_download(*app, std::move(envelope), source);
      if (request->reply)
        (void)std::move(*request->reply)
            .send(added ? std::string(ipc::answer::ok) : ipc::error_answer_json(added.error()));
    }
    // A fresh queue in place of the old one: later senders get a send
    // failure, which the channel answers "gone".
    app->automation = ipc::make_automation_queue().receiver;
  }
  // A save under way finishes first, so the final save is not overwritten by
  // an older list; a saver that does not finish in time is left behind.
  if (app->saver->wait_idle_for(saver_wait)) {
    app->saver_thread.request_stop();
    app->saver_thread.join();
  } else {
    log->warn("the list saver has not finished within {}s; saving without it",
              std::chrono::duration_cast<std::chrono::seconds>(saver_wait).count());
    app->saver_thread.request_stop();
    app->saver_thread.detach();
  }
  if (!app->list_path)
    return std::unexpected("no data folder");
  // The last save hands the sign-ins worker what it has left to do: writes,
  // and the removal of keyring entries no setting names any more. It gets a
  // moment for them, so that a sign-in the user removed does not outlive the
  // program in the keyring; a write it confirms meanwhile is saved once more,
  // as its reference.
  auto& sign_ins = secrets::sign_in_store();
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t confirmed = sign_ins.writes_done();
    auto bytes = list_bytes(*app);
    if (!bytes) {
      log->warn("the list could not be saved: {}", bytes.error());
      return std::unexpected(std::move(bytes.error()));
    }
    if (auto written = store::write_list_file(*app->list_path, *bytes); !written) {
      log->warn("the list could not be saved: {}", written.error().message());
      return std::unexpected(written.error().message());
    }
    if (!sign_ins.wait_until_idle(k_sign_ins_wait) || sign_ins.writes_done() == confirmed)
      break;
  }
  return {};
}

} // namespace tov::app
