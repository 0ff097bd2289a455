/*
 * Carries a request for a download from its checks to an entry in the list. `add_download` runs
 * `check_add_request` first, then takes one of three roads: a magnet link through debrid, a
 * torrent whose files must be learned first, or a plain address. The magnet placeholder and the
 * plain address both become items through `add_item`, which takes the id and checks the list's
 * room before it appends. Refusals travel back as `ErrorAnswer` values, and `add_remote_download`
 * turns the outcome into text. The application object's ids, items and queues are the shared
 * state, so the order of steps within an add matters.
 */
#include "app/core/actions/add.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/remove.hpp"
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
#include "base/form_urlencoded.hpp"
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
#include "torrent/magnet.hpp"

namespace tov::app {
namespace {

std::optional<model::Category> category_by_key(std::string_view key) {
  for (const auto& category : model::all_categories())
    if (model::category_key(category) == key)
      return category;
  return std::nullopt;
}

// Callers give the code first, while `ErrorAnswer` holds the sentence first; the swap is made
// here.
ipc::ErrorAnswer refusal(std::string_view code, std::string_view sentence) {
  return {std::string(sentence), std::string(code)};
}

// The name a magnet link gives its torrent ("dn"), made safe; its
// info-hash's text when it gives none.
std::string magnet_display_name(std::string_view link) {
  // Kept aside while the loop goes on, since a "dn" further along the link still wins over the
  // hash.
  std::string hash;
  if (const std::size_t query = link.find('?'); query != std::string_view::npos)
    for (const auto& [key, value] : url::form_urlencoded::parse(link.substr(query + 1))) {
      // A blank "dn" is passed over, so "magnet:?dn=&xt=urn:btih:abc" is named "abc".
      if (key == "dn" && !text::trim(value).empty())
        return naming::safe_file_name(value);
      // The first usable topic is kept, numbered ones such as "xt.1" included. The nine characters
      // cut off are the length of "urn:btih:" and "urn:btmh:"; asking for more than nine leaves at
      // least one character of hash.
      if (hash.empty() && (key == "xt" || key.starts_with("xt.")) && value.size() > 9)
        hash = value.substr(9);
    }
  // With neither a name nor a hash the name is "torrent", so the destination never ends in an
  // empty file name.
  return naming::safe_file_name(hash.empty() ? std::string("torrent") : hash);
}

// The download that stands in the list for a magnet link until its files
// are known; the refusal when the list takes no more.
std::expected<std::uint64_t, ipc::ErrorAnswer>
list_waiting_torrent(App& app, const TorrentOpen& open, std::shared_ptr<const ipc::Envelope> request) {
  // The item's address is the magnet link itself, and its destination is a placeholder named from
  // the link.
  const auto id = add_item(app, open.source, open.folder / magnet_display_name(open.source), open.category,
                           std::move(request), AddSource::magnet_link);
  if (!id)
    return id;
  // The id was appended a moment ago, so the lookup finds it. The reference is for use right here;
  // callers get the id.
  model::Item& item = *app.find(*id);
  item.status = model::DownloadStatus::queued;
  model::item_log(item, std::string(i18n::tr("Waiting for the torrent's file list from its peers")));
  return id;
}

} // namespace

// The length test comes before `substr` so that a shorter text is not compared. The bare eight
// characters "magnet:?" already count as a magnet link; whether its hashes can be read is a
// separate question that `add_download` asks.
bool is_magnet(std::string_view text) {
  constexpr std::string_view prefix = "magnet:?";
  text = text::trim(text);
  return text.size() >= prefix.size() && text::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// The texts are translation keys: `add_item` passes them through `i18n::tr` before putting them
// into the log line, so changing one here parts it from its translations.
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
  // Reached for a value outside the enumerators, which reads as the command line.
  return "from the command line";
}

AddSource channel_source(const ipc::Envelope& request) {
  return request.referer || request.cookies ? AddSource::browser : AddSource::command_line;
}

void forget_unknown_names(const App& app, ipc::Envelope& request) {
  if (request.category && !category_by_key(*request.category))
    request.category.reset();
  if (request.queue && std::ranges::find(app.queues, *request.queue, &model::Queue::name) == app.queues.end())
    request.queue.reset();
}

std::string error_answer(std::string_view code, std::string_view sentence) {
  return ipc::error_answer_json(refusal(code, sentence));
}

// Works in an order that can be undone: the id is taken, the item is built in full on the side,
// the room is checked, and the list changes last. A refusal therefore leaves the list as it was.
// The item is neither started nor put into a queue; that is the caller's part.
std::expected<std::uint64_t, ipc::ErrorAnswer> add_item(App& app, std::string address,
                                                        std::filesystem::path dest, model::Category category,
                                                        std::shared_ptr<const ipc::Envelope> request,
                                                        AddSource source) {
  // Moves `next_id` on, which is why the refusal for lack of room below has to put it back.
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
  // Measured once the item has its request and first log line, so the size counts them. Some room
  // beyond the item is asked for as well. Without a list path there is no file to fill and the
  // check is skipped.
  if (app.list_path)
    if (auto room =
            store::take_list_room(*app.list_path, store::saved_item_size(item) + store::k_room_after_add);
        !room) {
      app.next_id = *id; // the id is not used
      log::logger("tolvane::app")->warn("{} was not added: {}", item.url, room.error());
      // It may answer a browser's hand-over as much as the user.
      Notice notice{.title = "Kestrun Download Manager",
                    .message = i18n::format_named(i18n::tr("The download was not added: {error}."),
                                                  {{"error", room.error()}}),
                    .by_itself = true};
      // Many adds refused in a row for the same reason would stack up equal notices; one that
      // equals the newest is not shown again.
      if (newest_notice(app) != notice)
        show_notice(app, std::move(notice));
      return std::unexpected(refusal(store::k_list_full_code, room.error()));
    }
  // `item` is moved from here on, so the id is read back from the list's last element.
  app.items.push_back(std::move(item));
  app.list_dirty = true;
  return app.items.back().id;
}

void replace_duplicate(App& app, std::uint64_t id) {
  const std::uint64_t ids[] = {id};
  remove_downloads(app, ids, DeleteFiles::yes);
}

std::string address_file_name(const url::Url& address) {
  // No response exists yet, so there is no header to offer and the name comes from the address
  // alone.
  return naming::safe_file_name(naming::content_disposition_name(std::nullopt, address));
}

// Leaves the options at their defaults, so the duplicate rule is run inside `add_download` and the
// request's own `later` decides about starting.
std::string add_remote_download(App& app, ipc::Envelope request, AddSource source) {
  auto added = add_download(app, std::move(request), source);
  return added ? answers::add_answer_text(*added) : ipc::error_answer_json(added.error());
}

// Reads the application without changing it, so a refusal here costs nothing. The cheap lookups
// come first and the folder and name checks last.
std::expected<void, ipc::ErrorAnswer> check_add_request(const App& app, const ipc::Envelope& request,
                                                        AddSource source) {
  if (request.category && !category_by_key(*request.category))
    return std::unexpected(refusal("unknown-category", "no such category"));
  if (request.queue && std::ranges::find(app.queues, *request.queue, &model::Queue::name) == app.queues.end())
    return std::unexpected(refusal("unknown-queue", "no such queue"));
  // Asked before `add_download` may remove a duplicate, so an existing download is not given up
  // for a new one that could get no id. `add_item` still handles the case itself.
  if (app.next_id >= model::k_no_id_left)
    return std::unexpected(refusal("no-id-left", k_no_id_left_text));
  // A paired device is judged as a device even when its request is marked as automation; the mark
  // counts for the other sources.
  const Caller caller = source == AddSource::paired_device ? Caller::device
                        : request.automation               ? Caller::assistant
                                                           : Caller::channel;
  // The assistant's folders are worked out for that caller alone; the others pass an empty list.
  const std::vector<std::filesystem::path> chosen = caller == Caller::assistant
                                                        ? assistant_folders(app.settings, app.downloads_dir)
                                                        : std::vector<std::filesystem::path>{};
  if (auto allowed = check_request(request, app.settings, caller, guarded_folders(), chosen); !allowed)
    return std::unexpected(refusal("refused", allowed.error()));
  return {};
}

// The branches are ordered: magnet links and torrent data leave the function before the address is
// parsed as a plain download. An answer with `pending` true means the files are still to be
// learned; the id in it may then be absent.
std::expected<answers::AddAnswer, ipc::ErrorAnswer> add_download(App& app, ipc::Envelope request,
                                                                 AddSource source, AddOptions options) {
  if (auto checked = check_add_request(app, request, source); !checked)
    return std::unexpected(std::move(checked.error()));
  const bool later = request.later || options.queue_only;
  std::optional<model::Category> category;
  if (request.category)
    category = category_by_key(*request.category);
  // Index 0 stands when the request names no queue. A named queue was found by
  // `check_add_request`, so the search cannot end past the last one and the difference is a valid
  // index.
  std::size_t queue = 0;
  if (request.queue)
    queue = static_cast<std::size_t>(std::ranges::find(app.queues, *request.queue, &model::Queue::name) -
                                     app.queues.begin());

  // Owns the characters that `text` views, so it has to live as long as `text` is used.
  std::string given = request.url.value_or("");
  std::string_view text = text::trim(given);
  // Refused here, where the requester hears it, not later in the log.
  if (is_magnet(text) && !request.torrent_data && !torrent::magnet_names_valid_hashes(text))
    return std::unexpected(refusal(k_bad_magnet_code, k_bad_magnet_text));
  if (is_magnet(text) && !request.torrent_data && torrents_through_debrid(app))
    if (auto magnet = url::Url::parse(text)) {
      // Without a category the torrent goes under torrents, and the folder follows from that
      // unless the request names one.
      model::Category through = category.value_or(model::Category{model::CategoryKind::torrents});
      std::filesystem::path folder =
          request.dir ? std::filesystem::path(*request.dir)
                      : model::category_folder(through, app.downloads_dir, app.settings.category_dirs);
      // Without an id from the debrid road the code falls through, and the link is opened as an
      // ordinary torrent below.
      if (auto id = add_torrent_through_debrid(app, *magnet, folder, through, !later))
        return answers::AddAnswer{*id, false};
    }
  if (is_magnet(text) || request.torrent_data) {
    // The torrent's files are learned first; the download is added then.
    TorrentOpen open;
    // Torrent data wins when a request carries both: `source` then holds the file's bytes,
    // otherwise the trimmed link.
    open.from_magnet = !request.torrent_data;
    open.source = request.torrent_data
                      ? std::string(request.torrent_data->begin(), request.torrent_data->end())
                      : std::string(text);
    open.category = category.value_or(model::Category{model::CategoryKind::torrents});
    open.folder = request.dir
                      ? std::filesystem::path(*request.dir)
                      : model::category_folder(open.category, app.downloads_dir, app.settings.category_dirs);
    open.start = !later;
    open.from_device = request.from_device;
    // Left unset when the request names no queue and the download is to start at once.
    if (request.queue || later)
      open.queue = queue;
    // Comes before the waiting item is listed, so this refusal leaves no entry behind.
    if (!torrent_context(app))
      return std::unexpected(refusal("unsupported", i18n::tr("no data folder for torrents")));
    // A paired device's torrent joins the list once read (its failures are
    // only logged); any other magnet link is listed now and kept, waiting.
    if (open.from_magnet && !open.from_device) {
      const auto waiting = list_waiting_torrent(app, open, std::make_shared<const ipc::Envelope>(request));
      if (!waiting)
        return std::unexpected(waiting.error());
      open.listed = *waiting;
      // A download added for later joins its queue while still waiting, so it holds its place
      // before its files are known.
      if (later && queue < app.queues.size())
        app.queues[queue].items.push_back(*open.listed);
    }
    // Copied out because `open` is moved into the call that follows.
    const std::optional<std::uint64_t> listed = open.listed;
    if (!queue_torrent_open(app, std::move(open)))
      return std::unexpected(refusal("unsupported", i18n::tr("no data folder for torrents")));
    return answers::AddAnswer{listed, true};
  }
  auto address = url::Url::parse(text);
  if (!address || !download::scheme_supported(*address))
    return std::unexpected(refusal("unsupported", "not an address TOV downloads"));
  // The list keeps addresses without their passwords.
  std::string stored = address->without_password().serialize();

  // Compared in the form the list stores, so two addresses that differ just in their password
  // count as the same download.
  auto existing = std::ranges::find(app.items, stored, &model::Item::url);
  // Keeping answers the old id and adds nothing, overwriting removes the old download first, and
  // other settings go on to a second item. After the removal `existing` must not be used, since
  // the list has changed under it.
  if (!options.duplicates_checked && existing != app.items.end()) {
    if (app.settings.duplicate_action == k_keep_existing)
      return answers::AddAnswer{existing->id, false};
    if (app.settings.duplicate_action == k_overwrite_existing)
      replace_duplicate(app, existing->id);
  }

  // Noted now because the request is moved away before `name_from_url` is set from it.
  bool named = request.name.has_value();
  std::string name = named ? naming::safe_file_name(*request.name) : address_file_name(*address);
  // Without a category the file name decides, and the category in turn decides the default folder.
  model::Category chosen = category.value_or(model::category_for_file(name));
  std::filesystem::path folder =
      request.dir ? std::filesystem::path(*request.dir)
                  : model::category_folder(chosen, app.downloads_dir, app.settings.category_dirs);
  // Has to follow the duplicate rule: the name of an overwritten download is free again by then,
  // so the new one can take it.
  auto dest = fit_free_name(app, folder, name);
  if (!dest)
    return std::unexpected(
        refusal("no-free-name", fmt::format("no free name for {} in {}", name, folder.string())));

  // Cleared on the request that stays with the item; the torrent branch above has read the mark by
  // now.
  request.from_device = false;
  // `request` is empty of use after this; `later`, `queue` and `named` were taken from it
  // beforehand.
  auto kept = std::make_shared<const ipc::Envelope>(std::move(request));
  const auto added = add_item(app, stored, *dest, chosen, std::move(kept), source);
  if (!added)
    return std::unexpected(added.error());
  const std::uint64_t id = *added;
  // The list keeps the address without its password; the start finds the
  // sign-in where the window's adds keep it.
  remember_typed_login(app, *address, std::nullopt);
  // True when the address supplied the name, false when the request did. Set before the download
  // can start.
  app.find(id)->name_from_url = !named;
  if (later)
    app.queues[queue].items.push_back(id);
  else
    start_download(app, id);
  // The item's name mark and possibly a queue changed after `add_item` set the flag, so it is set
  // again.
  app.list_dirty = true;
  return answers::AddAnswer{id, false};
}

} // namespace tov::app
