#include "app/core/debrid/debrid_transfers.hpp"

#include <algorithm>

#include "app/core/actions/add.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/app/window_choices.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/item_log.hpp"
#include "app/model/task_debrid.hpp"
#include "debrid/torrents.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/names.hpp"

namespace tov::app {
namespace {

// Windows file time (100 ns units since 1601) of 1970-01-01, as job log
// lines carry their time.
constexpr std::uint64_t k_epoch_in_filetime = 116'444'736'000'000'000ULL;

download::LogEntry log_entry(const debrid::TransferLogLine& line, std::uint64_t number) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(line.time.time_since_epoch()).count();
  std::uint64_t filetime = k_epoch_in_filetime + (since > 0 ? static_cast<std::uint64_t>(since) / 100 : 0);
  return download::LogEntry{line.text, number, static_cast<std::uint32_t>(filetime & 0xffffffffU),
                            static_cast<std::uint32_t>(filetime >> 32)};
}

// The list's view of a cloud transfer: one job whose log is the transfer's,
// whose bytes are the files done plus the running file's, and whose end is
// the transfer's own, never that of one of its files.
class TransferJob final : public model::EngineJob {
public:
  TransferJob(std::shared_ptr<debrid::TransferShared> shared, url::Url address)
      : shared_(std::move(shared)), address_(std::move(address)) {}

  void cancel() override {
    if (auto job = running())
      job->cancel.stop();
  }
  void store_speed_limit(std::uint64_t bytes_per_second) override {
    limit_ = bytes_per_second;
    if (auto job = running())
      download::set_speed_limit(*job->shared, bytes_per_second);
  }
  std::uint64_t speed_limit() const override { return limit_.value_or(0); }

  std::shared_ptr<const download::JobSnapshot> snapshot() override {
    auto out = std::make_shared<download::JobSnapshot>(download::JobSnapshot{
        download::k_starting, address_, {}, {}, {}, {}, {}, {}, download::k_undecided, 0, {}, {}});
    std::optional<debrid::RunningJob> job;
    std::uint64_t job_lines_after = 0;
    {
      std::lock_guard hold(shared_->mutex);
      out->status = shared_->status;
      out->size = shared_->size;
      // A file left unfinished is on disk still: it counts until a next
      // start goes on with it.
      out->downloaded = shared_->done + shared_->partial;
      out->failure = shared_->failure;
      if (shared_->status != 0)
        out->final_path = shared_->final_path;
      // A refusal named by its service reads as the engine's own refusals
      // do; without an account there is no service to name.
      if (shared_->error && !shared_->service.empty())
        out->error = download::EngineError::Refused{
            download::Refusal{download::Refusal::Kind::service, {}, shared_->service, *shared_->error}};
      std::uint64_t number = shared_->log_dropped;
      for (const auto& line : shared_->log)
        out->log.push_back(log_entry(line, ++number));
      job_lines_after = number;
      job = shared_->job;
    }
    if (job) {
      // A file of the transfer on its way down: the transfer downloads.
      if (out->status == download::k_starting)
        out->status = download::k_downloading;
      if (job->shared.get() != limited_) {
        // A new file's job takes the download's limit.
        limited_ = job->shared.get();
        if (limit_)
          download::set_speed_limit(*job->shared, *limit_);
      }
      if (auto running = download::job_snapshot(*job->shared)) {
        out->downloaded += running->downloaded;
        out->connections = running->connections;
        out->server = running->server;
        // The running file's own lines follow the transfer's, numbered on
        // by their own numbers, as the transfer numbers them when it takes
        // them into its log at the file's end (the log above was copied
        // before that).
        for (const auto& line : running->log)
          out->log.push_back(
              download::LogEntry{line.text, job_lines_after + line.number, line.time_low, line.time_high});
      }
    }
    // The whole transfer as one stretch of its total.
    if (out->size)
      out->segments.emplace_back(0, std::min(out->downloaded, *out->size), *out->size);
    return out;
  }

private:
  std::optional<debrid::RunningJob> running() {
    std::lock_guard hold(shared_->mutex);
    return shared_->job;
  }

  std::shared_ptr<debrid::TransferShared> shared_;
  url::Url address_;
  std::optional<std::uint64_t> limit_;
  const download::JobShared* limited_ = nullptr; // owner thread only
};

std::string magnet_name(const url::Url& magnet) {
  for (const auto& [key, value] : magnet.query_pairs())
    if (key == "dn") {
      std::string name = naming::safe_file_name(value);
      return name.empty() ? std::string("torrent") : name;
    }
  return "torrent";
}

} // namespace

std::shared_ptr<model::EngineJob> transfer_job(std::shared_ptr<debrid::TransferShared> shared,
                                               url::Url address) {
  return std::make_shared<TransferJob>(std::move(shared), std::move(address));
}

bool torrents_through_debrid(App& app) {
  return app.settings.debrid_on && app.settings.debrid_torrents &&
         debrid::first_account(debrid_side(app).table).has_value();
}

