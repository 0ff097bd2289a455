#pragma once
// Downloads that a debrid service's cloud carries out: a magnet link handed
// to the first signed-in account instead of the BitTorrent engine, started
// (or continued with the service's stored transfer id) as one cloud-transfer
// task, and followed each pass: the service's id kept in the download, the
// cloud's progress shown, the end read like any job's.
//
// Threads: the application object's owner; the transfer runs on the
// engine's runtime and meets the list only in its shared record.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/model/category.hpp"
#include "app/model/task.hpp"
#include "base/url.hpp"

namespace tov::debrid {
struct TransferShared;
} // namespace tov::debrid

namespace tov::app {

struct App;

// Whether magnet links go to a debrid account now: debrid use and debrid
// torrents on, and an account signed in.
bool torrents_through_debrid(App& app);

// A new download the account's cloud fetches, named after the magnet's
// "dn" (made safe) or "torrent", started at once or queued (queue_or_ask
// with `queue_panel_later`); none (nothing added) unless
// torrents_through_debrid.
std::optional<std::uint64_t> add_torrent_through_debrid(App& app, const url::Url& magnet,
                                                        const std::filesystem::path& folder,
                                                        model::Category category, bool start);

// The debrid route of a magnet link the user opens (the open-torrent
// window is not shown then): when torrents go through a debrid account and
// the text is a magnet link that parses, it becomes a started cloud transfer
// into `folder`, else the Torrents category's folder, and the main window
// comes forward. False when the text is to go the BitTorrent way.
bool magnet_through_debrid(App& app, std::string_view text,
                           std::optional<std::filesystem::path> folder = std::nullopt);

enum class OpenStatus : bool { no, yes };

// Starts or continues the download's cloud transfer, with its status window
// when asked and none is open; nothing for a download without its debrid
// part.
void start_debrid_transfer(App& app, std::uint64_t id, OpenStatus open = OpenStatus::no);

// The list's view of a cloud transfer, as one engine job: the files done
// plus the running file's bytes, the transfer's log, its end; downloading
// while one of its files is on its way down.
std::shared_ptr<model::EngineJob> transfer_job(std::shared_ptr<debrid::TransferShared> shared,
                                               url::Url address);

// The per-pass upkeep: the service's transfer id copied into each running
// transfer's download while it has none, the cloud's progress for the list.
void debrid_transfers_step(App& app);

} // namespace tov::app
