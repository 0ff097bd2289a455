#include "app/core/actions/add.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/model/answers.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/datetext.hpp"
#include "app/model/ids.hpp"
#include "app/model/item_log.hpp"
#include "app/store/list_room.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"
#include "ipc/error_answer.hpp"

namespace tov::app {
namespace {

std::optional<model::Category> category_by_key(std::string_view key) {
  for (const auto& category : model::all_categories())
    if (model::category_key(category) == key)
      return category;
  return std::nullopt;
}

bool is_magnet(std::string_view text) {
  constexpr std::string_view prefix = "magnet:?";
  return text.size() >= prefix.size() && text::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

ipc::ErrorAnswer refusal(std::string_view code, std::string_view sentence) {
  return {std::string(sentence), std::string(code)};
}

} // namespace

std::string_view source_text(AddSource source) {
  switch (source) {
  case AddSource::browser:
    return "from the browser";
  case AddSource::command_line:
    return "from the command line";
  case AddSource::paired_device:
    return "from a paired device";
  case AddSource::rss_rule:
    return "by an RSS rule";
  case AddSource::magnet_link:
    return "from a magnet link";
  case AddSource::torrent_file:
    return "from a torrent file";
  case AddSource::video_page:
    return "from a page (yt-dlp)";
  case AddSource::playlist:
    return "from a playlist (yt-dlp)";
  case AddSource::gallery:
    return "from a gallery (gallery-dl)";
  case AddSource::add_url:
    return "with Add URL";
  case AddSource::batch:
    return "by batch download";
  case AddSource::link_grabber:
    return "by Link grabber";
  }
  return "from the command line";
}

AddSource channel_source(const ipc::Envelope& request) {
  bool browser = request.referer || request.cookies || !request.cookie_jar.empty() || request.user_agent;
  return browser ? AddSource::browser : AddSource::command_line;
}

std::string error_answer(std::string_view code, std::string_view sentence) {
  return ipc::error_answer_json(refusal(code, sentence));
}

std::expected<std::uint64_t, ipc::ErrorAnswer> add_item(App& app, std::string address,
                                                        std::filesystem::path dest, model::Category category,
                                                        std::shared_ptr<const ipc::Envelope> request,
                                                        AddSource source) {
  const std::optional<std::uint64_t> id = model::take_id(app.next_id);
  if (!id) {
    log::logger("tolvane::app")->warn("{}", k_no_id_left_text);
    return std::unexpected(refusal("no-id-left", k_no_id_left_text));
  }
  model::Item item;
  item.id = *id;
  item.url = std::move(address);
  item.file_name = dest.filename().string();
  item.dest = std::move(dest);
  item.category = category;
  item.added = model::date_text_now();
  item.runtime.request = std::move(request);
  model::item_log(
      item, i18n::format_named(i18n::tr("Added {source}"), {{"source", i18n::tr(source_text(source))}}));
  if (app.list_path)
    if (auto room =
            store::take_list_room(*app.list_path, store::saved_item_size(item) + store::k_room_after_add);
        !room) {
      app.next_id = *id; // the id is not used
      log::logger("tolvane::app")->warn("{} was not added: {}", item.url, room.error());
      Notice notice{
          "Kestrun Download Manager",
          i18n::format_named(i18n::tr("The download was not added: {error}."), {{"error", room.error()}})};
      if (newest_notice(app) != notice)
        show_notice(app, std::move(notice));
      return std::unexpected(refusal(store::k_list_full_code, room.error()));
    }
  app.items.push_back(std::move(item));
  app.list_dirty = true;
  return app.items.back().id;
}

void replace_duplicate(App& app, std::uint64_t id) {
  remove_download(app, id, true);
}

std::string add_remote_download(App& app, ipc::Envelope request, AddSource source) {
  auto added = add_download(app, std::move(request), source);
  return added ? answers::add_answer_text(*added) : ipc::error_answer_json(added.error());
}

std::expected<void, ipc::ErrorAnswer> check_add_request(const App& app, const ipc::Envelope& request,
                                                        AddSource source) {
  if (request.category && !category_by_key(*request.category))
    return std::unexpected(refusal("unknown-category", "no such category"));
  if (request.queue && std::ranges::find(app.queues, *request.queue, &model::Queue::name) == app.queues.end())
    return std::unexpected(refusal("unknown-queue", "no such queue"));
  if (app.next_id >= model::k_no_id_left)
    return std::unexpected(refusal("no-id-left", k_no_id_left_text));
  Caller caller = source == AddSource::paired_device ? Caller::device : Caller::channel;
  if (auto allowed = check_request(request, app.settings, caller, guarded_folders()); !allowed)
    return std::unexpected(refusal("refused", allowed.error()));
  return {};
}

std::expected<answers::AddAnswer, ipc::ErrorAnswer> add_download(App& app, ipc::Envelope request,
                                                                 AddSource source) {
  if (auto checked = check_add_request(app, request, source); !checked)
    return std::unexpected(std::move(checked.error()));
  std::optional<model::Category> category;
  if (request.category)
    category = category_by_key(*request.category);
  std::size_t queue = 0;
  if (request.queue)
    queue = static_cast<std::size_t>(std::ranges::find(app.queues, *request.queue, &model::Queue::name) -
                                     app.queues.begin());

  std::string given = request.url.value_or("");
  std::string_view text = text::trim(given);
  if (is_magnet(text) && !request.torrent_data && torrents_through_debrid(app))
    if (auto magnet = url::Url::parse(text)) {
      model::Category through = category.value_or(model::Category{model::CategoryKind::torrents});
      std::filesystem::path folder =
          request.dir ? std::filesystem::path(*request.dir)
                      : model::category_folder(through, app.downloads_dir, app.settings.category_dirs);
      if (auto id = add_torrent_through_debrid(app, *magnet, folder, through, !request.later))
        return answers::AddAnswer{*id, false};
    }
  if (is_magnet(text) || request.torrent_data) {
    // The torrent's files are learned first; the download is added then.
    TorrentOpen open;
    open.from_magnet = !request.torrent_data;
    open.source = request.torrent_data
                      ? std::string(request.torrent_data->begin(), request.torrent_data->end())
                      : std::string(text);
    open.category = category.value_or(model::Category{model::CategoryKind::torrents});
    open.folder = request.dir
                      ? std::filesystem::path(*request.dir)
                      : model::category_folder(open.category, app.downloads_dir, app.settings.category_dirs);
    open.start = !request.later;
    open.from_device = request.from_device;
    if (request.queue)
      open.queue = queue;
    if (!queue_torrent_open(app, std::move(open)))
      return std::unexpected(refusal("unsupported", i18n::tr("no data folder for torrents")));
    return answers::AddAnswer{std::nullopt, true};
  }
  auto address = url::Url::parse(text);
  if (!address || !download::scheme_supported(*address))
    return std::unexpected(refusal("unsupported", "not an address TOV downloads"));
  // The list keeps addresses without their passwords.
  std::string stored = address->without_password().serialize();

  auto existing = std::ranges::find(app.items, stored, &model::Item::url);
  if (existing != app.items.end()) {
    if (app.settings.duplicate_action == k_keep_existing)
      return answers::AddAnswer{existing->id, false};
    if (app.settings.duplicate_action == k_overwrite_existing)
      replace_duplicate(app, existing->id);
  }

  bool named = request.name.has_value();
  std::string name = naming::safe_file_name(named ? *request.name
                                                  : naming::content_disposition_name(std::nullopt, *address));
  model::Category chosen = category.value_or(model::category_for_file(name));
  std::filesystem::path folder =
      request.dir ? std::filesystem::path(*request.dir)
                  : model::category_folder(chosen, app.downloads_dir, app.settings.category_dirs);
  auto dest = fit_free_name(app, folder, name);
  if (!dest)
    return std::unexpected(
        refusal("no-free-name", fmt::format("no free name for {} in {}", name, folder.string())));

  bool later = request.later;
  request.from_device = false;
  auto kept = std::make_shared<const ipc::Envelope>(std::move(request));
  const auto added = add_item(app, stored, *dest, chosen, std::move(kept), source);
  if (!added)
    return std::unexpected(added.error());
  const std::uint64_t id = *added;
  app.find(id)->name_from_url = !named;
  if (later)
    app.queues[queue].items.push_back(id);
  else
    start_download(app, id);
  app.list_dirty = true;
  return answers::AddAnswer{id, false};
}

} // namespace tov::app