std::optional<std::uint64_t> add_torrent_through_debrid(App& app, const url::Url& magnet,
                                                        const std::filesystem::path& folder,
                                                        model::Category category, bool start) {
  if (!app.settings.debrid_on || !app.settings.debrid_torrents)
    return std::nullopt;
  auto account = debrid::first_account(debrid_side(app).table);
  if (!account)
    return std::nullopt;
  const auto added = add_item(app, magnet.serialize(), folder / magnet_name(magnet), category, nullptr,
                              AddSource::magnet_link);
  if (!added)
    return std::nullopt;
  std::uint64_t id = *added;
  model::Item* item = app.find(id);
  model::item_log(
      *item,
      i18n::format_named(i18n::tr("Through {service}: the service downloads the torrent, then TOV its files"),
                         {{"service", debrid::display_name(account->second)}}));
  item->remote = model::RemoteSpec{account->first, std::nullopt, folder};
  app.selection.ids = {id};
  if (start)
    start_download(app, id);
  else
    queue_or_ask(app, std::span(&id, 1), app.settings.queue_panel_later);
  app.list_dirty = true;
  return id;
}

bool magnet_through_debrid(App& app, std::string_view text, std::optional<std::filesystem::path> folder) {
  if (!torrents_through_debrid(app))
    return false;
  auto magnet = torrent::as_magnet(text);
  if (!magnet)
    return false;
  auto address = url::Url::parse(*magnet);
  if (!address)
    return false;
  const model::Category torrents{model::CategoryKind::torrents};
  if (!folder)
    folder = model::category_folder(torrents, app.downloads_dir, app.settings.category_dirs);
  if (!add_torrent_through_debrid(app, *address, *folder, torrents, true))
    return false;
  show_main_window(app);
  return true;
}

void start_debrid_transfer(App& app, std::uint64_t id, OpenStatus open) {
  model::Item* item = app.find(id);
  if (!item || !item->remote || !app.engine)
    return;
  auto address = url::Url::parse(item->url);
  if (!address)
    return;
  auto [settings, headers] = engine_settings_for_address(app, *address, std::nullopt, nullptr, item->direct);
  settings.speed_limit = download_limit_for(app.settings, *item);
  settings.shared_limiter = app.speed_split.engine_limiter;
  settings.context = app.engine;

  DebridSide& side = debrid_side(app);
  auto shared = std::make_shared<debrid::TransferShared>();
  shared->transfer = item->remote->transfer;
  auto account = debrid::find_account(side.table, item->remote->account);
  if (account)
    shared->service = std::string(debrid::display_name(account->spec.service));
  CancelToken cancel;
  debrid::TransferArgs args{
      std::move(settings), item->url, item->remote->folder, std::chrono::seconds(5), account, shared, cancel};
  app.engine->runtime().detach(debrid::torrents::transfer_task(std::move(args)));

  item = app.find(id);
  if (!item)
    return;
  model::item_log(*item, std::string(item->remote->transfer ? i18n::tr("Resumed") : i18n::tr("Started")));
  auto model_shared = std::make_shared<model::DebridShared>();
  model_shared->service = shared->service;
  model_shared->job = transfer_job(shared, *address);
  item->runtime.task.reset();
  item->runtime.task = std::make_shared<model::DebridTask>(model_shared, cancel);
  mark_task_started(app, *item);
  side.transfers[id] = std::move(shared);
  if (open == OpenStatus::yes)
    add_status_window(app, id);
}

void debrid_transfers_step(App& app) {
  if (!app.debrid)
    return;
  auto& transfers = app.debrid->transfers;
  for (auto entry = transfers.begin(); entry != transfers.end();) {
    model::Item* item = app.find(entry->first);
    debrid::CloudProgress cloud;
    std::optional<std::string> transfer;
    bool ended = false;
    bool taking_files = false;
    {
      std::lock_guard hold(entry->second->mutex);
      cloud = entry->second->cloud;
      transfer = entry->second->transfer;
      ended = entry->second->status != 0;
      taking_files = entry->second->job.has_value() || entry->second->done != 0 || entry->second->size;
    }
    // Kept even when the transfer ended since the last pass: a restart then
    // continues the same cloud transfer.
    if (item && item->remote && !item->remote->transfer && transfer) {
      item->remote->transfer = std::move(transfer);
      app.list_dirty = true;
    }
    const model::Task* task = item ? item->runtime.task.get() : nullptr;
    if (!task || task->kind() != model::TaskKind::debrid) {
      entry = transfers.erase(entry);
      continue;
    }
    const auto& model_shared = static_cast<const model::DebridTask*>(task)->shared();
    {
      std::lock_guard hold(model_shared->mutex);
      // 1: the cloud's share known; 0: the service works, how far unknown;
      // 2: its files are being downloaded, which the job's progress shows.
      model_shared->phase = cloud.in_cloud ? (cloud.fraction ? 1 : 0) : taking_files ? 2 : 0;
      float fraction = cloud.fraction.value_or(0.0F);
      model_shared->progress = fraction >= 0.0F ? std::min(fraction, 1.0F) : 0.0F;
      model_shared->finished = ended;
    }
    ++entry;
  }
}

} // namespace tov::app
