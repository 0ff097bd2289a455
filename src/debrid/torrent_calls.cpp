/*
 * Adds, checks and deletes torrents at Real-Debrid, AllDebrid and Premiumize, turning three unlike
 * APIs into one set of results. A call builds a request beneath the service's base, adds the key
 * as a bearer, sends it, and decodes the answer through the private structs and their JSON
 * descriptions. Adding gives an id as text, which the caller keeps for checking and deleting. A
 * check answers InProgress, Done with the files, or Failed for the torrent itself, while an error
 * in the expected means that the call gave no such answer.
 */
#include "debrid/torrent_calls.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/co_try.hpp"
#include "base/json_value.hpp"
#include "base/text_case.hpp"
#include "debrid/request.hpp"

namespace tov::debrid {
namespace {

struct Added {
  std::string id;
};
struct RdFile {
  std::string path;
  std::uint64_t bytes = 0;
  std::int64_t selected = 0;
};
struct RdInfo {
  std::string filename;
  std::string status;
  double progress = 0;
  std::vector<RdFile> files;
  std::vector<std::string> links;
};

// One magnet's result inside an upload answer: an id, or an error of its own. The error sits
// beside the magnet, so an answer can pass check_answer and still carry a refusal.
struct AdOne {
  std::optional<std::int64_t> id;
  std::optional<AdErrorBody> error;
};
struct Uploaded {
  std::vector<AdOne> magnets;
};
struct FilesOf {
  std::vector<torrents::AdNode> files;
  std::optional<AdErrorBody> error;
};
struct Files {
  std::vector<FilesOf> magnets;
};
// `size` and `downloaded` give the progress and `statusCode` decides the outcome. The 0 that
// `statusCode` starts with lies in the range check_magnet reports as in progress.
struct AdMagnet {
  std::string filename;
  std::uint64_t size = 0;
  std::string status;
  std::int64_t statusCode = 0; // NOLINT: the service's key
  std::uint64_t downloaded = 0;
};
// One magnet or a list of them, with nothing to say which.
struct MagnetList {
  std::vector<AdMagnet> list;
};
struct Magnets {
  MagnetList magnets;
};

struct PmTransfer {
  std::string id;
  std::string name;
  std::string status;
  std::optional<double> progress;
  std::optional<std::string> message;
  std::optional<std::string> folder_id;
  std::optional<std::string> file_id;
};
struct PmList {
  std::vector<PmTransfer> transfers;
};
// Serves both item/details, where it is the whole answer, and folder/list, where it is one entry
// and `type` tells folders from files.
struct PmItem {
  std::string name;
  std::uint64_t size = 0;
  std::string link;
  std::string id;
  std::string type;
};
struct PmFolder {
  std::vector<PmItem> content;
};
// Kept as raw JSON because create_transfer takes either a string or a number.
struct PmCreated {
  nlohmann::ordered_json id;
};

} // namespace
} // namespace tov::debrid

