#pragma once
// Turning a request for a new download into an item of the list at once,
// without a dialog: the remote control's adds and every add in headless
// mode. The answer is the compact JSON the requester gets back.
//
// Threads: the application object's owner.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/core/requests/request_check.hpp"
#include "app/model/answers.hpp"
#include "ipc/error_answer.hpp"

namespace tov::ipc {
struct Envelope;
}
namespace tov::url {
class Url;
}

namespace tov::app {

// Where an add came from, as the download's log says ("Added {source}").
enum class AddSource : std::uint8_t {
  browser,
  command_line,
  paired_device,
  rss_rule,
  magnet_link,
  torrent_file,
  video_page,   // the video window, one video
  playlist,     // the video window, one download per chosen entry of a list
  gallery,      // the gallery window
  add_url,      // typed into the add-address window
  batch,        // the batch download window, one download per address
  link_grabber, // the link grabber, one download per ticked link
};
std::string_view source_text(AddSource source);

// The source of a channel request: the browser when it carries the page it
// came from or its cookies, else the command line (a cookie file or a user
// agent alone may come from a script).
AddSource channel_source(const ipc::Envelope& request);

// The settings' duplicate_action values that decide here: overwrite the
// existing download's file (the old item and its files go first), or keep
// the existing download and answer its id. The others add a second item.
inline constexpr std::uint8_t k_overwrite_existing = 2;
inline constexpr std::uint8_t k_keep_existing = 3;

// Takes a download that is not running out of the list with its file, part
// file and resume state, so a new one can take its place.
void replace_duplicate(App& app, std::uint64_t id);

// {"error":…,"code":…}
std::string error_answer(std::string_view code, std::string_view sentence);

// The file name an address gives a new download: its last path segment,
// made safe.
std::string address_file_name(const url::Url& address);

// Adds the request's address (started, or queued with `later`) and answers
// {"id":N,"pending":false}, or an error answer; nothing is added then.
std::string add_remote_download(App& app, ipc::Envelope request, AddSource source);
// Whether an add request may be carried out at all: its category and queue
// are known, an id is left, and its folder and name pass the checks of its
// caller. The window's road runs it before the request reaches a window.
std::expected<void, ipc::ErrorAnswer> check_add_request(const App& app, const ipc::Envelope& request,
                                                        AddSource source);
// The window's road takes a category or queue the list does not know as
// none given (the category by the file's type, the main queue); the remote
// and headless road refuses them instead (check_add_request).
void forget_unknown_names(const App& app, ipc::Envelope& request);
// How the window's requests reach the direct add.
struct AddOptions {
  // The caller ran the duplicate rule already (duplicate_rule.hpp).
  bool duplicates_checked = false;
  // Added into the request's queue without starting, as with `later`.
  bool queue_only = false;
};

// The same as a value: the answer, or the refusal. A magnet link is listed
// at once as a download waiting for its files (`pending`), unless a paired
// device sent it.
std::expected<answers::AddAnswer, ipc::ErrorAnswer> add_download(App& app, ipc::Envelope request,
                                                                 AddSource source, AddOptions options = {});

// The refusal of a magnet link whose info-hash the torrent layer cannot read.
inline constexpr std::string_view k_bad_magnet_code = "bad-magnet";
inline constexpr std::string_view k_bad_magnet_text =
    "the magnet link names no info-hash TOV can read (urn:btih: with 40 hexadecimal or 32 base32 "
    "characters, or urn:btmh: with a SHA-256 multihash)";
// Whether `text` (trimmed) is a magnet link ("magnet:?" in any letter case).
bool is_magnet(std::string_view text);

// A new item for `address` into `dest`, with its first log line; its id.
// Refused, with nothing added and the log told, when no id is left
// ("no-id-left") or when the list file would pass its size limit
// ("list-full", which the window also shows as a notice).
[[nodiscard]] std::expected<std::uint64_t, ipc::ErrorAnswer>
add_item(App& app, std::string address, std::filesystem::path dest, model::Category category,
         std::shared_ptr<const ipc::Envelope> request, AddSource source);

// The refusal of an add when the list has no id left.
inline constexpr std::string_view k_no_id_left_text =
    "the download list has used up its ids: no download can be added";

} // namespace tov::app
