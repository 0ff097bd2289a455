#pragma once
// One download of the list: 24 saved fields, written in this order, and the
// run-time state that lives beside them and is never saved.
//
// Reading is strict: a wrong JSON type, a number out of range, an unknown
// status or category, a missing required key or a key given twice fails the
// record, and with it the whole list file. Unknown keys are skipped. The
// record may also be given as an array of its values in order, the first
// twelve (up to `resumable`) required.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/category.hpp"
#include "app/model/parts.hpp"
#include "app/model/text_json.hpp"
#include "base/json_record.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/speed.hpp"
#include "i18n/save.hpp"

namespace tov::download {
struct JobSnapshot;
} // namespace tov::download
namespace tov::ipc {
struct Envelope;
} // namespace tov::ipc

namespace tov::model {

enum class DownloadStatus : std::uint8_t { queued, downloading, stopped, complete, error };

// One line of a download's own log.
struct LogEntry {
  std::uint64_t time = 0; // seconds since 1970-01-01 UTC
  std::string text;
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The running work of a download; defined with the running-task control.
struct Task;

// A torrent's piece check as the session last reported it.
struct TorrentCheck {
  bool checking = false;
  std::uint64_t checked = 0; // bytes
  std::uint64_t total = 0;
  friend bool operator==(const TorrentCheck&, const TorrentCheck&) = default;
};

// What a download holds only while the program runs; empty after reading.
struct ItemRuntime {
  std::shared_ptr<Task> task;
  std::shared_ptr<const download::JobSnapshot> progress; // the last progress copy of the running work
  double speed = 0;                                      // bytes per second, smoothed
  download::SpeedMeter speed_meter;                      // what `speed` is measured by
  std::uint64_t log_seen = 0;                            // the highest task log number copied into `log`
  std::vector<std::string> notes;                        // remarks of the last finished run
  std::optional<TorrentCheck> torrent_check;             // torrents, running or not; none: unknown
  std::shared_ptr<const ipc::Envelope> request;          // the request that added it
  // Added from a private browser window: the list file never holds it.
  bool private_request = false;

  friend bool operator==(const ItemRuntime&, const ItemRuntime&) = default;
};

struct Item {
  std::uint64_t id = 0;
  std::string url;
  std::string file_name;      // the last component of `dest` (bytes, like a path)
  std::filesystem::path dest; // the target file; for a gallery, its folder
  std::optional<std::uint64_t> size;
  std::uint64_t downloaded = 0;
  DownloadStatus status = DownloadStatus::queued;
  Category category;
  std::string description;
  std::optional<std::string> last_try; // "Mar 05 14:03:09 2026", stored as produced
  std::optional<std::string> error;    // the text of the last failure, as shown
  std::optional<bool> resumable;       // none: not known yet
  std::optional<verify::Hash> checksum;
  std::optional<std::string> added;
  std::optional<std::uint64_t> own_limit; // bytes per second; none: the list-wide limit
  std::optional<VideoSpec> video;
  std::optional<TorrentSpec> torrent;
  std::optional<GallerySpec> gallery;
  std::vector<LogEntry> log; // oldest first
  bool name_from_url = false;
  std::optional<PackageTag> package;
  std::optional<Seen> server;
  bool direct = false; // never through a debrid account
  std::optional<RemoteSpec> remote;
  // Downloaded again from the start: its finished file, which the new one
  // takes the place of when it completes, also after a restart.
  std::optional<i18n::FileIdentity> replaces;

  ItemRuntime runtime;

  // Whether the list file holds this download.
  bool is_saved() const { return !runtime.private_request; }
  // Whether a task is working on it now.
  bool is_running() const { return runtime.task != nullptr; }

  friend bool operator==(const Item&, const Item&) = default;
};

// One download of the list file, from the reader standing on it (the object
// or the array form), with its run-time state empty; a failure makes the
// whole list unreadable.
json::Result<Item> read_list_item(json::Reader& reader);

} // namespace tov::model

template <> struct tov::json::EnumNames<tov::model::DownloadStatus> {
  static constexpr std::string_view name = "DownloadStatus";
  static constexpr std::array names{std::pair{model::DownloadStatus::queued, "Queued"},
                                    std::pair{model::DownloadStatus::downloading, "Downloading"},
                                    std::pair{model::DownloadStatus::stopped, "Stopped"},
                                    std::pair{model::DownloadStatus::complete, "Complete"},
                                    std::pair{model::DownloadStatus::error, "Error"}};
};

// [time, text]
template <> struct tov::json::Codec<tov::model::LogEntry> {
  static Result<model::LogEntry> read(Reader& reader);
  static void write(Writer& writer, const model::LogEntry& entry);
};

template <> struct tov::json::Describe<tov::i18n::FileIdentity> {
  using FileIdentity = i18n::FileIdentity;
  static constexpr std::string_view name = "FileIdentity";
  static constexpr auto fields = std::tuple{
      json::field("device", &FileIdentity::device),
      json::field("inode", &FileIdentity::inode),
  };
};

template <> struct tov::json::Describe<tov::model::Item> {
  using Item = model::Item;
  static constexpr std::string_view name = "Item";
  static constexpr auto fields = std::tuple{
      json::field("id", &Item::id),
      json::field("url", &Item::url).codec<model::DisplayTextCodec>(),
      json::field("file_name", &Item::file_name).codec<model::NameCodec>(),
      json::field("dest", &Item::dest).codec<model::PathCodec>(),
      json::field("size", &Item::size),
      json::field("downloaded", &Item::downloaded),
      json::field("status", &Item::status),
      json::field("category", &Item::category),
      json::field("description", &Item::description).codec<model::DisplayTextCodec>(),
      json::field("last_try", &Item::last_try),
      json::field("error", &Item::error).codec<model::OptionalOf<model::DisplayTextCodec>>(),
      json::field("resumable", &Item::resumable),
      // From here on the array form may end early.
      json::field("checksum", &Item::checksum).or_default(),
      json::field("added", &Item::added).or_default(),
      json::field("own_limit", &Item::own_limit).or_default(),
      json::field("video", &Item::video).codec<model::VideoPartCodec>().or_default(),
      json::field("torrent", &Item::torrent).codec<model::TorrentPartCodec>().or_default(),
      json::field("gallery", &Item::gallery).codec<model::GalleryPartCodec>().or_default().write_if_present(),
      json::field("log", &Item::log).or_default(),
      json::field("name_from_url", &Item::name_from_url).write_if_true(),
      json::field("package", &Item::package).codec<model::PackagePartCodec>().or_default().write_if_present(),
      json::field("server", &Item::server).codec<model::SeenPartCodec>().or_default().write_if_present(),
      json::field("direct", &Item::direct).write_if_true(),
      json::field("remote", &Item::remote).codec<model::RemotePartCodec>().or_default().write_if_present(),
      json::field("replaces", &Item::replaces).or_default().write_if_present(),
  };
};