namespace tov::json {
namespace d = tov::debrid;

// A specialization has to be declared before the first call that decodes its type, so these stand
// between the types and the requests, and a new one belongs here too.
template <> struct Describe<d::Added> {
  static constexpr std::string_view name = "Added";
  static constexpr auto fields = std::tuple{json::field("id", &d::Added::id)};
};
template <> struct Describe<d::RdFile> {
  static constexpr std::string_view name = "RdFile";
  static constexpr auto fields = std::tuple{
      json::field("path", &d::RdFile::path).or_default(),
      json::field("bytes", &d::RdFile::bytes).or_default(),
      json::field("selected", &d::RdFile::selected).or_default(),
  };
};
template <> struct Describe<d::RdInfo> {
  static constexpr std::string_view name = "RdInfo";
  static constexpr auto fields = std::tuple{
      json::field("filename", &d::RdInfo::filename).or_default(),
      json::field("status", &d::RdInfo::status).or_default(),
      json::field("progress", &d::RdInfo::progress).or_default(),
      json::field("files", &d::RdInfo::files).or_default(),
      json::field("links", &d::RdInfo::links).or_default(),
  };
};
template <> struct Describe<d::AdOne> {
  static constexpr std::string_view name = "One";
  static constexpr auto fields = std::tuple{
      json::field("id", &d::AdOne::id),
      json::field("error", &d::AdOne::error),
  };
};
template <> struct Describe<d::Uploaded> {
  static constexpr std::string_view name = "Uploaded";
  static constexpr auto fields = std::tuple{json::field("magnets", &d::Uploaded::magnets).or_default()};
};
template <> struct Describe<d::FilesOf> {
  static constexpr std::string_view name = "FilesOf";
  static constexpr auto fields = std::tuple{
      json::field("files", &d::FilesOf::files).or_default(),
      json::field("error", &d::FilesOf::error),
  };
};
template <> struct Describe<d::Files> {
  static constexpr std::string_view name = "Files";
  static constexpr auto fields = std::tuple{json::field("magnets", &d::Files::magnets).or_default()};
};
template <> struct Describe<d::AdMagnet> {
  static constexpr std::string_view name = "AdMagnet";
  static constexpr auto fields = std::tuple{
      json::field("filename", &d::AdMagnet::filename).or_default(),
      json::field("size", &d::AdMagnet::size).or_default(),
      json::field("status", &d::AdMagnet::status).or_default(),
      json::field("statusCode", &d::AdMagnet::statusCode).or_default(),
      json::field("downloaded", &d::AdMagnet::downloaded).or_default(),
  };
};
// The value is read whole into JSON first so that it can be tried in two shapes: an array of two
// magnets becomes a list of two, and a single object a list of one, which leaves check_magnet one
// shape to handle. An empty array gives an empty list and no error.
template <> struct Codec<d::MagnetList> {
  static Result<d::MagnetList> read(Reader& reader) {
    nlohmann::ordered_json value = TRY(Codec<nlohmann::ordered_json>::read(reader));
    if (value.is_array())
      if (auto many = read_value<std::vector<d::AdMagnet>>(value))
        return d::MagnetList{std::move(*many)};
    if (auto one = read_value<d::AdMagnet>(value))
      return d::MagnetList{{std::move(*one)}};
    return std::unexpected(
        reader.error_after_last("data did not match any variant of untagged enum OneOrMany"));
  }
};
template <> struct Describe<d::Magnets> {
  static constexpr std::string_view name = "Magnets";
  static constexpr auto fields = std::tuple{json::field("magnets", &d::Magnets::magnets)};
};
template <> struct Describe<d::PmTransfer> {
  static constexpr std::string_view name = "PmTransfer";
  static constexpr auto fields = std::tuple{
      json::field("id", &d::PmTransfer::id).or_default(),
      json::field("name", &d::PmTransfer::name).or_default(),
      json::field("status", &d::PmTransfer::status).or_default(),
      json::field("progress", &d::PmTransfer::progress),
      json::field("message", &d::PmTransfer::message),
      json::field("folder_id", &d::PmTransfer::folder_id),
      json::field("file_id", &d::PmTransfer::file_id),
  };
};
template <> struct Describe<d::PmList> {
  static constexpr std::string_view name = "List";
  static constexpr auto fields = std::tuple{json::field("transfers", &d::PmList::transfers).or_default()};
};
template <> struct Describe<d::PmItem> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields = std::tuple{
      json::field("name", &d::PmItem::name).or_default(), json::field("size", &d::PmItem::size).or_default(),
      json::field("link", &d::PmItem::link).or_default(), json::field("id", &d::PmItem::id).or_default(),
      json::field("type", &d::PmItem::type).or_default(),
  };
};
template <> struct Describe<d::PmFolder> {
  static constexpr std::string_view name = "Folder";
  static constexpr auto fields = std::tuple{json::field("content", &d::PmFolder::content).or_default()};
};
template <> struct Describe<d::PmCreated> {
  static constexpr std::string_view name = "Created";
  static constexpr auto fields = std::tuple{json::field("id", &d::PmCreated::id)};
};

} // namespace tov::json

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

bool success(const Answer& answer) {
  return answer.status >= 200 && answer.status <= 299;
}

// A Real-Debrid answer read as T, its refusal noted for the slow-down.
template <class T> std::expected<T, DebridError> rd_read(const DebridClient& client, const Answer& answer) {
  auto read = realdebrid_check<T>(answer);
  // The error is noted and still returned. The AllDebrid and Premiumize calls below use their own
  // checks, without this step.
  if (!read)
    note_slow_down(client, Service::real_debrid, read.error());
  return read;
}

http::Request with_key(http::Request request, std::string_view key) {
  add_bearer(request, key);
  return request;
}

std::string in_progress_text(std::string status) {
  std::replace(status.begin(), status.end(), '_', ' ');
  return status;
}

// With three files chosen and three links, the second link takes the path and size of the second
// chosen file. With three files chosen and one link, the result is one CloudFile with an empty
// path and size 0. Without links the list is empty, whatever was chosen.
torrents::Done rd_done(RdInfo info) {
  torrents::Done done{std::move(info.filename), {}};
  std::vector<const RdFile*> chosen;
  for (const auto& file : info.files)
    if (file.selected == 1)
      chosen.push_back(&file);
  for (std::size_t n = 0; n < info.links.size(); ++n) {
    // Files and links pair up only when they are as many; otherwise the links
    // are taken alone.
    if (chosen.size() == info.links.size())
      done.files.push_back(CloudFile{chosen[n]->path, std::move(info.links[n]), chosen[n]->bytes});
    else
      done.files.push_back(CloudFile{{}, std::move(info.links[n]), 0});
  }
  return done;
}

} // namespace

// For calls where only the status matters: any 2xx is success and its body is not read. A refusal
// is noted for the slow-down here because these answers don't pass through rd_read; an error from
// send itself returns before that.
Task<std::expected<void, DebridError>> send_for_status(const DebridClient& client, http::Request request,
                                                       CancelToken cancel) {
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
  if (success(answer))
    co_return std::expected<void, DebridError>{};
  DebridError refused = realdebrid::fault_for_answer(answer);
  note_slow_down(client, Service::real_debrid, refused);
  co_return std::unexpected(std::move(refused));
}

namespace torrents {

// Ids come back from the services and go into later requests, for Real-Debrid straight into the
// URL path. A slash or a question mark there would change which address is asked, so only ASCII
// letters, digits, '-' and '_' pass, and an empty id is refused.
std::expected<void, DebridError> check_id(std::string_view id) {
  bool usable = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!usable)
    return std::unexpected(fault(Kind::other, "the service gave an id TOV can't use"));
  return {};
}

// Walks the tree depth first and appends to `out`, joining names with slashes: a file "b.mkv" in
// folder "a" gives "a/b.mkv", and an empty prefix adds no leading slash. A node without a link is
// walked as a folder and adds no entry itself, so an empty folder leaves no trace.
void flatten_nodes(const std::vector<AdNode>& nodes, const std::string& prefix, std::vector<CloudFile>& out) {
  for (const auto& node : nodes) {
    std::string path = prefix.empty() ? node.n : fmt::format("{}/{}", prefix, node.n);
    if (node.l)
      out.push_back(CloudFile{std::move(path), *node.l, node.s});
    else
      flatten_nodes(node.e, path, out);
  }
}

} // namespace torrents

namespace realdebrid {

// Returns the id that check_torrent and delete_torrent take. No files are chosen here;
// check_torrent does that when the status asks for it.
Task<std::expected<std::string, DebridError>> add_magnet(const DebridClient& client, std::string key,
                                                         std::string magnet, CancelToken cancel) {
  http::Request request =
      with_key(post_form(beneath(client.bases.real_debrid, "torrents/addMagnet"), {{"magnet", magnet}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
  CO_TRY_ASSIGN(Added added, rd_read<Added>(client, answer));
  co_return std::move(added.id);
}

Task<std::expected<TorrentCheck, DebridError>> check_torrent(const DebridClient& client, std::string key,
                                                             std::string id, CancelToken cancel) {
  CO_TRY(torrents::check_id(id));
  http::Request request = with_key(get(beneath(client.bases.real_debrid, "torrents/info/" + id)), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
  CO_TRY_ASSIGN(RdInfo info, rd_read<RdInfo>(client, answer));
  // The torrent waits until its files are chosen, so the check chooses all of them itself. It
  // reports no progress for this round and leaves the new status to the next check; when the
  // choice is refused, the whole check fails with that error.
  if (info.status == "waiting_files_selection") {
    http::Request choose = with_key(
        post_form(beneath(client.bases.real_debrid, "torrents/selectFiles/" + id), {{"files", "all"}}), key);
    CO_TRY(co_await send_for_status(client, std::move(choose), cancel));
    co_return torrents::InProgress{"files chosen", 0.0F};
  }
  if (info.status == "downloaded")
    co_return rd_done(std::move(info));
  if (info.status == "dead" || info.status == "magnet_error")
    co_return torrents::Failed{fault(Kind::torrent_unavailable)};
  if (info.status == "virus")
    co_return torrents::Failed{fault(Kind::file_refused)};
  if (info.status == "error")
    co_return torrents::Failed{fault(Kind::service_down)};
  // Any status not named above counts as progress, so an unknown word is passed on with its
  // underscores as spaces and doesn't fail the torrent. The progress is divided from percent: 42
  // becomes 0.42.
  co_return torrents::InProgress{in_progress_text(std::move(info.status)),
                                 static_cast<float>(info.progress / 100.0)};
}

Task<std::expected<void, DebridError>> delete_torrent(const DebridClient& client, std::string key,
                                                      std::string id, CancelToken cancel) {
  CO_TRY(torrents::check_id(id));
  // Built by hand, unlike the GET and form requests, so the User-Agent is set here.
  http::Request request(beneath(client.bases.real_debrid, "torrents/delete/" + id), "DELETE");
  request.headers.set("User-Agent", std::string(k_user_agent));
  add_bearer(request, key);
  co_return co_await send_for_status(client, std::move(request), cancel);
}

} // namespace realdebrid

namespace alldebrid {

Task<std::expected<std::string, DebridError>> upload_magnet(const DebridClient& client, std::string key,
                                                            std::string magnet, CancelToken cancel) {
  http::Request request =
      with_key(post_form(beneath(client.bases.all_debrid, "v4/magnet/upload"), {{"magnets[]", magnet}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
  CO_TRY_ASSIGN(Uploaded uploaded, alldebrid::check_answer<Uploaded>(answer));
  if (uploaded.magnets.empty())
    co_return std::unexpected(fault(Kind::service_down));
  // One magnet was sent, so only the first entry counts. An id wins over an error and is returned
  // as text, 12345 giving "12345"; an entry with neither is reported as the service being down.
  const AdOne& first = uploaded.magnets.front();
  if (first.id)
    co_return std::to_string(*first.id);
  if (first.error)
    co_return std::unexpected(fault_for_code(first.error->code, first.error->message));
  co_return std::unexpected(fault(Kind::service_down));
}

Task<std::expected<TorrentCheck, DebridError>> check_magnet(const DebridClient& client, std::string key,
                                                            std::string id, CancelToken cancel) {
  CO_TRY(torrents::check_id(id));
  http::Request request =
      with_key(post_form(beneath(client.bases.all_debrid, "v4.1/magnet/status"), {{"id", id}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
  CO_TRY_ASSIGN(Magnets magnets, alldebrid::check_answer<Magnets>(answer));
  if (magnets.magnets.list.empty())
    co_return std::unexpected(fault(Kind::file_unavailable));
  const AdMagnet& magnet = magnets.magnets.list.front();
  // Codes 0 to 3 are in progress. With 250 of 1000 downloaded the fraction is 0.25; a size of 0
  // gives no fraction, which also avoids dividing by zero.
  if (magnet.statusCode >= 0 && magnet.statusCode <= 3) {
    std::optional<float> fraction;
    if (magnet.size != 0)
      fraction =
          static_cast<float>(static_cast<double>(magnet.downloaded) / static_cast<double>(magnet.size));
    co_return torrents::InProgress{text::ascii_lower(magnet.status), fraction};
  }
  if (magnet.statusCode == 11)
    co_return torrents::Failed{fault(Kind::file_unavailable)};
  if (magnet.statusCode == 15)
    co_return torrents::Failed{fault(Kind::torrent_unavailable)};
  // Only code 4 goes on to the file listing. The codes left over, negative ones included, become
  // Failed with the service's text, or with "error 7" for code 7 when that text is empty.
  if (magnet.statusCode != 4)
    co_return torrents::Failed{fault(
        Kind::other, magnet.status.empty() ? fmt::format("error {}", magnet.statusCode) : magnet.status)};

  http::Request listing =
      with_key(post_form(beneath(client.bases.all_debrid, "v4/magnet/files"), {{"id[]", id}}), key);
  CO_TRY_ASSIGN(Answer listed, co_await send(client, Service::all_debrid, std::move(listing), cancel));
  CO_TRY_ASSIGN(Files files, alldebrid::check_answer<Files>(listed));
  if (files.magnets.empty())
    co_return std::unexpected(fault(Kind::file_unavailable));
  const FilesOf& first = files.magnets.front();
  if (first.error)
    co_return std::unexpected(fault_for_code(first.error->code, first.error->message));
  // `magnet` still refers into `magnets`, which stays in the coroutine's frame across the second
  // request.
  torrents::Done done{magnet.filename, {}};
  torrents::flatten_nodes(first.files, {}, done.files);
  co_return done;
}

Task<std::expected<void, DebridError>> delete_magnet(const DebridClient& client, std::string key,
                                                     std::string id, CancelToken cancel) {
  CO_TRY(torrents::check_id(id));
  http::Request request =
      with_key(post_form(beneath(client.bases.all_debrid, "v4/magnet/delete"), {{"id", id}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
  // Read as plain JSON because nothing in the payload is used; the call is there for the error it
  // may return.
  CO_TRY(alldebrid::check_answer<nlohmann::ordered_json>(answer));
  co_return std::expected<void, DebridError>{};
}

} // namespace alldebrid

namespace premiumize {
namespace {

// The key is only a view, so the string behind it must live until the task ends. The callers here
// await the task at once, with the key held in their own frames.
template <class T>
Task<std::expected<T, DebridError>> pm_get(const DebridClient& client, std::string_view key, std::string path,
                                           url::form_urlencoded::Pairs query, CancelToken cancel) {
  url::Url address = beneath(client.bases.premiumize, path);
  http::Request request =
      with_key(query.empty() ? get(std::move(address)) : get(std::move(address), query), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::premiumize, std::move(request), cancel));
  co_return premiumize::decode_answer<T>(answer);
}

// The files of a finished transfer.
Task<std::expected<std::vector<CloudFile>, DebridError>>
transfer_files(const DebridClient& client, std::string key, PmTransfer transfer, CancelToken cancel) {
  std::vector<CloudFile> files;
  // A single file is looked up directly and its name is the whole path. With neither a file id nor
  // a folder id the list stays empty, and check_transfer still answers Done.
  if (transfer.file_id) {
    CO_TRY(torrents::check_id(*transfer.file_id));
    url::form_urlencoded::Pairs query{{"id", *transfer.file_id}};
    std::string path = "item/details";
    CO_TRY_ASSIGN(PmItem item,
                  co_await pm_get<PmItem>(client, key, std::move(path), std::move(query), cancel));
    files.push_back(CloudFile{std::move(item.name), std::move(item.link), item.size});
    co_return files;
  }
  if (!transfer.folder_id)
    co_return files;
  // Each entry is a folder's id and the path to put before its items. The first path is empty, so
  // the transfer's own folder doesn't show: "Season 1" inside it holding "e01.mkv" gives "Season
  // 1/e01.mkv". The folder found last is listed first.
  std::vector<std::pair<std::string, std::string>> stack{{*transfer.folder_id, {}}};
  // Counts listings over the whole transfer, not depth, so it also ends a walk through folders
  // that contain each other.
  std::size_t listed = 0;
  while (!stack.empty()) {
    // NOTE: a tree with more folders than are listed would give only part of
    // the files; downloading that and removing the transfer would lose the
    // rest, so the check fails and the transfer stays at the service.
    if (++listed > k_folder_listings)
      co_return std::unexpected(
          fault(Kind::other, fmt::format("the service holds this torrent in more than {} folders; TOV can't "
                                         "read its whole file list",
                                         k_folder_listings)));
    // Moved out before the pop because the loop below pushes subfolders onto the same stack.
    auto [folder, prefix] = std::move(stack.back());
    stack.pop_back();
    CO_TRY(torrents::check_id(folder));
    url::form_urlencoded::Pairs query{{"id", folder}};
    std::string path = "folder/list";
    CO_TRY_ASSIGN(PmFolder content,
                  co_await pm_get<PmFolder>(client, key, std::move(path), std::move(query), cancel));
    for (auto& item : content.content) {
      std::string inside = prefix.empty() ? item.name : fmt::format("{}/{}", prefix, item.name);
      // Subfolders wait on the stack and files with a link are taken; an entry that is neither is
      // left out without an error.
      if (item.type == "folder")
        stack.emplace_back(std::move(item.id), std::move(inside));
      else if (!item.link.empty())
        files.push_back(CloudFile{std::move(inside), std::move(item.link), item.size});
    }
  }
  co_return files;
}

} // namespace

Task<std::expected<std::string, DebridError>> create_transfer(const DebridClient& client, std::string key,
                                                              std::string magnet, CancelToken cancel) {
  http::Request request =
      with_key(post_form(beneath(client.bases.premiumize, "transfer/create"), {{"src", magnet}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::premiumize, std::move(request), cancel));
  CO_TRY_ASSIGN(PmCreated created, premiumize::decode_answer<PmCreated>(answer));
  // A string is returned as it is and a number as its JSON text, so 42 gives "42". Anything else,
  // null included, can't serve as an id and ends in a fault.
  if (created.id.is_string())
    co_return created.id.get<std::string>();
  if (created.id.is_number())
    co_return created.id.dump();
  co_return std::unexpected(fault(Kind::service_down));
}

// Fetches the whole transfer list and searches it. The id is only compared here and never sent, so
// it doesn't go through check_id; one that isn't in the list gives Failed.
Task<std::expected<TorrentCheck, DebridError>> check_transfer(const DebridClient& client, std::string key,
                                                              std::string id, CancelToken cancel) {
  std::string path = "transfer/list";
  url::form_urlencoded::Pairs none;
  CO_TRY_ASSIGN(PmList list, co_await pm_get<PmList>(client, key, std::move(path), std::move(none), cancel));
  auto found = std::find_if(list.transfers.begin(), list.transfers.end(),
                            [&](const PmTransfer& transfer) { return transfer.id == id; });
  if (found == list.transfers.end())
    co_return torrents::Failed{fault(Kind::file_unavailable)};
  PmTransfer transfer = std::move(*found);
  // Refers into `transfer`, so it must not be read once the transfer is moved into transfer_files.
  // The finished branch copies the name out before that move and returns without using the status
  // again.
  const std::string& status = transfer.status;
  // These statuses end the transfer. The service's message gives the reason when it has one,
  // otherwise the status word does.
  if (status == "error" || status == "banned" || status == "deleted" || status == "timeout")
    co_return torrents::Failed{
        fault(Kind::other, transfer.message && !transfer.message->empty() ? *transfer.message : status)};
  if (status == "finished" || status == "seeding") {
    std::string name = transfer.name;
    CO_TRY_ASSIGN(std::vector<CloudFile> files,
                  co_await transfer_files(client, std::move(key), std::move(transfer), cancel));
    co_return torrents::Done{std::move(name), std::move(files)};
  }
  std::optional<float> fraction;
  // Passed on unscaled, unlike Real-Debrid's percentage; without a value the fraction stays empty.
  if (transfer.progress)
    fraction = static_cast<float>(*transfer.progress);
  co_return torrents::InProgress{status, fraction};
}

Task<std::expected<void, DebridError>> delete_transfer(const DebridClient& client, std::string key,
                                                       std::string id, CancelToken cancel) {
  CO_TRY(torrents::check_id(id));
  http::Request request =
      with_key(post_form(beneath(client.bases.premiumize, "transfer/delete"), {{"id", id}}), key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::premiumize, std::move(request), cancel));
  // Decoded only for the error it may carry, as in delete_magnet.
  CO_TRY(premiumize::decode_answer<nlohmann::ordered_json>(answer));
  co_return std::expected<void, DebridError>{};
}

} // namespace premiumize

} // namespace tov::debrid
